#include <QApplication>
#include <QIcon>

#include "app/aboutbox.h"
#include "app/orvidide.h"
#include "app/style.h"
#include "app/windowservices.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    applyStyle(app);
    QApplication::setApplicationName(QStringLiteral("OrviDide"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 80, 128, 256}) {
        icon.addFile(QStringLiteral(":/pictures/icon_%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);

    QtWindowServices services;
    TOrviDide OrviDide(services);
    TAboutBox AboutBox(&OrviDide);
    services.setWindows(&OrviDide, &AboutBox);
    OrviDide.show();
    return QApplication::exec();
}
