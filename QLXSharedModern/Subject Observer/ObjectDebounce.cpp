#include "QLXSharedModern/Subject Observer/ObjectDebounce.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// One pending call on this thread.
struct PendingCall
{
    QPointer<QObject> receiver;
    const QObject *receiverAddress = nullptr;
    QByteArray method;
    QPointer<QTimer> timer;
};

// The pending calls of the calling thread.
thread_local std::vector<PendingCall> t_pendingCalls;

bool canInvoke(const QObject *receiver, const QByteArray &method)
{
    const QByteArray signature = QMetaObject::normalizedSignature(method + "()");
    return receiver->metaObject()->indexOfMethod(signature.constData()) >= 0;
}

// The timer of the receiver's pending call of the method, made when missing.
// Entries whose receiver or timer is gone are dropped first, so a new object
// at a freed object's address never inherits its pending call.
QTimer *timerFor(QObject *receiver, const QByteArray &method)
{
    std::erase_if(t_pendingCalls, [](const PendingCall &call) { return !call.receiver || !call.timer; });
    for (const PendingCall &call : t_pendingCalls) {
        if (call.receiverAddress == receiver && call.method == method)
            return call.timer.data();
    }
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    QPointer<QObject> target(receiver);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, target, method] {
        // Forgotten first, so the method may debounce itself anew.
        std::erase_if(t_pendingCalls, [timer](const PendingCall &call) { return call.timer == timer; });
        if (target)
            QMetaObject::invokeMethod(target.data(), method.constData(), Qt::DirectConnection);
        timer->deleteLater();
    });
    t_pendingCalls.push_back(PendingCall {target, receiver, method, timer});
    return timer;
}

} // namespace

namespace ObjectDebounce {

bool debounce(QObject *receiver, const QByteArray &method, double delaySeconds, plat::ErrorPtr *error)
{
    if (!receiver) {
        ErrorDomain::setError(error, "Cannot debounce %@ on a nil receiver", method);
        return false;
    }
    if (!canInvoke(receiver, method)) {
        ErrorDomain::setError(error, "%@ cannot perform %@ without arguments", receiver->metaObject()->className(),
                              method);
        return false;
    }
    const auto delay = std::chrono::milliseconds(qint64(std::llround(std::max(0.0, delaySeconds) * 1000.0)));
    timerFor(receiver, method)->start(delay);
    return true;
}

} // namespace ObjectDebounce
