#pragma once
// Animates key paths of objects from a start to an end value over a fixed
// duration. Each key path has one PresentationPropertyAnimator, known by its
// targeted key path; one ticker (a PropertyAnimator on the starting
// thread's event loop, ease-in-ease-out) drives the progress from 0 to 1.
//
// On every tick each animator stores its blended value, the observers hear
// presentationAnimatorAnimatedValueChanged and the handler is called with
// the targeted key path and the new value; putting the value on the model is
// the handler's or the observer's job. At the end the completion handler
// runs, then every observer hears presentationAnimatorCompleted and
// presentationAnimatorAnimatedValueChanged per animator, then
// presentationTransactionCompleted. The first tick (progress 0) comes inside
// start(); a transaction without animations completes inside start().
// cancel() stops everything: no tick, handler or notice follows, and a
// transaction begun through the context leaves its list.
//
// A started transaction keeps itself alive until it completes or is
// cancelled.
//
// Threads: begun, started, cancelled and ticked on one thread (the main
// thread). The animation and observer lists are guarded by the
// transaction's mutex; every operation copies a list under it and works on
// the copy without it, so observers and handlers run with no lock held.
#include "QLXSharedEditingExport.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PresentationPropertyAnimator;
class PresentationPropertyAnimatorNotifications;
class PropertyAnimationContext;
class PropertyAnimationTicker;

class QLXSHAREDEDITING_EXPORT PropertyAnimationTransaction
    : public std::enable_shared_from_this<PropertyAnimationTransaction>
{
public:
    // Called on each tick with the transaction, an animator's targeted key
    // path and its new value (the result is ignored there); the presentation
    // proxy also calls it with its real object, the property name and the
    // start value of each new animation and starts from the result. The
    // object is an identity only.
    using Handler = std::function<QVariant(const void *object, const QString &keyPath, const QVariant &value)>;
    using CompletionHandler = std::function<void(const std::shared_ptr<PropertyAnimationTransaction> &)>;
    using ObserverPtr = std::shared_ptr<PresentationPropertyAnimatorNotifications>;
    using AnimatorPtr = std::shared_ptr<PresentationPropertyAnimator>;

    PropertyAnimationTransaction(double durationSeconds, Handler prePropertyHandler);
    ~PropertyAnimationTransaction();
    PropertyAnimationTransaction(const PropertyAnimationTransaction &) = delete;
    PropertyAnimationTransaction &operator=(const PropertyAnimationTransaction &) = delete;

    static std::shared_ptr<PropertyAnimationTransaction> transactionWithDuration(double durationSeconds,
                                                                                 Handler handler = {});

    double duration() const { return m_duration; }
    const Handler &handler() const { return m_handler; }
    bool started() const { return m_started; }
    bool completed() const { return m_completed; }

    // A new animator for the targeted key path, or the existing one with the
    // new values; null (and a warning) when the values cannot be blended.
    AnimatorPtr addAnimationOn(const QString &keyPath, const QString &targettedKeyPath, const QVariant &from,
                               const QVariant &to);
    AnimatorPtr animatorForTargettedKeyPath(const QString &targettedKeyPath) const;
    bool removeAnimationForTargettedKeyPath(const QString &targettedKeyPath);
    std::vector<AnimatorPtr> animations() const;

    // Observers are held strongly, each once.
    void addNotificationObserver(const ObserverPtr &observer);
    void removeNotificationObserver(const PresentationPropertyAnimatorNotifications *observer);
    std::vector<ObserverPtr> observers() const;

    void start();
    // A non-empty block replaces the completion handler.
    void startWithCompletionHandler(CompletionHandler completionHandler);
    void cancel();

    // The ticker's entries.
    void newAnimationValue(double progress);
    void animationCompleted();

    void sendAnimationNotification(const AnimatorPtr &animator);
    void sendAnimationCompleted(const AnimatorPtr &animator);

    // "Transaction for keys: a, b".
    QString description() const;

private:
    friend class PropertyAnimationContext;
    void cleanUp();

    const double m_duration;
    const Handler m_handler;
    CompletionHandler m_completionHandler;
    std::shared_ptr<PropertyAnimationTicker> m_ticker;
    bool m_started = false;
    bool m_completed = false;
    bool m_cancelled = false;
    // Told when the transaction is cancelled, so the context lists it no more.
    std::weak_ptr<PropertyAnimationContext> m_context;

    mutable std::mutex m_mutex; // guards the two lists
    std::vector<AnimatorPtr> m_animations;
    std::vector<ObserverPtr> m_observers;
};
