#include "app/aboutbox.h"

#include <QDesktopServices>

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
    return QUrl(QString::fromUtf8(buildsettings::kUrl));
}

void TAboutBox::Label4Click() {
    opener_(address());
}

void TAboutBox::BitBtn1Click() {
    hide();
}
