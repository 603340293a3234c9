#include "QLXSharedModern/Animation/AnimationProperty.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QStringList>

const QString AnimationProperty::kUndefinedKeyException = QStringLiteral("UndefinedKey");

AnimationProperty::AnimationProperty() = default;

AnimationProperty::AnimationProperty(const std::shared_ptr<plat::Observable> &target, const QString &property,
                                     std::int32_t motionType)
    : KeyframeContainerImpl(motionType)
    , m_target(target)
    , m_property(property)
{
    if (!target)
        return;
    // Read and set the value again: an unknown key fails here, and
    // observers of the key are told.
    plat::ErrorPtr error;
    const QVariant current = target->valueForKey(property, &error);
    if (!error)
        target->setValueForKey(current, property, &error);
    if (error)
        throw plat::Exception(kUndefinedKeyException, error->localizedDescription());
}

AnimationProperty::~AnimationProperty() = default;

std::shared_ptr<AnimationProperty> AnimationProperty::propertyOn(const std::shared_ptr<plat::Observable> &target,
                                                                 const QString &property, std::int32_t motionType)
{
    return std::make_shared<AnimationProperty>(target, property, motionType);
}

QVariant AnimationProperty::getValueForTime(double seconds)
{
    if (!targetObject())
        return QVariant(0);
    return KeyframeContainerImpl::getValueForTime(seconds);
}

QVariant AnimationProperty::updateWithTime(double seconds)
{
    const QVariant value = getValueForTime(seconds);
    sendValueToTarget(value);
    return value;
}

void AnimationProperty::sendValueToTarget(const QVariant &value)
{
    if (const std::shared_ptr<plat::Observable> target = targetObject())
        target->setValueForKey(value, property());
}

std::shared_ptr<plat::Observable> AnimationProperty::targetObject() const
{
    std::lock_guard lock(m_targetMutex);
    return m_target.lock();
}

void AnimationProperty::setTargetObject(const std::shared_ptr<plat::Observable> &target)
{
    std::lock_guard lock(m_targetMutex);
    m_target = target;
}

QString AnimationProperty::property() const
{
    std::lock_guard lock(m_targetMutex);
    return m_property;
}

void AnimationProperty::setProperty(const QString &property)
{
    std::lock_guard lock(m_targetMutex);
    m_property = property;
}

QString AnimationProperty::description() const
{
    QStringList texts;
    for (const KeyframePtr &keyframe : sortedKeyframes())
        texts << keyframe->description();
    return plat::format("<%@: ", QStringLiteral("AnimationProperty")) + plat::format("self.property=%@", property())
           + plat::format(", self.keyframes=%@", texts.join(QStringLiteral(", "))) + QStringLiteral(">");
}

std::shared_ptr<KeyframeContainerImpl> AnimationProperty::makeEmptyContainer() const
{
    return std::make_shared<AnimationProperty>();
}
