#include "QLXShared/Source/Windowing/WindowFades.h"

#include "QLXShared/Source/Windowing/WindowFade.h"

#include <QtWidgets/QWidget>

namespace WindowFades {

namespace {

WindowFade *activeFade(const QWidget *window)
{
    return dynamic_cast<WindowFade *>(window->property(kActiveTimerTag).value<QObject *>());
}

void prepareFadeIn(QWidget *window)
{
    window->setWindowOpacity(0.0);
    window->show();
    window->raise();
}

} // namespace

bool isFading(const QWidget *window) { return window && activeFade(window) != nullptr; }

bool activeTimerDirection(const QWidget *window)
{
    return window && window->property(kActiveTimerDirectionTag).toBool();
}

void setActiveTimerDirection(QWidget *window, bool fadingOut)
{
    const QVariant current = window->property(kActiveTimerDirectionTag);
    if (!current.isValid() || current.toBool() != fadingOut)
        window->setProperty(kActiveTimerDirectionTag, fadingOut);
}

void fadeWhenDonePerformSelector(QWidget *window, const QByteArray &selector, QObject *target, const QVariant &object,
                                 bool fadeOut, float fadeTimeSeconds, std::function<void()> doneBlock)
{
    if (!window)
        return;
    WindowFade::Completion completion {target, target != nullptr, selector, object, std::move(doneBlock)};
    WindowFade *running = activeFade(window);
    if (running && activeTimerDirection(window) == fadeOut) {
        // Joins the running fade: its actions follow the running fade's own.
        running->addCompletion(std::move(completion));
        return;
    }
    if (running)
        running->terminate();
    setActiveTimerDirection(window, fadeOut);
    auto *fade = new WindowFade(window, fadeOut, fadeTimeSeconds);
    fade->addCompletion(std::move(completion));
    window->setProperty(kActiveTimerTag, QVariant::fromValue<QObject *>(fade));
    fade->start();
}

void fadeOut(QWidget *window, QObject *sender) { fadeOut(window, sender, kDefaultFadeTimeSeconds); }

void fadeOut(QWidget *window, QObject *, float durationSeconds)
{
    fadeWhenDonePerformSelector(window, {}, nullptr, {}, true, durationSeconds, [] {});
}

void fadeIn(QWidget *window, QObject *sender) { fadeIn(window, sender, kDefaultFadeTimeSeconds); }

void fadeIn(QWidget *window, QObject *, float durationSeconds)
{
    if (!window)
        return;
    prepareFadeIn(window);
    fadeWhenDonePerformSelector(window, {}, nullptr, {}, false, durationSeconds, [] {});
}

void fadeOutWhenDonePerformSelector(QWidget *window, const QByteArray &selector, QObject *target,
                                    const QVariant &object)
{
    fadeWhenDonePerformSelector(window, selector, target, object, true, kDefaultFadeTimeSeconds, nullptr);
}

void fadeOutInTime(QWidget *window, float seconds, std::function<void()> completionHandler)
{
    fadeWhenDonePerformSelector(window, {}, nullptr, {}, true, seconds, std::move(completionHandler));
}

void fadeInInTime(QWidget *window, float seconds, std::function<void()> completionHandler)
{
    if (!window)
        return;
    prepareFadeIn(window);
    fadeWhenDonePerformSelector(window, {}, nullptr, {}, false, seconds, std::move(completionHandler));
}

void fadeInWhenDonePerformSelector(QWidget *window, const QByteArray &selector, QObject *target, const QVariant &object)
{
    if (!window)
        return;
    prepareFadeIn(window);
    fadeWhenDonePerformSelector(window, selector, target, object, false, kDefaultFadeTimeSeconds, nullptr);
}

void cancelFade(QWidget *window)
{
    if (WindowFade *running = window ? activeFade(window) : nullptr)
        running->terminate();
}

} // namespace WindowFades
