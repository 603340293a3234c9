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
#include "QLXSharedEditing/Source/OSG/Video/AVFPlayer.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/Playback/Player.h"

#include <osg/Geode>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class AVFConverter;
class AVOutputPlayer;
class AudioVisualSegment;
class OSGAVPlayerMediaItem;
class PrerollGroup;
class PrerollPlayer;
class SegmentEncodingRenderTracker;
class UserInterfaceState;

// The owner of a project scene (the editing window's or the recording's
// controller), held weakly.
class QLXSHAREDEDITING_EXPORT OSGProjectSceneFeedback
{
public:
    virtual ~OSGProjectSceneFeedback();
    virtual void osgProjectSceneRedrawCompleted() {}
    virtual void updatePlayheadPositionBasedONAVPlayerPositionChange() {}
    virtual void osgHostViewScreenChanged() {}
};

class QLXSHAREDEDITING_EXPORT OSGProjectScene : public OSGBasicScene
{
public:
    using PlayerBlock = std::function<void(const AVFPlayerPtr &player)>;
    using PreloadHandler = std::function<void(int total, int completed, bool finished)>;
    using Block = std::function<void()>;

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

    void setOsgProjectSceneFeedback(const std::weak_ptr<OSGProjectSceneFeedback> &feedback);
    std::shared_ptr<OSGProjectSceneFeedback> osgProjectSceneFeedback() const;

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
    bool setForwardOnlyPlayedPositionOnPlayerLayers(const plat::MediaTime &time, plat::ErrorPtr *error = nullptr);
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
    void reconstructRootScene() override;
    bool setOffline(bool offline, plat::ErrorPtr *error = nullptr) override;
    bool checkAllCamerasFrom(osg::Group *group, int mustHaveTarget, plat::ErrorPtr *error = nullptr) const;
    static bool camerasIsKnownToBeInFRAME_BUFFER_OBJECT(const QString &cameraName);
    static QString stringForCameraType(int type);
    OSGMediaItemPtr renderableObjectAtIndex(unsigned index) const;
    double averageFPS() const;
    void syncAndRedoZOrder() override;
    using OSGBasicScene::prepareForEncoding;
    bool prepareForEncoding(const plat::MediaTime &start, const QSizeF &sizeInPixels,
                            plat::ErrorPtr *error = nullptr) override;
    void encodingCompleted() override;
    std::shared_ptr<SegmentEncodingRenderTracker> segmentRenderTracking() const;

    // --- Base hooks -----------------------------------------------------------------
    OSGMediaItemPtr _syncConstructOSGObjectForSegment(const SegmentPtr &segment,
                                                      plat::ErrorPtr *error = nullptr) override;
    bool itemVisibilityChangingInGraph(const OSGMediaItemPtr &item, const plat::MediaTime &time, plat::ErrorPtr *error,
                                       bool becomingVisible, bool synchronizationIsGoingBackwards) override;
    QStringList observableKeyPathsForSegmentItems() const override;
    void observeValueForKeyPathOfObject(const QString &keyPath, const std::shared_ptr<void> &object,
                                        const plat::KeyValueChange &change) override;
    void observeValueForKeyPath(const QString &keyPath, Project &project, const plat::KeyValueChange &change) override;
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
    void afterBaseSetUp();
    void addPlayerObservers();
    void removePlayerObservers();
    void userInterfaceStateChanged(const QString &keyPath);
    void runAudioReconstruction();
    std::shared_ptr<UserInterfaceState> uiState() const;
    std::shared_ptr<PrerollPlayer> clockPrerollPlayer();

    std::weak_ptr<OSGProjectSceneFeedback> m_feedback; // main thread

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
    bool m_observingUIState = false;

    std::atomic<bool> m_isPrerolling {false};
    std::atomic<bool> m_forcedSyncForwardOnlyMode {false};
    std::atomic<bool> m_forceRepaintOnSegmentChange {true};
    std::atomic<bool> m_projectCleanedUp {false};

    // Sound rebuilds: one queue, at most one rebuild queued behind the
    // running one.
    plat::DispatchQueuePtr m_audioReconstructionQueue;
    std::mutex m_audioMutex; // leaf: the two counters below
    int m_audioOperationsPending = 0;
    bool m_audioRerunRequested = false;
    std::condition_variable m_audioIdle;
    std::atomic<bool> m_audioCancelled {false};
    std::atomic<int> m_audioReconstructionCount {0};

    // The cover (graph lock).
    osg::ref_ptr<osg::Geode> m_sceneCover;
    bool m_sceneCoverCreated = false;
};

using OSGProjectScenePtr = std::shared_ptr<OSGProjectScene>;
