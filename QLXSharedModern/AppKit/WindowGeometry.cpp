#include "QLXSharedModern/AppKit/WindowGeometry.h"

#include "Platform/Display/ScreenList.h"

#include <QtWidgets/QWidget>

namespace WindowGeometry {

QPointF convertPointFromScreenToUs(const QWidget *window, QPointF screenPoint)
{
    if (!window)
        return screenPoint;
    const plat::DisplayConfigurationPtr screens = plat::ScreenList::shared().current();
    const QPointF global = screens->logicalPointFromDesktop(screenPoint);
    const QPointF local = window->mapFromGlobal(global);
    return QPointF(local.x(), window->height() - local.y());
}

QPointF convertPointFromUsToScreen(const QWidget *window, QPointF windowPoint)
{
    if (!window)
        return windowPoint;
    const QPointF local(windowPoint.x(), window->height() - windowPoint.y());
    const QPointF global = window->mapToGlobal(local);
    return plat::ScreenList::shared().current()->desktopPointFromLogical(global);
}

} // namespace WindowGeometry
