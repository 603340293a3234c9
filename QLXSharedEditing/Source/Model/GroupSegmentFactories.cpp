// New segments of each kind made for the user: objects at a time with their
// kind's default duration on a track where they are visible, media segments
// over assets, pictures, pan/zoom and key-press segments.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Gestures/Gesture.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Media/MediaAsset.h"

#include <QtCore/QFileInfo>

#include <mutex>

#include <QtGui/QFont>

namespace {

constexpr int kShapeTypeGesture = 4;
constexpr int kShapeTypeText = 5;

// A segment kind's constructor can refuse its ranges by throwing; the edit
// reports that as an error and leaves the group as it was.
template <class Make> GroupSegment::SegmentPtr makeOrReport(Make make, plat::ErrorPtr *error)
{
    try {
        return make();
    } catch (const plat::Exception &exception) {
        ErrorDomain::setError(error, "%@", exception.reason());
        return nullptr;
    }
}

} // namespace

int GroupSegment::zOrderAppropriateToBeAbleToSeeNewSegment(const SegmentPtr &segment) const
{
    if (!segment || !segment->hasVisualRepresentation())
        return defaultZOrderForSegments;
    const auto top = project();
    return top ? top->zOrderAppropriateToBeAbleToSeeNewObjectPlacedAt(segment->targetTimeRange())
               : defaultZOrderForSegments;
}

GroupSegment::SegmentPtr GroupSegment::createSegmentWithDefaultDurationOfType(int shapeType,
                                                                              const plat::MediaTime &time,
                                                                              plat::ErrorPtr *error)
{
    double seconds = BasicSegment::defaultDurationForNewSegment();
    if (shapeType == kShapeTypeGesture)
        seconds = GestureSegment::defaultDurationForNewSegment();
    const plat::MediaTimeRange range(time, plat::MediaTime::makeWithSeconds(seconds, 1000));
    const int z = zOrderAppropriateToBeAbleToSeeNewObjectPlacedAt(range);
    // New objects go into the project, whichever group was asked.
    std::shared_ptr<GroupSegment> target = project();
    if (!target)
        target = sharedGroup();
    if (shapeType == kShapeTypeText)
        return target->addTextSegment(QStringLiteral("Some Text"), range, z, error);
    if (shapeType == kShapeTypeGesture)
        return target->addGestureSegmentWithTargetTimeRange(range, z, error);
    return target->addShapeSegment(shapeType, range, z, error);
}

GroupSegment::SegmentPtr GroupSegment::createGestureSegmentWithGesture(const std::shared_ptr<Gesture> &gesture,
                                                                       const plat::MediaTime &time,
                                                                       plat::ErrorPtr *error)
{
    if (!gesture) {
        ErrorDomain::setError(error, "Cannot greate a new gesture segment - gesture is required");
        return nullptr;
    }
    const plat::MediaTimeRange range(time, plat::MediaTime::makeWithSeconds(gesture->duration(), 100000));
    const int z = zOrderAppropriateToBeAbleToSeeNewObjectPlacedAt(range);
    const SegmentPtr segment = makeOrReport([&] { return GestureSegment::gestureSegmentAtStartTime(time, gesture); },
                                            error);
    if (!segment || !addSegment(segment, z, QLX_REDRAW_REASON(kRedrawSegmentInsertedNew), error))
        return nullptr;
    return segment;
}

GroupSegment::SegmentPtr GroupSegment::addShapeSegment(int shapeType, const plat::MediaTimeRange &range, int zOrder,
                                                       plat::ErrorPtr *error)
{
    const SegmentPtr segment = makeOrReport(
        [&] { return ShapeSegment::shapeSegmentOfType(shapeType, range.start(), range.duration()); }, error);
    if (!segment || !addSegment(segment, zOrder, QLX_REDRAW_REASON(kRedrawSegmentInsertedNew), error))
        return nullptr;
    return segment;
}

GroupSegment::SegmentPtr GroupSegment::addGestureSegmentWithTargetTimeRange(const plat::MediaTimeRange &range,
                                                                            int zOrder, plat::ErrorPtr *error)
{
    const SegmentPtr segment = makeOrReport(
        [&] {
            return ShapeSegment::shapeSegmentOfType<GestureSegment>(kShapeTypeGesture, range.start(), range.duration());
        },
        error);
    if (!segment || !addSegment(segment, zOrder, QLX_REDRAW_REASON(kRedrawSegmentInsertedNew), error))
        return nullptr;
    return segment;
}

GroupSegment::SegmentPtr GroupSegment::addTextSegment(const QString &text, const plat::MediaTimeRange &range,
                                                      int zOrder, plat::ErrorPtr *error)
{
    const QVariant stored = BasicSegment::getDefaultSettingForKey(kTextSegmentFont, QStringLiteral("text"));
    const QFont font = stored.canConvert<QFont>() ? stored.value<QFont>() : QFont();
    const SegmentPtr segment = makeOrReport(
        [&] { return TextSegment::textSegmentWithString(text, font, range.start(), range.duration()); }, error);
    if (!segment || !addSegment(segment, zOrder, QLX_REDRAW_REASON(kRedrawSegmentInsertedNew), error))
        return nullptr;
    return segment;
}

GroupSegment::SegmentPtr GroupSegment::addSegmentFromAsset(const std::shared_ptr<Asset> &asset,
                                                           const plat::MediaTimeRange &sourceRange,
                                                           const plat::MediaTime &time, int zOrder,
                                                           plat::ErrorPtr *error)
{
    const plat::MediaTimeRange target(time, sourceRange.duration());
    SegmentPtr segment;
    if (asset) {
        segment = makeOrReport(
            [&]() -> SegmentPtr {
                if (std::dynamic_pointer_cast<ScreencastAsset>(asset))
                    return AssetSegment::segmentWithAsset<ScreencastSegment>(asset, sourceRange, target);
                return AssetSegment::segmentWithAsset<AudioVisualSegment>(asset, sourceRange, target);
            },
            error);
    }
    if (segment && !addSegmentWithZOrder(segment, zOrder, error))
        segment = nullptr;
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawAudioTracksModified));
    return segment;
}

GroupSegment::SegmentPtr GroupSegment::addSegmentFromAsset(const std::shared_ptr<Asset> &asset,
                                                           const plat::MediaTime &time, int zOrder,
                                                           plat::ErrorPtr *error)
{
    return addSegmentFromAsset(asset, asset ? asset->timeRangeForAsset() : plat::MediaTimeRange::invalid(), time,
                               zOrder, error);
}

GroupSegment::SegmentPtr GroupSegment::addSegmentFromAssetWithRanges(const std::shared_ptr<Asset> &asset,
                                                                     const plat::MediaTimeRange &sourceRange,
                                                                     const plat::MediaTimeRange &targetRange,
                                                                     plat::ErrorPtr *error)
{
    if (!asset)
        return ErrorDomain::setError(error, kErrorNilArgument) ? nullptr : nullptr;
    if (!sourceRange.isValid())
        return ErrorDomain::setError(error, kErrorInvalidSourceTimeRange) ? nullptr : nullptr;
    if (!targetRange.isValid())
        return ErrorDomain::setError(error, kErrorInvalidTargetTimeRange) ? nullptr : nullptr;
    const SegmentPtr segment = makeOrReport(
        [&] { return AssetSegment::segmentWithAsset(asset, sourceRange, targetRange); }, error);
    if (!segment)
        return nullptr;
    if (!addSegment(segment, error))
        return nullptr;
    return segment;
}

GroupSegment::SegmentPtr GroupSegment::addPictureSegmentFromAsset(const std::shared_ptr<Asset> &asset,
                                                                  const plat::MediaTimeRange &range,
                                                                  plat::ErrorPtr *error)
{
    const SegmentPtr segment = makeOrReport(
        [&] { return PictureSegment::pictureSegmentFromPictureAsset(asset, range, error); }, error);
    if (!segment)
        return nullptr;
    segment->setZOrderWithoutNotification(zOrderAppropriateToBeAbleToSeeNewSegment(segment));
    if (!addSegment(segment, error))
        return nullptr;
    return segment;
}

GroupSegment::SegmentPtr GroupSegment::addPanZoomSegment(const plat::MediaTimeRange &range, plat::ErrorPtr *error)
{
    const SegmentPtr segment = makeOrReport([&] { return BasicSegment::segmentWithTimeRange<PanZoomSegment>(range); },
                                            error);
    if (!segment)
        return nullptr;
    const plat::ChangeScope change(*this, QStringLiteral("effectsChanged"));
    return addSegment(segment, error) ? segment : nullptr;
}

GroupSegment::SegmentPtr GroupSegment::addKeypressSegment(const SegmentPtr &shadowed, plat::ErrorPtr *error)
{
    if (!shadowed)
        return ErrorDomain::setError(error, kErrorNilArgument) ? nullptr : nullptr;
    const SegmentPtr segment = KeypressSegment::keypressSegmentShadowing(shadowed);
    if (!segment || !addSegment(segment, QLX_REDRAW_REASON(kRedrawSegmentInsertedNew), error))
        return nullptr;
    return segment;
}

namespace {

std::mutex g_silenceMutex;
std::shared_ptr<Asset> g_silenceAsset; // guarded by g_silenceMutex

} // namespace

std::shared_ptr<Asset> GroupSegment::silenceAsset(plat::ErrorPtr *error)
{
    // Media is opened outside the lock; the first asset stored wins, so
    // every caller gets the same object.
    {
        std::lock_guard lock(g_silenceMutex);
        if (g_silenceAsset)
            return g_silenceAsset;
    }
    const QString path = plat::Bundle::main().pathForResource(QStringLiteral("Silence/Silence.mov"));
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        ErrorDomain::setError(error,
                              "No 'silence' asset can be found. This is a required asset for the class to behave "
                              "correctly. Looks like your resources are broken");
        return nullptr;
    }
    plat::ErrorPtr openError;
    const auto media = plat::MediaAsset::assetWithPath(path, &openError);
    if (!media) {
        if (error)
            *error = openError;
        return nullptr;
    }
    const auto made = Asset::assetWithAVAsset(media);
    std::lock_guard lock(g_silenceMutex);
    if (!g_silenceAsset)
        g_silenceAsset = made;
    return g_silenceAsset;
}
