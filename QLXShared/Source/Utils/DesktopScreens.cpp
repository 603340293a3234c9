#include "QLXShared/Source/Utils/DesktopScreens.h"

#include "Platform/Display/DisplayIdentity.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

namespace desktop_screens {

namespace {

bool haveGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// The primary display's geometry in Qt's global coordinates; the desktop
// origin is its bottom-left corner.
QRect primaryGeometry()
{
    if (!haveGuiApplication())
        return {};
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

QRectF desktopRectFromQt(const QRect &qtRect, const QRect &primary)
{
    const double primaryBottom = double(primary.y()) + primary.height();
    return QRectF(double(qtRect.x()) - primary.x(),
                  primaryBottom - (double(qtRect.y()) + qtRect.height()),
                  qtRect.width(), qtRect.height());
}

} // namespace

// Qt does not hand out the monitor's EDID block, so the identity is made from
// the output name alone: the same as the display layer's for monitors without
// EDID (virtual and test servers), not yet for monitors that report one.
std::uint32_t displayIDOfScreen(const QScreen *screen)
{
    if (!screen)
        return 0;
    return plat::DisplayIdentity::identifierForOutput(screen->name().toUtf8(), QByteArray());
}

std::vector<ScreenFrame> currentScreens()
{
    std::vector<ScreenFrame> result;
    if (!haveGuiApplication())
        return result;
    const QRect primary = primaryGeometry();
    const QList<QScreen *> screens = QGuiApplication::screens();
    result.reserve(std::size_t(screens.size()));
    for (QScreen *screen : screens)
        result.push_back({screen, desktopRectFromQt(screen->geometry(), primary), displayIDOfScreen(screen)});
    return result;
}

QRectF frameOfScreen(const QScreen *screen)
{
    if (!screen || !haveGuiApplication() || !QGuiApplication::screens().contains(const_cast<QScreen *>(screen)))
        return {};
    return desktopRectFromQt(screen->geometry(), primaryGeometry());
}

QScreen *mainScreen()
{
    if (!haveGuiApplication())
        return nullptr;
    if (const QWindow *focus = QGuiApplication::focusWindow(); focus && focus->screen())
        return focus->screen();
    return QGuiApplication::primaryScreen();
}

QPointF mouseLocation()
{
    if (!haveGuiApplication())
        return {};
    const QRect primary = primaryGeometry();
    const QPoint qt = QCursor::pos();
    return QPointF(double(qt.x()) - primary.x(), double(primary.y()) + primary.height() - qt.y());
}

QPointF qtPointFromDesktop(QPointF desktopPoint)
{
    const QRect primary = primaryGeometry();
    return QPointF(desktopPoint.x() + primary.x(), double(primary.y()) + primary.height() - desktopPoint.y());
}

} // namespace desktop_screens
