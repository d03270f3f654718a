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
    QStringList names;
    for (const QString& arg : QApplication::arguments().mid(1)) {
        names.append(QFileInfo(arg).absoluteFilePath());
    }
    if (!names.isEmpty()) {
        QMetaObject::invokeMethod(
            &window, [&window, names] { window.openFiles(names); }, Qt::QueuedConnection);
    }
    return QApplication::exec();
}
