#include "QLXShared/Source/Utils/DesktopScreens.h"

#include "Platform/Display/ScreenList.h"

#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

namespace desktop_screens {

namespace {

// Screens are the desktop's only in a GUI application, as callers expect:
// tools without one have no screens and no pointer.
bool haveGuiApplication() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

// Qt's screens may be used here: a GUI application, on its thread.
bool onGuiThread()
{
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

QScreen *qtScreenNamed(const QString &name)
{
    if (!onGuiThread())
        return nullptr;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// The display layer's screens. Qt and the display layer each follow the X
// server's change events on their own; when Qt already shows a screen the
// list does not have yet, the list is read again at once.
plat::DisplayConfigurationPtr configuration()
{
    plat::DisplayConfigurationPtr current = plat::ScreenList::shared().current();
    if (!onGuiThread())
        return current;
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (!current->screenNamed(screen->name()))
            return plat::ScreenList::shared().refresh();
    }
    return current;
}

plat::ScreenPtr platScreenOf(const QScreen *screen)
{
    if (!screen || !haveGuiApplication())
        return nullptr;
    return configuration()->screenNamed(screen->name());
}

} // namespace

std::uint32_t displayIDOfScreen(const QScreen *screen)
{
    const plat::ScreenPtr known = platScreenOf(screen);
    return known ? known->displayID : 0;
}

std::vector<ScreenFrame> currentScreens()
{
    if (!haveGuiApplication())
        return {};
    const plat::DisplayConfigurationPtr screens = configuration();
    std::vector<ScreenFrame> result;
    result.reserve(screens->screens().size());
    for (const plat::ScreenPtr &screen : screens->screens())
        result.push_back({qtScreenNamed(screen->name), screen->frame, screen->displayID});
    return result;
}

QRectF frameOfScreen(const QScreen *screen)
{
    const plat::ScreenPtr known = platScreenOf(screen);
    return known ? known->frame : QRectF();
}

QScreen *mainScreen()
{
    if (!onGuiThread())
        return nullptr;
    if (const QWindow *focus = QGuiApplication::focusWindow(); focus && focus->screen())
        return focus->screen();
    if (const plat::ScreenPtr main = plat::ScreenList::shared().mainScreen()) {
        if (QScreen *screen = qtScreenNamed(main->name))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

QPointF mouseLocation()
{
    if (!haveGuiApplication())
        return {};
    return plat::ScreenList::shared().mouseLocation();
}

QPointF qtPointFromDesktop(QPointF desktopPoint)
{
    if (!haveGuiApplication())
        return QPointF(desktopPoint.x(), -desktopPoint.y()); // a primary screen of height 0
    return configuration()->logicalPointFromDesktop(desktopPoint);
}

} // namespace desktop_screens
