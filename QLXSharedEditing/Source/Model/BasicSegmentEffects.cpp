// The segment's effects: adding, finding, replacing and removing them, the
// opacity fades as segment properties and the opacity animation.
//
// The effects dictionary is an immutable map published through one pointer
// (m_effects, swapped under m_effectsLock): readers on the scene and encoder
// threads take the pointer and walk their own snapshot, while the editing
// thread installs a new map for every addition or removal.
#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/SegmentGroupLinkPrivate.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ChangeScope.h"

#include <cmath>

std::shared_ptr<const BasicSegment::EffectsMap> BasicSegment::effectsMap() const
{
    std::lock_guard lock(m_effectsLock);
    if (!m_effects)
        return std::make_shared<const EffectsMap>();
    return m_effects;
}

void BasicSegment::setEffectsMap(std::shared_ptr<const EffectsMap> map)
{
    std::lock_guard lock(m_effectsLock);
    m_effects = std::move(map);
    noteContentChanged();
}

std::vector<std::shared_ptr<BasicEffect>> BasicSegment::effects() const
{
    std::vector<std::shared_ptr<BasicEffect>> all;
    const auto snapshot = effectsMap();
    for (const auto &[name, effect] : *snapshot)
        all.push_back(effect);
    return all;
}

std::shared_ptr<BasicEffect> BasicSegment::effectHavingName(const QString &name) const
{
    std::shared_ptr<BasicEffect> effect;
    if (name == kEffectNameOpacity) {
        std::lock_guard lock(m_effectsLock);
        if (m_hotOpacityFrom.owner_before(m_effects) || m_effects.owner_before(m_hotOpacityFrom)) {
            m_hotOpacityFrom = m_effects;
            m_hotOpacityEffect.reset();
            if (m_effects) {
                const auto it = m_effects->find(kEffectNameOpacity);
                if (it != m_effects->end())
                    m_hotOpacityEffect = it->second;
            }
        }
        effect = m_hotOpacityEffect.lock();
    } else {
        const auto map = effectsMap();
        const auto it = map->find(name);
        if (it != map->end())
            effect = it->second;
    }
    if (!effect)
        return nullptr;
    if (!effect->isOwnedBy(this))
        effect->setOwner(selfPtr());
    automaticallyRecreateKeyframesIfRequired(*effect);
    return effect;
}

std::shared_ptr<BasicEffect> BasicSegment::opacityEffect() const { return effectHavingName(kEffectNameOpacity); }

void BasicSegment::setOpacityEffect(const std::shared_ptr<BasicEffect> &effect)
{
    if (effect)
        replaceEffect(effect->name(), effect);
}

void BasicSegment::automaticallyRecreateKeyframesIfRequired(BasicEffect &effect) const
{
    const QString name = effect.name();
    if (name == kEffectNameOpacity) {
        if (effect.createKeyframesFromRampOverTime(*this, QVariant(1.0))) {
            const auto ramp = effect.ramp();
            QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagVerbose, kQLXLogAsync,
                         "Regenerated opacity for %@, keyframes now: %@", description(),
                         ramp ? ramp->description() : QString());
        }
    } else if (name == kEffectNamePanZoom) {
        effect.createKeyframesFromRampOverTime(*this, QVariant());
    }
}

std::shared_ptr<BasicEffect> BasicSegment::addNewEffect(const QString &name, const QString &effectType,
                                                        const std::shared_ptr<Keyframe> &defaultValue,
                                                        plat::ErrorPtr *error, const EffectMaker &make)
{
    if (effectsMap()->count(name)) {
        ErrorDomain::setError(error, kErrorEffectAlreadyExists);
        return nullptr;
    }
    // Made outside the lock: a new effect's ramp reports to this segment,
    // which reads the dictionary.
    auto effect = make(name, effectType, weak_from_this(), defaultValue);
    std::lock_guard lock(m_effectsLock);
    const auto current = m_effects ? m_effects : std::make_shared<const EffectsMap>();
    if (current->count(name)) {
        ErrorDomain::setError(error, kErrorEffectAlreadyExists);
        return nullptr;
    }
    auto next = std::make_shared<EffectsMap>(*current);
    next->emplace(name, effect);
    m_effects = std::move(next);
    noteContentChanged();
    return effect;
}

std::shared_ptr<BasicEffect> BasicSegment::addNewEffectWithName(const QString &name, const QString &effectType,
                                                                plat::ErrorPtr *error)
{
    return addNewEffectWithName<BasicEffect>(name, effectType, nullptr, error);
}

bool BasicSegment::replaceEffect(const QString &name, const std::shared_ptr<BasicEffect> &effect)
{
    if (name.isNull()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot replace effect with no name, with %@ - bad call",
               effect ? effect->description() : QString());
        return false;
    }
    if (!effect) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot replace effect %@ with a nil value - bad call", name);
        return false;
    }
    const plat::ChangeScope change(*this, kEffectsKey);
    if (const auto existing = effectHavingName(name)) {
        existing->setOwner(weak_from_this());
        existing->takeValuesFrom(*effect);
        noteContentChanged();
    } else {
        effect->setOwner(weak_from_this());
        std::lock_guard lock(m_effectsLock);
        auto next = std::make_shared<EffectsMap>(m_effects ? *m_effects : EffectsMap());
        (*next)[name] = effect;
        m_effects = std::move(next);
        // Counted once the new map stands: a reader that sees the count finds the map.
        noteContentChanged();
    }
    return true;
}

std::shared_ptr<BasicEffect> BasicSegment::existingEffectExpecting(
    const QString &name, const std::function<bool(const BasicEffect &)> &isKind) const
{
    auto existing = effectHavingName(name);
    if (existing && !isKind(*existing))
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Didn't return effect %@. It's of type %@ and you wanted a type %@",
               existing->description(), existing->effectTypeDescription(), name);
    return existing;
}

void BasicSegment::throwCantAddEffect(const QString &name, const plat::ErrorPtr &error)
{
    plat::Exception::raise(QStringLiteral("CantAddEffect"), "Cannot add effect %@, %@", name,
                           error ? error->localizedDescription() : QString());
}

bool BasicSegment::removeEffectWithName(const QString &name)
{
    std::lock_guard lock(m_effectsLock);
    if (!m_effects || !m_effects->count(name))
        return false;
    auto next = std::make_shared<EffectsMap>(*m_effects);
    next->erase(name);
    m_effects = std::move(next);
    noteContentChanged();
    return true;
}

// --- Fades ---------------------------------------------------------------------------------

double BasicSegment::opacityEffectInDuration() const
{
    const auto effect = opacityEffect();
    const auto ramp = effect ? effect->ramp() : nullptr;
    return ramp ? ramp->inDuration() : 0.0;
}

double BasicSegment::opacityEffectOutDuration() const
{
    const auto effect = opacityEffect();
    const auto ramp = effect ? effect->ramp() : nullptr;
    return ramp ? ramp->outDuration() : 0.0;
}

void BasicSegment::setOpacityEffectInDuration(double wanted)
{
    const auto effect = opacityEffect();
    const auto ramp = effect ? effect->ramp() : nullptr;
    if (!ramp)
        return;
    const double length = durationInSeconds();
    const plat::ChangeScope change(*this, QStringLiteral("opacityEffectInDuration"));
    const plat::ChangeScope outChange(*this, QStringLiteral("opacityEffectOutDuration"));
    const double in = std::isnan(wanted) ? length : std::min(wanted, length);
    const double left = length - in;
    const double out = std::isnan(left) ? ramp->outDuration() : std::min(ramp->outDuration(), left);
    ramp->setInDuration(in);
    ramp->setOutDuration(out);
}

void BasicSegment::setOpacityEffectOutDuration(double wanted)
{
    const auto effect = opacityEffect();
    const auto ramp = effect ? effect->ramp() : nullptr;
    if (!ramp)
        return;
    const double length = durationInSeconds();
    const plat::ChangeScope change(*this, QStringLiteral("opacityEffectOutDuration"));
    const plat::ChangeScope inChange(*this, QStringLiteral("opacityEffectInDuration"));
    const double out = std::isnan(wanted) ? length : std::min(wanted, length);
    const double left = length - out;
    const double in = std::isnan(left) ? ramp->inDuration() : std::min(ramp->inDuration(), left);
    ramp->setInDuration(in);
    ramp->setOutDuration(out);
}

void BasicSegment::setupOpacityAnimation(KeyframeContainer &property) const
{
    property.removeAllKeyframes();
    if (!targetTimeRange().isValid())
        return;
    if (!owningGroup()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
               "Didn't update opacity for %@, no owning group (this is fine if the segment has been removed)",
               description());
        return;
    }
    if (const auto effect = opacityEffect())
        effect->replaceKeyframesOnAnimationProperty(property);
}

std::vector<double> BasicSegment::computeFourPointRampInTargetTime(double in, double out) const
{
    const double start = convertTimeFromSourceToTarget(plat::MediaTime::zero()).seconds();
    const auto drag = dragState();
    const double length = drag ? drag->snappedTargetTimeRange().duration().seconds() : 0.0;
    const double end = start + length;
    if (in + out > length)
        out = length - in;
    return {start, start + in, end - out, end};
}

void BasicSegment::effectsPropertiesChanged(const SimpleEffectRamp *ramp)
{
    const auto snapshot = effectsMap();
    for (const auto &[name, effect] : *snapshot) {
        if (effect->ramp().get() == ramp) {
            effectsPropertiesChanged(effect.get());
            return;
        }
    }
}

void BasicSegment::effectsPropertiesChanged(const BasicEffect *effect)
{
    if (!effect)
        return;
    // Counted at once: the announcement below comes later, on the main thread.
    noteContentChanged();
    const QString name = effect->name();
    QString key;
    if (name == kEffectNameOpacity)
        key = kSegmentOpacityEffect;
    else if (name == kEffectNameVolume)
        key = kSegmentVolumeEffect;
    else
        return;
    // Observers of the effect properties are views: they hear of it on the main thread.
    std::weak_ptr<BasicSegment> weak = weak_from_this();
    plat::DispatchQueue::main()->async([weak, key] {
        if (const auto segment = weak.lock())
            plat::ChangeScope::announce(*segment, key);
    });
}

// --- Drag state and real time -------------------------------------------------------------------

std::shared_ptr<SegmentDragState> BasicSegment::dragState() const
{
    std::lock_guard lock(m_bagLock);
    if (!m_dragState)
        m_dragState = SegmentDragState::dragStateForSegment(selfPtr());
    return m_dragState;
}

std::shared_ptr<SegmentDragState> BasicSegment::dragStateIfMade() const
{
    std::lock_guard lock(m_bagLock);
    return m_dragState;
}

void BasicSegment::resetDragState()
{
    if (const auto drag = dragState())
        drag->reset();
}
