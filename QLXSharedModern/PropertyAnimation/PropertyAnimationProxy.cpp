#include "QLXSharedModern/PropertyAnimation/PropertyAnimationProxy.h"

#include "Platform/Foundation/Demangle.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <cstdlib>
#include <typeinfo>

namespace {

QString classNameOf(const plat::Observable &object) { return plat::demangledName(typeid(object)); }

} // namespace

PropertyAnimationProxy::PropertyAnimationProxy(const std::shared_ptr<plat::Observable> &instance,
                                               std::shared_ptr<PropertyAnimationTime> timeContext)
    : m_target(instance)
    , m_timeContext(std::move(timeContext))
{}

PropertyAnimationProxy::~PropertyAnimationProxy() = default;

std::shared_ptr<PropertyAnimationProxy> PropertyAnimationProxy::proxyFor(
    const std::shared_ptr<plat::Observable> &instance, std::shared_ptr<PropertyAnimationTime> timeContext)
{
    return std::make_shared<PropertyAnimationProxy>(instance, std::move(timeContext));
}

bool PropertyAnimationProxy::setKeyframes(const KeyframeContainerPtr &container, const QString &propertyName,
                                          const KeyframeValueClass &expectedClass)
{
    if (!container || propertyName.isEmpty() || expectedClass.isNull())
        return false;
    const std::shared_ptr<plat::Observable> target = targetObject();
    if (!target)
        return false;
    plat::ErrorPtr error;
    target->valueForKey(propertyName, &error);
    if (error && error->domain() == plat::kKeyValueCodingErrorDomain
        && error->code() == plat::kKeyValueUndefinedKeyError)
        return false;
    std::lock_guard lock(m_mutex);
    m_mapping.insert(propertyName, KeyframeMapping {container, expectedClass});
    return true;
}

PropertyAnimationProxy::KeyframeMapping PropertyAnimationProxy::mappingFor(const QString &propertyName) const
{
    std::lock_guard lock(m_mutex);
    return m_mapping.value(propertyName);
}

KeyframeValueClass PropertyAnimationProxy::expectedTypesFor(const PropertyInvocation &invocation) const
{
    return mappingFor(invocation.selectorName()).expectedReturnTypeClass;
}

KeyframeContainerPtr PropertyAnimationProxy::keyframeContainerFor(const PropertyInvocation &invocation) const
{
    return keyframeContainerForPropertyNamed(invocation.selectorName());
}

KeyframeContainerPtr PropertyAnimationProxy::keyframeContainerForPropertyNamed(const QString &propertyName) const
{
    return mappingFor(propertyName).container;
}

bool PropertyAnimationProxy::hasKeyframesForPropertyNamed(const QString &propertyName) const
{
    const KeyframeContainerPtr container = keyframeContainerForPropertyNamed(propertyName);
    return container && container->numberOfControlPoints() > 0;
}

bool PropertyAnimationProxy::removeKeyframesForPropertyNamed(const QString &propertyName)
{
    std::lock_guard lock(m_mutex);
    return m_mapping.remove(propertyName) > 0;
}

bool PropertyAnimationProxy::forwardInvocation(PropertyInvocation &invocation, plat::ErrorPtr *error) const
{
    const std::shared_ptr<plat::Observable> target = targetObject();
    if (!target) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Didn't forward invocation %@ to original object - object is now dead",
               invocation);
        return true;
    }
    // A registered name was checked against the object when it was
    // registered, so a keyframed getter is answered here without calling it.
    const KeyframeMapping mapping = mappingFor(invocation.selectorName());
    if (mapping.container && mapping.container->numberOfControlPoints() > 0) {
        QLXLogInArea(kLoggingPropertyAnimation, kQLXLogFlagInfo, kQLXLogAsync, "***** %@.%s has %lu points, type %@",
                     classNameOf(*target), invocation.selectorName(), mapping.container->numberOfControlPoints(),
                     mapping.expectedReturnTypeClass);
        const std::shared_ptr<PropertyAnimationTime> time = timeContext();
        const double seconds = time ? time->currentAnimationTime() : 0.0;
        const QVariant value = mapping.container->getObjectValueForTime(seconds);
        invocation.setReturnValue(mapping.expectedReturnTypeClass.matches(value) ? value : QVariant());
        return true;
    }
    return invocation.invokeWithTarget(*target, error);
}

QVariant PropertyAnimationProxy::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (!targetObject()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Didn't return method sig for original object - object is now dead");
        return {};
    }
    PropertyInvocation invocation = PropertyInvocation::getter(key);
    if (!forwardInvocation(invocation, error))
        return {};
    return invocation.returnValue();
}

bool PropertyAnimationProxy::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    const std::shared_ptr<plat::Observable> target = targetObject();
    if (!target) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Didn't return method sig for original object - object is now dead");
        return false;
    }
    return target->setValueForKey(value, key, error);
}

bool PropertyAnimationProxy::validateValueForKey(QVariant &ioValue, const QString &key, plat::ErrorPtr *error) const
{
    const std::shared_ptr<plat::Observable> target = targetObject();
    return target ? target->validateValueForKey(ioValue, key, error) : true;
}

QStringList PropertyAnimationProxy::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    const std::shared_ptr<plat::Observable> target = targetObject();
    return target ? target->keyPathsForValuesAffectingValueForKey(key) : QStringList();
}

std::shared_ptr<PropertyAnimationTime> PropertyAnimationProxy::timeContext() const
{
    std::lock_guard lock(m_mutex);
    return m_timeContext;
}

void PropertyAnimationProxy::setTimeContext(std::shared_ptr<PropertyAnimationTime> timeContext)
{
    std::lock_guard lock(m_mutex);
    m_timeContext = std::move(timeContext);
}

std::shared_ptr<plat::Observable> PropertyAnimationProxy::targetObject() const
{
    std::lock_guard lock(m_mutex);
    return m_target.lock();
}

void PropertyAnimationProxy::setTargetObject(const std::shared_ptr<plat::Observable> &target)
{
    std::lock_guard lock(m_mutex);
    m_target = target;
}

PropertyAnimationProxy::KeyframeMappingTable PropertyAnimationProxy::propertiesKeyframeMapping() const
{
    std::lock_guard lock(m_mutex);
    return m_mapping;
}

void PropertyAnimationProxy::setPropertiesKeyframeMapping(KeyframeMappingTable mapping)
{
    std::lock_guard lock(m_mutex);
    m_mapping = std::move(mapping);
}
