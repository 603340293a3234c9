#pragma once
// Fading any top-level widget in or out by stepping its window opacity from
// a repeating 1/30 s timer, then running the completion actions: a method
// invoked on a target with one argument, a block, or both.
//
//   WindowFades::fadeOutInTime(panel, 0.3f, [panel] { panel->deleteLater(); });
//
// A window runs at most one fade. A request in the direction of the running
// fade does not restart it: the running fade goes on with its own duration,
// and the request's completion actions are run after the running fade's
// own, when it completes. A request in the other direction stops the
// running fade (its completion actions are dropped, as by cancelFade()) and
// starts its own.
//
// A fade's clock starts at its first step, one interval after the request;
// progress = elapsed / duration, clamped to [0, 1] (a zero duration completes
// at the first step). A fade-out that reaches opacity 0 hides the window and
// sets its opacity back to 1, so it shows fully when next shown.
//
// The per-window state (the running fade, the last direction) lives on the
// window itself and dies with it. Main thread only: the timer runs in the
// main event loop, and the steps and completion actions run there.
#include "QLXSharedExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariant>

#include <functional>

class QObject;
class QWidget;

namespace WindowFades {

inline constexpr float kDefaultFadeTimeSeconds = 0.17f;
inline constexpr double kFadeStepIntervalSeconds = 1.0 / 30.0;

// Window properties that hold the state.
inline constexpr char kActiveTimerTag[] = "__qlx_ActiveTimerTag";
inline constexpr char kActiveTimerDirectionTag[] = "__qlx_ActiveTimerDirectionTag";

// Whether a fade runs on the window.
QLXSHARED_EXPORT bool isFading(const QWidget *window);

// The direction of the last fade started (true: fading out); false when none
// was ever started. The setter stores only a changed value.
QLXSHARED_EXPORT bool activeTimerDirection(const QWidget *window);
QLXSHARED_EXPORT void setActiveTimerDirection(QWidget *window, bool fadingOut);

// The core: starts a fade (see above). When the fade completes, `selector`
// (the name of a method or slot of `target` taking one QVariant, invokable
// through Qt's meta-object system) is invoked with `object` when both target
// and selector are given, then `doneBlock` is called when set. A target that
// is gone by then, or that has no such method, gets nothing (the latter is
// logged); the block still runs.
QLXSHARED_EXPORT void fadeWhenDonePerformSelector(QWidget *window, const QByteArray &selector, QObject *target,
                                                  const QVariant &object, bool fadeOut, float fadeTimeSeconds,
                                                  std::function<void()> doneBlock);

// Fade out over the default duration / over `durationSeconds`. The sender is
// ignored.
QLXSHARED_EXPORT void fadeOut(QWidget *window, QObject *sender = nullptr);
QLXSHARED_EXPORT void fadeOut(QWidget *window, QObject *sender, float durationSeconds);

// Set opacity 0, show and raise the window, then fade in.
QLXSHARED_EXPORT void fadeIn(QWidget *window, QObject *sender = nullptr);
QLXSHARED_EXPORT void fadeIn(QWidget *window, QObject *sender, float durationSeconds);

QLXSHARED_EXPORT void fadeOutWhenDonePerformSelector(QWidget *window, const QByteArray &selector, QObject *target,
                                                     const QVariant &object);
QLXSHARED_EXPORT void fadeOutInTime(QWidget *window, float seconds, std::function<void()> completionHandler);
QLXSHARED_EXPORT void fadeInInTime(QWidget *window, float seconds, std::function<void()> completionHandler);
QLXSHARED_EXPORT void fadeInWhenDonePerformSelector(QWidget *window, const QByteArray &selector, QObject *target,
                                                    const QVariant &object);

// Stops the running fade where it is: the opacity stays at the last step's
// value and no completion action runs. Nothing when no fade runs.
QLXSHARED_EXPORT void cancelFade(QWidget *window);

} // namespace WindowFades
