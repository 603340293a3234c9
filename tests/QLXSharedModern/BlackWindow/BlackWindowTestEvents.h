#pragma once
// Input for the dark window tests: mouse and key events sent the way the
// platform delivers them (to a widget, or to a window's platform window so
// they go through the window's own dispatch), waiting with the event loop
// running, and waiting for a window to be shown.
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace blackwindowtest {

inline void sendMouseTo(QObject *receiver, QEvent::Type type, QPointF local, QPointF global, Qt::MouseButton button,
                        Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &event);
}

// To a widget, at a point in its coordinates.
inline void mouse(QWidget *widget, QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    sendMouseTo(widget, type, point, widget->mapToGlobal(QPointF(point)), button, buttons);
}
inline void press(QWidget *w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonPress, p, b, b);
}
inline void drag(QWidget *w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    mouse(w, QEvent::MouseMove, p, Qt::NoButton, b);
}
inline void release(QWidget *w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
inline void click(QWidget *w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    press(w, p, b);
    release(w, p, b);
}

// To a window's platform window, at a point in the window's coordinates.
inline void windowMouse(QWindow *window, QEvent::Type type, QPoint point, Qt::MouseButton button,
                        Qt::MouseButtons buttons)
{
    sendMouseTo(window, type, point, window->mapToGlobal(point), button, buttons);
}

inline void key(QWidget *widget, int keyCode)
{
    QKeyEvent press(QEvent::KeyPress, keyCode, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, keyCode, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Runs the event loop for that long.
inline void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool waitForExposed(QWidget *widget, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (widget->windowHandle() && widget->windowHandle()->isExposed())
            return true;
    }
    return false;
}

} // namespace blackwindowtest
