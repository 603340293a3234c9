#include "Utilities/Categories/WindowArrayFades.h"

#include "QLXShared/Source/Windowing/WindowFades.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

namespace WindowArrayFades {

namespace {

void fadeGroup(const Windows &windows, float seconds, bool out, std::function<void()> completionHandler)
{
    if (windows.isEmpty()) {
        if (completionHandler)
            completionHandler();
        return;
    }
    // Shared by the windows' completions; the one that brings it to zero
    // runs the group's handler.
    auto remaining = std::make_shared<qsizetype>(windows.size());
    auto handler = std::make_shared<std::function<void()>>(std::move(completionHandler));
    for (QWidget *window : windows) {
        auto done = [remaining, handler] {
            if (--*remaining == 0 && *handler)
                (*handler)();
        };
        if (out)
            WindowFades::fadeOutInTime(window, seconds, done);
        else
            WindowFades::fadeInInTime(window, seconds, done);
    }
}

std::function<void()> performer(const QByteArray &selector, QObject *target, const QVariant &object)
{
    if (selector.isEmpty() || !target)
        return {};
    QPointer<QObject> guarded(target);
    return [guarded, selector, object] {
        if (guarded)
            QMetaObject::invokeMethod(guarded, selector.constData(), Q_ARG(QVariant, object));
    };
}

} // namespace

void fadeIn(const Windows &windows)
{
    for (QWidget *window : windows)
        WindowFades::fadeIn(window, window);
}

void fadeOut(const Windows &windows)
{
    for (QWidget *window : windows)
        WindowFades::fadeOut(window, window);
}

void fadeInInTime(const Windows &windows, float seconds)
{
    for (QWidget *window : windows)
        WindowFades::fadeIn(window, window, seconds);
}

void fadeOutInTime(const Windows &windows, float seconds)
{
    for (QWidget *window : windows)
        WindowFades::fadeOut(window, window, seconds);
}

void fadeInInTime(const Windows &windows, float seconds, std::function<void()> completionHandler)
{
    fadeGroup(windows, seconds, false, std::move(completionHandler));
}

void fadeOutInTime(const Windows &windows, float seconds, std::function<void()> completionHandler)
{
    fadeGroup(windows, seconds, true, std::move(completionHandler));
}

void fadeInInTimeWhenDonePerformSelector(const Windows &windows, float seconds, const QByteArray &selector,
                                         QObject *target, const QVariant &object)
{
    fadeGroup(windows, seconds, false, performer(selector, target, object));
}

void fadeOutInTimeWhenDonePerformSelector(const Windows &windows, float seconds, const QByteArray &selector,
                                          QObject *target, const QVariant &object)
{
    fadeGroup(windows, seconds, true, performer(selector, target, object));
}

void cancelFade(const Windows &windows)
{
    for (QWidget *window : windows)
        WindowFades::cancelFade(window);
}

} // namespace WindowArrayFades
