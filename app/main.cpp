#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <cstdio>
#include <string>
#include <vector>

#include "app/aboutbox.h"
#include "app/mainwindow.h"
#include "app/reportcommand.h"
#include "app/style.h"
#include "app/windowservices.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    const platform::os::Arguments arguments(argc, argv);
    std::vector<std::string> args(arguments.argv(), arguments.argv() + arguments.argc());
    if (isReportCommand(args)) {
        // A report needs no display, as scheduled jobs run; it is drawn without a window,
        // with the fonts the system has.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", platform::os::windowSystemWithoutWindow());
        }
        // Standard error carries the report's own errors only: a scheduled job mails what
        // it finds there, and the toolkit's notes on its set-up (no runtime folder, ...)
        // are nothing the user can act on.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
            if (type == QtCriticalMsg || type == QtFatalMsg) {
                std::fprintf(stderr, "quillognt: %s\n", m.toLocal8Bit().constData());
            }
        });
        QApplication app(argc, argv);
        return runReportCommand(args);
    }
    if (isHelpRequest(args)) {
        std::fputs(windowUsage().c_str(), stdout);
        return 0;
    }
    if (!platform::os::displayAvailable()) {
        std::fputs(
            "quillognt: the window needs a display; without one, write a report with "
            "quillognt --report OUT.pdf FILE.log, convert with quillognt-convert, or "
            "start the window on a virtual display with xvfb-run\n",
            stderr);
        return 1;
    }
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
