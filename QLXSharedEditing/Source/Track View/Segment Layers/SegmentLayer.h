#pragma once
// The layer that shows one segment in a track group of the timeline: a
// block with rounded corners in the segment's colour set, its selection
// outline, its still thumbnail, the waveform blocks of its audio rows and
// its lock badge. It follows the segment by observing its properties and by
// listening to the redraw queue, and it takes part in dragging: while its
// segment is dragged it lives in the root layer, leaves a snapshot at its
// old place (shown for copy drags) and shows a drag-target rectangle where
// the segment would land.
//
// The track group makes one per visible segment (layerWithSegment), gives
// it its frame on every synchronisation pass (setDisableAllAnimation,
// setSnappedRect, setFrame, setSelectionOutline) and removes it with
// removeFromSuperlayer. Subclasses change the look through the virtual
// appearance hooks.
//
// Threads: every layer operation runs on the main thread. Observation
// callbacks arrive on the thread that changed the segment: "markers",
// "selected", "transitionType", "asset" and "visualChange" act there (the
// model changes them on the main thread); "locked", "thumbnailImage" and the
// screen-recording switches hop to the main queue; "segmentIsBeingDragged"
// runs in place on the main thread or hops there. Redraw deliveries arrive
// on the redraw queue's threads and hop to the main queue. m_lockBadgeMutex
// (recursive) is held while the lock badge is placed.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Media/MediaAssetTrack.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtGui/QImage>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

class AssetSegment;
class SegmentMarker;
class SegmentMarkerLayer;
class ButtonLayer;
class BasicSegment;
class ScreencastSegment;
class ThumbnailLayer;
class TrackGroupingController;

class QLXSHAREDEDITING_EXPORT SegmentLayer : public plat::Layer, public plat::LayerDelegate, public RedrawQueueObserver
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;

    SegmentLayer();
    ~SegmentLayer() override;

    // A new layer for the segment, set up and observing it (a transition
    // gets a TransitionSegmentLayer, which overrides the look through the
    // hooks).
    static std::shared_ptr<SegmentLayer> layerWithSegment(const SegmentPtr &segment,
                                                          const std::shared_ptr<TrackGroupingController> &controller);
    // The same for a subclass with its own looks (a transition's layer, the
    // gradient look).
    template <class T>
    static std::shared_ptr<T> layerOfClassWithSegment(const SegmentPtr &segment,
                                                      const std::shared_ptr<TrackGroupingController> &controller)
    {
        auto layer = std::make_shared<T>();
        setUpLayer(layer, segment, controller);
        return layer;
    }
    // The key paths observed on the segment: seven common ones, plus "asset"
    // and "thumbnailImage" for asset segments and the three screen-recording
    // switches for audio-visual segments.
    static QSet<QString> pathsToObserveOnSegments(const BasicSegment &segment);
    // The redraw flags the layer registers for and acts on.
    static constexpr RedrawFlags kSegmentLayerRedrawFlags = kRedrawUndo | kRedrawChangedCollection;
    // Height in points of one track row (the minimum row height too).
    static int baseTrackHeight() { return 32; }

    // --- Appearance hooks -----------------------------------------------------
    virtual int defaultLayerZPosition() const { return 5; }
    virtual bool showDraggedSegmentTarget() const { return true; }
    virtual float trackCornerRadius() const { return 4.0f; }
    virtual float trackBorderWidth() const { return 2.0f; }
    virtual float trackSelectedBorderWidth() const;
    virtual QColor trackSelectedColor() const;
    virtual QColor trackBorderColour() const;
    virtual QColor trackInnerColour() const;
    virtual float thumbnailCornerRadius() const { return 2.0f; }
    virtual float thumbnailBorderWidth() const { return 1.0f; }
    virtual QColor thumbnailBorderColour() const;
    virtual float normalTrackOpacity() const { return 1.0f; }
    virtual float dragTargetBorderWidth() const { return 3.0f; }
    virtual bool showShadow() const { return true; }
    virtual QRectF dragTargetFrame() const { return snappedRect(); }
    virtual bool useGradientFillLayers() const { return false; }

    // --- Properties -------------------------------------------------------------
    SegmentPtr segment() const { return m_segment; }
    std::shared_ptr<TrackGroupingController> controller() const { return m_controller.lock(); }
    plat::LayerPtr trackLayer() const { return m_trackLayer; }
    plat::LayerPtr waveformLayer() const { return m_waveformLayer; }
    plat::LayerPtr markersLayer() const { return m_markersLayer; }
    plat::LayerPtr actionsLayer() const { return m_actionsLayer; }
    plat::LayerPtr trackDragTargetPositionLayer() const { return m_trackDragTargetPositionLayer; }
    plat::LayerPtr originalPositionLayer() const { return m_originalPositionLayer; }
    plat::LayerPtr previousNonRootLayer() const { return m_previousNonRootLayer.lock(); }
    QRectF snappedRect() const { return m_snappedRect; }
    void setSnappedRect(const QRectF &rect) { m_snappedRect = rect; }
    QSizeF previousTrackLayerOffset() const { return m_previousTrackLayerOffset; }
    bool disableAllAnimation() const { return m_disableAllAnimation; }
    void setDisableAllAnimation(bool disable) { m_disableAllAnimation = disable; }
    void resetDisableAnimationFlag() { m_disableAllAnimation = false; }
    bool anchorThumbnailsToRightHandSide() const { return m_anchorThumbnailsToRightHandSide; }
    void setAnchorThumbnailsToRightHandSide(bool anchor) { m_anchorThumbnailsToRightHandSide = anchor; }

    float handleWidth() const;
    // The group's visible range; the zero range without a group.
    plat::MediaTimeRange timeRangeToVisualize() const;
    // A rectangle of the layer's superlayer in the group layer's
    // coordinates: the group's segments layer is placed in the timeline's
    // content pixels and moves on a scroll (a layer without a superlayer is
    // about to be added there); any other superlayer's rectangles are
    // returned as they are.
    QRectF frameInGroup(const QRectF &rect) const;
    AssetSegment *assetSegment() const;
    ScreencastSegment *screencastSegment() const;
    // The gradient parts ("center", "left", "right") of the track layer.
    std::vector<plat::LayerPtr> outlineLayers() const;

    // --- Called by the track group ------------------------------------------
    // For the length of a pass over many layers with one reason: the
    // segments the reason names are read from it once, not by every layer
    // (main thread; scopes do not nest).
    class QLXSHAREDEDITING_EXPORT PassReasonScope
    {
    public:
        explicit PassReasonScope(const RedrawReasonPtr &reason);
        ~PassReasonScope();
        PassReasonScope(const PassReasonScope &) = delete;
        PassReasonScope &operator=(const PassReasonScope &) = delete;
    };
    // Places the layer (frame in its superlayer's coordinates: the group's
    // segments layer, or the root while dragged) for the pass's reason (may
    // be null): see the source for the steps.
    virtual void setFrame(const QRectF &frame, const RedrawReasonPtr &reason);
    using plat::Layer::setFrame;
    // Shows the selection state; without force nothing happens when the
    // border already shows it.
    void setSelectionOutline(bool force);
    // Removes the actions row from its container, then the layer.
    void removeFromSuperlayer();

    // --- Shown again after leaving the view ---------------------------------
    // The contents scale a new layer of the group takes (its window's, at
    // least 1).
    static double contentsScaleForNewLayer(const TrackGroupingController *controller);
    // Whether a layer the group took out of view still shows its segment as
    // a new layer for it would, so that it may be shown again instead: a
    // plain segment layer without an actions row, out of every tree, at the
    // scale given, whose segment is not dragged and was neither picked up
    // nor put down while the layer was out of the tree, and whose still
    // shows the picture the segment has now (or none yet).
    bool canReturnToView(double scale) const;
    // Readies such a layer to be shown again: its next frame is taken at
    // once (there is no row on screen to move from), its waveform blocks are
    // made anew for the range then shown, and its outline shows the
    // segment's colours and selection as they are now.
    void prepareToReturnToView();

    // --- Thumbnails, waveforms and the lock badge ---------------------------
    void updateThumbnails(const QRectF &frame, const RedrawReasonPtr &reason, bool reasonRelatesToUs);
    QImage thumbnailForSegment(const BasicSegment &segment) const;
    // Places the still thumbnail in the rectangle; answers its right edge,
    // or -1 when it cannot be placed.
    int repositionSingleVideoThumbnail(const QRectF &rect, const QImage &thumbImage);
    void repositionThumbnailLayersForTrack(const plat::MediaAssetTrackPtr &track, const QRectF &trackRect,
                                           const RedrawReasonPtr &reason);
    double computeOnScreenVisibleLayerStartFromSegmentFrame(const QRectF &frame) const;
    plat::LayerPtr lockIndicationLayer(plat::Layer &layer);
    QRectF repostionLockingLayer(plat::Layer &layer, double horizontalOffset);
    void throwAwayThumbnails();
    // A new asset: the still thumbnail lets its picture go, so the next pass
    // shows the new asset's.
    void forgetStillImage();
    void forceThumbPaint();
    QString blockKeyForTrack(const plat::MediaAssetTrack &track) const;
    QString blockKey(const plat::MediaTime &time, const plat::MediaAssetTrack &track) const;

    const QHash<QString, std::shared_ptr<ThumbnailLayer>> &thumblayerCache() const { return m_thumblayerCache; }
    // Pixel size of the image each still layer shows.
    const std::map<const plat::Layer *, QSizeF> &trackThumbMap() const { return m_trackThumbMap; }
    int thumbnailEndsAt() const { return m_thumbnailEndsAt; }
    plat::MediaTime lastRealizedTimelineDuration() const { return m_lastRealizedTimelineDuration; }
    std::optional<QDateTime> timeOfLastThumbrepaintRequest() const { return m_timeOfLastThumbrepaintRequest; }

    // --- Actions row (screen recordings with a screen video track) ---------
    // Makes the row in the container (nothing for other segments; a null
    // container only leaves a console message).
    void addSegmentActions(const plat::LayerPtr &container);
    void setupActionLayer(ButtonLayer &button, const QString &tip, const QString &text, const QString &name);
    // The row's buttons show the recording's switches.
    void updateActionLayerState();
    void togglePointerVisibility(ButtonLayer *sender);
    void toggleMouseAnimation(ButtonLayer *sender);
    // Turning key presses on selects the recording's key-press segment alone.
    void toggleKeypressAnimation(ButtonLayer *sender);
    void highlightActions();
    void toneDownActions();
    // Asks the actions layout to place the row again.
    void repositionActionsLayer();

    // --- Segment markers ----------------------------------------------------
    // One flag per marker of the segment in the markers container; flags of
    // markers that are gone are removed.
    void syncMarkersToSegmentLayer();
    // Moves the marker's flag to the marker's time (and marks it used).
    void setMarkerPosition(const std::shared_ptr<SegmentMarker> &marker);
    void setMarkerPositions();
    // Selects the clicked flag alone (the project's segments are deselected).
    void segmentMarkerClicked(SegmentMarkerLayer &layer);
    bool isSegmentMarkerSelected() const;
    std::shared_ptr<SegmentMarkerLayer> markerLayerFor(const SegmentMarker *marker) const;

    // plat::LayerDelegate (of the track layer): no animation while
    // disableAllAnimation is set.
    std::optional<plat::AnimationPtr> actionForLayer(plat::Layer &layer, const QString &key) override;
    // plat::LayerDelegate (of the track layer): takes the host's new scale.
    bool layerShouldInheritContentsScale(plat::Layer &layer, double newScale, QWidget *host) override;
    // RedrawQueueObserver
    void redrawQueueNotification(const RedrawReasonPtr &reason) override;
    QStringList redrawObserverClassNames() const override;

protected:
    // Builds the layer tree (after the object is owned by a shared pointer).
    virtual void initialiseTree();
    // Creation: the tree, the redraw registration, the observations, the
    // outline, the scale and the marker flags.
    static void setUpLayer(const std::shared_ptr<SegmentLayer> &layer, const SegmentPtr &segment,
                           const std::shared_ptr<TrackGroupingController> &controller);

private:
    void observeSegment();
    static const plat::ObserverGroupPtr &segmentObserverGroup();
    void segmentKeyChanged(const QString &keyPath, const QVariant &newValue);
    void segmentDragStateChanged(bool dragging);
    void moveSelfToRootLayer();
    void createOriginalPositionLayer();
    void moveSelfFromRootBackToPreviousLayer();
    void applyTrackLayerOffset();
    void moveDragTarget(const QRectF &target, const RedrawReasonPtr &reason);
    void queueRedraw(quint64 flags, const char *method, int line) const;
    plat::LayerPtr stillLayer();
    void scheduleForcedThumbPaint(double delaySeconds);
    // The box the still is placed in for a rectangle of the segment.
    QRectF stillBoxFor(const QRectF &rect, double scale) const;
    // Whether the still and the lock badge already stand where a placement
    // for the rectangle would put them: the same box, scale, lock state and
    // track height as the last placement, with its picture still shown.
    bool stillPlacementStands(const QRectF &rect) const;
    // The waveform and markers containers are hidden while they hold
    // nothing: most segments have neither, and every shown container costs a
    // clipped step of every paint.
    void hideEmptyContainers();

    SegmentPtr m_segment;
    std::weak_ptr<TrackGroupingController> m_controller;
    plat::LayerPtr m_trackLayer;
    plat::LayerPtr m_waveformLayer;
    plat::LayerPtr m_markersLayer;
    plat::LayerPtr m_actionsLayer;
    plat::LayerPtr m_trackDragTargetPositionLayer;
    plat::LayerPtr m_originalPositionLayer;
    std::weak_ptr<plat::Layer> m_previousNonRootLayer;
    QRectF m_snappedRect;
    QSizeF m_previousTrackLayerOffset {0, 0};
    bool m_disableAllAnimation = false;
    // Whether a pass has given the layer its place in its row yet.
    bool m_placed = false;
    bool m_anchorThumbnailsToRightHandSide = false;
    bool m_trackLayerConstrained = false;
    // The segment was picked up or put down while the layer was out of the
    // tree: the drag's layers were never placed, so it is not shown again.
    bool m_dragStateChangedOutOfTree = false;

    QHash<QString, std::shared_ptr<ThumbnailLayer>> m_thumblayerCache;
    std::map<const plat::Layer *, QSizeF> m_trackThumbMap;
    int m_thumbnailEndsAt = 0;
    plat::MediaTime m_lastRealizedTimelineDuration;
    std::optional<QDateTime> m_timeOfLastThumbrepaintRequest;
    // What the last placement of the still was made from (only while its
    // picture is shown).
    struct StillPlacement
    {
        const plat::Layer *still = nullptr;
        QSizeF pictureSize;
        QRectF box;
        double scale = 0;
        bool locked = false;
        double trackHeight = 0;
    };
    std::optional<StillPlacement> m_stillPlacement;

    std::vector<plat::ObservationToken> m_observations;
    // The flags of the segment's markers (the marker's layer, kept here
    // rather than in the model).
    std::map<const SegmentMarker *, std::shared_ptr<SegmentMarkerLayer>> m_markerLayers;
    mutable std::recursive_mutex m_lockBadgeMutex;
};
