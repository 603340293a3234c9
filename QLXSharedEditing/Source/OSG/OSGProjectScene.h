#pragma once
// The scene of a whole project, shown in the editor's scene view and used for
// the live project of a recording: the base scene's items, plus a playback
// clock, per-segment video players that follow it, the project's mixed sound
// (rebuilt as the project changes), the black cover that hides the scene
// until it is ready, and the encoding preparation of the players.
//
//   auto scene = OSGProjectScene::initWithProject(project, screen, &error);
//   scene->play();                     // main thread
//   ...
//   scene->cleanUp();                  // before letting it go
//
// The clock is a platform player whose item plays the project's sound; a
// 1/30 s periodic observer copies its time into the project's playhead, and
// the scene follows every playhead change by synchronising its items. The
// video players are prerolled beside the clock and aimed again whenever the
// playhead is set by hand.
//
// Threads and locks: playback, the clock's observer and the reactions to the
// user-interface state run on the main thread. m_playbackMutex (a leaf lock)
// guards the pending preroll rate, the preroll group and the clock; the
// cover is changed under the graph lock. Prerolls wait on a global queue (3 s
// at most); audio rebuilds run one at a time on the scene's audio queue and
// hand the new item to the clock on the main queue. Lock order as the base's:
// segment-map queue, graph lock, then the leaf locks.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/OSG/Video/AVFPlayer.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/Playback/Player.h"

#include <osg/Geode>
#include <osgGA/GUIEventHandler>
#include <osgManipulator/Dragger>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AVFConverter;
class AudioReconstructionOperation;
class HUD;
class MultipleSelectionPicker;
class PositionAndScale;
class SetCropAreaSegment;
class ShapeCreateDragger;
class SnappingManager;
class AVOutputPlayer;
class AudioVisualSegment;
class OSGAVPlayerMediaItem;
class PrerollGroup;
class PrerollPlayer;
class SegmentEncodingRenderTracker;
class UserInterfaceState;

// Told of the progress of a pan/zoom adjustment in the scene view.
class QLXSHAREDEDITING_EXPORT PanZoomSlideFeedback
{
public:
    virtual ~PanZoomSlideFeedback();
    // The argument is always null.
    virtual void panZoomWorkflowStart(const std::shared_ptr<void> &) {}
    virtual void panZoomDragBegin() {}
    virtual void panZoomDragPositionChanged() {}
    virtual void panZoomDragEnd() {}
};

class QLXSHAREDEDITING_EXPORT OSGProjectScene : public OSGBasicScene, public PanZoomEditingDelegate
{
public:
    using PlayerBlock = std::function<void(const AVFPlayerPtr &player)>;
    using PreloadHandler = std::function<void(int total, int completed, bool finished)>;
    using Block = std::function<void()>;
    // Makes the new segment (already added to the project) for a click.
    using ObjectCreationHandler = std::function<SegmentPtr()>;

    // Seconds a preroll waits for its players.
    static constexpr float kPrerollTimeoutSeconds = 3.0f;
    static const char *const kSceneCoverName; // "initial scene cover"

    // A scene of the project shown on the display: the base's construction,
    // then the clock, the sound and the first synchronisation (queued on the
    // main thread). Throws as the base's.
    static std::shared_ptr<OSGProjectScene> initWithProject(const std::shared_ptr<Project> &project,
                                                            const plat::ScreenPtr &targetDisplay,
                                                            plat::ErrorPtr *error = nullptr);
    explicit OSGProjectScene(ConstructionKey key);
    ~OSGProjectScene() override;

    void constructScene() override;
    // Cancels prerolls and sound rebuilds, stops the clock and gives the
    // players back; call on the main thread (or it hops there and waits).
    void cleanUp() override;

    // --- Playback (main thread) ---------------------------------------------------
    void play() { playWithRate(1.0f); }
    void playInReverse() { playWithRate(-1.0f); }
    void playWithRate(float rate);
    void togglePlay();
    void pause() { stopThenCall({}); }
    void stop() { stopThenCall({}); }
    void stopThenCall(Block block);
    void stopPlayback();
    void playTimeRange(const plat::MediaTimeRange &range);
    void resetEndTime();
    void moveToBeginning();
    void moveToEnd();
    void moveToTime(const plat::MediaTime &time);
    void stepFrames(int frames);
    void clampAndSetNewPlayheadTime(const plat::MediaTime &time, bool makePlayheadVisible);
    bool modifyPlayheadPosition(const plat::MediaTime &time);
    plat::MediaTime computePlayheadOffsetFrom(const plat::MediaTime &time) const;
    void scrubActionDidEndAtTime(const plat::MediaTime &time);
    void updateOSGObjectsWithTime(const plat::MediaTime &time);
    void updateAVPlayerUsingTime(const plat::MediaTime &time);
    void setRateOnPlayers(float rate);
    void startOrStopPlaybackForAssetResolutionChange(bool resolving);
    void documentIsBeingAutomaticallySaved();
    void documentHasBeingAutomaticallySaved();
    // The clock's rate is not 0.
    bool playing() const;
    plat::PlayerPtr avplayer() const;
    // The clock's periodic step (also run by tests at will).
    void clockTick(const plat::MediaTime &time);
    bool forceRepaintOnSegmentChange() const { return m_forceRepaintOnSegmentChange; }
    void setForceRepaintOnSegmentChange(bool force) { m_forceRepaintOnSegmentChange = force; }

    // --- Players ----------------------------------------------------------------------
    int callBlockOnVisibleQLXPlayers(const PlayerBlock &block, const plat::MediaTime &time);
    int callBlockOnVisibleQLXPlayers(const PlayerBlock &block);
    void scrubToTimeQLXPlayerLayers(const plat::MediaTime &time);
    static std::shared_ptr<AVOutputPlayer> avOutputPlayerForMediaItem(const OSGMediaItemPtr &item);
    static std::shared_ptr<AudioVisualSegment> playerIsForScreencastSegment(const AVFPlayerPtr &player);
    void prerollVideoAndAudioToTime(const plat::MediaTime &time, float rate);
    bool isPrerolling() const { return m_isPrerolling; }
    bool synchronizeWithOpenSceneGraphThenCall(Completion completion);
    bool synchronizeWithOpenSceneGraphUsingTime(const plat::MediaTime &time);
    void returnPlayersToPlayerFactory(const ItemList &items);
    void recreatePlayerObjectsFor(const OSGMediaItemPtr &item);
    void preloadMediaForSegment(const SegmentPtr &segment);
    void preloadAllMediaObjects(PreloadHandler handler);
    void forceFullOSGSyncrhonize();
    // Moves every visible player forward to `time` and waits for all of
    // them; a wait longer than the forward-only time-out fails with an
    // error, and the players still moving write nothing into the caller.
    // The time-out is longer than the players' own waits.
    static constexpr std::chrono::seconds kForwardOnlyTimeout {20};
    bool setForwardOnlyPlayedPositionOnPlayerLayers(const plat::MediaTime &time, plat::ErrorPtr *error = nullptr);
    std::chrono::seconds forwardOnlyTimeout() const { return std::chrono::seconds(m_forwardOnlyTimeoutSeconds.load()); }
    void setForwardOnlyTimeout(std::chrono::seconds timeout) { m_forwardOnlyTimeoutSeconds = timeout.count(); }
    bool toggleEncodingModeOnPlayerLayers(plat::ErrorPtr *error = nullptr);
    bool prepareAllPlayersForEncoding(const plat::MediaTime &time, plat::ErrorPtr *error = nullptr);
    void finishedEncodingOnAllPlayers();
    bool forcedSyncForwardOnlyMode() const { return m_forcedSyncForwardOnlyMode; }
    plat::MediaTime encodingFrameDuration() const;
    void setEncodingFrameDuration(const plat::MediaTime &duration);

    // --- Sound ----------------------------------------------------------------------
    // Rebuilds the clock's composition and mix: a request while a rebuild
    // is queued or running runs once more after it, so no change is missed.
    void reconstructAudioAVComposition();
    void forceReconstructionOfAudio();
    void beginGroupingAudioAVReconstructions();
    void endGroupingOfAudioAVReconstructions();
    void updateExistingAVAudioMixAssumingNoChangeToComposition();
    std::shared_ptr<AVFConverter> converter() const;
    // Cancels the rebuild that runs and every one still queued.
    void cancelAudioReconstructions();
    // The composition, its tracks and segments, to the console.
    void dumpAudio();
    // The mix, the composition and the project's segments; none without a
    // composition or a mix.
    std::optional<QString> dumpAudioToString(plat::ErrorPtr *error = nullptr);
    // Rebuilds run so far (each replaced the clock's item).
    int audioReconstructionCount() const { return m_audioReconstructionCount; }
    // Waits until no rebuild is queued or running (not on the main thread
    // while a rebuild hands its item over: the hand-over is queued, never
    // awaited).
    void waitForAudioReconstructions();

    // --- Presentation and encoding ----------------------------------------------------
    void createSceneCover();
    bool sceneCoverVisible() const;
    void removeSceneCover();
    void setSceneAlpha(float alpha);
    float sceneAlpha() const { return 0.0f; }
    osg::Vec4f sceneCoverColour() const;
    void makeOSGViewVisibleInstantly();
    // Fades the cover out over 1 s (main thread), then removes it.
    void makeOSGViewVisible();
    void presentationAnimatorAnimatedValueChanged(const QVariant &lastInterpolatedValue);
    void presentationAnimatorCompleted();
    void presentationTransactionCompleted() {}
    // Pass-throughs to the view.
    void changeCamera(int change);
    void dumpSceneGraph(const QString &path);
    void toggleFBOVisibility();
    void displaysWereReconfigured(QScreen *screen);
    void setContinuousRepaint(bool repaint);
    // Snapshots of the scene are not kept: these do nothing.
    std::shared_ptr<void> createMomento() const { return nullptr; }
    void acceptMomento(const QByteArray &) {}
    void makeProjectRenderAtSize(const QSizeF &) {}
    void makeProjectRenderInsideView() {}
    void reconstructRootScene() override;
    bool setOffline(bool offline, plat::ErrorPtr *error = nullptr) override;
    bool checkAllCamerasFrom(osg::Group *group, int mustHaveTarget, plat::ErrorPtr *error = nullptr) const;
    static bool camerasIsKnownToBeInFRAME_BUFFER_OBJECT(const QString &cameraName);
    static QString stringForCameraType(int type);
    OSGMediaItemPtr renderableObjectAtIndex(unsigned index) const;
    double averageFPS() const;
    void syncAndRedoZOrder() override;
    using OSGBasicScene::prepareForEncoding;
    // False with the players' errors when one cannot be prepared; the scene
    // then is not encoding.
    bool prepareForEncoding(const plat::MediaTime &start, const QSizeF &sizeInPixels,
                            plat::ErrorPtr *error = nullptr) override;
    void encodingCompleted() override;
    std::shared_ptr<SegmentEncodingRenderTracker> segmentRenderTracking() const;

    // --- Editing modes (OSGProjectSceneEditing.cpp, main thread) -------------------------
    // A handler puts the scene in creation mode; null leaves it.
    void prepareToCreateNewObject(ObjectCreationHandler handler);
    bool isSceneInCreationMode() const override;
    // The host view's press in creation mode (window coordinates, y up).
    bool createNewSegmentAtViewLocation(const QPointF &location) override;
    SegmentPtr newSegmentAtViewLocation(const QPointF &location);
    // Where the ray through the window point meets the canvas plane (y = 0).
    osg::Vec3f canvasPointAtViewLocation(const QPointF &location) const;
    void mouseUpFromOSGView(QMouseEvent *event) override;
    // The temporary dragger that sizes a new shape from the press point
    // while the user drags (null outside a creation drag).
    osgManipulator::Dragger *creationDragger() const { return m_creationDragger.get(); }
    // A new dragger "creationDragger" that handles events, drawn in render
    // bin 100 without stencil test (unowned: adopt it).
    static ShapeCreateDragger *createShapeCreationDragger();
    static bool useTwoAxisDraggerForClickAndDragCreation(const SegmentPtr &segment);
    // A press released within this many seconds with both scales below
    // kCreationClickScale counts as a click: the shape takes its full size.
    static constexpr double kCreationClickSeconds = 1.0;
    static constexpr double kCreationClickScale = 0.02;
    // The temporary crop segment (null with *error when the project refused it).
    std::shared_ptr<SetCropAreaSegment> beginSettingCropArea(plat::ErrorPtr *error = nullptr);
    void endSettingCropArea();
    std::shared_ptr<SetCropAreaSegment> setCropSegment() const { return m_setCropSegment; }
    OSGMediaItemPtr setCropItem() const { return m_setCropItem; }
    void startEditingPanZoom(const std::shared_ptr<void> &subject, const std::weak_ptr<PanZoomSlideFeedback> &handler);
    void panZoomDragBegin() override;
    void panZoomDragPositionChanged() override;
    void panZoomDragEnd() override;
    void editPanZoomUsingPositionAndScale(const std::shared_ptr<PositionAndScale> &value);
    void exitPanZoomAdjustmentMode();
    bool isAdjustingPanZoomPosition() const { return m_isAdjustingPanZoomPosition; }
    void installPanZoomOverlay();
    void removePanZoomOverlay();
    void reconstructPanZoomAnimationsThenCall(const Block &block);
    void reconstructPanZoomAnimations();
    void revertCameraToDefaultPosition();
    void disablePanZoomAnimations();
    void reconstructSceneContainer() override;
    // Timeline drags (position: the timeline's code of the dragged edge).
    void startedDragOfSegments(const SegmentList &segments, const plat::MediaTime &time, int position);
    void endedDragOfSegments(const SegmentList &segments, const plat::MediaTime &time, int position);
    void segmentsDragged(const SegmentList &segments, const plat::MediaTime &time, int position);
    // The items of the selected segments, in the selection's order.
    ItemList selectedOSGObjects() const;
    // Snapping of dragged items (made with the root scene; main thread).
    SnappingManager *getSnappingManager() const;
    void refreshSnappableTargetPoints();
    void keyFlagsHaveChanged(QInputEvent *event) override;
    // The base's item, whose handles snap with the scene's manager.
    OSGMediaItemPtr constructMediaItemFor(const SegmentPtr &segment, plat::ErrorPtr *error = nullptr) override;
    // The picker of the scene view (made with the root scene; main thread).
    MultipleSelectionPicker *multipleSelectionPicker() const;
    void setIgnoreMouseDrags(bool ignore);
    bool ignoreMouseDrags() const;
    void flagsChangedFromProjectWindowController(QInputEvent *event);
    std::shared_ptr<HUD> hud() const;
    void showGrid();
    void hideGrid();
    void toggleStaticGridVisibility();
    // The overlay is in the scene root only while the scene is on line.
    void setHUDsAttached(bool attached);
    void hostViewWasResized(const QSizeF &size) override;

    // --- Base hooks -----------------------------------------------------------------
    OSGMediaItemPtr _syncConstructOSGObjectForSegment(const SegmentPtr &segment,
                                                      plat::ErrorPtr *error = nullptr) override;
    bool itemVisibilityChangingInGraph(const OSGMediaItemPtr &item, const plat::MediaTime &time, plat::ErrorPtr *error,
                                       bool becomingVisible, bool synchronizationIsGoingBackwards) override;
    QStringList observableKeyPathsForSegmentItems() const override;
    void observeValueForKeyPathOfObject(const QString &keyPath, const std::shared_ptr<void> &object,
                                        const plat::KeyValueChange &change) override;
    void observeValueForKeyPath(const QString &keyPath, Project &project, const plat::KeyValueChange &change) override;
    void userInterfaceStateChanged(const QString &keyPath) override;
    void mediaGroupSegmentsAdded(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                 const RedrawReasonPtr &reason) override;
    void mediaGroupSegmentsRemoved(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                   const RedrawReasonPtr &reason) override;
    void redrawQueueNotification(const RedrawReasonPtr &reason) override;
    plat::MediaTimeRange synchronizationTimeRange() const;

protected:
    void _syncAfterOSGItemsAddedToGraph() override;
    void _removeMappingFor(const OSGMediaItemPtr &item) override;

private:
    void beginCreationDrag(const OSGMediaItemPtr &item, const osg::Vec3f &pressPoint);
    void endCreationDrag();
    void afterBaseSetUp();
    void addPlayerObservers();
    void removePlayerObservers();
    void runAudioReconstruction();
    void queueAudioReconstruction();
    std::shared_ptr<UserInterfaceState> uiState() const;
    std::shared_ptr<PrerollPlayer> clockPrerollPlayer();

    mutable std::mutex m_playbackMutex; // leaf: the fields below
    plat::PlayerPtr m_avplayer;
    std::shared_ptr<PrerollPlayer> m_clockPrerollPlayer;
    std::shared_ptr<PrerollGroup> m_prerollGroup;
    float m_rateToPlayAtWhenFinishedPrerolling = 0.0f;
    plat::MediaTime m_encodingFrameDuration;
    std::shared_ptr<SegmentEncodingRenderTracker> m_segmentRenderTracking;
    std::shared_ptr<AVFConverter> m_converter;

    // Main thread.
    plat::Player::ObserverToken m_timeObserver;
    bool m_previousUserInterfacePlayingState = false;
    float m_rateToResumePlaybackWith = 0.0f;
    bool m_groupingAudioAVReconstructions = false;
    bool m_reconstructAudioAVCompositionCalled = false;
    std::vector<plat::ObservationToken> m_projectTokens;

    std::atomic<bool> m_isPrerolling {false};
    std::atomic<bool> m_forcedSyncForwardOnlyMode {false};
    std::atomic<bool> m_forceRepaintOnSegmentChange {true};
    std::atomic<bool> m_projectCleanedUp {false};
    std::atomic<std::chrono::seconds::rep> m_forwardOnlyTimeoutSeconds {kForwardOnlyTimeout.count()};

    // Sound rebuilds: one queue, at most one rebuild queued behind the
    // running one.
    plat::DispatchQueuePtr m_audioReconstructionQueue;
    std::mutex m_audioMutex; // leaf: the two counters below
    int m_audioOperationsPending = 0;
    bool m_audioRerunRequested = false;
    std::condition_variable m_audioIdle;
    std::atomic<bool> m_audioCancelled {false};
    std::shared_ptr<AudioReconstructionOperation> m_runningAudioOperation; // m_audioMutex
    std::atomic<int> m_audioReconstructionCount {0};

    // Editing modes (main thread).
    ObjectCreationHandler m_objectCreationHandler;
    std::weak_ptr<OSGMediaItem> m_lastCreatedItem;
    double m_timeOfNewObjectCreation = 0.0;
    bool m_isAdjustingPanZoomPosition = false;
    std::weak_ptr<PanZoomSlideFeedback> m_panZoomFeedbackHandler;
    std::shared_ptr<SetCropAreaSegment> m_setCropSegment;
    OSGMediaItemPtr m_setCropItem;
    std::shared_ptr<HUD> m_hud; // m_playbackMutex
    osg::ref_ptr<osgGA::GUIEventHandler> m_multipleSelectionPicker; // main thread
    osg::ref_ptr<osgManipulator::Dragger> m_creationDragger; // main thread
    osg::ref_ptr<SnappingManager> m_snappingManager; // made on main, read on the segment-map queue: m_playbackMutex

    // The cover (graph lock).
    osg::ref_ptr<osg::Geode> m_sceneCover;
    bool m_sceneCoverCreated = false;
};

using OSGProjectScenePtr = std::shared_ptr<OSGProjectScene>;
