// The still thumbnail, the waveform blocks of the audio rows and the lock
// badge of a segment layer, refreshed on every frame the track group gives.
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Layer Buttons/ButtonLayer.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayoutManager.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/StillImageLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/ThumbnailLayer.h"

#include "QLXShared/Source/Layers/LayerAdditions.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXSharedModern/Categories/MediaAssetTrackAdditions.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Layers/Transaction.h"

#include <QtGui/QFont>
#include <QtGui/QFontDatabase>

#include <cmath>
#include <mutex>

namespace {

constexpr double kBlockWidthInPoints = 512.0;
const QSizeF kDefaultStillSize(128, 72);

QRectF integralRectOutwards(const QRectF &rect)
{
    const double left = std::floor(rect.x());
    const double bottom = std::floor(rect.y());
    const double right = std::ceil(rect.x() + rect.width());
    const double top = std::ceil(rect.y() + rect.height());
    return QRectF(left, bottom, right - left, top - bottom);
}

QRectF integralRectNearest(const QRectF &rect)
{
    const double left = std::round(rect.x());
    const double bottom = std::round(rect.y());
    const double right = std::round(rect.x() + rect.width());
    const double top = std::round(rect.y() + rect.height());
    return QRectF(left, bottom, right - left, top - bottom);
}

bool framesEqualWithTolerance(const QRectF &a, const QRectF &b)
{
    return std::abs(a.x() - b.x()) <= 1.0 && std::abs(a.y() - b.y()) <= 1.0 && std::abs(a.width() - b.width()) <= 1.0
           && std::abs(a.height() - b.height()) <= 1.0;
}

QString mediaTypeName(const plat::MediaAssetTrack &track)
{
    switch (track.mediaType()) {
    case plat::MediaAssetTrack::MediaType::Video: return QStringLiteral("vide");
    case plat::MediaAssetTrack::MediaType::Audio: return QStringLiteral("soun");
    case plat::MediaAssetTrack::MediaType::Subtitle: return QStringLiteral("sbtl");
    case plat::MediaAssetTrack::MediaType::Data: return QStringLiteral("meta");
    case plat::MediaAssetTrack::MediaType::Other: break;
    }
    return QStringLiteral("othr");
}

// A time range the waveform rows can be laid out with: start and duration
// valid, the duration of epoch 0 and not negative.
bool isUsableRange(const plat::MediaTimeRange &range)
{
    return range.start().isValid() && range.duration().isValid() && range.duration().epoch() == 0
           && range.duration() >= plat::MediaTime::zero();
}

// The pictures of the kinds without a movie, read from the bundle once: the
// track group asks for them on every pass of every shown layer.
QImage bundleImage(const QString &name)
{
    static std::mutex mutex;
    static QHash<QString, QImage> read; // guarded by mutex
    {
        std::lock_guard lock(mutex);
        if (auto found = read.constFind(name); found != read.constEnd())
            return found.value();
    }
    const QString path = plat::Bundle::main().pathForResource(QStringLiteral("Images/%1.png").arg(name));
    const QImage image = path.isEmpty() ? QImage() : QImage(path);
    std::lock_guard lock(mutex);
    read.insert(name, image);
    return image;
}

} // namespace

QImage SegmentLayer::thumbnailForSegment(const BasicSegment &segment) const
{
    if (const auto *shape = dynamic_cast<const ShapeSegment *>(&segment)) {
        switch (shape->shapeType()) {
        case 0: return bundleImage(QStringLiteral("line"));
        case 1: return bundleImage(QStringLiteral("arrow"));
        case 2: return bundleImage(QStringLiteral("rectangle"));
        case 3: return bundleImage(QStringLiteral("oval"));
        case 5: return bundleImage(QStringLiteral("text"));
        default: return QImage();
        }
    }
    if (dynamic_cast<const PanZoomSegment *>(&segment))
        return bundleImage(QStringLiteral("pan_and_zoom"));
    if (auto *audioVisual = dynamic_cast<AudioVisualSegment *>(const_cast<BasicSegment *>(&segment)))
        return audioVisual->thumbnailImage();
    if (auto *picture = dynamic_cast<PictureSegment *>(const_cast<BasicSegment *>(&segment)))
        return picture->thumbnailImage();
    return QImage();
}

void SegmentLayer::updateThumbnails(const QRectF &frame, const RedrawReasonPtr &reason, bool reasonRelatesToUs)
{
    if (!m_segment)
        return;
    const plat::MediaTimeRange visible = timeRangeToVisualize();
    const bool durationDiffers = !(m_lastRealizedTimelineDuration == visible.duration());
    const bool scaled = reason && reason->hasAnyFlags(kRedrawTimelineScaled | kRedrawTimelineDurationChanged);
    QRectF single = frame;
    single.moveTop(0);

    BasicSegment *segment = m_segment.get();
    if (dynamic_cast<ShapeSegment *>(segment) || dynamic_cast<PanZoomSegment *>(segment)
        || dynamic_cast<PictureSegment *>(segment)) {
        // A scroll moves thousands of these without changing their size.
        if (!stillPlacementStands(single))
            repositionSingleVideoThumbnail(single, thumbnailForSegment(*m_segment));
        return;
    }
    if (!dynamic_cast<AudioVisualSegment *>(segment))
        return;
    const QImage image = thumbnailForSegment(*m_segment);

    if (durationDiffers || scaled) {
        QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync,
                     "Clearing thumb cache for: %@, scalingHasOccurred: %d, lastTimelineDurationDiffers:%d. %u items "
                     "cleared.",
                     m_segment->name(), 1, int(durationDiffers), unsigned(m_thumblayerCache.size()));
        throwAwayThumbnails();
    } else if (!reasonRelatesToUs) {
        return;
    }

    const SegmentLayoutManager::Heights rows = SegmentLayoutManager::heightsForSegment(segment);
    m_thumbnailEndsAt = 0;
    const auto group = controller();
    for (const SegmentLayoutManager::Row &row : rows.tracks) {
        const QRectF rowRect(frame.x(), row.height.x(), frame.width(), row.height.y());
        if (row.track && MediaAssetTrackAdditions::isVideoTrack(*row.track)) {
            m_thumbnailEndsAt = repositionSingleVideoThumbnail(rowRect, image);
            continue;
        }
        if (group && group->canUpdateWaveformThumbnails() && row.track)
            repositionThumbnailLayersForTrack(row.track, rowRect, reason);
        repostionLockingLayer(*m_trackLayer, computeOnScreenVisibleLayerStartFromSegmentFrame(rowRect));
    }
    repositionActionsLayer();
    m_lastRealizedTimelineDuration = visible.duration();
}

double SegmentLayer::computeOnScreenVisibleLayerStartFromSegmentFrame(const QRectF &frame) const
{
    const QRectF integral = integralRectOutwards(frame);
    return integral.x() < 0 ? -integral.x() : 0.0;
}

plat::LayerPtr SegmentLayer::stillLayer()
{
    if (plat::LayerPtr existing = LayerAdditions::sublayerWithName(*m_trackLayer, QStringLiteral("videoThumbIcon")))
        return existing;
    // The track layer's scale at once: a scale-aware layer made without one
    // asks the active window or the X server for it, for every segment that
    // scrolls into view.
    auto still = StillImageLayer::create(m_trackLayer->contentsScale());
    still->setName(QStringLiteral("videoThumbIcon"));
    still->setMasksToBounds(true);
    still->setZPosition(7.0);
    if (SegmentLayoutManager::shouldHaveBorderAroundThumbnail(*m_segment)) {
        still->setCornerRadius(thumbnailCornerRadius());
        still->setBorderColor(thumbnailBorderColour());
        still->setBorderWidth(thumbnailBorderWidth());
    }
    still->setOpacity(0.1f);
    still->setContentsGravity(QStringLiteral("resizeAspect"));
    m_trackLayer->addSublayer(still);
    return still;
}

void SegmentLayer::forgetStillImage()
{
    const plat::LayerPtr still = LayerAdditions::sublayerWithName(*m_trackLayer, QStringLiteral("videoThumbIcon"));
    if (!still)
        return;
    m_trackThumbMap.erase(still.get());
    if (auto *image = dynamic_cast<StillImageLayer *>(still.get()))
        image->setRetainedImageContents(QImage());
    still->setOpacity(0.1f);
}

QRectF SegmentLayer::stillBoxFor(const QRectF &rect, double scale) const
{
    QRectF box = integralRectOutwards(rect);
    box.moveLeft(computeOnScreenVisibleLayerStartFromSegmentFrame(rect));
    box.setHeight(rect.height());
    return box.adjusted(scale, scale, -scale, -scale);
}

bool SegmentLayer::stillPlacementStands(const QRectF &rect) const
{
    if (!m_stillPlacement)
        return false;
    const StillPlacement &last = *m_stillPlacement;
    const double scale = m_trackLayer->contentsScale();
    if (scale != last.scale || m_trackLayer->frame().height() != last.trackHeight || m_segment->locked() != last.locked
        || stillBoxFor(rect, scale) != last.box)
        return false;
    const auto shown = m_trackThumbMap.find(last.still);
    if (shown == m_trackThumbMap.end())
        return last.pictureSize.isEmpty() && last.box.isEmpty();
    return shown->second == last.pictureSize;
}

int SegmentLayer::repositionSingleVideoThumbnail(const QRectF &rect, const QImage &thumbImage)
{
    const plat::LayerPtr still = stillLayer();
    const double scale = m_trackLayer->contentsScale();
    const QRectF box = stillBoxFor(rect, scale);
    const bool locked = m_segment && m_segment->locked();
    const double trackHeight = m_trackLayer->frame().height();

    plat::Transaction::begin();
    int result = -1;
    if (!thumbImage.isNull() && !box.isEmpty() && still->contents().isNull()
        && m_trackThumbMap.find(still.get()) == m_trackThumbMap.end()) {
        // The first picture fades in; later ones are ignored. It is at hand,
        // so it is set in this pass and its fade starts with the paint that
        // first shows the segment. A segment too narrow for a still gets it
        // once it is wide enough to show it: a fade nobody can see would
        // still be drawn, frame by frame, for every such segment.
        m_trackThumbMap[still.get()] = QSizeF(thumbImage.size());
        if (const auto layer = std::dynamic_pointer_cast<StillImageLayer>(still)) {
            plat::Transaction::begin();
            plat::Transaction::setDisableActions(false);
            plat::Transaction::setAnimationDuration(2.0);
            layer->setRetainedImageContents(thumbImage);
            layer->setOpacity(1.0f);
            plat::Transaction::commit();
        }
    }
    if (!box.isEmpty()) {
        const auto recorded = m_trackThumbMap.find(still.get());
        const QSizeF size = recorded != m_trackThumbMap.end() ? recorded->second : kDefaultStillSize;
        if (size.width() > 0 && size.height() > 0) {
            QRectF placed = Utils::centerSizeWithinRect(size, box);
            placed.moveLeft(box.x());
            if (!placed.isEmpty()) {
                const QRectF badge = repostionLockingLayer(*m_trackLayer, box.x() - scale);
                placed.moveLeft(badge.width() + 3.0 + placed.x());
                if (!framesEqualWithTolerance(still->frame(), placed))
                    still->setFrame(placed);
                result = int(placed.x() + placed.width());
            }
        }
    }
    plat::Transaction::commit();
    const auto shown = m_trackThumbMap.find(still.get());
    if (shown != m_trackThumbMap.end())
        m_stillPlacement = StillPlacement {still.get(), shown->second, box, scale, locked, trackHeight};
    else if (!thumbImage.isNull() && box.isEmpty())
        // The picture waits for room: it stands until the box changes.
        m_stillPlacement = StillPlacement {still.get(), QSizeF(), box, scale, locked, trackHeight};
    else
        m_stillPlacement.reset();
    return result;
}

void SegmentLayer::repositionThumbnailLayersForTrack(const plat::MediaAssetTrackPtr &track, const QRectF &trackRect,
                                                     const RedrawReasonPtr &reason)
{
    const bool force = reason && reason->hasAnyFlags(kRedrawThumbnailsThrownAway | kRedrawThumbnailsForce);
    if (reason && reason->hasFlags(kRedrawThumbnailsMaybeChanged)) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (!m_timeOfLastThumbrepaintRequest) {
            forceThumbPaint();
            m_timeOfLastThumbrepaintRequest = now;
            scheduleForcedThumbPaint(1.0);
        } else if (std::abs(m_timeOfLastThumbrepaintRequest->msecsTo(now)) > 1000) {
            scheduleForcedThumbPaint(1.0);
            m_timeOfLastThumbrepaintRequest = now;
        }
    }
    const auto group = controller();
    const plat::MediaTimeRange visible = timeRangeToVisualize();
    const plat::MediaTimeRange zeroBased(plat::MediaTime::zero(), visible.duration());
    const std::shared_ptr<TimelineMapper> mapper = group ? group->mapper() : nullptr;
    plat::MediaTime blockDuration = mapper ? mapper->convertPixelPositionToProjectTime(kBlockWidthInPoints, zeroBased)
                                           : plat::MediaTime::invalid();
    if (!mapper || !blockDuration.isValid())
        QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync,
                     "Oh oh - that'd cause a infinite loop!");
    const plat::MediaTimeRange target = m_segment->targetTimeRange();
    if (!isUsableRange(target)) {
        QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync,
                     "Oh oh - that'd cause a infinite loop! (2)");
        return;
    }
    const plat::MediaTimeRange source = m_segment->sourceTimeRange();
    if (!isUsableRange(source)) {
        QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync,
                     "Oh oh - that'd cause a infinite loop! (3)");
        return;
    }
    blockDuration = plat::MediaTimeRange::mapDuration(blockDuration, target, source);
    // A block of no length would never move on: the row stops here.
    if (!blockDuration.isNumeric() || blockDuration <= plat::MediaTime::zero()) {
        QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync,
                     "Oh oh - that'd cause a infinite loop! (4)");
        return;
    }
    const plat::MediaTime first = m_segment->convertTimeFromTargetToSource(visible.start());
    const plat::MediaTime last = m_segment->convertTimeFromTargetToSource(visible.end());
    plat::MediaTime blockStart = ZephroGeometryUtils::CMTimeModuloFor(first, blockDuration, true);
    if (!blockStart.isNumeric() || !last.isNumeric())
        return;

    const QString rowKey = blockKeyForTrack(*track);
    QSet<QString> unclaimed;
    for (auto it = m_thumblayerCache.cbegin(); it != m_thumblayerCache.cend(); ++it) {
        if (it.value()->blockKey().startsWith(rowKey))
            unclaimed.insert(it.key());
    }
    QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync,
                 "Reposition waveforms for ID %@, name: %@, track ID: %d", m_segment->readableUID(),
                 MediaAssetTrackAdditions::qlxMetadataTrackName(*track), track->trackID());
    const std::shared_ptr<GroupSegment> mediaGroup = group ? group->mediaGroup() : nullptr;
    const std::shared_ptr<AssetManager> assetManager = mediaGroup ? mediaGroup->assetManagerWithNoExceptions()
                                                                  : nullptr;
    const double segmentStartX = mapper->convertTimeToPixelLocation(target.start(), zeroBased);
    bool painted = false;
    while (blockStart.compare(last) <= 0) {
        const plat::MediaTimeRange blockSource(blockStart, blockDuration);
        const plat::MediaTimeRange blockTarget = m_segment->convertTimeRangeFromSourceToTarget(blockSource);
        const QString key = blockKey(blockStart, *track);
        std::shared_ptr<ThumbnailLayer> layer = m_thumblayerCache.value(key);
        if (layer) {
            unclaimed.remove(key);
            if (force) {
                layer->setNeedsDisplay();
                painted = true;
                QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync,
                             "Reusing existing TL with key: %@", key);
            }
        } else {
            layer = ThumbnailLayer::create();
            layer->setContentsScale(contentsScale());
            layer->setZPosition(9.0);
            layer->setSegment(m_segment);
            layer->setBlockKey(key);
            layer->setMapping({blockSource, blockTarget});
            layer->setAssociatedTrack(track);
            layer->setMapper(mapper);
            layer->setAssetManager(assetManager);
            layer->setVisualizationRange(visible);
            m_waveformLayer->addSublayer(layer);
            m_waveformLayer->setHidden(false);
            m_thumblayerCache.insert(key, layer);
            layer->setNeedsDisplay();
            painted = true;
            QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync, "Created new TL with key: %@", key);
        }
        QRectF r = mapper->convertSegmentToPixels(blockTarget, float(trackRect.height()), zeroBased);
        r.moveTop(trackRect.y());
        r.setHeight(trackRect.height());
        r.moveLeft(r.x() - segmentStartX);
        r = m_waveformLayer->convertRectFromLayer(r, m_trackLayer.get());
        layer->setFrame(r.adjusted(0, 1.0, 0, -1.0));
        const plat::MediaTime next = blockStart + blockDuration.multiplyByFloat64(1.5);
        blockStart = ZephroGeometryUtils::CMTimeModuloFor(next, blockDuration, true);
        if (!blockStart.isNumeric())
            break;
    }
    for (const QString &key : unclaimed) {
        if (const auto layer = m_thumblayerCache.take(key))
            layer->removeFromSuperlayer();
        QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync,
                     "Expired TL at %@, wasn't updated this pass", key);
    }
    if (painted) {
        QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync, "Painted: %@, name: %@, track ID: %d",
                     m_segment->readableUID(), MediaAssetTrackAdditions::qlxMetadataTrackName(*track),
                     track->trackID());
    }
}

void SegmentLayer::scheduleForcedThumbPaint(double delaySeconds)
{
    std::weak_ptr<SegmentLayer> weak = std::static_pointer_cast<SegmentLayer>(shared_from_this());
    plat::DispatchQueue::main()->asyncAt(plat::HostClock::now() + plat::HostClock::fromSeconds(delaySeconds), [weak] {
        if (const auto layer = weak.lock())
            layer->forceThumbPaint();
    });
}

void SegmentLayer::forceThumbPaint()
{
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawThumbnailsForce, __func__, __FILE__, __LINE__));
}

void SegmentLayer::throwAwayThumbnails()
{
    for (const auto &layer : std::as_const(m_thumblayerCache))
        layer->removeFromSuperlayer();
    m_thumblayerCache.clear();
    m_lastRealizedTimelineDuration = plat::MediaTime::zero();
}

QString SegmentLayer::blockKeyForTrack(const plat::MediaAssetTrack &track) const
{
    QString name = MediaAssetTrackAdditions::qlxMetadataTrackName(track);
    if (name.isNull())
        name = QString();
    return QStringLiteral("%1|%2|%3|%4")
        .arg(m_segment ? m_segment->readableUID() : QString(), name, mediaTypeName(track))
        .arg(track.trackID());
}

QString SegmentLayer::blockKey(const plat::MediaTime &time, const plat::MediaAssetTrack &track) const
{
    return QStringLiteral("%1|%2s").arg(blockKeyForTrack(track), QString::number(time.seconds(), 'f', 2));
}

// --- Lock badge -----------------------------------------------------------------------------

plat::LayerPtr SegmentLayer::lockIndicationLayer(plat::Layer &layer)
{
    if (plat::LayerPtr existing = LayerAdditions::sublayerWithName(layer, QStringLiteral("locked")))
        return existing;
    if (!m_segment || !m_segment->locked())
        return nullptr;
    auto badge = ButtonLayer::layerWithSelector({}, {});
    QColor fill = badge->backgroundFill();
    fill.setAlphaF(0.05f);
    badge->setBackgroundFill(fill);
    badge->setBackgroundBorderWidth(0);
    badge->setName(QStringLiteral("locked"));
    badge->setText(QStringLiteral("\U0001F512"));
    badge->makeUsSizeOfSmallButton();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(9.0);
    badge->setFont(font);
    badge->setZPosition(8.0);
    layer.addSublayer(badge);
    return badge;
}

QRectF SegmentLayer::repostionLockingLayer(plat::Layer &layer, double horizontalOffset)
{
    std::lock_guard lock(m_lockBadgeMutex);
    if (m_segment && m_segment->locked()) {
        const auto badge = std::dynamic_pointer_cast<ButtonLayer>(lockIndicationLayer(layer));
        if (!badge)
            return QRectF();
        // Centred by the size it is given here, not by the one it had.
        const QSizeF size = badge->attributedTextSize();
        const QRectF rect(horizontalOffset + 3, layer.frame().height() / 2 - size.height() / 2, size.width(),
                          size.height());
        if (!framesEqualWithTolerance(badge->frame(), rect))
            badge->setFrame(integralRectNearest(rect));
        return rect;
    }
    if (!LayerAdditions::sublayerWithName(layer, QStringLiteral("locked")))
        return QRectF();
    std::weak_ptr<plat::Layer> weakLayer = layer.shared_from_this();
    plat::DispatchQueue::main()->async([weakLayer] {
        if (const auto owner = weakLayer.lock()) {
            if (const plat::LayerPtr badge = LayerAdditions::sublayerWithName(*owner, QStringLiteral("locked")))
                badge->removeFromSuperlayer();
        }
    });
    return QRectF();
}
