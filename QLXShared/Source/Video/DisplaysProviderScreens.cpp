// DisplaysProvider: screens of display identifiers and conversions between
// points and backing pixels. These touch no cache and need no provider.
#include "QLXShared/Source/Video/DisplaysProvider.h"

#include "QLXShared/Source/Utils/GeometryFunctions.h"

#include "Platform/Display/ScreenList.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Cleared by the first failed screen lookup of the process.
std::atomic<bool> s_firstScreenLookup {true};
constexpr int kScreenLookupWaitMs = 250;

// Runs the calling thread's event loop (or just waits, on a thread without one).
void runCurrentEventLoop(int milliseconds)
{
    if (QThread::currentThread()->eventDispatcher()) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

plat::DisplayConfigurationPtr currentScreens() { return plat::ScreenList::shared().current(); }

} // namespace

plat::ScreenPtr DisplaysProvider::screenForDisplayID(std::uint32_t displayID)
{
    if (plat::ScreenPtr screen = currentScreens()->screenWithID(displayID))
        return screen;
    if (!s_firstScreenLookup.exchange(false))
        return nullptr;
    // Once per process: give a screen that is just appearing time to arrive.
    runCurrentEventLoop(kScreenLookupWaitMs);
    return plat::ScreenList::shared().refresh()->screenWithID(displayID);
}

std::uint32_t DisplaysProvider::displayIDForNSPoint(QPointF point)
{
    const plat::DisplayConfigurationPtr screens = currentScreens();
    for (const plat::ScreenPtr &screen : screens->screens()) {
        const QRectF &f = screen->frame;
        const bool inside = point.x() >= f.x() && point.x() < f.x() + f.width() && point.y() >= f.y()
                            && point.y() < f.y() + f.height();
        if (inside && screens->isActive(screen->displayID))
            return screen->displayID;
    }
    return 0;
}

// The screen with the largest intersection; on equal areas the later one.
std::uint32_t DisplaysProvider::displayIDForNSRect(QRectF rect)
{
    double bestArea = 0;
    std::uint32_t best = 0;
    for (const plat::ScreenPtr &screen : currentScreens()->screens()) {
        const QRectF overlap = QLXIntersectionRect(screen->frame, rect);
        if (QLXIsEmptyRect(overlap))
            continue;
        const double area = overlap.width() * overlap.height();
        if (area >= bestArea) {
            bestArea = area;
            best = screen->displayID;
        }
    }
    return best;
}

QRectF DisplaysProvider::displayBoundsForScreen(const plat::ScreenPtr &screen)
{
    return screen ? screen->frame : QRectF();
}

QRectF DisplaysProvider::displayBounds(std::uint32_t displayID)
{
    return displayBoundsForScreen(screenForDisplayID(displayID));
}

QRectF DisplaysProvider::displayBoundsInPixelsForScreen(const plat::ScreenPtr &screen)
{
    return convertRectToBacking(displayBoundsForScreen(screen), screen);
}

QRectF DisplaysProvider::displayBoundsInPixels(std::uint32_t displayID)
{
    return displayBoundsInPixelsForScreen(screenForDisplayID(displayID));
}

float DisplaysProvider::scaleFactorForScreen(const plat::ScreenPtr &screen)
{
    return screen ? float(screen->backingScaleFactor) : 0.0f;
}

float DisplaysProvider::scaleFactorForDisplay(std::uint32_t displayID)
{
    return scaleFactorForScreen(screenForDisplayID(displayID));
}

bool DisplaysProvider::screenIsScaled(const plat::ScreenPtr &screen) { return scaleFactorForScreen(screen) != 1.0f; }

QRectF DisplaysProvider::convertRectToBackingUsingScaleFactor(float factor, QRectF rect)
{
    const double f = factor;
    return QRectF(rect.x() * f, rect.y() * f, rect.width() * f, rect.height() * f);
}

QRectF DisplaysProvider::convertRectFromBackingUsingScaleFactor(float factor, QRectF rect)
{
    const double f = factor;
    return QRectF(rect.x() / f, rect.y() / f, rect.width() / f, rect.height() / f);
}

QPointF DisplaysProvider::convertPointToBacking(QPointF point, const plat::ScreenPtr &screen)
{
    const double f = scaleFactorForScreen(screen);
    return QPointF(point.x() * f, point.y() * f);
}

// The offset within the screen and the size become pixels; the screen's own
// origin stays in points.
QRectF DisplaysProvider::convertRectToBacking(QRectF rect, const plat::ScreenPtr &screen)
{
    if (!screen)
        return {};
    const QPointF origin = screen->frame.topLeft();
    const QRectF local = rect.translated(-origin);
    return screen->convertRectToBacking(local).translated(origin);
}

QRectF DisplaysProvider::convertRectFromBacking(QRectF rect, const plat::ScreenPtr &screen)
{
    if (!screen)
        return {};
    const QPointF origin = screen->frame.topLeft();
    const QRectF local = rect.translated(-origin);
    return screen->convertRectFromBacking(local).translated(origin);
}

QRectF DisplaysProvider::convertRectToBacking(QRectF rect)
{
    return convertRectToBacking(rect, currentScreens()->screenWithID(displayIDForNSPoint(rect.topLeft())));
}

QRectF DisplaysProvider::convertRectFromBacking(QRectF rect)
{
    return convertRectFromBacking(rect, currentScreens()->screenWithID(displayIDForNSPoint(rect.topLeft())));
}

QRectF DisplaysProvider::convertFromScreenRectToBackingRect(QRectF rect) { return convertRectToBacking(rect); }

QRectF DisplaysProvider::convertFromBackingRectToScreenRect(QRectF rect) { return convertRectFromBacking(rect); }
