#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentArchiveValues.h"
#include "QLXSharedEditing/Source/Model/StillImageReferenceSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QHash>

#include <algorithm>

const QString SegmentColor::kClassName = QStringLiteral("SegmentColor");

namespace {

const QString kOuterDarknessKey = QStringLiteral("outerDarknessColour");
const QString kOuterHighlightKey = QStringLiteral("outerHighlightColour");
const QString kInnerTopKey = QStringLiteral("self.innerTop");
const QString kInnerColourKey = QStringLiteral("innerColour");
const QString kOuterGradKey = QStringLiteral("self.outerGrad");
const QString kInnerGradKey = QStringLiteral("self.innerGrad");
const QString kTrackNameCamera = QStringLiteral("camera");

[[maybe_unused]] const bool kRegistered = [] {
    const bool registered = plat::registerArchiveClassWhenLoaded<SegmentColor>(QStringLiteral("SegmentColor"));
    // Segments keep their colour in the property bag.
    BasicSegment::registerBagValueClass(QStringLiteral("SegmentColor"));
    return registered;
}();

std::mutex &namedColoursMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, SegmentColorPtr> &namedColours() // guarded by namedColoursMutex()
{
    static QHash<QString, SegmentColorPtr> table;
    return table;
}

QColor blended(const QColor &colour, const QColor &toward, float fraction)
{
    const auto mix = [fraction](float from, float to) { return from + (to - from) * fraction; };
    return QColor::fromRgbF(mix(colour.redF(), toward.redF()), mix(colour.greenF(), toward.greenF()),
                            mix(colour.blueF(), toward.blueF()), colour.alphaF());
}

QColor decodedColour(plat::KeyedUnarchiver &coder, const QString &key)
{
    const QVariant value = coder.decodeObjectOfClasses(key, {kColourArchiveClassName});
    return value.metaType() == QMetaType::fromType<QColor>() ? value.value<QColor>() : QColor();
}

// A gradient is archived as its stops in order: colour, location, colour,
// location, ...; none at all when it was never built.
void encodeGradient(plat::KeyedArchiver &coder, const QGradientStops &stops, const QString &key)
{
    if (stops.isEmpty())
        return;
    QVariantList list;
    for (const QGradientStop &stop : stops) {
        list.append(QVariant::fromValue(stop.second));
        list.append(stop.first);
    }
    coder.encodeVariantList(list, key);
}

// The stops of an archived gradient; empty (built again from the colours on
// request) when it is missing or not a list of colours at locations 0..1.
QGradientStops decodedGradient(plat::KeyedUnarchiver &coder, const QString &key)
{
    if (!coder.containsValueForKey(key))
        return {};
    const QVariantList list = coder.decodeVariantList(key, {kColourArchiveClassName});
    QGradientStops stops;
    if (list.size() % 2 != 0)
        return {};
    for (qsizetype i = 0; i + 1 < list.size(); i += 2) {
        bool ok = false;
        const double location = list.at(i + 1).toDouble(&ok);
        if (list.at(i).metaType() != QMetaType::fromType<QColor>() || !ok || !(location >= 0.0 && location <= 1.0))
            return {};
        stops.append({location, list.at(i).value<QColor>()});
    }
    return stops;
}

} // namespace

SegmentColor::SegmentColor() = default;
SegmentColor::~SegmentColor() = default;

SegmentColorPtr SegmentColor::colorForBaseColor(const QColor &base, float saturationFactor, float brightnessFactor)
{
    const QColor hsv = base.toHsv();
    const float hue = std::max(0.0f, hsv.hsvHueF()); // achromatic colours answer -1
    const float saturation = std::clamp(saturationFactor, 0.0f, 1.0f) * hsv.hsvSaturationF();
    const float brightness = hsv.valueF();
    const float alpha = base.alphaF();
    auto colour = std::make_shared<SegmentColor>();
    colour->m_innerTop =
        QColor::fromHsvF(hue, saturation, std::min(1.2f * brightness * brightnessFactor, 1.0f), alpha).toRgb();
    colour->m_innerColour =
        QColor::fromHsvF(hue, saturation, std::clamp(brightnessFactor * brightness, 0.0f, 1.0f), alpha).toRgb();
    colour->m_outerHighlightColour = blended(colour->m_innerColour, Qt::white, 0.3f);
    colour->m_outerDarknessColour = blended(colour->m_innerColour, Qt::black, 0.3f);
    return colour;
}

SegmentColorPtr SegmentColor::singletonColorFor(float red, float green, float blue, float alpha, const QString &name)
{
    std::lock_guard lock(namedColoursMutex());
    SegmentColorPtr &colour = namedColours()[name];
    if (!colour)
        colour = colorForBaseColor(QColor::fromRgbF(red / 255.0f, green / 255.0f, blue / 255.0f, alpha));
    return colour;
}

SegmentColorPtr SegmentColor::white() { return singletonColorFor(150, 150, 150, 0.1f, QStringLiteral("white")); }
SegmentColorPtr SegmentColor::grey() { return singletonColorFor(128, 128, 128, 0.9f, QStringLiteral("grey")); }
SegmentColorPtr SegmentColor::yellow() { return singletonColorFor(158, 160, 80, 1, QStringLiteral("yellow")); }
SegmentColorPtr SegmentColor::audioSegment()
{
    return singletonColorFor(88, 100, 144, 1, QStringLiteral("audioSegment"));
}
SegmentColorPtr SegmentColor::purple() { return singletonColorFor(140, 50, 140, 1, QStringLiteral("purple")); }
SegmentColorPtr SegmentColor::blackTrack() { return singletonColorFor(50, 50, 50, 1, QStringLiteral("darkGray")); }
SegmentColorPtr SegmentColor::metadataSegment()
{
    return singletonColorFor(0, 121, 59, 1, QStringLiteral("metadataSegment"));
}
SegmentColorPtr SegmentColor::keypressSegment()
{
    return singletonColorFor(6, 67, 140, 1, QStringLiteral("keypressSegment"));
}
SegmentColorPtr SegmentColor::pictureSegment()
{
    return singletonColorFor(56, 56, 56, 1, QStringLiteral("pictureSegment"));
}
SegmentColorPtr SegmentColor::defaultRed() { return singletonColorFor(240, 50, 10, 1, QStringLiteral("defaultRed")); }
SegmentColorPtr SegmentColor::rippleDeleteRed()
{
    return singletonColorFor(200, 0, 20, 1, QStringLiteral("rippleDeleteRed"));
}
SegmentColorPtr SegmentColor::exportRangeYellow()
{
    return singletonColorFor(200, 200, 20, 1, QStringLiteral("exportRangeYellow"));
}
SegmentColorPtr SegmentColor::shapeText() { return singletonColorFor(158, 160, 80, 1, QStringLiteral("shapeText")); }
SegmentColorPtr SegmentColor::shapeGesture()
{
    return singletonColorFor(239, 119, 40, 1, QStringLiteral("shapeGesture"));
}
SegmentColorPtr SegmentColor::shapeRect() { return singletonColorFor(45, 129, 181, 1, QStringLiteral("shapeRect")); }
SegmentColorPtr SegmentColor::shapeOval() { return singletonColorFor(0, 161, 79, 1, QStringLiteral("shapeOval")); }
SegmentColorPtr SegmentColor::shapeArrow() { return singletonColorFor(190, 138, 30, 1, QStringLiteral("shapeArrow")); }
SegmentColorPtr SegmentColor::shapeLine() { return singletonColorFor(240, 50, 10, 1, QStringLiteral("shapeLine")); }

SegmentColorPtr SegmentColor::colourForSegment(const BasicSegment &segment)
{
    // The first matching kind wins (a kind includes its subclasses): a text
    // segment takes the text colour whatever its shape type says.
    if (dynamic_cast<const PictureSegment *>(&segment))
        return pictureSegment();
    if (dynamic_cast<const AssetSegment *>(&segment)) {
        if (const auto *multiple = dynamic_cast<const MultipleTrackSegment *>(&segment)) {
            if (multiple->containsAudio())
                return audioSegment();
            if (multiple->isRepresentingTrackWithName(kTrackNameCamera))
                return metadataSegment();
        }
        return blackTrack();
    }
    if (dynamic_cast<const StillImageReferenceSegment *>(&segment))
        return blackTrack();
    if (dynamic_cast<const TextSegment *>(&segment))
        return shapeText();
    if (dynamic_cast<const KeypressSegment *>(&segment))
        return keypressSegment();
    if (const auto *shape = dynamic_cast<const ShapeSegment *>(&segment)) {
        switch (shape->shapeType()) {
        case 1: return shapeArrow();
        case 2: return shapeRect();
        case 3: return shapeOval();
        case 4: return shapeGesture();
        case 5: return shapeText();
        default: return shapeLine();
        }
    }
    if (dynamic_cast<const PanZoomSegment *>(&segment))
        return purple();
    if (dynamic_cast<const GapSegment *>(&segment))
        return white();
    if (segment.segmentClassHierarchy().contains(QStringLiteral("TransitionSegment")))
        return grey();
    return defaultRed();
}

SegmentColorPtr SegmentColor::colorAsBackground(const SegmentColor &colour)
{
    const auto faint = [](QColor c) {
        c.setAlphaF(0.2f);
        return c;
    };
    auto background = std::make_shared<SegmentColor>();
    background->m_innerColour = faint(colour.m_innerColour);
    background->m_innerTop = faint(colour.m_innerTop);
    background->m_outerDarknessColour = faint(colour.m_outerDarknessColour);
    background->m_outerHighlightColour = faint(colour.m_outerHighlightColour);
    return background;
}

QGradientStops SegmentColor::outerGradient() const
{
    std::lock_guard lock(m_lockedMutex);
    if (m_outerGrad.isEmpty() && m_outerHighlightColour.isValid() && m_outerDarknessColour.isValid())
        m_outerGrad = {{0.0, m_outerHighlightColour}, {0.45, m_outerDarknessColour}};
    return m_outerGrad;
}

QGradientStops SegmentColor::innerGradient() const
{
    std::lock_guard lock(m_lockedMutex);
    if (m_innerGrad.isEmpty() && m_innerTop.isValid() && m_innerColour.isValid())
        m_innerGrad = {{0.0, m_innerTop}, {1.0, m_innerColour}};
    return m_innerGrad;
}

SegmentColorPtr SegmentColor::lockedVariant() const
{
    std::lock_guard lock(m_lockedMutex);
    if (!m_lockedVariant) {
        QColor opaque = m_innerColour;
        opaque.setAlphaF(1.0f);
        m_lockedVariant = colorForBaseColor(opaque, 1.0f, 0.6f);
    }
    return m_lockedVariant;
}

SegmentColorPtr SegmentColor::copy() const
{
    auto colour = std::make_shared<SegmentColor>();
    colour->m_outerDarknessColour = m_outerDarknessColour;
    colour->m_outerHighlightColour = m_outerHighlightColour;
    colour->m_innerTop = m_innerTop;
    colour->m_innerColour = m_innerColour;
    std::lock_guard lock(m_lockedMutex);
    colour->m_outerGrad = m_outerGrad;
    colour->m_innerGrad = m_innerGrad;
    return colour;
}

void SegmentColor::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeVariant(m_outerDarknessColour, kOuterDarknessKey);
    coder.encodeVariant(m_outerHighlightColour, kOuterHighlightKey);
    coder.encodeVariant(m_innerTop, kInnerTopKey);
    coder.encodeVariant(m_innerColour, kInnerColourKey);
    std::lock_guard lock(m_lockedMutex);
    encodeGradient(coder, m_outerGrad, kOuterGradKey);
    encodeGradient(coder, m_innerGrad, kInnerGradKey);
}

bool SegmentColor::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_outerDarknessColour = decodedColour(coder, kOuterDarknessKey);
    m_outerHighlightColour = decodedColour(coder, kOuterHighlightKey);
    m_innerTop = decodedColour(coder, kInnerTopKey);
    m_innerColour = decodedColour(coder, kInnerColourKey);
    std::lock_guard lock(m_lockedMutex);
    m_outerGrad = decodedGradient(coder, kOuterGradKey);
    m_innerGrad = decodedGradient(coder, kInnerGradKey);
    return true;
}
