#include "QLXShared/Source/Windowing/WindowAdditions.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

namespace WindowAdditions {

namespace {

void centerOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    window->move(available.x() + (available.width() - frame.width()) / 2,
                 available.y() + (available.height() - frame.height()) / 2);
}

} // namespace

void centerOverWindow(QWidget *window, const QWidget *other)
{
    if (!window)
        return;
    if (!other || !other->isVisible()) {
        centerOnScreen(window);
        return;
    }
    const QRectF otherFrame = other->frameGeometry();
    const QRectF frame = window->frameGeometry();
    const double x = otherFrame.x() + otherFrame.width() / 2 - frame.width() / 2;
    const double y = otherFrame.y() + otherFrame.height() / 2 - frame.height() / 2;
    window->move(qRound(x), qRound(y));
}

} // namespace WindowAdditions
