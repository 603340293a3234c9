// Utils: waking sleeping displays.
#include "QLXShared/Source/Utils/Utils.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/DesktopScreens.h"
#include "QLXShared/Source/Utils/HostTime.h"
#include "QLXShared/Source/Utils/Power.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr float kSecondsBetweenDeclarations = 1.0f;
constexpr std::uint64_t kWakeTimeoutMs = 15000;
constexpr auto kWakeStepPause = std::chrono::seconds(1);

// Runs fn on the main thread (where Qt keeps screens and the pointer) and
// waits for it; in place when already there or without an application.
void onMainThread(const std::function<void()> &fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

// Displays that are on: the screens the window system reports.
int displaysOnCount()
{
    int count = 0;
    onMainThread([&count] { count = int(desktop_screens::currentScreens().size()); });
    return count;
}

// Moves the pointer to a point of the primary display (desktop points).
void movePointerTo(QPointF desktopPoint)
{
    onMainThread([desktopPoint] {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QCursor::setPos(desktop_screens::qtPointFromDesktop(desktopPoint).toPoint());
    });
}

} // namespace

void Utils::wakeUpIfASleep(bool force)
{
    Power power;
    if (force) {
        power.declareUserActivity();
        return;
    }
    int displays = displaysOnCount();
    if (displays > 0) {
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Card count is %d. Not bothering to wake displays...", displays);
        return;
    }
    power.setMinimumTimeBetweenUserActivityDeclarations(kSecondsBetweenDeclarations);
    const std::uint64_t started = qlx_useconds();
    while (displays == 0 && qlx_time_difference_in_ms(qlx_useconds(), started) < kWakeTimeoutMs) {
        movePointerTo(QPointF(0, 0));
        power.declareUserActivity();
        std::this_thread::sleep_for(kWakeStepPause);
        movePointerTo(QPointF(1, 1));
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Waiting for display to wake up...");
        // Qt follows the window system's screen changes on the main loop, so
        // asking again reads the current list.
        displays = displaysOnCount();
    }
}
