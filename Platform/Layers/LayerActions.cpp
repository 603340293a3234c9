#include "Platform/Layers/Layer.h"

#include "Platform/Layers/AnimationDelegate.h"
#include "Platform/Layers/BasicAnimation.h"
#include "Platform/Layers/LayerAnimationClock.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/Transaction.h"

#include <algorithm>

// Layer: announcing changes, the action chain that animates them, explicit
// animations and presentation copies.

namespace plat {

// --- Property changes ------------------------------------------------------------------

namespace {

// Keys whose change moves the layer's drawing as a whole and leaves it as it
// is in the layer's own space.
bool isPlacementKey(const QString &key, bool geometry)
{
    return geometry
           && (key == QLatin1String("position") || key == QLatin1String("zPosition")
               || key == QLatin1String("anchorPoint") || key == QLatin1String("anchorPointZ")
               || key == QLatin1String("transform"));
}

} // namespace

void Layer::willChange(const QString &key, bool geometry, QVariant *oldPresentationValue)
{
    Transaction::ensureOpen();
    if (!Transaction::disableActions() && isAnimatableKey(key)) {
        if (m_animations.empty())
            *oldPresentationValue = valueForKey(key);
        else
            *oldPresentationValue = presentationLayer()->valueForKey(key);
    }
    invalidateRendering(geometry, isPlacementKey(key, geometry),
                        m_hidden && m_animations.empty() && key != QLatin1String("hidden"));
}

void Layer::didChange(const QString &key, bool geometry, const QVariant &oldPresentationValue)
{
    // willChange marked the way up and told the host, which measures this
    // layer anew before it draws: telling it again would only add a second
    // record of the same change. What was read from the layer in between
    // (its presentation copy, its render values, its hit bounds) held the
    // old value.
    m_presentationCacheTime = -1;
    ++m_rendererCache.generation;
    if (!isPlacementKey(key, geometry))
        ++m_rendererCache.drawingGeneration;
    m_hitBoundsValid = false;
    if (oldPresentationValue.isValid())
        runAction(key, oldPresentationValue);
}

void Layer::runAction(const QString &key, const QVariant &oldValue)
{
    AnimationPtr action = actionForKey(key);
    if (!action)
        return;
    AnimationPtr animation = action->copy();
    // An action without a duration of its own takes the transaction's.
    if (!animation->isDurationSet())
        animation->setDuration(Transaction::animationDuration());
    if (animation->effectiveDuration() <= 0) {
        // A duration of 0 means at once: the new value shows now, in place
        // of any animation of the key still running.
        removeAnimationForKey(key);
        return;
    }
    if (auto *basic = dynamic_cast<BasicAnimation *>(animation.get())) {
        if (basic->keyPath().isEmpty())
            basic->setKeyPath(key);
        if (!basic->fromValue().isValid() && !basic->toValue().isValid() && !basic->byValue().isValid())
            basic->setFromValue(oldValue);
    }
    addAnimation(animation, key);
}

AnimationPtr Layer::actionForKey(const QString &key)
{
    if (std::shared_ptr<LayerDelegate> d = delegate()) {
        std::optional<AnimationPtr> answer = d->actionForLayer(*this, key);
        if (answer)
            return *answer;
    }
    auto it = m_actions.constFind(key);
    if (it != m_actions.constEnd())
        return it.value();
    return defaultActionForKey(key);
}

AnimationPtr Layer::defaultActionForKey(const QString &key)
{
    auto animation = BasicAnimation::animationWithKeyPath(key);
    animation->setDuration(Transaction::animationDuration());
    animation->setTimingFunction(Transaction::animationTimingFunction());
    return animation;
}

bool Layer::isAnimatableKey(const QString &key) const
{
    static const QStringList keys = {QStringLiteral("bounds"),
                                     QStringLiteral("position"),
                                     QStringLiteral("anchorPoint"),
                                     QStringLiteral("anchorPointZ"),
                                     QStringLiteral("zPosition"),
                                     QStringLiteral("transform"),
                                     QStringLiteral("sublayerTransform"),
                                     QStringLiteral("opacity"),
                                     QStringLiteral("backgroundColor"),
                                     QStringLiteral("borderColor"),
                                     QStringLiteral("borderWidth"),
                                     QStringLiteral("cornerRadius"),
                                     QStringLiteral("shadowColor"),
                                     QStringLiteral("shadowOpacity"),
                                     QStringLiteral("shadowOffset"),
                                     QStringLiteral("shadowRadius")};
    return keys.contains(key);
}

// --- Animations -------------------------------------------------------------------------------

void Layer::addAnimation(const AnimationPtr &animation, const QString &key)
{
    requireLayerMainThread("Layer::addAnimation");
    if (!animation || m_isPresentationCopy)
        return;
    if (!key.isEmpty())
        removeAnimationForKey(key);
    AnimationEntry entry;
    entry.key = key;
    entry.animation = animation->copy();
    entry.beginTime = animation->beginTime() > 0 ? animation->beginTime() : currentMediaTime();
    entry.completionToken = Transaction::completionTokenForAnimation();
    m_animations.push_back(std::move(entry));
    invalidateRendering(true);
    LayerAnimationClock::shared().track(shared_from_this());
}

AnimationPtr Layer::animationForKey(const QString &key) const
{
    for (const AnimationEntry &entry : m_animations)
        if (!key.isEmpty() && entry.key == key)
            return entry.animation;
    return nullptr;
}

QStringList Layer::animationKeys() const
{
    QStringList keys;
    for (const AnimationEntry &entry : m_animations)
        if (!entry.key.isEmpty())
            keys.append(entry.key);
    return keys;
}

void Layer::announceStopped(std::vector<AnimationEntry> &entries, bool finished)
{
    for (AnimationEntry &entry : entries) {
        entry.completionToken.reset();
        if (entry.settled)
            continue;
        entry.settled = true;
        if (entry.animation->delegate())
            entry.animation->delegate()->animationDidStop(*entry.animation, finished);
    }
}

void Layer::removeAnimationForKey(const QString &key)
{
    requireLayerMainThread("Layer::removeAnimationForKey");
    if (key.isEmpty())
        return;
    std::vector<AnimationEntry> removed;
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        if (it->key == key) {
            removed.push_back(std::move(*it));
            it = m_animations.erase(it);
        } else {
            ++it;
        }
    }
    if (removed.empty())
        return;
    LayerPtr keep = shared_from_this();
    invalidateRendering(true);
    announceStopped(removed, false);
}

void Layer::removeAllAnimations()
{
    requireLayerMainThread("Layer::removeAllAnimations");
    if (m_animations.empty())
        return;
    std::vector<AnimationEntry> removed = std::move(m_animations);
    m_animations.clear();
    LayerPtr keep = shared_from_this();
    invalidateRendering(true);
    announceStopped(removed, false);
}

bool Layer::tickAnimations(double now)
{
    LayerPtr keep = shared_from_this();
    std::vector<AnimationPtr> started;
    std::vector<AnimationEntry> ended;
    bool changing = false;
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        if (it->settled) {
            ++it;
            continue;
        }
        if (!it->started && now >= it->beginTime) {
            it->started = true;
            started.push_back(it->animation);
        }
        if (now >= it->beginTime)
            changing = true;
        if (now >= it->beginTime + it->animation->effectiveDuration()) {
            if (it->animation->isRemovedOnCompletion()) {
                ended.push_back(std::move(*it));
                it = m_animations.erase(it);
                continue;
            }
            // Held after its end: announce once, then leave it in place.
            AnimationEntry copy {it->key, it->animation, it->beginTime, it->started, false, nullptr};
            it->settled = true;
            it->completionToken.reset();
            ended.push_back(std::move(copy));
        }
        ++it;
    }
    if (changing)
        invalidateRendering(true);
    for (const AnimationPtr &animation : started)
        if (animation->delegate())
            animation->delegate()->animationDidStart(*animation);
    announceStopped(ended, true);
    return std::any_of(m_animations.begin(), m_animations.end(), [](const AnimationEntry &e) { return !e.settled; });
}

// --- Presentation -----------------------------------------------------

LayerPtr Layer::presentationLayer(std::optional<double> mediaTime) const
{
    const double now = mediaTime.value_or(currentMediaTime());
    LayerPtr copy = makeCopy();
    copy->m_isPresentationCopy = true;
    for (const AnimationEntry &entry : m_animations)
        entry.animation->applyTo(*copy, now - entry.beginTime);
    return copy;
}

const Layer &Layer::renderValuesForRenderer(double mediaTime, bool presentation) const
{
    if (!presentation || m_animations.empty())
        return *this;
    if (m_presentationCache && m_presentationCacheTime == mediaTime)
        return *m_presentationCache;
    m_presentationCache = presentationLayer(mediaTime);
    m_presentationCacheTime = mediaTime;
    return *m_presentationCache;
}

} // namespace plat
