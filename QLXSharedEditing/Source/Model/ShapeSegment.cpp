#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Localization/LocalizationBundle.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/ChangeScope.h"

#include <cmath>

const QString ShapeSegment::kClassName = QStringLiteral("ShapeSegment");

namespace {

[[maybe_unused]] const bool kShapeSegmentRegistered = [] {
    const bool registered = plat::registerArchiveClassWhenLoaded<ShapeSegment>(ShapeSegment::kClassName,
                                                                               QStringLiteral("BasicSegment"));
    BasicSegment::registerSegmentType(ShapeSegment::kClassName);
    return registered;
}();

const QStringList &shapeColourKeys()
{
    static const QStringList keys {kShapeForeground, kShapeStrokeColour, kSegmentBackgroundTop,
                                   kSegmentBackgroundBottom};
    return keys;
}

QColor shapeColourOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QColor)
        return value.value<QColor>();
    return QColor();
}

} // namespace

ShapeSegment::ShapeSegment() = default;
ShapeSegment::~ShapeSegment() = default;

void ShapeSegment::initWithTimeRange(const plat::MediaTimeRange &range, int shapeType)
{
    BasicSegment::initWithTimeRange(range);
    setShapeType(shapeType);
    BasicSegment::setProjectIndependentDefaults();
}

QString ShapeSegment::descriptionOfShape(int type)
{
    static const char *const names[] = {"Line", "Arrow", "Rectangle", "Circle", "Gesture", "Text"};
    if (type < 0 || type > 5)
        return QStringLiteral("<unknown>");
    const QString key = QString::fromLatin1(names[type]);
    const auto bundle = LocalizationBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, QString(), QString()) : key;
}

int ShapeSegment::shapeType() const { return getIntProperty(kShapeType); }

void ShapeSegment::setShapeType(int type)
{
    {
        const plat::ChangeScope change(*this, kShapeType);
        setProperty(kShapeType, type);
    }
    // The timeline colour follows the kind of shape.
    setColor(SegmentColor::colourForSegment(*this));
}

#define VK_SHAPE_SETTER(setter, key, type)                                                                             \
    void ShapeSegment::setter(type value)                                                                              \
    {                                                                                                                  \
        const plat::ChangeScope change(*this, key);                                                                    \
        setProperty(key, value);                                                                                       \
    }

QColor ShapeSegment::foreground() const { return getColourProperty(kShapeForeground); }
VK_SHAPE_SETTER(setForeground, kShapeForeground, const QColor &)
QColor ShapeSegment::strokeColour() const { return getColourProperty(kShapeStrokeColour); }
VK_SHAPE_SETTER(setStrokeColour, kShapeStrokeColour, const QColor &)
float ShapeSegment::lineThickness() const { return getFloatProperty(kShapeLineThickness); }
VK_SHAPE_SETTER(setLineThickness, kShapeLineThickness, float)
float ShapeSegment::strokeThickness() const { return getFloatProperty(kShapeStrokeThickness); }
VK_SHAPE_SETTER(setStrokeThickness, kShapeStrokeThickness, float)
int ShapeSegment::backgroundMode() const { return getIntProperty(kSegmentBackgroundMode); }
VK_SHAPE_SETTER(setBackgroundMode, kSegmentBackgroundMode, int)
QColor ShapeSegment::backgroundTop() const { return getColourProperty(kSegmentBackgroundTop); }
VK_SHAPE_SETTER(setBackgroundTop, kSegmentBackgroundTop, const QColor &)
QColor ShapeSegment::backgroundBottom() const { return getColourProperty(kSegmentBackgroundBottom); }
VK_SHAPE_SETTER(setBackgroundBottom, kSegmentBackgroundBottom, const QColor &)
double ShapeSegment::backgroundColourStop() const { return getFloatProperty(kSegmentBackgroundColourStop); }

void ShapeSegment::setBackgroundColourStop(double stop)
{
    const plat::ChangeScope change(*this, kSegmentBackgroundColourStop);
    setProperty(kSegmentBackgroundColourStop, static_cast<float>(stop));
}

unsigned ShapeSegment::lineCapStyle() const { return static_cast<unsigned>(getIntProperty(kShapeLineCapStyle)); }

void ShapeSegment::setLineCapStyle(unsigned style)
{
    const plat::ChangeScope change(*this, kShapeLineCapStyle);
    setProperty(kShapeLineCapStyle, static_cast<int>(style));
}

unsigned ShapeSegment::lineJoinStyle() const { return static_cast<unsigned>(getIntProperty(kShapeLineJoinStyle)); }

void ShapeSegment::setLineJoinStyle(unsigned style)
{
    const plat::ChangeScope change(*this, kShapeLineJoinStyle);
    setProperty(kShapeLineJoinStyle, static_cast<int>(style));
}

bool ShapeSegment::etchedText() const { return getIntProperty(kSegmentEtchedText) != 0; }

void ShapeSegment::setEtchedText(bool etched)
{
    const plat::ChangeScope change(*this, kSegmentEtchedText);
    setProperty(kSegmentEtchedText, etched ? 1 : 0);
}

#undef VK_SHAPE_SETTER

QSizeF ShapeSegment::scaleWhenObjectCreated() const
{
    switch (shapeType()) {
    case kArrowShape: return QSizeF(1.0, 0.65);
    case kLineShape: return QSizeF(1.0, 0.29);
    default: return QSizeF(1.0, 1.0);
    }
}

QVariantMap ShapeSegment::resetBackgroundColour()
{
    const QStringList keys {kSegmentBackgroundMode, kSegmentBackgroundTop, kSegmentBackgroundBottom,
                            kSegmentBackgroundColourStop};
    QVariantMap before;
    for (const QString &key : keys)
        before.insert(key, valueForKey(key));
    for (const QString &key : keys)
        setDefaultForKey(key);
    if (const auto project = owningProject())
        project->registerUndoForVisualStateOfSegment(shared_from_this(), before);
    return before;
}

bool ShapeSegment::isSameKindOfShapeAs(const BasicSegment &other) const
{
    const auto *shape = dynamic_cast<const ShapeSegment *>(&other);
    return shape && isSameKindOfSegmentAs(other) && shape->shapeType() == shapeType();
}

QVariantMap ShapeSegment::projectIndependentDefaults()
{
    QVariantMap values = BasicSegment::projectIndependentDefaults();
    for (const QString &key :
         {kShapeForeground, kShapeStrokeColour, kSegmentCornerRadiusKey, kSegmentBorderWidthKey, kSegmentBorderColorKey,
          kSegmentShadowColorKey, kSegmentShadowRadiusKey, kShapeLineThickness, kShapeStrokeThickness,
          kSegmentBackgroundMode, kSegmentBackgroundTop, kSegmentBackgroundBottom, kSegmentBackgroundColourStop})
        values.insert(key, getDefaultSettingForKey(key));
    values.insert(kSegmentShadowOffsetKey, QSizeF(0, -5));
    values.insert(kShapeLineCapStyle, 2u);
    values.insert(kShapeLineJoinStyle, 0u);
    values.insert(kSegmentEtchedText, false);
    const int type = shapeType();
    if (type == kLineShape || type == kArrowShape) {
        values.insert(kSegmentBackgroundMode, 0);
        values.insert(kSegmentBorderWidthKey, 0);
        values.insert(kSegmentCornerRadiusKey, 0);
    } else if (type == kCircleShape) {
        values.insert(kShapeLineCapStyle, 0u);
    }
    return values;
}

void ShapeSegment::applyDefaultValue(const QString &key, const QVariant &value)
{
    if (shapeColourKeys().contains(key)) {
        const QColor colour = shapeColourOf(value);
        const plat::ChangeScope change(*this, key);
        setProperty(key, colour);
    } else if (key == kShapeLineThickness) {
        setLineThickness(value.toFloat());
    } else if (key == kShapeStrokeThickness) {
        setStrokeThickness(value.toFloat());
    } else if (key == kSegmentBackgroundMode) {
        setBackgroundMode(value.toInt());
    } else if (key == kSegmentBackgroundColourStop) {
        setBackgroundColourStop(value.toDouble());
    } else if (key == kShapeLineCapStyle) {
        setLineCapStyle(value.toUInt());
    } else if (key == kShapeLineJoinStyle) {
        setLineJoinStyle(value.toUInt());
    } else if (key == kSegmentEtchedText) {
        setEtchedText(value.toBool());
    } else if (key == kShapeType) {
        setShapeType(value.toInt());
    } else {
        BasicSegment::applyDefaultValue(key, value);
    }
}

bool ShapeSegment::isExtendedInFreezeFrame() const { return true; }

std::shared_ptr<Project> ShapeSegment::owningProject() const
{
    const auto group = owningGroup();
    return group ? group->project() : nullptr;
}

double ShapeSegment::recordedScreenBackingScale() const
{
    const auto project = owningProject();
    return project ? project->recordedScreenBackingScale() : 1.0;
}

QSizeF ShapeSegment::naturalSize() const
{
    if (!owningProject())
        return QSizeF(0, 0);
    const double side = std::trunc(recordedScreenBackingScale() * kDefaultShapeSide);
    return QSizeF(side, side);
}

std::shared_ptr<ZephroSize> ShapeSegment::defaultSizeForSegment()
{
    const double scale = owningProject() ? recordedScreenBackingScale() : 1.0;
    return ZephroSize::sizeWithPoints(QSizeF(kDefaultShapeSide, kDefaultShapeSide), scale);
}

void ShapeSegment::upgradeObjectPropertiesAfterInitWithCoder()
{
    BasicSegment::upgradeObjectPropertiesAfterInitWithCoder();
    if (!hasProperty(kShapeLineCapStyle))
        setDefaultForKey(kShapeLineCapStyle);
    if (!hasProperty(kShapeLineJoinStyle))
        setDefaultForKey(kShapeLineJoinStyle);
}

QStringList ShapeSegment::observablePropertiesIndicatingNeedsRedraw() const
{
    return BasicSegment::observablePropertiesIndicatingNeedsRedraw()
           + QStringList {kSegmentScale,
                          kShapeForeground,
                          kSegmentEtchedText,
                          kShapeStrokeColour,
                          kShapeLineThickness,
                          kShapeStrokeThickness,
                          kSegmentBackgroundMode,
                          kSegmentBackgroundTop,
                          kSegmentBackgroundBottom,
                          kSegmentBackgroundColourStop,
                          kShapeLineCapStyle,
                          kShapeLineJoinStyle};
}

QStringList ShapeSegment::observablePropertiesIndicatingShadowNeedsRedraw() const
{
    return BasicSegment::observablePropertiesIndicatingShadowNeedsRedraw()
           + QStringList {kShapeLineThickness, kShapeLineCapStyle, kShapeLineJoinStyle, kShapeStrokeThickness,
                          kSegmentEtchedText};
}

QVariant ShapeSegment::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kShapeType)
        return shapeType();
    if (shapeColourKeys().contains(key))
        return getColourProperty(key);
    if (key == kShapeLineThickness)
        return lineThickness();
    if (key == kShapeStrokeThickness)
        return strokeThickness();
    if (key == kSegmentBackgroundMode)
        return backgroundMode();
    if (key == kSegmentBackgroundColourStop)
        return backgroundColourStop();
    if (key == kShapeLineCapStyle)
        return lineCapStyle();
    if (key == kShapeLineJoinStyle)
        return lineJoinStyle();
    if (key == kSegmentEtchedText)
        return etchedText();
    return BasicSegment::valueForKey(key, error);
}

bool ShapeSegment::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    static const QStringList own {kShapeType,
                                  kShapeForeground,
                                  kShapeStrokeColour,
                                  kSegmentBackgroundTop,
                                  kSegmentBackgroundBottom,
                                  kShapeLineThickness,
                                  kShapeStrokeThickness,
                                  kSegmentBackgroundMode,
                                  kSegmentBackgroundColourStop,
                                  kShapeLineCapStyle,
                                  kShapeLineJoinStyle,
                                  kSegmentEtchedText};
    if (own.contains(key)) {
        applyDefaultValue(key, value);
        return true;
    }
    return BasicSegment::setValueForKey(value, key, error);
}
