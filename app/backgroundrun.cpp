/*
 * Runs a job on a second thread while a nested event loop keeps the calling thread painting.
 * Progress crosses in atomics, and the job's exception is looked at after the join.
 */
#include "app/backgroundrun.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <exception>
#include <thread>

void runWhilePainting(QObject* context, const std::function<void(logger::Progress&)>& work,
                      const std::function<void(const ProgressFigures&)>& show) {
    ProgressFigures figures;
    // A few times a second: often enough to be seen moving, rarely enough to cost the run
    // nothing.
    QTimer ticks;
    ticks.setInterval(40);
    QObject::connect(&ticks, &QTimer::timeout, context, [&show, &figures] { show(figures); });
    ticks.start();

    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker([&work, &figures, &error, &loop] {
        try {
            work(figures);
        } catch (...) {
            error = std::current_exception();
        }
        // Queued, not called: if the work ends before exec() begins, the quit waits for the loop
        // instead of being lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    ticks.stop();
    show(figures);
    if (error) {
        std::rethrow_exception(error);
    }
}
