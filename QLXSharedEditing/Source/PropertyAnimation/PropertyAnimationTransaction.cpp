#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationTransaction.h"

#include "QLXSharedEditing/Source/PropertyAnimation/PresentationPropertyAnimator.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PresentationPropertyAnimatorNotifications.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationContext.h"

#include "QLXShared/Source/Animators/PropertyAnimator.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include <algorithm>

// The transaction's ticker: a property animator whose steps and end go to
// the transaction instead of to a target's methods. While it runs it holds
// the transaction.
class PropertyAnimationTicker : public PropertyAnimator
{
public:
    explicit PropertyAnimationTicker(const std::shared_ptr<PropertyAnimationTransaction> &transaction)
        : m_transaction(transaction)
    {
        connect(this, &QAbstractAnimation::finished, this, [this] {
            if (const std::shared_ptr<PropertyAnimationTransaction> transaction = m_running)
                transaction->animationCompleted();
        });
    }

    void run(double seconds)
    {
        m_running = m_transaction.lock();
        startAnimationFrom(0.0f, 1.0f, float(seconds));
    }

    void halt()
    {
        stopAnimation();
        m_running.reset();
    }

protected:
    void progressChanged(float curveValue) override
    {
        if (const std::shared_ptr<PropertyAnimationTransaction> transaction = m_transaction.lock())
            transaction->newAnimationValue(startValue() + (endValue() - startValue()) * curveValue);
    }

private:
    std::weak_ptr<PropertyAnimationTransaction> m_transaction;
    std::shared_ptr<PropertyAnimationTransaction> m_running;
};

PropertyAnimationTransaction::PropertyAnimationTransaction(double durationSeconds, Handler prePropertyHandler)
    : m_duration(durationSeconds)
    , m_handler(std::move(prePropertyHandler))
{}

PropertyAnimationTransaction::~PropertyAnimationTransaction() { cleanUp(); }

std::shared_ptr<PropertyAnimationTransaction> PropertyAnimationTransaction::transactionWithDuration(double seconds,
                                                                                                    Handler handler)
{
    auto transaction = std::make_shared<PropertyAnimationTransaction>(seconds, std::move(handler));
    transaction->m_ticker = std::make_shared<PropertyAnimationTicker>(transaction);
    return transaction;
}

PropertyAnimationTransaction::AnimatorPtr PropertyAnimationTransaction::addAnimationOn(const QString &keyPath,
                                                                                       const QString &targettedKeyPath,
                                                                                       const QVariant &from,
                                                                                       const QVariant &to)
{
    if (AnimatorPtr existing = animatorForTargettedKeyPath(targettedKeyPath)) {
        existing->setStartValueAndEndValue(from, to);
        return existing;
    }
    AnimatorPtr animator = PresentationPropertyAnimator::animatorForKeypath(keyPath, targettedKeyPath, from, to,
                                                                            m_duration);
    if (!animator) {
        QLXLogInArea(kLoggingPropertyAnimation, kQLXLogFlagWarning, kQLXLogAsync,
                     "Couldn't animate from %@ to %@. propAnim nil", from, to);
        return nullptr;
    }
    std::lock_guard lock(m_mutex);
    m_animations.push_back(animator);
    return animator;
}

PropertyAnimationTransaction::AnimatorPtr PropertyAnimationTransaction::animatorForTargettedKeyPath(
    const QString &targettedKeyPath) const
{
    for (const AnimatorPtr &animator : animations())
        if (animator->targettedKeyPath() == targettedKeyPath)
            return animator;
    return nullptr;
}

bool PropertyAnimationTransaction::removeAnimationForTargettedKeyPath(const QString &targettedKeyPath)
{
    const AnimatorPtr animator = animatorForTargettedKeyPath(targettedKeyPath);
    if (!animator)
        return false;
    std::lock_guard lock(m_mutex);
    std::erase(m_animations, animator);
    return true;
}

std::vector<PropertyAnimationTransaction::AnimatorPtr> PropertyAnimationTransaction::animations() const
{
    std::lock_guard lock(m_mutex);
    return m_animations;
}

void PropertyAnimationTransaction::addNotificationObserver(const ObserverPtr &observer)
{
    if (!observer)
        return;
    std::lock_guard lock(m_mutex);
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void PropertyAnimationTransaction::removeNotificationObserver(const PresentationPropertyAnimatorNotifications *observer)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [observer](const ObserverPtr &o) { return o.get() == observer; });
}

std::vector<PropertyAnimationTransaction::ObserverPtr> PropertyAnimationTransaction::observers() const
{
    std::lock_guard lock(m_mutex);
    return m_observers;
}

void PropertyAnimationTransaction::start() { startWithCompletionHandler({}); }

void PropertyAnimationTransaction::startWithCompletionHandler(CompletionHandler completionHandler)
{
    if (completionHandler)
        m_completionHandler = std::move(completionHandler);
    if (m_completed || m_cancelled)
        return;
    if (animations().empty()) {
        animationCompleted();
        return;
    }
    // Keeps the ticker alive across the first tick, which may cancel us.
    const std::shared_ptr<PropertyAnimationTicker> ticker = m_ticker;
    if (!ticker)
        return;
    ticker->run(m_duration);
    if (!m_cancelled && !m_completed)
        m_started = true;
}

void PropertyAnimationTransaction::cancel()
{
    if (m_completed || m_cancelled)
        return;
    m_cancelled = true;
    cleanUp();
    if (const std::shared_ptr<PropertyAnimationContext> context = m_context.lock())
        context->forgetTransaction(this);
}

void PropertyAnimationTransaction::cleanUp()
{
    std::shared_ptr<PropertyAnimationTicker> ticker = std::move(m_ticker);
    if (!ticker)
        return;
    ticker->halt();
    // The ticker may be the caller (a tick or its end): let it go once the
    // event loop is back.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [keep = std::move(ticker)]() mutable { keep.reset(); }, Qt::QueuedConnection);
}

void PropertyAnimationTransaction::newAnimationValue(double progress)
{
    if (m_cancelled || m_completed)
        return;
    const std::vector<AnimatorPtr> copy = animations();
    for (const AnimatorPtr &animator : copy)
        animator->storeInterpolationForPercent(progress);
    for (const AnimatorPtr &animator : copy) {
        if (m_cancelled)
            return;
        sendAnimationNotification(animator);
        if (m_handler)
            m_handler(this, animator->targettedKeyPath(), animator->lastInterpolatedValue());
    }
}

void PropertyAnimationTransaction::animationCompleted()
{
    if (m_completed || m_cancelled)
        return;
    // Alive until every observer has heard of the end.
    const std::shared_ptr<PropertyAnimationTransaction> self = shared_from_this();
    m_completed = true;
    const std::vector<AnimatorPtr> animationsCopy = animations();
    const std::vector<ObserverPtr> observersCopy = observers();
    cleanUp();
    if (CompletionHandler completion = std::move(m_completionHandler)) {
        m_completionHandler = {};
        completion(self);
    }
    for (const AnimatorPtr &animator : animationsCopy)
        sendAnimationCompleted(animator);
    for (const ObserverPtr &observer : observersCopy)
        observer->presentationTransactionCompleted(self);
}

void PropertyAnimationTransaction::sendAnimationNotification(const AnimatorPtr &animator)
{
    for (const ObserverPtr &observer : observers())
        observer->presentationAnimatorAnimatedValueChanged(animator);
}

void PropertyAnimationTransaction::sendAnimationCompleted(const AnimatorPtr &animator)
{
    for (const ObserverPtr &observer : observers()) {
        observer->presentationAnimatorCompleted(animator);
        observer->presentationAnimatorAnimatedValueChanged(animator);
    }
}

QString PropertyAnimationTransaction::description() const
{
    QStringList keys;
    for (const AnimatorPtr &animator : animations())
        keys << animator->keyPath();
    return QStringLiteral("Transaction for keys: ") + keys.join(QStringLiteral(", "));
}
