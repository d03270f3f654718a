#include "app/aboutbox.h"

#include <QDesktopServices>
#include <QHideEvent>
#include <QWindow>

#include "app/buildsettings.h"
#include "ui_aboutbox.h"

AboutBox::AboutBox(QWidget* parent, Opener opener)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::AboutBox>()),
      opener_(opener ? std::move(opener)
                     : Opener([](const QUrl& url) { QDesktopServices::openUrl(url); })) {
    ui_->setupUi(this);
    setFixedSize(315, 180);
    for (QLabel* label :
         std::initializer_list<QLabel*>{ui_->authorLabel, ui_->makerLabel, ui_->linkLabel}) {
        QFont f = label->font();
        f.setPixelSize(11);
        label->setFont(f);
        label->setTextFormat(Qt::PlainText);
    }
    ui_->makerLabel->setText(QString::fromUtf8(buildsettings::kMaker) + QLatin1Char(' ') +
                             QString::fromUtf8(buildsettings::kYear));
    ui_->authorLabel->setText(QString::fromUtf8(buildsettings::kAuthor));
    ui_->linkLabel->setText(QString::fromUtf8(buildsettings::kUrl));
    for (QLabel* label :
         std::initializer_list<QLabel*>{ui_->authorLabel, ui_->makerLabel, ui_->linkLabel}) {
        label->adjustSize();
    }
    connect(ui_->linkLabel, &ClickLabel::clicked, this, &AboutBox::linkClicked);
    connect(ui_->okButton, &QPushButton::clicked, this, &AboutBox::okClicked);
}

AboutBox::~AboutBox() = default;

QUrl AboutBox::address() {
    return linkAddress(QString::fromUtf8(buildsettings::kUrl));
}

QUrl AboutBox::linkAddress(const QString& configured) {
    const QString text = configured.trimmed();
    // Without a scheme Qt takes the text for a relative path, which no browser opens.
    if (!text.contains(QStringLiteral("://"))) {
        return QUrl(QStringLiteral("https://") + text);
    }
    return QUrl(text);
}

void AboutBox::showBox() {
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

void AboutBox::hideEvent(QHideEvent* event) {
    keptPosition_ = pos();
    QWidget::hideEvent(event);
}

void AboutBox::linkClicked() {
    opener_(address());
}

void AboutBox::okClicked() {
    hide();
}
