#include "QLXSharedEditing/Source/Model/KeypressSegment.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/ChangeScope.h"

const QString kpOptionIgnoreDuplicates = QStringLiteral("ignoreDuplicates");
const QString kpOptionRestrictToSingleChar = QStringLiteral("restrictToSingleChar");
const QString GenericKeypressSegment::kClassName = QStringLiteral("GenericKeypressSegment");
const QString GenericKeypressSegment::kFontHeightSample = QStringLiteral("abcPqtzy0X!%|@#,^'\"");
const QString KeypressSegment::kClassName = QStringLiteral("KeypressSegment");
const QString KeypressSegment::kShadowedSegmentKey = QStringLiteral("self.shadowedSegment");

namespace {

[[maybe_unused]] const bool kKeypressSegmentsRegistered = [] {
    bool registered = plat::registerArchiveClassWhenLoaded<GenericKeypressSegment>(
        QStringLiteral("GenericKeypressSegment"), QStringLiteral("TextSegment"));
    registered = plat::registerArchiveClassWhenLoaded<KeypressSegment>(QStringLiteral("KeypressSegment"),
                                                                       QStringLiteral("GenericKeypressSegment"))
                 && registered;
    return registered;
}();

QColor keypressWhite(double white, double alpha)
{
    return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white),
                            static_cast<float>(alpha));
}

} // namespace

// --- GenericKeypressSegment ----------------------------------------------------------------

GenericKeypressSegment::GenericKeypressSegment() = default;
GenericKeypressSegment::~GenericKeypressSegment() = default;

bool GenericKeypressSegment::ignoreDuplicates() const { return getIntProperty(kpOptionIgnoreDuplicates) != 0; }

void GenericKeypressSegment::setIgnoreDuplicates(bool value)
{
    const plat::ChangeScope change(*this, kpOptionIgnoreDuplicates);
    setProperty(kpOptionIgnoreDuplicates, value ? 1 : 0);
}

bool GenericKeypressSegment::restrictToSingleChar() const { return getIntProperty(kpOptionRestrictToSingleChar) != 0; }

void GenericKeypressSegment::setRestrictToSingleChar(bool value)
{
    const plat::ChangeScope change(*this, kpOptionRestrictToSingleChar);
    setProperty(kpOptionRestrictToSingleChar, value ? 1 : 0);
}

QVariantMap GenericKeypressSegment::projectIndependentDefaults()
{
    QVariantMap values = TextSegment::projectIndependentDefaults();
    values.insert(kSegmentScale, plat::variantFromObject(QLXVector3::identity()));
    values.insert(kTextSegmentFont, labelFontOfSize(35));
    values.remove(kTextSegmentFontSize);
    values.insert(kSegmentCornerRadiusKey, 8);
    values.insert(kShapeForeground, keypressWhite(0.95, 1.0));
    values.insert(kShapeStrokeColour, keypressWhite(1.0, 0.8));
    values.insert(kSegmentBackgroundMode, 1u);
    values.insert(kSegmentBackgroundTop, keypressWhite(0.1, 0.85));
    values.insert(kSegmentBackgroundBottom, keypressWhite(0.05, 0.9));
    values.insert(kSegmentBackgroundColourStop, 0.4);
    values.insert(kSegmentShadowRadiusKey, 0);
    values.insert(kSegmentShadowOffsetKey, QSizeF(0, 3));
    values.insert(kSegmentShadowColorKey, keypressWhite(0.1, 0.0));
    values.insert(kSegmentEtchedText, false);
    values.insert(kpOptionIgnoreDuplicates, false);
    return values;
}

void GenericKeypressSegment::applyDefaultValue(const QString &key, const QVariant &value)
{
    if (key == kpOptionIgnoreDuplicates)
        setIgnoreDuplicates(value.toBool());
    else if (key == kpOptionRestrictToSingleChar)
        setRestrictToSingleChar(value.toBool());
    else
        TextSegment::applyDefaultValue(key, value);
}

QString GenericKeypressSegment::textToUseForFontHeightEstimation() const { return kFontHeightSample; }

QStringList GenericKeypressSegment::observablePropertiesIndicatingNeedsRedraw() const
{
    return TextSegment::observablePropertiesIndicatingNeedsRedraw()
           + QStringList {kpOptionIgnoreDuplicates, kpOptionRestrictToSingleChar};
}

QVariant GenericKeypressSegment::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kpOptionIgnoreDuplicates)
        return ignoreDuplicates();
    if (key == kpOptionRestrictToSingleChar)
        return restrictToSingleChar();
    if (key == QLatin1String("options"))
        return options();
    return TextSegment::valueForKey(key, error);
}

bool GenericKeypressSegment::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    if (key == kpOptionIgnoreDuplicates || key == kpOptionRestrictToSingleChar) {
        applyDefaultValue(key, value);
        return true;
    }
    return TextSegment::setValueForKey(value, key, error);
}

// --- KeypressSegment ------------------------------------------------------------------------

KeypressSegment::KeypressSegment() = default;
KeypressSegment::~KeypressSegment() = default;

std::shared_ptr<KeypressSegment> KeypressSegment::keypressSegmentShadowing(const std::shared_ptr<BasicSegment> &segment)
{
    if (!segment)
        throw plat::Exception(QStringLiteral("BadCall"),
                              QStringLiteral("Can't construct keypress segment that doesn't track/follow/shadow some "
                                             "existing segment. Can't be nil."));
    auto keypress = segmentWithTimeRange<KeypressSegment>(segment->targetTimeRange());
    keypress->setShadowedSegment(segment);
    return keypress;
}

std::shared_ptr<BasicSegment> KeypressSegment::shadowedSegment() const { return m_shadowedSegment.lock(); }

void KeypressSegment::setShadowedSegment(const std::shared_ptr<BasicSegment> &segment)
{
    const plat::ChangeScope change(*this, kSegmentOpacityEffect);
    const plat::ChangeScope shadowedChange(*this, QStringLiteral("shadowedSegment"));
    m_shadowedSegment = segment;
}

plat::MediaTimeRange KeypressSegment::targetTimeRange() const
{
    const auto shadowed = shadowedSegment();
    return shadowed ? shadowed->targetTimeRange() : plat::MediaTimeRange::zero();
}

bool KeypressSegment::setTargetTimeRange(const plat::MediaTimeRange &, plat::ErrorPtr *) { return true; }
bool KeypressSegment::setsTargetRangePlainly() const { return false; }

int KeypressSegment::zOrder() const
{
    const auto shadowed = shadowedSegment();
    return shadowed ? shadowed->zOrder() + 1 : 1;
}

bool KeypressSegment::visible() const { return GenericKeypressSegment::visible() && shadowedSegment() != nullptr; }

bool KeypressSegment::isInvisibleInTrackView() const { return true; }
bool KeypressSegment::isSpecial() const { return true; }
bool KeypressSegment::isIgnoredForZOrderOverlap() const { return true; }
bool KeypressSegment::isNeverCutOrSplit() const { return true; }

void KeypressSegment::setFont(const QFont &newFont)
{
    GenericKeypressSegment::setFont(newFont);
    recomputeFontSizeToFitHeight();
}

QString KeypressSegment::fontSummary() const { return font().family(); }

QStringList KeypressSegment::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    if (key == kSegmentTargetTimeRange)
        return {QStringLiteral("shadowedSegment")};
    return GenericKeypressSegment::keyPathsForValuesAffectingValueForKey(key);
}

void KeypressSegment::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    GenericKeypressSegment::encodeWithCoder(coder);
    coder.encodeObject(shadowedSegment(), kShadowedSegmentKey);
}

bool KeypressSegment::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!GenericKeypressSegment::initWithCoder(coder))
        return false;
    m_shadowedSegment = coder.decodeObjectOfClass<BasicSegment>(kShadowedSegmentKey);
    recomputeFontSizeToFitHeight();
    return true;
}
