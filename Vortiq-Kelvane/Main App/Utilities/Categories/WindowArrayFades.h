#pragma once
// Fades of a group of windows: each window's fade (WindowFades), in list
// order. The completion forms run the group's handler once, after the last
// window's fade has finished; an empty list runs it at once.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QVariant>

#include <functional>

class QObject;
class QWidget;

namespace WindowArrayFades {

using Windows = QList<QWidget *>;

VORTIQKELVANEAPP_EXPORT void fadeIn(const Windows &windows);
VORTIQKELVANEAPP_EXPORT void fadeOut(const Windows &windows);
VORTIQKELVANEAPP_EXPORT void fadeInInTime(const Windows &windows, float seconds);
VORTIQKELVANEAPP_EXPORT void fadeOutInTime(const Windows &windows, float seconds);
VORTIQKELVANEAPP_EXPORT void fadeInInTime(const Windows &windows, float seconds,
                                          std::function<void()> completionHandler);
VORTIQKELVANEAPP_EXPORT void fadeOutInTime(const Windows &windows, float seconds,
                                           std::function<void()> completionHandler);
// When done, invokes `selector` (a method of target taking one QVariant) with
// object, when both target and selector are given.
VORTIQKELVANEAPP_EXPORT void fadeInInTimeWhenDonePerformSelector(const Windows &windows, float seconds,
                                                                 const QByteArray &selector, QObject *target,
                                                                 const QVariant &object);
VORTIQKELVANEAPP_EXPORT void fadeOutInTimeWhenDonePerformSelector(const Windows &windows, float seconds,
                                                                  const QByteArray &selector, QObject *target,
                                                                  const QVariant &object);
VORTIQKELVANEAPP_EXPORT void cancelFade(const Windows &windows);

} // namespace WindowArrayFades
