#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"

#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentArchiveValues.h"
#include "QLXSharedEditing/Source/Model/SegmentContentEpoch.h"
#include "QLXSharedEditing/Source/Model/SegmentGroupLinkPrivate.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include "QLXSharedModern/Colour Correction/ColourSpace.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Foundation/VariantNumber.h"

#include <QtCore/QUuid>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

#include <cmath>

const QString BasicSegment::kClassName = QStringLiteral("BasicSegment");
const QString BasicSegment::kBasicSegmentException = QStringLiteral("BasicSegment");
const QString BasicSegment::kBadTTRException = QStringLiteral("BadTTR");
const QString BasicSegment::kSerializerQueueName = QStringLiteral("com.qlx.v3.basic.segment");

namespace {

const QString kDomainShape = QStringLiteral("shape");
const QString kDomainText = QStringLiteral("text");
const QString kDomainMedia = QStringLiteral("media");
const QString kDomainMouse = QStringLiteral("mouse");
const QString kUniformScaleKey = QStringLiteral("uniformScale");
const QString kZOrderWithNoValidationKey = QStringLiteral("zOrderWithNoValidation");

// The kinds the timeline offers tracks for. Guarded by registryMutex().
std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

QSet<QString> &registry()
{
    static QSet<QString> types = {
        QStringLiteral("AssetSegment"),
        QStringLiteral("AudioVisualSegment"),
        QStringLiteral("MultipleTrackSegment"),
        QStringLiteral("PanZoomSegment"),
        QStringLiteral("ShapeSegment"),
        QStringLiteral("TextSegment"),
        QStringLiteral("PictureSegment"),
        QStringLiteral("StillImageReferenceSegment"),
        QStringLiteral("BasicSegment"),
        QStringLiteral("ScreencastSegment"),
        QStringLiteral("GestureSegment"),
        QStringLiteral("QLXAVFRealtimeSamplerSegment"),
        QStringLiteral("RealtimeScreenSegment"),
        QStringLiteral("TransitionSegment"),
        QStringLiteral("DraggedTransitionSegment"),
    };
    return types;
}

// The colour space new segments start with, made once (immutable, shared).
std::shared_ptr<const ColourSpace> genericRGBColourSpace()
{
    static const ColourSpacePtr space = ColourSpace::colourSpaceWithProfile(ColourProfile::createSRGB());
    return space;
}

QByteArray colourData(float r, float g, float b, float a)
{
    return SegmentArchiveValues::archivedColour(QColor::fromRgbF(r, g, b, a));
}
QByteArray whiteData(float white, float alpha) { return colourData(white, white, white, alpha); }

QFont labelFont(double points)
{
    QFont font;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (font.family().isEmpty())
        font.setFamily(QStringLiteral("Sans Serif"));
    font.setPointSizeF(points);
    return font;
}

// Numbers read back through any numeric getter: reals are truncated toward
// zero for the integer getters, as a stored float read as an int is.
qint64 integerOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return std::isfinite(d) ? static_cast<qint64>(std::trunc(d)) : 0;
    }
    default: return value.toLongLong();
    }
}

// Every change of a segment's drag flag goes through here, so the count of
// flags set stays exact (under the segment's bag lock).
void storeBeingDragged(bool &flag, bool dragged)
{
    if (flag == dragged)
        return;
    flag = dragged;
    segmentcontent::gBeingDragged.fetch_add(dragged ? 1 : -1, std::memory_order_acq_rel);
}

} // namespace

std::atomic<std::int64_t> segmentcontent::gBeingDragged {0};

// --- Making -------------------------------------------------------------------

BasicSegment::BasicSegment()
{
    registerEditorDefaults();
    commonInit();
}

BasicSegment::~BasicSegment()
{
    // Gone, it no longer counts among the dragged.
    storeBeingDragged(m_hotBeingDragged, false);
}

void BasicSegment::commonInit()
{
    std::lock_guard lock(m_bagLock);
    m_uid = generateUuidString();
    m_serializer = Serializer::serializerWithQueueName(kSerializerQueueName);
    replacePropertiesLocked({{kSegmentSelected, 0}, {kSegmentIsBeingCreated, 0}});
    m_selectionDate = QDateTime();
    m_segmentIsBeingResized = false;
    m_colorSpace = genericRGBColourSpace();
}

std::shared_ptr<const ColourSpace> BasicSegment::colorSpace() const
{
    std::lock_guard lock(m_bagLock);
    return m_colorSpace;
}

void BasicSegment::setColorSpace(const std::shared_ptr<const ColourSpace> &space)
{
    const plat::ChangeScope change(*this, kSegmentColorSpace);
    {
        std::lock_guard lock(m_bagLock);
        m_colorSpace = space;
        noteContentChanged();
    }
}

void BasicSegment::initWithTimeRange(const plat::MediaTimeRange &range)
{
    if (!range.isValid())
        plat::Exception::raise(kBasicSegmentException, "Invalid timeMap");
    if (range.start().compare(plat::MediaTime::zero()) < 0)
        plat::Exception::raise(kBasicSegmentException, "Specified target start cannot be negative");
    setName(kNoTrackName);
    setZOrderWithoutNotification(0);
    plat::ErrorPtr error;
    if (!setTargetTimeRange(range, &error)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to set TTR while initializing object, %@",
               error ? error->description() : QString());
        throw plat::Exception(kBadTTRException, error ? error->localizedDescription() : QString());
    }
    setProjectIndependentDefaults();
}

double BasicSegment::defaultDurationForNewSegment() { return 4.0; }

// --- Type registry ---------------------------------------------------------------

QString BasicSegment::segmentClassName() const
{
    const QString name = plat::ArchiveClassRegistry::shared().classNameForType(std::type_index(typeid(*this)));
    return name.isEmpty() ? kClassName : name;
}

QStringList BasicSegment::segmentClassHierarchy() const
{
    const auto info = plat::ArchiveClassRegistry::shared().classInfo(segmentClassName());
    return info ? info->hierarchy : QStringList {kClassName};
}

bool BasicSegment::isSameKindOfSegmentAs(const BasicSegment &other) const
{
    return segmentClassHierarchy().contains(other.segmentClassName());
}

void BasicSegment::registerSegmentType(const QString &className)
{
    if (className.isEmpty())
        return;
    std::lock_guard lock(registryMutex());
    registry().insert(className);
}

QSet<QString> BasicSegment::allSegmentTypes()
{
    std::lock_guard lock(registryMutex());
    return registry();
}

std::shared_ptr<BasicSegment> BasicSegment::asBasicSegment(const std::shared_ptr<plat::Coding> &object)
{
    return std::dynamic_pointer_cast<BasicSegment>(object);
}

// --- Editors' settings -----------------------------------------------------------------

QVariantMap BasicSegment::baseDefaults()
{
    return {
        {kSegmentBackgroundMode, 2},
        {kSegmentBackgroundTop, whiteData(0.4f, 0.0f)},
        {kSegmentBackgroundBottom, whiteData(0.2f, 0.0f)},
        {kSegmentBackgroundColourStop, 0.4},
        {kSegmentCornerRadiusKey, 0},
        {kSegmentBorderWidthKey, 0},
        {kSegmentBorderColorKey, whiteData(1.0f, 0.5f)},
        {kShapeLineThickness, 25},
        {kShapeStrokeThickness, 8},
        {kShapeForeground, colourData(139.0f / 255.0f, 208.0f / 255.0f, 58.0f / 255.0f, 1.0f)},
        {kShapeStrokeColour, whiteData(1.0f, 1.0f)},
        {kSegmentShadowColorKey, whiteData(0.0f, 0.75f)},
        {kSegmentShadowRadiusKey, 35},
        {kTextSegmentFont, SegmentArchiveValues::archivedFont(labelFont(120))},
    };
}

QVariantMap BasicSegment::textDefaults()
{
    QVariantMap table = baseDefaults();
    table.insert(kShapeForeground, whiteData(1.0f, 1.0f));
    table.insert(kShapeStrokeColour, whiteData(0.0f, 1.0f));
    table.insert(kShapeStrokeThickness, 1);
    return table;
}

QVariantMap BasicSegment::mediaDefaults()
{
    QVariantMap table = baseDefaults();
    table.insert(kSegmentShadowRadiusKey, 0);
    table.insert(kSegmentShadowColorKey, whiteData(0.2f, 1.0f));
    return table;
}

QVariantMap BasicSegment::mouseDefaults()
{
    QVariantMap table = baseDefaults();
    table.insert(kSegmentMouseAnimationColor, colourData(0.0f, 0.5f, 0.0f, 1.0f));
    table.insert(kSegmentMouseAnimationDuration, 1.25);
    table.insert(kSegmentMouseAnimationStyle, 1);
    table.insert(kSegmentMouseAnimationScale, 100.0);
    return table;
}

void BasicSegment::registerEditorDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SegmentArchiveValues::registerArchiveValueClasses();
        const QVariantMap domains {
            {kDomainShape, baseDefaults()},
            {kDomainText, textDefaults()},
            {kDomainMedia, mediaDefaults()},
            {kDomainMouse, mouseDefaults()},
        };
        plat::ErrorPtr error;
        if (!plat::UserDefaults::standardUserDefaults().registerDefaults(domains, &error))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot register the editors' settings: %@",
                   error ? error->description() : QString());
    });
}

QString BasicSegment::keyToUseToGetDefaults() const { return kDomainShape; }

QVariant BasicSegment::getDefaultSettingForKey(const QString &key) const
{
    return getDefaultSettingForKey(key, keyToUseToGetDefaults());
}

QVariant BasicSegment::getDefaultSettingForKey(const QString &key, const QString &domain)
{
    registerEditorDefaults();
    const QVariant table = plat::UserDefaults::standardUserDefaults().objectForKey(domain);
    if (table.metaType() != QMetaType::fromType<QVariantMap>()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot get property %@ on class %@, for type '%@'", key, kClassName,
               domain);
        return {};
    }
    QVariant value = table.toMap().value(key);
    if (value.metaType() == QMetaType::fromType<QByteArray>())
        value = SegmentArchiveValues::unarchivedSettingValue(value.toByteArray());
    if (!value.isValid())
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Returning nil for property %@ on class %@, for type '%@'", key,
               kClassName, domain);
    return value;
}

// --- New-segment values --------------------------------------------------------------------

QVariantMap BasicSegment::projectIndependentDefaults()
{
    return {
        {kSegmentOpacityKey, 1.0f},
        {kSegmentVisible, true},
        {kSegmentSelectable, true},
        {kSegmentCornerRadiusKey, 0},
        {kSegmentBorderWidthKey, 0},
        {kSegmentBorderColorKey, QColor::fromRgbF(0, 0, 0, 0)},
        {kSegmentReflectionAmount, 55.0f},
        {kSegmentShadowColorKey, QColor::fromRgbF(0, 0, 0, 0.75f)},
        {kSegmentShadowOffsetKey, QSizeF(0, -5)},
        {kSegmentShadowRadiusKey, 35.0f},
        {kSegmentLocked, false},
        {kSegmentTranslation, plat::variantFromObject(QLXVector3::zero())},
        {kSegmentDraggerRotation, plat::variantFromObject(QLXVector3::zero())},
        {kSegmentScale, plat::variantFromObject(QLXVector3::identity())},
        {kUniformScaleKey, 1.0},
        {kZOrderWithNoValidationKey, 0},
        {kSegmentOpacityEffect, plat::variantFromObject(newOpacityEffect())},
    };
}

std::shared_ptr<BasicEffect> BasicSegment::newOpacityEffect()
{
    auto effect = BasicEffect::effectWithName(kEffectNameOpacity, kEffectTypeOpacity, weak_from_this(),
                                              Keyframe::doubleKeyframe(1.0, 0));
    if (const auto ramp = effect->ramp())
        ramp->setRamp(1.0, 1, 1, 1.0, 1, 1);
    return effect;
}

void BasicSegment::applyDefaultValue(const QString &key, const QVariant &value)
{
    if (key == kSegmentOpacityKey)
        setOpacity(value.toFloat());
    else if (key == kSegmentVisible)
        setVisible(value.toBool());
    else if (key == kSegmentSelectable)
        setSelectable(value.toBool());
    else if (key == kSegmentCornerRadiusKey)
        setBorderRadius(value.toInt());
    else if (key == kSegmentBorderWidthKey)
        setBorderWidth(value.toInt());
    else if (key == kSegmentBorderColorKey)
        setBorderColour(value.value<QColor>());
    else if (key == kSegmentReflectionAmount)
        setReflectionAmount(value.toFloat());
    else if (key == kSegmentShadowColorKey)
        setShadowColour(value.value<QColor>());
    else if (key == kSegmentShadowOffsetKey)
        setShadowOffset(value.toSizeF());
    else if (key == kSegmentShadowRadiusKey)
        setShadowRadius(value.toFloat());
    else if (key == kSegmentLocked)
        setLocked(value.toBool());
    else if (key == kSegmentTranslation)
        setTranslation(plat::objectFromVariant<QLXVector3>(value));
    else if (key == kSegmentDraggerRotation)
        setDraggerRotation(plat::objectFromVariant<QLXVector3>(value));
    else if (key == kSegmentScale)
        setScale(plat::objectFromVariant<QLXVector3>(value));
    else if (key == kUniformScaleKey)
        setUniformScale(value.toDouble());
    else if (key == kSegmentOpacityEffect)
        setOpacityEffect(plat::objectFromVariant<BasicEffect>(value));
    else if (key == kZOrderWithNoValidationKey)
        setZOrderWithNoValidation(value.toInt());
    else
        setValueForKey(value, key);
}

void BasicSegment::setProjectIndependentDefaults()
{
    const QVariantMap values = projectIndependentDefaults();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        applyDefaultValue(it.key(), it.value());
    setColor(SegmentColor::colourForSegment(*this));
}

std::shared_ptr<SegmentColor> BasicSegment::color() const
{
    const auto stored = plat::objectFromVariant<SegmentColor>(getObjectProperty(kSegmentColorKey));
    return stored && locked() ? stored->lockedVariant() : stored;
}

void BasicSegment::setColor(const std::shared_ptr<SegmentColor> &color)
{
    const plat::ChangeScope change(*this, kSegmentColorKey);
    setObjectProperty(kSegmentColorKey, plat::variantFromObject(color));
}

void BasicSegment::setDefaultForKey(const QString &key)
{
    const QVariantMap values = projectIndependentDefaults();
    const auto it = values.constFind(key);
    if (it != values.cend())
        applyDefaultValue(key, it.value());
}

void BasicSegment::setProjectDependentDefaults() {}

void BasicSegment::cleanUp() {}

// --- Identity --------------------------------------------------------------------------------

QString BasicSegment::uid() const
{
    std::lock_guard lock(m_bagLock);
    return m_uid;
}

void BasicSegment::setUid(const QString &uid)
{
    bool changed = false;
    {
        std::lock_guard lock(m_bagLock);
        changed = m_uid != uid;
        m_uid = uid;
        noteContentChanged();
    }
    // The owning group finds its members by uid (outside the bag lock: the
    // model lock comes first).
    if (changed) {
        if (const auto group = owningGroup())
            group->memberIdentifiersChanged();
    }
}

QString BasicSegment::readableUID() const
{
    const QString id = uid();
    if (id.isEmpty())
        return QStringLiteral("<n/a>");
    return id.right(3);
}

QString BasicSegment::generateUuidString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString BasicSegment::name() const
{
    std::lock_guard lock(m_bagLock);
    return m_name;
}

void BasicSegment::setName(const QString &name)
{
    const QString current = this->name();
    if (name.isNull() && current == QStringLiteral("screen"))
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Setting name to nil for: %@, uid %@?", current, uid());
    std::lock_guard lock(m_bagLock);
    m_name = name;
    noteContentChanged();
}

bool BasicSegment::hasName() const { return name() != kNoTrackName; }

std::shared_ptr<GroupSegment> BasicSegment::owningGroup() const
{
    std::lock_guard lock(m_bagLock);
    return m_owningGroup.lock();
}

void BasicSegment::setOwningGroup(const std::weak_ptr<GroupSegment> &group)
{
    {
        std::lock_guard lock(m_bagLock);
        const bool same = !m_owningGroup.owner_before(group) && !group.owner_before(m_owningGroup);
        if (same)
            return;
        m_owningGroup = group;
        // A snapshot's copy that joins a group is a copy no longer.
        noteContentChanged();
    }
    setProjectDependentDefaults();
}

void BasicSegment::setListeningGroup(const std::weak_ptr<GroupSegment> &group)
{
    std::lock_guard lock(m_bagLock);
    m_listeningGroup = group;
}

void BasicSegment::stopListeningGroup(const GroupSegment *group)
{
    std::lock_guard lock(m_bagLock);
    if (m_listeningGroup.lock().get() == group)
        m_listeningGroup.reset();
}

void BasicSegment::tellListeningGroup(const QString &keyPath, bool prior)
{
    std::shared_ptr<GroupSegment> group;
    {
        std::lock_guard lock(m_bagLock);
        group = m_listeningGroup.lock();
    }
    if (group)
        SegmentGroupLink::memberPathChanged(group, selfPtr(), keyPath, prior);
}

void BasicSegment::announcingChange(const QString &key, bool prior)
{
    // Of the followed paths only the range is heard before it changes.
    if (prior && key != kSegmentTargetTimeRange)
        return;
    if (SegmentGroupLink::isPathHeardByGroups(key))
        tellListeningGroup(key, prior);
}

// --- Flags -----------------------------------------------------------------------------------

bool BasicSegment::hasVisualRepresentation() const { return true; }
bool BasicSegment::containsVideo() const { return false; }
bool BasicSegment::containsAudio() const { return false; }
bool BasicSegment::canBeFlipped() const { return false; }
bool BasicSegment::isInvisibleInTrackView() const { return false; }
bool BasicSegment::isSpecial() const { return false; }
bool BasicSegment::isIgnoredForZOrderOverlap() const { return false; }
bool BasicSegment::isNeverCutOrSplit() const { return false; }
bool BasicSegment::isExtendedInFreezeFrame() const { return false; }
bool BasicSegment::shouldRegisterUndoForVisualState() const { return true; }
bool BasicSegment::allowsRescalling() const { return true; }
bool BasicSegment::allowsTranslation() const { return true; }
bool BasicSegment::showsTranslation() const { return true; }
bool BasicSegment::allowsRotation() const { return true; }
bool BasicSegment::isUsingSameVideoTrack(const BasicSegment &) const { return false; }

// --- Selection, lock, visibility ----------------------------------------------------------------

bool BasicSegment::selected() const
{
    std::lock_guard lock(m_bagLock);
    return m_hotSelected;
}

void BasicSegment::setSelected(bool selected)
{
    std::lock_guard lock(m_bagLock);
    const bool previous = getIntProperty(kSegmentSelected) != 0;
    setProperty(kSegmentSelected, selected ? 1 : 0);
    if (previous != selected)
        m_selectionDate = selected ? QDateTime::currentDateTimeUtc() : QDateTime();
}

void BasicSegment::select()
{
    if (selected())
        return;
    const plat::ChangeScope change(*this, kSegmentSelected);
    setSelected(true);
    selectCollectionMembers(true);
}

void BasicSegment::unselect()
{
    if (!selected())
        return;
    const plat::ChangeScope change(*this, kSegmentSelected);
    setSelected(false);
    selectCollectionMembers(false);
}

QDateTime BasicSegment::selectionDate() const
{
    std::lock_guard lock(m_bagLock);
    return m_selectionDate;
}

bool BasicSegment::locked() const
{
    std::lock_guard lock(m_bagLock);
    return m_hotLocked;
}

void BasicSegment::setLocked(bool locked)
{
    const plat::ChangeScope change(*this, kSegmentLocked);
    setProperty(kSegmentLocked, locked ? 1 : 0);
    lockVectors(this->locked());
}

void BasicSegment::lockVectors(bool locked)
{
    for (const auto &vector : {scale(), translation(), draggerRotation()})
        if (vector)
            vector->setLocked(locked);
}

bool BasicSegment::visible() const { return getIntProperty(kSegmentVisible) != 0; }

void BasicSegment::setVisible(bool visible)
{
    const plat::ChangeScope change(*this, kSegmentVisible);
    setProperty(kSegmentVisible, visible ? 1 : 0);
}

bool BasicSegment::selectable() const { return getIntProperty(kSegmentSelectable) != 0; }

void BasicSegment::setSelectable(bool selectable)
{
    const plat::ChangeScope change(*this, kSegmentSelectable);
    setProperty(kSegmentSelectable, selectable ? 1 : 0);
}

bool BasicSegment::objectIsBeingCreated() const { return getIntProperty(kSegmentIsBeingCreated) != 0; }

void BasicSegment::setObjectIsBeingCreated(bool creating)
{
    const plat::ChangeScope change(*this, kSegmentIsBeingCreated);
    setProperty(kSegmentIsBeingCreated, creating ? 1 : 0);
}

bool BasicSegment::segmentIsBeingResized() const { return m_segmentIsBeingResized.load(); }

void BasicSegment::setSegmentIsBeingResized(bool resizing)
{
    const plat::ChangeScope change(*this, kSegmentIsBeingResized);
    m_segmentIsBeingResized = resizing;
}

bool BasicSegment::segmentIsBeingDragged() const
{
    std::lock_guard lock(m_bagLock);
    return m_hotBeingDragged;
}

void BasicSegment::setSegmentIsBeingDragged(bool dragged)
{
    if (dragged == segmentIsBeingDragged())
        return;
    resetDragState();
    const plat::ChangeScope change(*this, kSegmentIsBeingDragged);
    setProperty(kSegmentIsBeingDragged, dragged ? 1 : 0);
}

// --- Track number ------------------------------------------------------------------------------------

int BasicSegment::zOrder() const
{
    std::lock_guard lock(m_bagLock);
    return m_hotZOrder;
}

// Every track change takes this road: the owning group's track index
// follows at once, announced or not.
void BasicSegment::storeZOrder(int z)
{
    setProperty(kZOrderKey, z);
    if (const auto group = owningGroup())
        SegmentGroupLink::trackStored(group, selfPtr());
}

void BasicSegment::setZOrderWithoutNotification(int z) { storeZOrder(z); }

void BasicSegment::addToZOrderWithoutNotification(int delta)
{
    int z = 0;
    {
        std::lock_guard lock(m_bagLock);
        z = zOrder() + delta;
    }
    storeZOrder(z);
}

void BasicSegment::setZOrderWithNoValidation(int z)
{
    if (z == zOrder())
        return;
    {
        const plat::ChangeScope change(*this, kSegmentZOrder);
        storeZOrder(z);
    }
    SegmentGroupLink::zOrderChanged(owningGroup(), selfPtr());
}

bool BasicSegment::setZOrder(int z, plat::ErrorPtr *error) { return setZOrder(z, {}, error); }

bool BasicSegment::setZOrder(int z, const std::set<std::shared_ptr<BasicSegment>> &ignoring, plat::ErrorPtr *error)
{
    const auto group = owningGroup();
    if (group && !SegmentGroupLink::verifyZOrder(group, selfPtr(), z, ignoring, error))
        return false;
    setZOrderWithNoValidation(z);
    return true;
}

// --- Sizes ----------------------------------------------------------------------------------------------

std::shared_ptr<ZephroSize> BasicSegment::size()
{
    std::lock_guard lock(m_bagLock);
    auto stored = plat::objectFromVariant<ZephroSize>(bagValue(kSegmentSize));
    if (stored)
        return stored;
    auto fallback = defaultSizeForSegment();
    if (fallback)
        setObjectProperty(kSegmentSize, plat::variantFromObject(fallback));
    return fallback;
}

void BasicSegment::setSize(const std::shared_ptr<ZephroSize> &size)
{
    const plat::ChangeScope change(*this, kSegmentSize);
    setObjectProperty(kSegmentSize, plat::variantFromObject(size));
}

std::shared_ptr<ZephroSize> BasicSegment::defaultSizeForSegment() { return nullptr; }

QSizeF BasicSegment::naturalSize() const { return QSizeF(0, 0); }

std::shared_ptr<ZephroSize> BasicSegment::scaledSize()
{
    const auto base = size();
    if (!base)
        return nullptr;
    auto scaled = base->copy();
    const auto factors = scale();
    if (factors)
        scaled->multiplyBy(factors->x(), factors->z());
    return scaled;
}

std::shared_ptr<ZephroRect> BasicSegment::estimatedScaledRect()
{
    const auto scaled = scaledSize();
    if (!scaled)
        return nullptr;
    const QSizeF points = scaled->sizeForGeometryUse();
    const auto position = translation();
    const double x = position ? position->x() : 0.0;
    const double z = position ? position->z() : 0.0;
    return ZephroRect::rectWithPoints(
        QRectF(x - points.width() * 0.5, z - points.height() * 0.5, points.width(), points.height()),
        scaled->backingScale(), scaled->recordingScale());
}

namespace {
QString sizeText(QSizeF size)
{
    return QStringLiteral("%1x%2").arg(static_cast<int>(size.width())).arg(static_cast<int>(size.height()));
}
} // namespace

QString BasicSegment::naturalSizeString()
{
    const auto s = size();
    return sizeText(s ? s->sizeForGeometryUse() : QSizeF());
}

QString BasicSegment::textureSizeString()
{
    const auto s = size();
    return sizeText(s ? s->sizeForTextureUse() : QSizeF());
}

QString BasicSegment::scaledSizeString()
{
    const auto s = scaledSize();
    return sizeText(s ? s->sizeInPixels() : QSizeF());
}

QString BasicSegment::translationString() const
{
    const auto t = translation();
    return QStringLiteral("%1,%2").arg(static_cast<int>(t ? t->x() : 0)).arg(static_cast<int>(t ? t->y() : 0));
}

// --- Visual properties ------------------------------------------------------------------------------------

float BasicSegment::opacity()
{
    std::lock_guard lock(m_bagLock);
    if (!m_hotOpacity) {
        if (!hasProperty(kSegmentOpacityKey))
            setProperty(kSegmentOpacityKey, 1.0f);
        return getFloatProperty(kSegmentOpacityKey);
    }
    return *m_hotOpacity;
}

void BasicSegment::setOpacity(float opacity)
{
    const plat::ChangeScope change(*this, kSegmentOpacityKey);
    setProperty(kSegmentOpacityKey, opacity);
}

// The scene reads the three vectors of every segment each frame: they come
// from the typed copies, not from a bag lookup and a variant conversion.
std::shared_ptr<QLXVector3> BasicSegment::translation() const
{
    std::lock_guard lock(m_bagLock);
    return m_hotTranslation;
}

std::shared_ptr<QLXVector3> BasicSegment::scale() const
{
    std::lock_guard lock(m_bagLock);
    return m_hotScale;
}

std::shared_ptr<QLXVector3> BasicSegment::draggerRotation() const
{
    std::lock_guard lock(m_bagLock);
    return m_hotRotation;
}

#define VK_SEGMENT_INT_PROPERTY(getter, setter, key)                                                                   \
    int BasicSegment::getter() const { return getIntProperty(key); }                                                   \
    void BasicSegment::setter(int value)                                                                               \
    {                                                                                                                  \
        const plat::ChangeScope change(*this, key);                                                                    \
        setProperty(key, value);                                                                                       \
    }
#define VK_SEGMENT_FLOAT_PROPERTY(getter, setter, key)                                                                 \
    float BasicSegment::getter() const { return getFloatProperty(key); }                                               \
    void BasicSegment::setter(float value)                                                                             \
    {                                                                                                                  \
        const plat::ChangeScope change(*this, key);                                                                    \
        setProperty(key, value);                                                                                       \
    }
#define VK_SEGMENT_FLAG_PROPERTY(getter, setter, key)                                                                  \
    bool BasicSegment::getter() const { return getIntProperty(key) != 0; }                                             \
    void BasicSegment::setter(bool value)                                                                              \
    {                                                                                                                  \
        const plat::ChangeScope change(*this, key);                                                                    \
        setProperty(key, value ? 1 : 0);                                                                               \
    }
#define VK_SEGMENT_COLOUR_PROPERTY(getter, setter, key)                                                                \
    QColor BasicSegment::getter() const { return getColourProperty(key); }                                             \
    void BasicSegment::setter(const QColor &value)                                                                     \
    {                                                                                                                  \
        const plat::ChangeScope change(*this, key);                                                                    \
        setProperty(key, value);                                                                                       \
    }

VK_SEGMENT_INT_PROPERTY(borderWidth, setBorderWidth, kSegmentBorderWidthKey)
VK_SEGMENT_INT_PROPERTY(borderRadius, setBorderRadius, kSegmentCornerRadiusKey)
VK_SEGMENT_FLOAT_PROPERTY(shadowRadius, setShadowRadius, kSegmentShadowRadiusKey)
VK_SEGMENT_FLOAT_PROPERTY(reflectionAmount, setReflectionAmount, kSegmentReflectionAmount)
VK_SEGMENT_FLAG_PROPERTY(reflectionEnabled, setReflectionEnabled, kSegmentReflectionEnabled)
VK_SEGMENT_FLAG_PROPERTY(flipHorizontally, setFlipHorizontally, kSegmentFlipHorizontally)
VK_SEGMENT_FLAG_PROPERTY(flipVertically, setFlipVertically, kSegmentFlipVertically)
VK_SEGMENT_COLOUR_PROPERTY(borderColour, setBorderColour, kSegmentBorderColorKey)
VK_SEGMENT_COLOUR_PROPERTY(shadowColour, setShadowColour, kSegmentShadowColorKey)

#undef VK_SEGMENT_INT_PROPERTY
#undef VK_SEGMENT_FLOAT_PROPERTY
#undef VK_SEGMENT_FLAG_PROPERTY
#undef VK_SEGMENT_COLOUR_PROPERTY

QSizeF BasicSegment::shadowOffset() const { return getSizeProperty(kSegmentShadowOffsetKey); }

void BasicSegment::setShadowOffset(QSizeF offset)
{
    const plat::ChangeScope change(*this, kSegmentShadowOffsetKey);
    setProperty(kSegmentShadowOffsetKey, offset);
}

// --- The property bag -----------------------------------------------------------------------------------------

QVariant BasicSegment::bagValue(const QString &key) const
{
    std::lock_guard lock(m_bagLock);
    if (key == kTargetTimeRangeKey) {
        if (!m_bagHasTargetRange)
            return {};
        return m_bagTargetRangeOther.isValid() ? m_bagTargetRangeOther : QVariant::fromValue(m_hotTargetRange);
    }
    return m_properties.value(key);
}

void BasicSegment::storeBagValueLocked(const QString &key, const QVariant &value)
{
    m_propertiesCopy.reset();
    if (key == kTargetTimeRangeKey) {
        m_bagHasTargetRange = value.isValid();
        m_bagTargetRangeOther = value.isValid() && value.metaType() != QMetaType::fromType<plat::MediaTimeRange>()
                                    ? value
                                    : QVariant();
    } else if (value.isValid()) {
        m_properties.insert(key, value);
    } else {
        m_properties.remove(key);
    }
    noteStoredLocked(key, value);
}

void BasicSegment::setBagValue(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_bagLock);
    storeBagValueLocked(key, value);
    if (key == kTargetTimeRangeKey)
        m_rangeRevision.fetch_add(1, std::memory_order_relaxed);
    noteContentChanged();
}

// The value's text and the segment's description are only made when the
// line is written (the log site evaluates its arguments after its check).
#define VK_LOG_SET(key, valueText)                                                                                     \
    QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagVerbose, kQLXLogAsync, "Set %@ to %@ on %@", (key),          \
                 (valueText), description())

void BasicSegment::setProperty(const QString &key, int value)
{
    VK_LOG_SET(key, QString::number(value));
    setBagValue(key, value);
}

void BasicSegment::setProperty(const QString &key, bool value)
{
    VK_LOG_SET(key, value ? QStringLiteral("1") : QStringLiteral("0"));
    setBagValue(key, value);
}

void BasicSegment::setProperty(const QString &key, float value)
{
    VK_LOG_SET(key, QString::number(value));
    setBagValue(key, value);
}

void BasicSegment::setProperty(const QString &key, double value)
{
    VK_LOG_SET(key, QString::number(value));
    setBagValue(key, value);
}

void BasicSegment::setProperty(const QString &key, const std::shared_ptr<QLXVector3> &value)
{
    VK_LOG_SET(key, value ? value->description() : QStringLiteral("nil"));
    setBagValue(key, plat::variantFromObject(value));
}

void BasicSegment::setProperty(const QString &key, const plat::MediaTime &value)
{
    VK_LOG_SET(key, value.description());
    setBagValue(key, QVariant::fromValue(value));
}

void BasicSegment::setProperty(const QString &key, const plat::MediaTimeRange &value)
{
    VK_LOG_SET(key, value.description());
    if (key != kTargetTimeRangeKey) {
        setBagValue(key, QVariant::fromValue(value));
        return;
    }
    // The range changes with every move: stored as it is, without a variant.
    std::lock_guard lock(m_bagLock);
    storeTargetRangeLocked(value);
}

void BasicSegment::setProperty(const QString &key, const QRectF &value)
{
    VK_LOG_SET(
        key,
        QStringLiteral("{{%1, %2}, {%3, %4}}").arg(value.x()).arg(value.y()).arg(value.width()).arg(value.height()));
    setBagValue(key, value);
}

void BasicSegment::setProperty(const QString &key, const QSizeF &value)
{
    VK_LOG_SET(key, QStringLiteral("{%1, %2}").arg(value.width()).arg(value.height()));
    setBagValue(key, value);
}

void BasicSegment::setProperty(const QString &key, const QColor &value)
{
    const QByteArray data = SegmentArchiveValues::archivedColour(value);
    setBagValue(key, data.isEmpty() ? QVariant() : QVariant(data));
}

void BasicSegment::setDataProperty(const QString &key, const QByteArray &data)
{
    setBagValue(key, data.isNull() ? QVariant() : QVariant(data));
}

void BasicSegment::setObjectProperty(const QString &key, const QVariant &object) { setBagValue(key, object); }

int BasicSegment::getIntProperty(const QString &key) const
{
    const QVariant value = bagValue(key);
    return plat::variantIsNumber(value) ? static_cast<int>(integerOf(value)) : 0;
}

bool BasicSegment::getBoolProperty(const QString &key) const
{
    const QVariant value = bagValue(key);
    return plat::variantIsNumber(value) && value.toDouble() != 0.0;
}

float BasicSegment::getFloatProperty(const QString &key) const
{
    const QVariant value = bagValue(key);
    return plat::variantIsNumber(value) ? value.toFloat() : 0.0f;
}

double BasicSegment::getDoubleProperty(const QString &key) const
{
    const QVariant value = bagValue(key);
    return plat::variantIsNumber(value) ? value.toDouble() : 0.0;
}

std::shared_ptr<QLXVector3> BasicSegment::getVectorProperty(const QString &key) const
{
    return plat::objectFromVariant<QLXVector3>(bagValue(key));
}

plat::MediaTime BasicSegment::getTimeProperty(const QString &key) const
{
    const QVariant value = bagValue(key);
    return value.metaType() == QMetaType::fromType<plat::MediaTime>() ? value.value<plat::MediaTime>()
                                                                      : plat::MediaTime::invalid();
}

plat::MediaTimeRange BasicSegment::getTimeRangeProperty(const QString &key) const
{
    const QVariant value = bagValue(key);
    return value.metaType() == QMetaType::fromType<plat::MediaTimeRange>() ? value.value<plat::MediaTimeRange>()
                                                                           : plat::MediaTimeRange::invalid();
}

QRectF BasicSegment::getRectProperty(const QString &key) const
{
    const QVariant value = bagValue(key);
    return value.metaType() == QMetaType::fromType<QRectF>() ? value.toRectF() : QRectF();
}

QSizeF BasicSegment::getSizeProperty(const QString &key) const
{
    const QVariant value = bagValue(key);
    return value.metaType() == QMetaType::fromType<QSizeF>() ? value.toSizeF() : QSizeF(0, 0);
}

QColor BasicSegment::getColourProperty(const QString &key) const
{
    const QVariant value = bagValue(key);
    if (value.metaType() != QMetaType::fromType<QByteArray>())
        return {};
    return SegmentArchiveValues::unarchivedColour(value.toByteArray());
}

QByteArray BasicSegment::getDataProperty(const QString &key) const
{
    const QVariant value = bagValue(key);
    return value.metaType() == QMetaType::fromType<QByteArray>() ? value.toByteArray() : QByteArray();
}

QVariant BasicSegment::getObjectProperty(const QString &key) const { return bagValue(key); }

bool BasicSegment::hasProperty(const QString &key) const
{
    std::lock_guard lock(m_bagLock);
    return key == kTargetTimeRangeKey ? m_bagHasTargetRange : m_properties.contains(key);
}

QVariantMap BasicSegment::copyOfProperties() const
{
    std::lock_guard lock(m_bagLock);
    if (m_propertiesCopy)
        return *m_propertiesCopy;
    QVariantMap bag;
    for (auto it = m_properties.cbegin(); it != m_properties.cend(); ++it)
        bag.insert(it.key(), it.value());
    if (m_bagHasTargetRange)
        bag.insert(kTargetTimeRangeKey, bagValue(kTargetTimeRangeKey));
    m_propertiesCopy = bag;
    return bag;
}

void BasicSegment::replacePropertiesLocked(const QVariantMap &bag)
{
    noteContentChanged();
    m_propertiesCopy.reset();
    m_properties.clear();
    m_bagHasTargetRange = false;
    m_bagTargetRangeOther = QVariant();
    m_hotTargetRange = plat::MediaTimeRange::invalid();
    m_hotTranslation.reset();
    m_hotScale.reset();
    m_hotRotation.reset();
    m_hotOpacity.reset();
    m_hotLocked = false;
    m_hotSelected = false;
    storeBeingDragged(m_hotBeingDragged, false);
    m_hotZOrder = 0;
    for (auto it = bag.cbegin(); it != bag.cend(); ++it)
        storeBagValueLocked(it.key(), it.value());
}

void BasicSegment::noteStoredLocked(const QString &key, const QVariant &value)
{
    if (key == kTargetTimeRangeKey)
        m_hotTargetRange = value.metaType() == QMetaType::fromType<plat::MediaTimeRange>()
                               ? value.value<plat::MediaTimeRange>()
                               : plat::MediaTimeRange::invalid();
    else if (key == kSegmentTranslation)
        m_hotTranslation = plat::objectFromVariant<QLXVector3>(value);
    else if (key == kSegmentScale)
        m_hotScale = plat::objectFromVariant<QLXVector3>(value);
    else if (key == kSegmentDraggerRotation)
        m_hotRotation = plat::objectFromVariant<QLXVector3>(value);
    else if (key == kSegmentOpacityKey)
        m_hotOpacity = plat::variantIsNumber(value) ? std::optional<float>(value.toFloat()) : std::nullopt;
    else if (key == kSegmentLocked)
        m_hotLocked = plat::variantIsNumber(value) && static_cast<int>(integerOf(value)) != 0;
    else if (key == kSegmentSelected)
        m_hotSelected = plat::variantIsNumber(value) && static_cast<int>(integerOf(value)) != 0;
    else if (key == kSegmentIsBeingDragged)
        storeBeingDragged(m_hotBeingDragged, plat::variantIsNumber(value) && static_cast<int>(integerOf(value)) != 0);
    else if (key == kZOrderKey)
        m_hotZOrder = plat::variantIsNumber(value) ? static_cast<int>(integerOf(value)) : 0;
}

// --- Key-value access -------------------------------------------------------------------------------------------

const plat::PropertyTable *BasicSegment::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<BasicSegment>(
             kSegmentVisible, [](const BasicSegment &s) { return QVariant(s.visible()); },
             [](BasicSegment &s, const QVariant &v) { s.setVisible(v.toBool()); })
            .add<BasicSegment>(
                kSegmentSelected, [](const BasicSegment &s) { return QVariant(s.selected()); },
                [](BasicSegment &s, const QVariant &v) { v.toBool() ? s.select() : s.unselect(); })
            .add<BasicSegment>(
                kSegmentSelectable, [](const BasicSegment &s) { return QVariant(s.selectable()); },
                [](BasicSegment &s, const QVariant &v) { s.setSelectable(v.toBool()); })
            .add<BasicSegment>(
                kSegmentLocked, [](const BasicSegment &s) { return QVariant(s.locked()); },
                [](BasicSegment &s, const QVariant &v) { s.setLocked(v.toBool()); })
            .add<BasicSegment>(
                kSegmentIsBeingCreated, [](const BasicSegment &s) { return QVariant(s.objectIsBeingCreated()); },
                [](BasicSegment &s, const QVariant &v) { s.setObjectIsBeingCreated(v.toBool()); })
            .add<BasicSegment>(
                kSegmentIsBeingDragged, [](const BasicSegment &s) { return QVariant(s.segmentIsBeingDragged()); },
                [](BasicSegment &s, const QVariant &v) { s.setSegmentIsBeingDragged(v.toBool()); })
            .add<BasicSegment>(
                kSegmentIsBeingResized, [](const BasicSegment &s) { return QVariant(s.segmentIsBeingResized()); },
                [](BasicSegment &s, const QVariant &v) { s.setSegmentIsBeingResized(v.toBool()); })
            .add<BasicSegment>(
                kSegmentZOrder, [](const BasicSegment &s) { return QVariant(s.zOrder()); },
                [](BasicSegment &s, const QVariant &v) { s.setZOrderWithNoValidation(v.toInt()); })
            .add<BasicSegment>(kSegmentTargetTimeRange,
                               [](const BasicSegment &s) { return QVariant::fromValue(s.targetTimeRange()); })
            .add<BasicSegment>(kSegmentTargetTimeRangeStartOnly,
                               [](const BasicSegment &s) { return QVariant::fromValue(s.targetTimeRangeStart()); })
            .add<BasicSegment>(kSegmentSourceTimeRange,
                               [](const BasicSegment &s) { return QVariant::fromValue(s.sourceTimeRange()); })
            .add<BasicSegment>(
                kSegmentOpacityKey,
                [](const BasicSegment &s) { return QVariant(const_cast<BasicSegment &>(s).opacity()); },
                [](BasicSegment &s, const QVariant &v) { s.setOpacity(v.toFloat()); })
            .add<BasicSegment>(
                kSegmentTranslation, [](const BasicSegment &s) { return plat::variantFromObject(s.translation()); },
                [](BasicSegment &s, const QVariant &v) { s.setTranslation(plat::objectFromVariant<QLXVector3>(v)); })
            .add<BasicSegment>(
                kSegmentScale, [](const BasicSegment &s) { return plat::variantFromObject(s.scale()); },
                [](BasicSegment &s, const QVariant &v) { s.setScale(plat::objectFromVariant<QLXVector3>(v)); })
            .add<BasicSegment>(
                kSegmentDraggerRotation,
                [](const BasicSegment &s) { return plat::variantFromObject(s.draggerRotation()); },
                [](BasicSegment &s, const QVariant &v) {
                    s.setDraggerRotation(plat::objectFromVariant<QLXVector3>(v));
                })
            .add<BasicSegment>(
                kUniformScaleKey, [](const BasicSegment &s) { return QVariant(s.uniformScale()); },
                [](BasicSegment &s, const QVariant &v) { s.setUniformScale(v.toDouble()); })
            .add<BasicSegment>(
                kSegmentBorderWidthKey, [](const BasicSegment &s) { return QVariant(s.borderWidth()); },
                [](BasicSegment &s, const QVariant &v) { s.setBorderWidth(v.toInt()); })
            .add<BasicSegment>(
                kSegmentCornerRadiusKey, [](const BasicSegment &s) { return QVariant(s.borderRadius()); },
                [](BasicSegment &s, const QVariant &v) { s.setBorderRadius(v.toInt()); })
            .add<BasicSegment>(
                kSegmentBorderColorKey, [](const BasicSegment &s) { return QVariant(s.borderColour()); },
                [](BasicSegment &s, const QVariant &v) { s.setBorderColour(v.value<QColor>()); })
            .add<BasicSegment>(
                kSegmentShadowRadiusKey, [](const BasicSegment &s) { return QVariant(s.shadowRadius()); },
                [](BasicSegment &s, const QVariant &v) { s.setShadowRadius(v.toFloat()); })
            .add<BasicSegment>(
                kSegmentShadowColorKey, [](const BasicSegment &s) { return QVariant(s.shadowColour()); },
                [](BasicSegment &s, const QVariant &v) { s.setShadowColour(v.value<QColor>()); })
            .add<BasicSegment>(
                kSegmentShadowOffsetKey, [](const BasicSegment &s) { return QVariant(s.shadowOffset()); },
                [](BasicSegment &s, const QVariant &v) { s.setShadowOffset(v.toSizeF()); })
            .add<BasicSegment>(
                kSegmentReflectionEnabled, [](const BasicSegment &s) { return QVariant(s.reflectionEnabled()); },
                [](BasicSegment &s, const QVariant &v) { s.setReflectionEnabled(v.toBool()); })
            .add<BasicSegment>(
                kSegmentReflectionAmount, [](const BasicSegment &s) { return QVariant(s.reflectionAmount()); },
                [](BasicSegment &s, const QVariant &v) { s.setReflectionAmount(v.toFloat()); })
            .add<BasicSegment>(
                kSegmentFlipHorizontally, [](const BasicSegment &s) { return QVariant(s.flipHorizontally()); },
                [](BasicSegment &s, const QVariant &v) { s.setFlipHorizontally(v.toBool()); })
            .add<BasicSegment>(kSegmentOpacityEffect,
                               [](const BasicSegment &s) { return plat::variantFromObject(s.opacityEffect()); })
            .add<BasicSegment>(
                kSegmentVolumeEffect,
                [](const BasicSegment &s) { return plat::variantFromObject(s.effectHavingName(kEffectNameVolume)); })
            .add<BasicSegment>(kEffectsKey,
                               [](const BasicSegment &s) {
                                   QVariantList list;
                                   for (const auto &effect : s.effects())
                                       list << plat::variantFromObject(effect);
                                   return QVariant(list);
                               })
            .add<BasicSegment>(
                QStringLiteral("opacityEffectInDuration"),
                [](const BasicSegment &s) { return QVariant(s.opacityEffectInDuration()); },
                [](BasicSegment &s, const QVariant &v) { s.setOpacityEffectInDuration(v.toDouble()); })
            .add<BasicSegment>(
                QStringLiteral("opacityEffectOutDuration"),
                [](const BasicSegment &s) { return QVariant(s.opacityEffectOutDuration()); },
                [](BasicSegment &s, const QVariant &v) { s.setOpacityEffectOutDuration(v.toDouble()); })
            .add<BasicSegment>(
                kSegmentFlipVertically, [](const BasicSegment &s) { return QVariant(s.flipVertically()); },
                [](BasicSegment &s, const QVariant &v) { s.setFlipVertically(v.toBool()); })
            .add<BasicSegment>(
                kSegmentColorKey, [](const BasicSegment &s) { return plat::variantFromObject(s.color()); },
                [](BasicSegment &s, const QVariant &v) { s.setColor(plat::objectFromVariant<SegmentColor>(v)); })
            .add<BasicSegment>(
                QStringLiteral("dragState"),
                [](const BasicSegment &s) { return QVariant::fromValue(plat::ObservablePtr(s.dragState())); })
            .add<BasicSegment>(
                QStringLiteral("nonLinearUniformScale"),
                [](const BasicSegment &s) { return QVariant(s.nonLinearUniformScale()); },
                [](BasicSegment &s, const QVariant &v) { s.setNonLinearUniformScale(v.toDouble()); })
            .add<BasicSegment>(QStringLiteral("durationInSeconds"),
                               [](const BasicSegment &s) { return QVariant(s.durationInSeconds()); })
            .add<BasicSegment>(QStringLiteral("durationInSecondsForProperties"),
                               [](const BasicSegment &s) { return QVariant(s.durationInSecondsForProperties()); })
            .add<BasicSegment>(
                kSegmentShadowOffsetValueKey, [](const BasicSegment &s) { return s.shadowOffsetValue(); },
                [](BasicSegment &s, const QVariant &v) { s.setShadowOffsetValue(v); })
            .add<BasicSegment>(
                QStringLiteral("shadowOffsetX"), [](const BasicSegment &s) { return QVariant(s.shadowOffsetX()); },
                [](BasicSegment &s, const QVariant &v) { s.setShadowOffsetX(v.toFloat()); })
            .add<BasicSegment>(
                QStringLiteral("shadowOffsetY"), [](const BasicSegment &s) { return QVariant(s.shadowOffsetY()); },
                [](BasicSegment &s, const QVariant &v) { s.setShadowOffsetY(v.toFloat()); })
            .add<BasicSegment>(kVisualChange, [](const BasicSegment &s) { return QVariant(s.visualChange()); })
            .add<BasicSegment>(
                kSegmentSize,
                [](const BasicSegment &s) { return const_cast<BasicSegment &>(s).bagValue(kSegmentSize); },
                [](BasicSegment &s, const QVariant &v) { s.setSize(plat::objectFromVariant<ZephroSize>(v)); })
            .add<BasicSegment>(
                QStringLiteral("name"), [](const BasicSegment &s) { return QVariant(s.name()); },
                [](BasicSegment &s, const QVariant &v) { s.setName(v.toString()); })
            .add<BasicSegment>(QStringLiteral("uid"), [](const BasicSegment &s) { return QVariant(s.uid()); })
            .add<BasicSegment>(kSegmentColorSpace,
                               [](const BasicSegment &s) {
                                   const auto space = s.colorSpace();
                                   return space ? QVariant(space->localizedName()) : QVariant();
                               })
            .dependsOn(QStringLiteral("uniformScale"), {kSegmentScale})
            .dependsOn(QStringLiteral("nonLinearUniformScale"), {kSegmentScale})
            .dependsOn(QStringLiteral("durationInSeconds"), {kSegmentTargetTimeRange})
            .dependsOn(kSegmentOpacityEffect, {kSegmentTargetTimeRange, kSegmentSnappedTargetTimeRange,
                                               kSegmentIsBeingResized, kSegmentIsBeingDragged});
        return t;
    }();
    return &table;
}
