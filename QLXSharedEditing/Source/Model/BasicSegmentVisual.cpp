// The segment's visual properties: the three vectors (kept as one live object
// each, re-announcing changes of their components), uniform scale, border
// limits, shadow offset forms, flips with undo, the visual-change record, the
// key lists that tell observers what a change means, and the visual undo state.
#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentGroupLinkPrivate.h"

#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/PropertyAnimation/PropertyAnimationProxy.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "Platform/Foundation/ChangeScope.h"

#include <cmath>

namespace {

const QStringList kVectorKeys = {QStringLiteral("draggerRotation"), QStringLiteral("scale"),
                                 QStringLiteral("translation")};

// The smallest side a uniform scale leaves (single precision, as stored).
const double kMinimumScale = static_cast<double>(0.001f);

} // namespace

// --- Vectors ------------------------------------------------------------------------------

void BasicSegment::setVectorUnlessLocked(const QString &key, const std::shared_ptr<QLXVector3> &vector)
{
    if (locked())
        return;
    const auto stored = getVectorProperty(key);
    if (stored && stored == vector)
        return;
    stopObservingVector(key);
    {
        const plat::ChangeScope change(*this, key);
        // Changed in place while unobserved: counted here.
        noteContentChanged();
        if (stored && vector)
            stored->takeValuesFromOtherVector(*vector);
        else
            setProperty(key, vector);
    }
    observeVector(key);
}

void BasicSegment::setTranslation(const std::shared_ptr<QLXVector3> &translation)
{
    setVectorUnlessLocked(kSegmentTranslation, translation);
}

void BasicSegment::setScale(const std::shared_ptr<QLXVector3> &scale) { setVectorUnlessLocked(kSegmentScale, scale); }

void BasicSegment::setDraggerRotation(const std::shared_ptr<QLXVector3> &rotation)
{
    setVectorUnlessLocked(kSegmentDraggerRotation, rotation);
}

void BasicSegment::observeVector(const QString &key)
{
    const auto vector = getVectorProperty(key);
    if (!vector)
        return;
    QLXLogInArea(kLoggingPropertiesObservation, kQLXLogFlagVerbose, kQLXLogAsync,
                 "Adding observer on Vector3 (%@) for %@",
                 QString::number(reinterpret_cast<quintptr>(vector.get()), 16), key);
    std::vector<plat::ObservationToken> tokens;
    const std::weak_ptr<BasicSegment> weak = weak_from_this();
    for (const QString &component : {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}) {
        tokens.push_back(
            vector->observe(component, plat::ObservingOption::New, [weak, key](const plat::KeyValueChange &) {
                if (const auto segment = weak.lock()) {
                    segment->noteContentChanged();
                    plat::ChangeScope::announce(*segment, key);
                }
            }));
    }
    std::vector<plat::ObservationToken> previous;
    previous.swap(m_vectorObservers[key]);
    m_vectorObservers[key] = std::move(tokens);
}

void BasicSegment::stopObservingVector(const QString &key)
{
    const auto it = m_vectorObservers.find(key);
    if (it == m_vectorObservers.end())
        return;
    QLXLogInArea(kLoggingPropertiesObservation, kQLXLogFlagVerbose, kQLXLogAsync,
                 "Removing all observers on Vector3 for %@", key);
    std::vector<plat::ObservationToken> tokens = std::move(it->second);
    m_vectorObservers.erase(it);
    tokens.clear();
}

void BasicSegment::setDependentKeyObservers()
{
    for (const QString &key : kVectorKeys)
        observeVector(key);
}

void BasicSegment::removeDependentKeyObservers()
{
    for (const QString &key : kVectorKeys)
        stopObservingVector(key);
}

// --- Uniform scale ---------------------------------------------------------------------------

double BasicSegment::uniformScale() const
{
    const auto s = scale();
    return s ? std::sqrt(s->x() * s->z()) : 1.0;
}

void BasicSegment::setUniformScale(double value)
{
    if (locked() || value == uniformScale())
        return;
    const auto current = scale();
    const double ratio = current && current->z() != 0 ? current->x() / current->z() : 1.0;
    double x = std::sqrt(value * value * ratio);
    double z = x / ratio;
    if (!(std::min(x, z) >= kMinimumScale)) {
        if (ratio >= 1) {
            x = ratio * kMinimumScale;
            z = kMinimumScale;
        } else {
            x = kMinimumScale;
            z = kMinimumScale / ratio;
        }
    }
    const plat::ChangeScope change(*this, QStringLiteral("uniformScale"));
    setScale(QLXVector3::vectorWithX(x, 1, z));
}

double BasicSegment::nonLinearUniformScale() const
{
    return 1.0 - std::pow(1.0 - uniformScale() / uniformScaleMultiplier(), 3.0);
}

void BasicSegment::setNonLinearUniformScale(double value)
{
    if (std::isnan(value) || value > 1)
        value = 1;
    if (value < 0)
        value = 0;
    const double u = uniformScaleMultiplier() * (1.0 - std::cbrt(1.0 - value));
    if (u != uniformScale())
        setUniformScale(u);
}

// --- Border and shadow -------------------------------------------------------------------------

namespace {
int limitedToHalfTheShorterSide(int value, const std::shared_ptr<ZephroSize> &size)
{
    if (!size)
        return value;
    const QSizeF pixels = size->sizeForTextureUse();
    const float half = static_cast<float>(std::min(pixels.width(), pixels.height())) * 0.5f;
    return static_cast<int>(std::min(static_cast<float>(value), half));
}
} // namespace

int BasicSegment::borderWidthLimited() { return limitedToHalfTheShorterSide(borderWidth(), size()); }

int BasicSegment::borderRadiusLimited() { return limitedToHalfTheShorterSide(borderRadius(), size()); }

QVariant BasicSegment::shadowOffsetValue() const { return QVariant(shadowOffset()); }

void BasicSegment::setShadowOffsetValue(const QVariant &value)
{
    const QSizeF offset = value.toSizeF();
    if (offset.height() > 100)
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Woa!");
    setShadowOffset(offset);
}

float BasicSegment::shadowOffsetX() const { return static_cast<float>(shadowOffset().width()); }

void BasicSegment::setShadowOffsetX(float x) { setShadowOffset(QSizeF(x, shadowOffset().height())); }

float BasicSegment::shadowOffsetY() const { return static_cast<float>(shadowOffset().height()); }

void BasicSegment::setShadowOffsetY(float y)
{
    if (y > 100)
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Woa! (2)");
    setShadowOffset(QSizeF(shadowOffset().width(), y));
}

void BasicSegment::resetFlipHorizontally(bool horizontally, bool vertically)
{
    const QVariantMap old {{kSegmentFlipHorizontally, flipHorizontally()}, {kSegmentFlipVertically, flipVertically()}};
    setFlipHorizontally(horizontally);
    setFlipVertically(vertically);
    SegmentGroupLink::registerUndoForVisualState(owningGroup(), selfPtr(), old);
}

void BasicSegment::resetFlipHorizontallyAndVertically() { resetFlipHorizontally(false, false); }

QVariantMap BasicSegment::visualChange() const
{
    std::lock_guard lock(m_bagLock);
    return m_visualChange;
}

void BasicSegment::setVisualChanged(quint32 reason)
{
    const plat::ChangeScope change(*this, kVisualChange);
    {
        std::lock_guard lock(m_bagLock);
        m_visualChange = QVariantMap {{kVisualChangeReason, QVariant::fromValue(reason)}};
    }
}

// --- Key lists ------------------------------------------------------------------------------------

QStringList BasicSegment::observablePropertiesIndicatingShadowNeedsRedraw() const
{
    return {kSegmentShadowRadiusKey, kSegmentCornerRadiusKey};
}

QStringList BasicSegment::observablePropertiesIndicatingNeedsRedraw() const
{
    return {kSegmentShadowColorKey,   kSegmentShadowRadiusKey, kSegmentShadowOffsetKey,   kSegmentBorderColorKey,
            kSegmentLocked,           kSegmentBorderWidthKey,  kSegmentReflectionEnabled, kSegmentReflectionAmount,
            kSegmentFlipHorizontally, kSegmentFlipVertically,  kSegmentCornerRadiusKey};
}

QStringList BasicSegment::observablePropertiesAffectingVisualization() const
{
    QStringList keys = observablePropertiesIndicatingNeedsRedraw();
    keys << kSegmentZOrder << kSegmentSize << kSegmentVisible << kSegmentTargetTimeRange
         << kSegmentSnappedTargetTimeRange << kSegmentSourceTimeRange << kSegmentOpacityEffect << kEffectsKey
         << kSegmentLocked << kSegmentSelected << kSegmentTranslation << kSegmentDraggerRotation << kSegmentScale
         << kSegmentOpacityKey << kSegmentColorSpace << kSegmentFlipHorizontally << kSegmentFlipVertically;
    return keys;
}

QStringList BasicSegment::effectPropertyNames() const { return {kSegmentOpacityEffect}; }

QStringList BasicSegment::propertiesToNotifyOfChangeDuringDeepCopy() const
{
    return observablePropertiesAffectingVisualization();
}

QStringList BasicSegment::namesOfKeysForOSGUndo() const
{
    return {kSegmentDraggerRotation, kSegmentScale, kSegmentTranslation};
}

// --- Visual undo state ---------------------------------------------------------------------------------

QVariantMap BasicSegment::valuesForVisualUndoState() const
{
    QVariantMap values;
    for (const QString &key : namesOfKeysForOSGUndo()) {
        const QVariant value = valueForKey(key);
        if (value.isValid())
            values.insert(key, KeyframeValues::copy(value));
    }
    return values;
}

QVariantMap BasicSegment::importantValuesForKeys(const QStringList &keyPaths) const
{
    QVariantMap values;
    for (QString key : keyPaths) {
        if (key.endsWith(QLatin1String(".x")) || key.endsWith(QLatin1String(".y")) || key.endsWith(QLatin1String(".z")))
            key.chop(2);
        const QVariant value = valueForKeyPath(key);
        if (value.isValid())
            values.insert(key, KeyframeValues::copy(value));
    }
    return values;
}

std::shared_ptr<PropertyAnimationProxy> BasicSegment::animator()
{
    const auto owner = project();
    const auto state = owner ? owner->uiState() : nullptr;
    if (!state)
        return nullptr;
    std::shared_ptr<PropertyAnimationProxy> proxy;
    bool reset = false;
    {
        std::lock_guard lock(m_bagLock);
        if (!m_animatorProxy)
            m_animatorProxy = PropertyAnimationProxy::proxyFor(shared_from_this(), state);
        proxy = m_animatorProxy;
        reset = proxy->timeContext() != state;
        if (reset)
            proxy->setTimeContext(state);
    }
    if (reset)
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Reset the time context of the animation proxy");
    return proxy;
}

void BasicSegment::restoreImportantValues(const QVariantMap &values)
{
    if (values.isEmpty())
        return;
    const plat::ChangeScopes change(*this, values.keys());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setValueForKeyPath(it.value(), it.key());
}
