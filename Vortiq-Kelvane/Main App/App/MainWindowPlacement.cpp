#include "App/MainWindowPlacement.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"

#include <QtWidgets/QWidget>

namespace MainWindowPlacement {

QRectF placedFrame(const QRectF &current, const QSizeF &size, const QRectF &screen)
{
    const double width = size.width();
    const double height = size.height();
    double x = current.x() + current.width() / 2.0 - width / 2.0;
    double y = current.y() + current.height() - height;
    if (x + width > screen.x() + screen.width())
        x = screen.x() + screen.width() - width;
    if (x < screen.x())
        x = screen.x();
    if (y < screen.y())
        y = screen.y() + 100.0;
    if (y + height > screen.y() + screen.height())
        y = screen.y() + screen.height() - height;
    return QRectF(x, y, width, height);
}

QRectF desktopFrameOfWindow(const QWidget *window)
{
    if (!window)
        return QRectF();
    const QRect geometry = window->geometry();
    const QPointF bottomLeft = plat::ScreenList::shared().current()->desktopPointFromLogical(
        QPointF(geometry.x(), geometry.y() + geometry.height()));
    return QRectF(bottomLeft, QSizeF(geometry.width(), geometry.height()));
}

void setDesktopFrameOfWindow(QWidget *window, const QRectF &frame)
{
    if (!window || frame.isEmpty())
        return;
    const QPointF topLeft = plat::ScreenList::shared().current()->logicalPointFromDesktop(
        QPointF(frame.x(), frame.y() + frame.height()));
    window->setGeometry(QRect(qRound(topLeft.x()), qRound(topLeft.y()), qRound(frame.width()), qRound(frame.height())));
}

QRectF screenFrameOfWindow(const QWidget *window)
{
    const plat::DisplayConfigurationPtr screens = plat::ScreenList::shared().current();
    if (window) {
        const QRectF frame = desktopFrameOfWindow(window);
        if (const plat::ScreenPtr screen = screens->screenContainingPoint(frame.center()))
            return screen->frame;
    }
    const plat::ScreenPtr main = plat::ScreenList::shared().mainScreen();
    return main ? main->frame : QRectF();
}

} // namespace MainWindowPlacement
