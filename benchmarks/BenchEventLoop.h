#pragma once
// Waiting on the main thread as the application does: the event loop sleeps
// between events instead of spinning, so a benchmark's own waiting does not
// take a core from the threads it measures.
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <functional>

// Runs the main event loop until done() answers true (looked at every
// checkMilliseconds) or the milliseconds have passed; whether done() came true.
inline bool benchRunEventLoopUntil(const std::function<bool()> &done, int milliseconds, int checkMilliseconds = 5)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QElapsedTimer elapsed;
    elapsed.start();
    bool reached = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            reached = true;
            loop.quit();
        } else if (elapsed.elapsed() >= milliseconds) {
            loop.quit();
        }
    });
    check.start(checkMilliseconds);
    loop.exec();
    return reached;
}

// Runs the main event loop for the milliseconds.
inline void benchRunEventLoopFor(int milliseconds)
{
    benchRunEventLoopUntil([] { return false; }, milliseconds);
}
