#include "QLXSharedEditing/Source/Model/GestureSegment.h"

#include "QLXSharedEditing/Source/Gestures/GestureLoader.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/ChangeScope.h"

#include <cmath>

const QString kGesture = QStringLiteral("gesture");
const QString kGestureSegmentColour = QStringLiteral("gestureColour");
const QString kGestureSegmentTouchSize = QStringLiteral("touchSize");
const QString GestureSegment::kClassName = QStringLiteral("GestureSegment");

namespace {
[[maybe_unused]] const bool kGestureSegmentRegistered = [] {
    const bool registered = plat::registerArchiveClassWhenLoaded<GestureSegment>(GestureSegment::kClassName,
                                                                                 QStringLiteral("ShapeSegment"));
    BasicSegment::registerSegmentType(GestureSegment::kClassName);
    // The gesture travels inside the bag.
    BasicSegment::registerBagValueClass(QStringLiteral("Gesture"));
    return registered;
}();
} // namespace

GestureSegment::GestureSegment() = default;
GestureSegment::~GestureSegment() = default;

GesturePtr GestureSegment::defaultGesture()
{
    const auto loader = GestureLoader::gestureLoader();
    if (GesturePtr swipe = loader->findGestureWithName(QStringLiteral("Swipe"), 1))
        return swipe;
    const auto all = loader->gesturesCopy();
    return all.empty() ? nullptr : all.front();
}

double GestureSegment::defaultDurationForNewSegment()
{
    const GesturePtr gesture = defaultGesture();
    return gesture ? gesture->duration() : 0.0;
}

QColor GestureSegment::defaultGestureColour() { return QColor::fromRgbF(0.0f, 1.0f, 1.0f, 0.7f); }

std::shared_ptr<GestureSegment> GestureSegment::gestureSegmentAtStartTime(const plat::MediaTime &start,
                                                                          const GesturePtr &gesture)
{
    const plat::MediaTime duration = plat::MediaTime::makeWithSeconds(gesture ? gesture->duration() : 0.0, 10000);
    auto segment = shapeSegmentOfType<GestureSegment>(kGestureShape, start, duration);
    segment->setObjectProperty(kGesture, gesture ? plat::variantFromObject(gesture) : QVariant());
    segment->setSize(segment->sizeForGesture(gesture));
    return segment;
}

plat::MediaTimeRange GestureSegment::validSourceTimeRangeOfSegment() const
{
    if (const GesturePtr g = gesture())
        return plat::MediaTimeRange(plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(g->duration(), 1000));
    return ShapeSegment::validSourceTimeRangeOfSegment();
}

std::shared_ptr<ZephroSize> GestureSegment::sizeForGesture(const GesturePtr &g)
{
    if (!g)
        return ZephroSize::sizeWithPoints(QSizeF(0, 0), 1.0);
    const double m = touchSize() * g->maximumNumberOfTouches();
    const QRectF extents = g->locationExtents();
    const double width = std::isnan(extents.width()) ? m : std::max(m, extents.width());
    const double height = std::isnan(extents.height()) ? m : std::max(m, extents.height());
    return ZephroSize::sizeWithPoints(QSizeF(width, height), 1.0);
}

std::shared_ptr<ZephroSize> GestureSegment::defaultSizeForSegment() { return sizeForGesture(gesture()); }

double GestureSegment::touchSize()
{
    if (!hasProperty(kGestureSegmentTouchSize))
        setProperty(kGestureSegmentTouchSize, projectIndependentDefaults().value(kGestureSegmentTouchSize).toDouble());
    return getDoubleProperty(kGestureSegmentTouchSize);
}

void GestureSegment::setTouchSize(double size)
{
    const plat::ChangeScope change(*this, kGestureSegmentTouchSize);
    setProperty(kGestureSegmentTouchSize, size);
}

QColor GestureSegment::gestureColour()
{
    if (!hasProperty(kGestureSegmentColour))
        setProperty(kGestureSegmentColour, defaultGestureColour());
    return getColourProperty(kGestureSegmentColour);
}

void GestureSegment::setGestureColour(const QColor &colour)
{
    const plat::ChangeScope change(*this, kGestureSegmentColour);
    setProperty(kGestureSegmentColour, colour);
}

GesturePtr GestureSegment::gesture() const { return plat::objectFromVariant<Gesture>(getObjectProperty(kGesture)); }

void GestureSegment::setGesture(const GesturePtr &g)
{
    const GesturePtr old = gesture();
    const auto store = [this, &g] {
        const plat::ChangeScope change(*this, kGesture);
        setObjectProperty(kGesture, g ? plat::variantFromObject(g) : QVariant());
    };
    if (g == old || (g && old && g->isEqualToGesture(old.get()))) {
        store();
        return;
    }
    if (old && g && old->duration() > 0.0) {
        const double seconds = duration().seconds() / old->duration() * g->duration();
        const plat::MediaTime newDuration = plat::MediaTime::makeWithSeconds(seconds, 1000);
        plat::ErrorPtr error;
        if (!setTargetDuration(newDuration, &error))
            QLXLogInArea(kLoggingGestures, kQLXLogFlagError, kQLXLogAsync,
                         "Unable to change the gesture segment's duration to %@. Got %@", QString::number(seconds),
                         error ? error->description() : QString());
        if (const auto group = owningGroup()) {
            const auto self = shared_from_this();
            int z = zOrder();
            while (!group->verifySegment(self, z, {self}, nullptr))
                ++z;
            if (z != zOrder())
                setZOrderWithNoValidation(z);
        }
    }
    setSize(sizeForGesture(g));
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawRelayoutTracks));
    store();
}

QVariantMap GestureSegment::projectIndependentDefaults()
{
    QVariantMap values = ShapeSegment::projectIndependentDefaults();
    values.insert(kGestureSegmentColour, defaultGestureColour());
    values.insert(kGestureSegmentTouchSize, static_cast<double>(Gesture::kDefaultTouchSize));
    if (const GesturePtr g = defaultGesture()) {
        values.insert(kGesture, plat::variantFromObject(g));
        values.insert(kGestureSegmentTouchSize, static_cast<double>(g->defaultTouchSizeForGestureSegments()));
    }
    return values;
}

void GestureSegment::setProjectDependentDefaults()
{
    ShapeSegment::setProjectDependentDefaults();
    if (!gesture()) {
        if (const GesturePtr g = defaultGesture())
            setGesture(g);
    }
}

void GestureSegment::applyDefaultValue(const QString &key, const QVariant &value)
{
    if (key == kGesture)
        setGesture(plat::objectFromVariant<Gesture>(value));
    else if (key == kGestureSegmentColour)
        setGestureColour(value.value<QColor>());
    else if (key == kGestureSegmentTouchSize)
        setTouchSize(value.toDouble());
    else
        ShapeSegment::applyDefaultValue(key, value);
}

QStringList GestureSegment::observablePropertiesIndicatingNeedsRedraw() const
{
    return ShapeSegment::observablePropertiesIndicatingNeedsRedraw()
           + QStringList {kGestureSegmentColour, kGesture, kGestureSegmentTouchSize};
}

QStringList GestureSegment::namesOfKeysForOSGUndo() const { return ShapeSegment::namesOfKeysForOSGUndo() << kGesture; }

QVariant GestureSegment::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kGesture) {
        const GesturePtr g = gesture();
        return g ? QVariant::fromValue(std::static_pointer_cast<plat::Observable>(g)) : QVariant();
    }
    if (key == kGestureSegmentTouchSize)
        return getDoubleProperty(kGestureSegmentTouchSize);
    if (key == kGestureSegmentColour)
        return getColourProperty(kGestureSegmentColour);
    return ShapeSegment::valueForKey(key, error);
}

bool GestureSegment::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    if (key == kGesture || key == kGestureSegmentColour || key == kGestureSegmentTouchSize) {
        if (key == kGesture) {
            GesturePtr g = plat::objectFromVariant<Gesture>(value);
            if (!g)
                g = std::dynamic_pointer_cast<Gesture>(value.value<plat::ObservablePtr>());
            setGesture(g);
        } else {
            applyDefaultValue(key, value);
        }
        return true;
    }
    return ShapeSegment::setValueForKey(value, key, error);
}
