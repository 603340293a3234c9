#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorManager.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/MediaAssetTrackAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/ChangeScope.h"

#include <optional>
#include <typeinfo>

using plat::MediaTime;
using plat::MediaTimeRange;

const QString kAssetShowMousePointer = QStringLiteral("pointerVisible");
const QString kAssetShowMouseClickAnimations = QStringLiteral("mouseClicksEnabled");
const QString kAssetShowKeypressAnimations = QStringLiteral("keypressesEnabled");
const QString kKeypressSegmentUID = QStringLiteral("keypressSegmentUID");
const QString ScreencastSegment::kClassName = QStringLiteral("ScreencastSegment");

namespace screencast_segment_detail {

[[maybe_unused]] const bool kScreencastSegmentRegistered = [] {
    const bool registered = plat::ArchiveClassRegistry::shared().registerClass<ScreencastSegment>(
        QStringLiteral("ScreencastSegment"), QStringLiteral("MultipleTrackSegment"));
    // A screencast asset's tracks become screencast segments.
    MultipleTrackSegment::setScreencastSegmentMaker([] { return std::make_shared<ScreencastSegment>(); });
    return registered;
}();

const QStringList &clickAnimationKeys()
{
    static const QStringList keys {QStringLiteral("mouseAnimationColor"), QStringLiteral("mouseAnimationDuration"),
                                   QStringLiteral("mouseAnimationStyle"), QStringLiteral("mouseAnimationScale")};
    return keys;
}

} // namespace screencast_segment_detail

using namespace screencast_segment_detail;

ScreencastSegment::ScreencastSegment() = default;
ScreencastSegment::~ScreencastSegment() = default;

void ScreencastSegment::initWithAsset(const std::shared_ptr<Asset> &asset, const MediaTimeRange &source,
                                      const MediaTimeRange &target)
{
    if (!std::dynamic_pointer_cast<ScreencastAsset>(asset))
        plat::Exception::raise(
            QStringLiteral("BadAssetType"),
            plat::format("Expected the asset %@ to be a ScreencastAsset. It's a %@. Please fix.",
                         asset ? asset->description() : QStringLiteral("(null)"),
                         asset ? QString::fromLatin1(typeid(*asset).name()) : QStringLiteral("nil")));
    MultipleTrackSegment::initWithAsset(asset, source, target);
}

std::shared_ptr<ScreencastSegment> ScreencastSegment::segmentWithSameTracksAsMTS(
    const std::shared_ptr<MultipleTrackSegment> &segment, plat::ErrorPtr *error)
{
    if (!segment) {
        ErrorDomain::setError(error, "No MTS segment passed in");
        return nullptr;
    }
    const std::shared_ptr<Asset> asset = segment->asset();
    if (!std::dynamic_pointer_cast<ScreencastAsset>(asset)) {
        ErrorDomain::setError(error, "The MTS is not using a ScreencastAsset for %@",
                              asset ? asset->description() : QStringLiteral("(null)"));
        return nullptr;
    }
    const auto made = MultipleTrackSegment::segmentWithAsset(asset, segment->videoAVAssetTrack(),
                                                             segment->audioAVAssetTracks(), segment->start());
    const auto screencast = std::dynamic_pointer_cast<ScreencastSegment>(made);
    if (!screencast) {
        ErrorDomain::setError(error,
                              "Was able to create a segment for %@, but it wasn't a %@. Instead, I received a %@. "
                              "That's not what's expected.",
                              segment->description(), kClassName, made ? made->segmentClassName() : QString());
        return nullptr;
    }
    return screencast;
}

QVariantMap ScreencastSegment::propertiesDifference(const BasicSegment &other) const
{
    QVariantMap own = copyOfProperties();
    const QVariantMap theirs = other.copyOfProperties();
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
        own.remove(it.key());
    return own;
}

void ScreencastSegment::reapplyPreviouslyExistingProperties(const QVariantMap &properties)
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        setObjectProperty(it.key(), it.value());
}

// --- The recording ----------------------------------------------------------------------

std::shared_ptr<ScreencastAsset> ScreencastSegment::screencastAsset() const
{
    return std::dynamic_pointer_cast<ScreencastAsset>(asset());
}

std::shared_ptr<MetadataRecorder> ScreencastSegment::metadata() const
{
    const auto recording = screencastAsset();
    return recording ? recording->metadata() : nullptr;
}

bool ScreencastSegment::hasScreenVideoTrack() const
{
    const plat::MediaAssetTrackPtr video = videoAVAssetTrack();
    return video && MediaAssetTrackAdditions::qlxMetadataTrackName(*video) == kTrackNameScreenInput;
}

bool ScreencastSegment::supportsShowHideMouseCursor() const
{
    const auto recorder = metadata();
    const auto cursorEvents = recorder ? recorder->copyOfCursorEvents() : std::nullopt;
    return cursorEvents && !cursorEvents->empty();
}

std::shared_ptr<MetadataRecorderScreenEvent> ScreencastSegment::firstMetadataScreenEvent() const
{
    const auto recorder = metadata();
    return hasScreenVideoTrack() && recorder ? recorder->firstScreenEvent() : nullptr;
}

// --- Settings ---------------------------------------------------------------------------------

bool ScreencastSegment::pointerVisible() const
{
    return !supportsShowHideMouseCursor() || getIntProperty(kAssetShowMousePointer) != 0;
}

void ScreencastSegment::setPointerVisible(bool visible)
{
    const plat::ChangeScope change(*this, kAssetShowMousePointer);
    setProperty(kAssetShowMousePointer, visible ? 1 : 0);
}

bool ScreencastSegment::mouseClicksEnabled() const { return getIntProperty(kAssetShowMouseClickAnimations) != 0; }

void ScreencastSegment::setMouseClicksEnabled(bool enabled)
{
    const plat::ChangeScope change(*this, kAssetShowMouseClickAnimations);
    setProperty(kAssetShowMouseClickAnimations, enabled ? 1 : 0);
}

bool ScreencastSegment::keypressesEnabled() const { return getIntProperty(kAssetShowKeypressAnimations) != 0; }

std::shared_ptr<KeypressSegment> ScreencastSegment::addKeypressSegmentThroughGroup(
    const std::shared_ptr<BasicSegment> &shadowed, plat::ErrorPtr *error)
{
    const auto group = owningGroup();
    if (!group) {
        ErrorDomain::setError(error, "Cannot add a keypress segment for %@, it is not in a group",
                              shadowed->description());
        return nullptr;
    }
    const auto keypress = KeypressSegment::keypressSegmentShadowing(shadowed);
    if (!keypress || !group->addSegment(keypress, QLX_REDRAW_REASON(kRedrawSegmentInsertedNew), error))
        return nullptr;
    return keypress;
}

void ScreencastSegment::setKeypressesEnabled(bool enabled)
{
    if (hasScreenVideoTrack()) {
        std::shared_ptr<KeypressSegment> linked = keypressSegment();
        if (enabled) {
            if (linked) {
                QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Enabling keypress segment: %@ for %@", linked->description(),
                       description());
            } else {
                plat::ErrorPtr error;
                linked = addKeypressSegmentThroughGroup(shared_from_this(), &error);
                if (linked) {
                    linkToKeypressSegment(linked);
                    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Added keypress segment: %@ for %@", linked->description(),
                           description());
                } else {
                    Project::presentError(error);
                }
            }
            if (linked)
                linked->setVisible(true);
        } else if (linked) {
            linked->unselect();
            linked->setVisible(false);
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Disabling keypress segment: %@ for %@", linked->description(),
                   description());
        }
    }
    const plat::ChangeScope change(*this, kAssetShowKeypressAnimations);
    setProperty(kAssetShowKeypressAnimations, enabled ? 1 : 0);
}

QColor ScreencastSegment::mouseAnimationColor() const { return getColourProperty(kSegmentMouseAnimationColor); }

void ScreencastSegment::setMouseAnimationColor(const QColor &colour)
{
    const plat::ChangeScope change(*this, kSegmentMouseAnimationColor);
    setProperty(kSegmentMouseAnimationColor, colour);
}

float ScreencastSegment::mouseAnimationDuration() const { return getFloatProperty(kSegmentMouseAnimationDuration); }

void ScreencastSegment::setMouseAnimationDuration(float seconds)
{
    const plat::ChangeScope change(*this, kSegmentMouseAnimationDuration);
    setProperty(kSegmentMouseAnimationDuration, seconds);
}

int ScreencastSegment::mouseAnimationStyle() const { return getIntProperty(kSegmentMouseAnimationStyle); }

void ScreencastSegment::setMouseAnimationStyle(int style)
{
    const plat::ChangeScope change(*this, kSegmentMouseAnimationStyle);
    setProperty(kSegmentMouseAnimationStyle, style);
}

float ScreencastSegment::mouseAnimationScale() const { return getFloatProperty(kSegmentMouseAnimationScale); }

void ScreencastSegment::setMouseAnimationScale(float scale)
{
    const plat::ChangeScope change(*this, kSegmentMouseAnimationScale);
    setProperty(kSegmentMouseAnimationScale, scale);
}

QString ScreencastSegment::keypressUID() const { return getObjectProperty(kKeypressSegmentUID).toString(); }

void ScreencastSegment::setKeypressUID(const QString &uid)
{
    if (uid.isEmpty() && !keypressUID().isEmpty())
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Unexpected?");
    setObjectProperty(kKeypressSegmentUID, uid.isEmpty() ? QVariant() : QVariant(uid));
}

// --- The key-press link ---------------------------------------------------------------------

std::shared_ptr<KeypressSegment> ScreencastSegment::keypressSegment() const
{
    std::lock_guard lock(m_linkMutex);
    return m_keypressSegment;
}

void ScreencastSegment::linkToKeypressSegment(const std::shared_ptr<KeypressSegment> &keypress)
{
    if (!keypress)
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Unexpected");
    {
        std::lock_guard lock(m_linkMutex);
        m_keypressSegment = keypress;
    }
    if (!keypress)
        return;
    setKeypressUID(keypress->uid());
    keypress->setShadowedSegment(shared_from_this());
    if (keypressesEnabled())
        keypress->setVisible(true);
}

void ScreencastSegment::unlinkFromKeypressSegment()
{
    std::shared_ptr<KeypressSegment> keypress;
    {
        std::lock_guard lock(m_linkMutex);
        keypress = std::move(m_keypressSegment);
    }
    if (!keypress)
        return;
    keypress->unselect();
    keypress->setVisible(false);
    keypress->setShadowedSegment(nullptr);
}

void ScreencastSegment::upgradeObjectPropertiesAfterInitWithCoder()
{
    MultipleTrackSegment::upgradeObjectPropertiesAfterInitWithCoder();
    const QVariantMap defaults = projectIndependentDefaults();
    for (const QString &key : clickAnimationKeys()) {
        if (!hasProperty(key))
            applyDefaultValue(key, defaults.value(key));
    }
}

// --- Overrides ---------------------------------------------------------------------------------

QString ScreencastSegment::keyToUseToGetDefaults() const { return QStringLiteral("mouse"); }

QVariantMap ScreencastSegment::projectIndependentDefaults()
{
    QVariantMap defaults = MultipleTrackSegment::projectIndependentDefaults();
    defaults.insert(kAssetShowMousePointer, true);
    for (const QString &key : clickAnimationKeys())
        defaults.insert(key, getDefaultSettingForKey(key));
    return defaults;
}

QVariant ScreencastSegment::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kSegmentMouseAnimationColor)
        return mouseAnimationColor();
    if (key == kSegmentMouseAnimationDuration)
        return mouseAnimationDuration();
    if (key == kSegmentMouseAnimationStyle)
        return mouseAnimationStyle();
    if (key == kSegmentMouseAnimationScale)
        return mouseAnimationScale();
    if (key == kAssetShowMousePointer)
        return pointerVisible();
    if (key == kAssetShowMouseClickAnimations)
        return mouseClicksEnabled();
    if (key == kAssetShowKeypressAnimations)
        return keypressesEnabled();
    return MultipleTrackSegment::valueForKey(key, error);
}

bool ScreencastSegment::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    if (clickAnimationKeys().contains(key)) {
        applyDefaultValue(key, value);
        return true;
    }
    return MultipleTrackSegment::setValueForKey(value, key, error);
}

void ScreencastSegment::applyDefaultValue(const QString &key, const QVariant &value)
{
    if (key == kAssetShowMousePointer)
        setPointerVisible(value.toBool());
    else if (key == kSegmentMouseAnimationColor)
        setMouseAnimationColor(value.value<QColor>());
    else if (key == kSegmentMouseAnimationDuration)
        setMouseAnimationDuration(value.toFloat());
    else if (key == kSegmentMouseAnimationStyle)
        setMouseAnimationStyle(value.toInt());
    else if (key == kSegmentMouseAnimationScale)
        setMouseAnimationScale(value.toFloat());
    else
        MultipleTrackSegment::applyDefaultValue(key, value);
}

std::shared_ptr<ZephroSize> ScreencastSegment::defaultSizeForSegment()
{
    const auto screen = firstMetadataScreenEvent();
    const auto crop = screen ? screen->cropRect() : nullptr;
    if (crop)
        return ZephroSize::sizeWithPoints(crop->sizeInPoints(), crop->sizeInPixels());
    return MultipleTrackSegment::defaultSizeForSegment();
}

bool ScreencastSegment::canBeFlipped() const { return !hasScreenVideoTrack(); }

void ScreencastSegment::setOwningGroup(const std::weak_ptr<GroupSegment> &group)
{
    MultipleTrackSegment::setOwningGroup(group);
    const auto owner = group.lock();
    const QString uid = keypressUID();
    if (!owner || uid.isEmpty())
        return;
    const auto found = std::dynamic_pointer_cast<KeypressSegment>(owner->findSegmentWithUID(uid));
    if (!found) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagWarning, kQLXLogAsync,
                     "Couldn't resolve UUID %@ to a segment in owning group %@ - this is unexpected and may lead to "
                     "weirdness",
                     uid, owner->description());
        return;
    }
    const auto linked = keypressSegment();
    if (linked && linked->uid() == uid && found->visible())
        return;
    linkToKeypressSegment(found);
    QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "Resolved keypress UUID %@ to %@", uid,
                 found->description());
}

bool ScreencastSegment::setTargetTimeRange(const MediaTimeRange &range, plat::ErrorPtr *error)
{
    // The shadowing key-press segment's observers follow this range.
    const auto keypress = keypressSegment();
    std::optional<plat::ChangeScope> keypressChange;
    if (keypress)
        keypressChange.emplace(*keypress, kSegmentTargetTimeRange);
    return MultipleTrackSegment::setTargetTimeRange(range, error);
}

bool ScreencastSegment::setsTargetRangePlainly() const
{
    return !keypressSegment() && MultipleTrackSegment::setsTargetRangePlainly();
}

std::shared_ptr<BasicSegment> ScreencastSegment::splitAtTargetTime(const MediaTime &time, const MediaTime &spacing,
                                                                   plat::ErrorPtr *error)
{
    const auto keypress = keypressSegment();
    const auto whole = keypress ? copySegment() : nullptr;
    const auto right = std::dynamic_pointer_cast<ScreencastSegment>(
        MultipleTrackSegment::splitAtTargetTime(time, spacing, error));
    if (!right || !keypress)
        return right;
    plat::ErrorPtr addError;
    const auto rightKeypress = addKeypressSegmentThroughGroup(right, &addError);
    if (!rightKeypress) {
        // Put this segment back as it was before the cut, so nothing is lost.
        if (whole) {
            copySegmentPropertiesFrom(*whole, std::nullopt, nullptr);
            copyAssetPropertiesFrom(*whole);
        }
        if (error)
            *error = addError;
        return nullptr;
    }
    rightKeypress->copySegmentPropertiesFrom(*keypress);
    right->linkToKeypressSegment(rightKeypress);
    return right;
}

QStringList ScreencastSegment::observablePropertiesAffectingVisualization() const
{
    return MultipleTrackSegment::observablePropertiesAffectingVisualization()
           << kAssetShowKeypressAnimations << kAssetShowMouseClickAnimations << kAssetShowMousePointer
           << kSegmentMouseAnimationColor << kSegmentMouseAnimationDuration << kSegmentMouseAnimationStyle
           << kSegmentMouseAnimationScale;
}

std::vector<std::shared_ptr<BasicSegment>> ScreencastSegment::segmentsToBeRemovedUponRemoval() const
{
    std::vector<std::shared_ptr<BasicSegment>> leaving = MultipleTrackSegment::segmentsToBeRemovedUponRemoval();
    if (const auto keypress = keypressSegment()) {
        leaving.push_back(keypress);
        const_cast<ScreencastSegment *>(this)->unlinkFromKeypressSegment();
    }
    return leaving;
}

void ScreencastSegment::doAnythingImportantAfterPaste()
{
    MultipleTrackSegment::doAnythingImportantAfterPaste();
    setKeypressesEnabled(keypressesEnabled());
}

QString ScreencastSegment::description() const
{
    const auto drag = dragState();
    const MediaTimeRange target = drag ? drag->snappedTargetTimeRange() : targetTimeRange();
    const auto recorder = metadata();
    const bool proxied = asset() && !screencastAsset();
    return plat::format("%@ - %@(%@, %@z:%d, sz:%d): Target(start: %.2fs dur: %.2fs), metadata: %@", uid(), kClassName,
                        name(), locked() ? QStringLiteral("L") : QString(), zOrder(),
                        drag ? drag->snappedZOrder() : zOrder(), target.start().seconds(), target.duration().seconds(),
                        proxied ? QStringLiteral("<proxied>")
                                : (recorder ? QStringLiteral("recorded input") : QStringLiteral("(none)")));
}

// --- MouseCursorDataSource ---------------------------------------------------------------------

QPointF ScreencastSegment::convertPointFromGlobalToScreencastCoords(QPointF globalPoint, double timeInSeconds) const
{
    const auto recorder = metadata();
    const auto first = recorder ? recorder->firstScreenEvent() : nullptr;
    if (!first)
        return globalPoint;
    const auto screen = first->screenRect();
    const QRectF screenRect = screen ? screen->rectInPoints() : QRectF();
    const bool hasCrop = first->hasCropRect();
    const QRectF crop = hasCrop && first->cropRect() ? first->cropRect()->rectInPoints() : QRectF();
    // The point on the screen of the recording's start, so that a display
    // change during the recording does not move the cursor.
    const QPointF mapped = recorder->scaleGlobalLocationToCurrentScreen(globalPoint, timeInSeconds);
    QPointF local = mapped - screenRect.topLeft();
    if (hasCrop)
        local -= crop.topLeft();
    local -= QPointF(crop.width() / 2.0, crop.height() / 2.0);
    const auto segmentScale = scale();
    const double sx = segmentScale ? segmentScale->x() : 1.0;
    const double sy = segmentScale ? segmentScale->z() : 1.0;
    return QPointF(local.x() * sx, local.y() * sy);
}

double ScreencastSegment::currentCursorTimeInSeconds() const
{
    // The editor's playhead reaches segments through the project's interface
    // state; without one the cursor shows the segment's start.
    const auto owner = project();
    const auto state = owner ? owner->uiState() : nullptr;
    return convertTimeFromTargetToSource(state ? state->playheadPosition() : MediaTime::zero()).seconds();
}

MediaTime ScreencastSegment::currentAbsoluteCursorTimeFromLastVideoFrame() const { return MediaTime::invalid(); }

std::shared_ptr<MouseCursorManager> ScreencastSegment::cursorManager() const
{
    const auto recording = screencastAsset();
    return recording ? recording->mouseCursorManager() : nullptr;
}

bool ScreencastSegment::cursorVisible() const { return pointerVisible(); }

float ScreencastSegment::cursorOpacity() const { return const_cast<ScreencastSegment *>(this)->opacity(); }

double ScreencastSegment::recordingScaleFactor() const
{
    const auto group = owningGroup();
    const auto project = group ? group->project() : nullptr;
    return project ? project->recordingScaleFactor() : 1.0;
}
