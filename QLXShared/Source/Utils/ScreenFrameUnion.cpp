#include "QLXShared/Source/Utils/ScreenFrameUnion.h"

#include "QLXShared/Source/Utils/DesktopScreens.h"
#include "QLXShared/Source/Utils/GeometryFunctions.h"

#include <algorithm>

namespace ScreenFrameUnion {

namespace {

bool frameContains(const QRectF &frame, QPointF p)
{
    return p.x() >= frame.x() && p.x() < frame.x() + frame.width() && p.y() >= frame.y()
           && p.y() < frame.y() + frame.height();
}

} // namespace

std::uint32_t directDisplayID(const QScreen *screen) { return desktop_screens::displayIDOfScreen(screen); }

QRectF constrainRect(const QScreen *, QRectF rect, QRectF bounds)
{
    double x = rect.x();
    double y = rect.y();
    double width = rect.width();
    double height = rect.height();
    if (bounds.x() > x)
        x = bounds.x();
    if (bounds.y() > y)
        y = bounds.y();
    if (x > bounds.x() + bounds.width() - width)
        x = std::max(bounds.x() + bounds.width() - width, bounds.x());
    if (y > bounds.y() + bounds.height() - height)
        y = std::max(bounds.y() + bounds.height() - height, bounds.y());
    if (width > bounds.width())
        width = bounds.width();
    if (height > bounds.height())
        height = bounds.height();
    return QRectF(x, y, width, height);
}

QRectF constrainRect(const QScreen *screen, QRectF rect) { return constrainRect(screen, rect, frameOfScreen(screen)); }

QRectF constrainRelativeRect(const QScreen *screen, QRectF rect)
{
    const QRectF frame = frameOfScreen(screen);
    return constrainRect(screen, rect, QRectF(0, 0, frame.width(), frame.height()));
}

QRectF localRectRelativeBestIntersectingScreen(QRectF rect)
{
    const QScreen *best = bestScreenIntersectingRect(rect);
    if (!best)
        return rect;
    const QRectF frame = frameOfScreen(best);
    return rect.translated(-frame.x(), -frame.y());
}

QScreen *bestScreenIntersectingRect(QRectF rect)
{
    double bestArea = 0;
    QScreen *best = nullptr;
    for (const desktop_screens::ScreenFrame &candidate : desktop_screens::currentScreens()) {
        const QRectF overlap = QLXIntersectionRect(candidate.frame, rect);
        if (QLXIsEmptyRect(overlap))
            continue;
        const double area = overlap.width() * overlap.height();
        if (area >= bestArea) {
            bestArea = area;
            best = candidate.screen;
        }
    }
    return best;
}

QRectF constrainRectToScreenWithDisplayID(QRectF rect, std::uint32_t displayID)
{
    const QScreen *screen = screenForCGDirectDisplayID(displayID);
    return screen ? constrainRect(screen, rect) : rect;
}

QScreen *screenForCGDirectDisplayID(std::uint32_t displayID)
{
    for (const desktop_screens::ScreenFrame &candidate : desktop_screens::currentScreens()) {
        if (candidate.displayID == displayID)
            return candidate.screen;
    }
    return nullptr;
}

QScreen *screenUnderPoint(QPointF point)
{
    for (const desktop_screens::ScreenFrame &candidate : desktop_screens::currentScreens()) {
        if (frameContains(candidate.frame, point))
            return candidate.screen;
    }
    return nullptr;
}

QScreen *screenUnderMouseWithDefault(QScreen *defaultScreen)
{
    QScreen *screen = screenUnderPoint(desktop_screens::mouseLocation());
    return screen ? screen : defaultScreen;
}

QScreen *screenUnderMouse() { return screenUnderMouseWithDefault(desktop_screens::mainScreen()); }

QScreen *screenContainingRect(QRectF rect) { return screenUnderPoint(NSCenterOfRect(rect)); }

QRectF allScreensFrame()
{
    QRectF frames;
    for (const desktop_screens::ScreenFrame &candidate : desktop_screens::currentScreens())
        frames = QLXUnionRect(frames, candidate.frame);
    return NSFloorIntegralRect(frames);
}

QRectF frameOfScreen(const QScreen *screen) { return desktop_screens::frameOfScreen(screen); }

} // namespace ScreenFrameUnion
