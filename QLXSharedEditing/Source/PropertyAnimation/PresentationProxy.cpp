#include "QLXSharedEditing/Source/PropertyAnimation/PresentationProxy.h"

#include "QLXSharedEditing/Source/PropertyAnimation/PresentationPropertyAnimator.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PresentationProxyObserverBridge.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationContext.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationTransaction.h"

#include "QLXSharedModern/PropertyAnimation/PropertyInvocation.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QStringList>

#include <atomic>

const QString kPresentationProxyAnimationValueChanged = QStringLiteral("kPresentationProxyAnimationValueChanged");
const QString kPresentationProxyAnimationCompleted = QStringLiteral("kPresentationProxyAnimationCompleted");

namespace {
quint64 nextProxyIdentifier()
{
    static std::atomic<quint64> counter {0};
    return ++counter;
}
} // namespace

PresentationProxy::PresentationProxy(const std::shared_ptr<plat::Observable> &realObject, QSet<QString> properties)
    : m_identifier(nextProxyIdentifier())
    , m_realObject(realObject)
    , m_observedProperties(std::move(properties))
{}

PresentationProxy::~PresentationProxy() { cleanUp(); }

std::shared_ptr<PresentationProxy> PresentationProxy::presentationProxyFor(
    const std::shared_ptr<plat::Observable> &realObject, const QSet<QString> &properties)
{
    auto proxy = std::make_shared<PresentationProxy>(realObject, properties);
    proxy->m_bridge = PresentationProxyObserverBridge::bridgeFor(proxy);
    proxy->m_bridge->listenToObservableProperties();
    return proxy;
}

std::shared_ptr<plat::Observable> PresentationProxy::realObject() const
{
    std::lock_guard lock(m_mutex);
    return m_realObject.lock();
}

QSet<QString> PresentationProxy::observedProperties() const
{
    std::lock_guard lock(m_mutex);
    return m_observedProperties;
}

void PresentationProxy::cleanUp()
{
    if (std::shared_ptr<PresentationProxyObserverBridge> bridge = std::move(m_bridge))
        bridge->cleanUp();
    std::lock_guard lock(m_mutex);
    m_observedProperties.clear();
    m_values.clear();
    m_realObject.reset();
}

QString PresentationProxy::keyPathForTarget(const QString &propertyName) const
{
    return QString::number(m_identifier) + QStringLiteral("l-") + propertyName;
}

PresentationProxy::AnimatorPtr PresentationProxy::animatorFor(const QString &targettedKeyPath) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(targettedKeyPath);
}

void PresentationProxy::observeValueForChangeNotification(const plat::KeyValueChange &change)
{
    if (change.isPrior)
        return;
    const std::shared_ptr<PropertyAnimationContext> context = PropertyAnimationContext::current();
    const std::shared_ptr<PropertyAnimationTransaction> transaction = context->enabled() == 0.0f
                                                                          ? nullptr
                                                                          : context->currentTransaction();
    if (!transaction)
        return;
    const QString property = change.keyPath;
    const QString key = keyPathForTarget(property);
    const AnimatorPtr running = animatorFor(key);
    if (!running) {
        createAndAddNewAnimatorFor(property, key, change.oldValue, change.newValue);
        return;
    }
    if (const AnimatorPtr inCurrent = transaction->animatorForTargettedKeyPath(key)) {
        if (transaction->started()) {
            // Only an owner that starts the current transaction itself
            // instead of committing it gets here; the change is not animated.
            QLXLogInArea(kLoggingPropertyAnimation, kQLXLogFlagError, kQLXLogAsync,
                         "AnimationProblem: The context %@ is already started - that's odd.",
                         transaction->description());
            return;
        }
        inCurrent->setStartValueAndEndValue(change.oldValue, change.newValue);
        QLXLogInArea(kLoggingPropertyAnimation, kQLXLogFlagInfo, kQLXLogAsync,
                     "Adjusted animation for %@, with new start/end values", key);
        return;
    }
    const std::shared_ptr<PropertyAnimationTransaction> earlier = context->transactionManagingTargettedKeyPath(key);
    if (!earlier) {
        QLXLogInArea(kLoggingPropertyAnimation, kQLXLogFlagWarning, kQLXLogAsync,
                     "That's odd. Got an animator in progress for %@, there's no animator with that key in the "
                     "current txn - but can't find a txn that DOES have it!",
                     key);
        return;
    }
    createAndAddNewAnimatorFor(property, key, running->lastInterpolatedValue(), change.newValue);
    earlier->removeAnimationForTargettedKeyPath(key);
}

void PresentationProxy::createAndAddNewAnimatorFor(const QString &propertyName, const QString &targettedKeyPath,
                                                   const QVariant &from, const QVariant &to)
{
    const std::shared_ptr<plat::Observable> object = realObject();
    if (propertyName.isEmpty() || !from.isValid() || !to.isValid() || !object)
        return;
    const std::shared_ptr<PropertyAnimationTransaction> transaction =
        PropertyAnimationContext::current()->currentTransaction();
    if (!transaction)
        return;
    QVariant start = from;
    if (transaction->handler())
        start = transaction->handler()(object.get(), propertyName, start);
    const AnimatorPtr animator = transaction->addAnimationOn(propertyName, targettedKeyPath, start, to);
    if (!animator)
        return;
    transaction->addNotificationObserver(shared_from_this());
    std::lock_guard lock(m_mutex);
    m_values.insert(targettedKeyPath, animator);
}

bool PresentationProxy::forwardInvocation(PropertyInvocation &invocation, plat::ErrorPtr *error) const
{
    const QString property = isObservedGetAccessor(invocation.selectorName());
    if (!property.isEmpty()) {
        if (const AnimatorPtr animator = animatorFor(keyPathForTarget(property))) {
            animator->setReturnValueOf(invocation);
            return true;
        }
    }
    const std::shared_ptr<plat::Observable> object = realObject();
    if (!object) {
        QLXLogInArea(kLoggingPropertyAnimation, kQLXLogFlagWarning, kQLXLogAsync,
                     "Didn't forward invocation %@ to original object - object is now dead", invocation);
        return true;
    }
    return invocation.invokeWithTarget(*object, error);
}

QVariant PresentationProxy::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (!realObject()) {
        QLXLogInArea(kLoggingPropertyAnimation, kQLXLogFlagWarning, kQLXLogAsync,
                     "Didn't return method sig for original object - object is now dead");
        return {};
    }
    PropertyInvocation invocation = PropertyInvocation::getter(key);
    if (!forwardInvocation(invocation, error))
        return {};
    return invocation.returnValue();
}

bool PresentationProxy::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    const std::shared_ptr<plat::Observable> object = realObject();
    if (!object) {
        QLXLogInArea(kLoggingPropertyAnimation, kQLXLogFlagWarning, kQLXLogAsync,
                     "Didn't return method sig for original object - object is now dead");
        return false;
    }
    return object->setValueForKey(value, key, error);
}

bool PresentationProxy::validateValueForKey(QVariant &ioValue, const QString &key, plat::ErrorPtr *error) const
{
    const std::shared_ptr<plat::Observable> object = realObject();
    return object ? object->validateValueForKey(ioValue, key, error) : false;
}

QString PresentationProxy::isObservedGetAccessor(const QString &selectorName) const
{
    for (const QString &property : observedProperties())
        if (isGetAccessor(property, selectorName))
            return property;
    return {};
}

bool PresentationProxy::isGetAccessor(const QString &propertyName, const QString &selectorName)
{
    if (selectorName == propertyName)
        return true;
    const QString capitalized = capitalizeFirstChar(propertyName);
    return selectorName == QStringLiteral("is") + capitalized || selectorName == QStringLiteral("get") + capitalized;
}

QString PresentationProxy::capitalizeFirstChar(const QString &text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isLetterOrNumber()) {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return result;
}

void PresentationProxy::presentationAnimatorAnimatedValueChanged(const AnimatorPtr &)
{
    if (const std::shared_ptr<plat::Observable> object = realObject())
        plat::NotificationCenter::defaultCenter().post(kPresentationProxyAnimationValueChanged, object);
}

void PresentationProxy::presentationAnimatorCompleted(const AnimatorPtr &animator)
{
    const QString key = animator->targettedKeyPath();
    std::lock_guard lock(m_mutex);
    // A newer transaction may have taken the property over meanwhile.
    if (m_values.value(key) == animator)
        m_values.remove(key);
}

void PresentationProxy::presentationTransactionCompleted(
    const std::shared_ptr<PropertyAnimationTransaction> &transaction)
{
    if (const std::shared_ptr<plat::Observable> object = realObject())
        plat::NotificationCenter::defaultCenter().post(kPresentationProxyAnimationCompleted, object);
    transaction->removeNotificationObserver(this);
}
