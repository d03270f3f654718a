#include "app/aboutbox.h"

#include <QDesktopServices>
#include <QHideEvent>
#include <QWindow>

#include "app/buildsettings.h"
#include "ui_taboutbox.h"

TAboutBox::TAboutBox(QWidget* parent, Opener opener)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TAboutBox>()),
      opener_(opener ? std::move(opener)
                     : Opener([](const QUrl& url) { QDesktopServices::openUrl(url); })) {
    ui_->setupUi(this);
    setFixedSize(315, 180);
    for (QLabel* label : std::initializer_list<QLabel*>{ui_->Label1, ui_->Label2, ui_->Label4}) {
        QFont f = label->font();
        f.setPixelSize(11);
        label->setFont(f);
        label->setTextFormat(Qt::PlainText);
    }
    ui_->Label2->setText(QString::fromUtf8(buildsettings::kMaker) + QLatin1Char(' ') +
                         QString::fromUtf8(buildsettings::kYear));
    ui_->Label1->setText(QString::fromUtf8(buildsettings::kAuthor));
    ui_->Label4->setText(QString::fromUtf8(buildsettings::kUrl));
    for (QLabel* label : std::initializer_list<QLabel*>{ui_->Label1, ui_->Label2, ui_->Label4}) {
        label->adjustSize();
    }
    connect(ui_->Label4, &ClickLabel::clicked, this, &TAboutBox::Label4Click);
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);
}

TAboutBox::~TAboutBox() = default;

QUrl TAboutBox::address() {
    return linkAddress(QString::fromUtf8(buildsettings::kUrl));
}

QUrl TAboutBox::linkAddress(const QString& configured) {
    const QString text = configured.trimmed();
    // Without a scheme Qt takes the text for a relative path, which no browser opens.
    if (!text.contains(QStringLiteral("://"))) {
        return QUrl(QStringLiteral("https://") + text);
    }
    return QUrl(text);
}

void TAboutBox::showBox() {
    if (keptPosition_) {
        // Where the user dragged the box is known to Qt but was never asked for by the
        // program, so the window manager would place the box anew at each showing; the
        // position is handed to the window system as the program's own.
        move(*keptPosition_);
        if (QWindow* window = windowHandle()) {
            window->setFramePosition(*keptPosition_);
        }
    }
    show();
    raise();
    activateWindow();
}

void TAboutBox::hideEvent(QHideEvent* event) {
    keptPosition_ = pos();
    QWidget::hideEvent(event);
}

void TAboutBox::Label4Click() {
    opener_(address());
}

void TAboutBox::BitBtn1Click() {
    hide();
}
