#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include "app/aboutbox.h"
#include "app/mainwindow.h"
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
    MainWindow window(services);
    AboutBox about(&window);
    services.setWindows(&window, &about);
    window.show();
    // A logger file named on the command line (the file manager's "Open with") is scanned
    // as soon as the window is up, as if it had been confirmed in the Open dialog.
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        const QString name = QFileInfo(args.at(1)).absoluteFilePath();
        QMetaObject::invokeMethod(
            &window, [&window, name] { window.openFile(name); }, Qt::QueuedConnection);
    }
    return QApplication::exec();
}
