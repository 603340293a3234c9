// The project scene: construction and tear-down, the playback clock and the
// playhead operations, and the reactions to the project's changes.
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/Picking/MultipleSelectionPicker.h"

#include "QLXSharedEditing/Source/AVFConversion/AVFConverter.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/OSG/Draggers/SnappingManager.h"
#include "QLXSharedEditing/Source/OSG/HUD/HUD.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/OSG/Preroll/PrerollGroup.h"
#include "QLXSharedEditing/Source/OSG/Video/AVOutputPlayer.h"
#include "QLXSharedEditing/Source/OSG/Video/QLXPlayerFactory.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

QString projectSceneTime(const MediaTime &time) { return StringCMTimeAdditions::stringForCMTime(time); }

MediaTime projectSceneClockInterval() { return MediaTime::make(1, 30); }

} // namespace

OSGProjectScene::OSGProjectScene(ConstructionKey key)
    : OSGBasicScene(key)
    , m_encodingFrameDuration(MediaTime::make(1, 30))
    , m_audioReconstructionQueue(plat::DispatchQueue::createSerial(QStringLiteral("com.qlx.scene.audio")))
{}

OSGProjectScene::~OSGProjectScene() = default;

std::shared_ptr<OSGProjectScene> OSGProjectScene::initWithProject(const std::shared_ptr<Project> &project,
                                                                  const plat::ScreenPtr &targetDisplay,
                                                                  plat::ErrorPtr *error)
{
    auto scene = std::make_shared<OSGProjectScene>(ConstructionKey());
    scene->setEncoding(false);
    // The converter is there before the construction asks for the sound.
    scene->m_converter = project ? AVFConverter::converterWithMediaGroup(project) : nullptr;
    scene->setUpWithProject(project, targetDisplay, error);
    scene->afterBaseSetUp();
    return scene;
}

void OSGProjectScene::afterBaseSetUp()
{
    const std::shared_ptr<Project> owner = project();
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    if (owner) {
        m_projectTokens.push_back(plat::NotificationCenter::defaultCenter().addObserver(
            kGroupSegmentsChanged, plat::NotificationObject(owner), [weakSelf](const plat::Notification &note) {
                const auto scene = weakSelf.lock();
                if (!scene)
                    return;
                const QString key = note.userInfo().value(kChangeNotificationKeyName).toString();
                if (key == QStringLiteral("volume")) {
                    Serializer::dispatchOnMainIfRequired([weakSelf] {
                        if (const auto s = weakSelf.lock())
                            s->updateExistingAVAudioMixAssumingNoChangeToComposition();
                    });
                    return;
                }
                const auto changed = note.userInfo().value(kChangeNotificationObject).value<plat::CodingPtr>();
                if (std::dynamic_pointer_cast<PanZoomSegment>(changed)
                    && (key == QStringLiteral("targetTimeRangeStart")
                        || key == QStringLiteral("dragState.snappedTargetTimeRangeStart"))) {
                    Serializer::dispatchOnMainIfRequired([weakSelf] {
                        const auto s = weakSelf.lock();
                        if (const auto controller = s ? s->osgViewController() : nullptr)
                            controller->reconstructPanZoomAnimations();
                    });
                }
            }));
    }
    // The first picture shows the players at the stored playhead.
    Serializer::asyncOnMain([weakSelf] {
        const auto scene = weakSelf.lock();
        if (!scene)
            return;
        scene->synchronizeWithOpenSceneGraphThenCall([weakSelf] {
            if (const auto s = weakSelf.lock()) {
                if (const auto state = s->uiState())
                    s->scrubToTimeQLXPlayerLayers(state->playheadPosition());
            }
        });
    });
}

void OSGProjectScene::constructScene()
{
    bool made = false;
    {
        std::lock_guard lock(m_playbackMutex);
        if (!m_avplayer) {
            m_avplayer = plat::Player::player();
            made = true;
        }
    }
    if (made)
        addPlayerObservers();
    OSGBasicScene::constructScene();
    reconstructAudioAVComposition();
}

void OSGProjectScene::cleanUp()
{
    if (m_projectCleanedUp.exchange(true))
        return;
    std::shared_ptr<PrerollGroup> group;
    {
        std::lock_guard lock(m_playbackMutex);
        group = std::move(m_prerollGroup);
    }
    if (group)
        group->cancel();
    std::shared_ptr<HUD> overlay;
    {
        std::lock_guard lock(m_playbackMutex);
        overlay = std::move(m_hud);
    }
    if (overlay)
        overlay->cleanUp();
    // Rebuilds left to run do nothing; the running one is waited for.
    cancelAudioReconstructions();
    waitForAudioReconstructions();

    const std::shared_ptr<Project> owner = project();
    for (plat::ObservationToken &token : m_projectTokens)
        plat::NotificationCenter::removeObserver(token);
    m_projectTokens.clear();
    {
        std::lock_guard lock(m_playbackMutex);
        m_converter.reset();
    }
    const std::shared_ptr<OSGProjectScene> self = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    try {
        Serializer::dispatchSyncOnMainIfRequired([self, owner] {
            self->removePlayerObservers();
            plat::PlayerPtr clock;
            {
                std::lock_guard lock(self->m_playbackMutex);
                clock = std::move(self->m_avplayer);
                self->m_clockPrerollPlayer.reset();
            }
            if (clock)
                clock->pause();
            self->returnPlayersToPlayerFactory(self->safeCopyOfItems());
            if (owner)
                QLXPlayerFactory::defaultFactory().expireAllPlayersFor(owner->segments());
            self->OSGBasicScene::cleanUp();
        });
    } catch (const plat::DispatchQueue::UsageError &error) {
        // The program is ending: its main loop is gone. The players and the
        // graph belong to the main thread and are not touched from here;
        // they end with the program.
        if (error.name() != QStringLiteral("DispatchMainLoopGone"))
            throw;
    }
}

std::shared_ptr<UserInterfaceState> OSGProjectScene::uiState() const
{
    const std::shared_ptr<Project> owner = project();
    return owner ? owner->uiState() : nullptr;
}

plat::PlayerPtr OSGProjectScene::avplayer() const
{
    std::lock_guard lock(m_playbackMutex);
    return m_avplayer;
}

bool OSGProjectScene::playing() const
{
    const plat::PlayerPtr clock = avplayer();
    return clock && clock->rate() != 0.0f;
}

// --- The clock ------------------------------------------------------------------

void OSGProjectScene::addPlayerObservers()
{
    removePlayerObservers();
    const plat::PlayerPtr clock = avplayer();
    if (!clock)
        return;
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    m_timeObserver = clock->addPeriodicTimeObserver(projectSceneClockInterval(), [weakSelf](const MediaTime &time) {
        if (const auto scene = weakSelf.lock())
            scene->clockTick(time);
    });
}

void OSGProjectScene::removePlayerObservers()
{
    if (!m_timeObserver)
        return;
    if (const plat::PlayerPtr clock = avplayer())
        clock->removeTimeObserver(m_timeObserver);
    m_timeObserver.reset();
}

void OSGProjectScene::clockTick(const MediaTime &time)
{
    const plat::PlayerPtr clock = avplayer();
    const std::shared_ptr<UserInterfaceState> state = uiState();
    const std::shared_ptr<Project> owner = project();
    if (!clock || !state || !owner)
        return;
    if (clock->rate() != 0.0f && time.compare(state->playheadPosition()) != 0) {
        state->setPlayheadPosition(time);
        if (const auto feedback = osgProjectSceneFeedback())
            feedback->updatePlayheadPositionBasedONAVPlayerPositionChange();
    }
    const plat::PlayerItemPtr item = clock->currentItem();
    const MediaTime end = item ? item->forwardPlaybackEndTime() : MediaTime::invalid();
    const MediaTime limit = end.isValid() ? end : owner->durationOfSegments();
    const bool nowPlaying = clock->rate() != 0.0f && clock->currentTime().compare(limit) < 0;
    if (nowPlaying != m_previousUserInterfacePlayingState) {
        state->setIsPlaying(nowPlaying);
        m_previousUserInterfacePlayingState = state->isPlaying();
        setRateOnPlayers(nowPlaying ? 1.0f : 0.0f);
    }
}

// --- Playback -------------------------------------------------------------------

void OSGProjectScene::playWithRate(float rate)
{
    const std::shared_ptr<UserInterfaceState> state = uiState();
    const std::shared_ptr<Project> owner = project();
    if (!state || !owner)
        return;
    const MediaTime playhead = state->playheadPosition();
    const MediaTime duration = owner->durationOfSegments();
    resetEndTime();
    const plat::PlayerPtr clock = avplayer();
    const bool clockRunning = clock && clock->rate() != 0.0f;
    if (rate >= 1.0f && playhead.compare(duration) >= 0) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Current time %@ >= %@. Setting to zero and playing",
               projectSceneTime(playhead), projectSceneTime(duration));
        state->setPlayheadPosition(MediaTime::zero());
        prerollVideoAndAudioToTime(MediaTime::zero(), rate);
    } else if (playhead.compare(MediaTime::zero()) <= 0 && rate < 0.0f) {
        // Playing backwards from the start begins at the end. (Forward
        // rates below 1 play forward from here.)
        state->setPlayheadPosition(duration);
        prerollVideoAndAudioToTime(duration, rate);
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Current time %@ <= %@. Setting to end and playing with rate %2.2f",
               projectSceneTime(playhead), projectSceneTime(MediaTime::zero()), rate);
    } else if (playhead.compare(MediaTime::zero()) != 0 && clockRunning) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Pausing movie");
        pause();
    } else {
        if (playhead.compare(MediaTime::zero()) == 0)
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Playing movie from beginning");
        prerollVideoAndAudioToTime(playhead, rate);
    }
}

void OSGProjectScene::togglePlay()
{
    if (playing())
        pause();
    else
        play();
}

void OSGProjectScene::stopThenCall(Block block)
{
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    Serializer::asyncOnMain([weakSelf, block = std::move(block)] {
        const auto scene = weakSelf.lock();
        if (!scene)
            return;
        {
            std::lock_guard lock(scene->m_playbackMutex);
            // A preroll in flight does not start the clock after a stop.
            scene->m_rateToPlayAtWhenFinishedPrerolling = 0.0f;
        }
        const plat::PlayerPtr clock = scene->avplayer();
        if (clock)
            clock->setRate(0.0f);
        scene->setRateOnPlayers(clock ? clock->rate() : 0.0f);
        if (block)
            block();
    });
}

void OSGProjectScene::stopPlayback()
{
    if (!playing())
        return;
    const plat::PlayerPtr clock = avplayer();
    clock->pause();
    setRateOnPlayers(clock->rate());
    if (const auto state = uiState())
        scrubToTimeQLXPlayerLayers(state->playheadPosition());
}

void OSGProjectScene::playTimeRange(const MediaTimeRange &range)
{
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    stopThenCall([weakSelf, range] {
        const auto scene = weakSelf.lock();
        if (!scene)
            return;
        scene->clampAndSetNewPlayheadTime(range.start(), true);
        scene->play();
        const plat::PlayerPtr clock = scene->avplayer();
        if (const plat::PlayerItemPtr item = clock ? clock->currentItem() : nullptr)
            item->setForwardPlaybackEndTime(range.end());
    });
}

void OSGProjectScene::resetEndTime()
{
    const plat::PlayerPtr clock = avplayer();
    if (const plat::PlayerItemPtr item = clock ? clock->currentItem() : nullptr)
        item->setForwardPlaybackEndTime(MediaTime::invalid());
}

void OSGProjectScene::moveToBeginning()
{
    if (playing())
        stop();
    const std::shared_ptr<Project> owner = project();
    clampAndSetNewPlayheadTime(owner ? owner->targetTimeRangeOfGroup().start() : MediaTime::zero(), true);
}

void OSGProjectScene::moveToEnd()
{
    if (playing())
        stop();
    const std::shared_ptr<Project> owner = project();
    clampAndSetNewPlayheadTime(owner ? owner->targetTimeRangeOfGroup().end() : MediaTime::zero(), true);
}

void OSGProjectScene::moveToTime(const MediaTime &time)
{
    if (playing())
        stop();
    clampAndSetNewPlayheadTime(time, true);
}

void OSGProjectScene::stepFrames(int frames)
{
    if (frames == 0)
        return;
    const std::shared_ptr<Project> owner = project();
    const std::shared_ptr<UserInterfaceState> state = uiState();
    if (!owner || !state)
        return;
    const MediaTime frame = owner->encodingFrameDuration();
    const MediaTime step = MediaTime::makeWithSeconds(frame.seconds() * frames, std::max(frame.timescale(), 600));
    const MediaTime target = state->playheadPosition() + step;
    if (playing()) {
        const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
        stopThenCall([weakSelf, target] {
            if (const auto scene = weakSelf.lock())
                scene->clampAndSetNewPlayheadTime(target, true);
        });
    } else {
        clampAndSetNewPlayheadTime(target, true);
    }
}

void OSGProjectScene::clampAndSetNewPlayheadTime(const MediaTime &time, bool makePlayheadVisible)
{
    const std::shared_ptr<Project> owner = project();
    const MediaTime clamped = owner ? owner->clampTimeToBeWithinSegments(time) : MediaTime::zero();
    if (m_forcedSyncForwardOnlyMode) {
        plat::ErrorPtr error;
        if (!setForwardOnlyPlayedPositionOnPlayerLayers(clamped, &error))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error setting playhead to %@, %@",
                   QString::number(clamped.seconds(), 'f', 4),
                   error ? error->localizedDescription() : QStringLiteral("(null)"));
    }
    if (const auto state = uiState())
        state->setPlayheadPosition(clamped);
    if (makePlayheadVisible) {
        if (const auto feedback = osgProjectSceneFeedback())
            feedback->updatePlayheadPositionBasedONAVPlayerPositionChange();
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawPlayheadMoved, __func__, __FILE__, __LINE__));
}

bool OSGProjectScene::modifyPlayheadPosition(const MediaTime &time)
{
    const auto state = uiState();
    const bool modified = state && state->modifyPlayheadPosition(time);
    if (modified)
        setForceRedrawOnMainThreadIfRequired();
    return modified;
}

MediaTime OSGProjectScene::computePlayheadOffsetFrom(const MediaTime &time) const
{
    const auto state = uiState();
    return (state ? state->playheadPosition() : MediaTime::zero()) - time;
}

void OSGProjectScene::scrubActionDidEndAtTime(const MediaTime &time) { prerollVideoAndAudioToTime(time, 0.0f); }

void OSGProjectScene::updateOSGObjectsWithTime(const MediaTime &time)
{
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    Serializer::asyncOnMain([weakSelf, time] {
        const auto scene = weakSelf.lock();
        if (!scene)
            return;
        scene->updateAVPlayerUsingTime(time);
        if (!scene->m_forcedSyncForwardOnlyMode)
            scene->scrubToTimeQLXPlayerLayers(time);
    });
}

void OSGProjectScene::updateAVPlayerUsingTime(const MediaTime &time)
{
    if (playing())
        return;
    if (const plat::PlayerPtr clock = avplayer())
        clock->seekToTime(time, projectSceneClockInterval(), projectSceneClockInterval());
}

void OSGProjectScene::setRateOnPlayers(float rate)
{
    // The video players' pictures follow the clock, whose time is the sound
    // heard: all of them share its one anchor.
    const plat::PlayerPtr clock = avplayer();
    callBlockOnVisibleQLXPlayers([rate, clock](const AVFPlayerPtr &player) {
        if (const auto output = std::dynamic_pointer_cast<AVOutputPlayer>(player))
            output->setClock(clock);
        player->setPlaybackRate(rate);
    });
}

void OSGProjectScene::startOrStopPlaybackForAssetResolutionChange(bool resolving)
{
    if (encoding())
        return;
    if (resolving) {
        const plat::PlayerPtr clock = avplayer();
        m_rateToResumePlaybackWith = clock ? clock->rate() : 0.0f;
        if (m_rateToResumePlaybackWith != 0.0f) {
            QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync,
                         "Stopping playback due to asset resolution");
            stop();
        }
        return;
    }
    const auto state = uiState();
    prerollVideoAndAudioToTime(state ? state->playheadPosition() : MediaTime::zero(), m_rateToResumePlaybackWith);
}

void OSGProjectScene::documentIsBeingAutomaticallySaved()
{
    std::shared_ptr<PrerollGroup> group;
    {
        std::lock_guard lock(m_playbackMutex);
        group = m_prerollGroup;
    }
    if (m_isPrerolling && group)
        group->cancel();
}

void OSGProjectScene::documentHasBeingAutomaticallySaved()
{
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    preloadAllMediaObjects([weakSelf](int, int, bool finished) {
        if (!finished)
            return;
        if (const auto scene = weakSelf.lock())
            scene->forceFullOSGSyncrhonize();
    });
}

// --- Observed changes -------------------------------------------------------------

plat::MediaTimeRange OSGProjectScene::synchronizationTimeRange() const
{
    const auto state = uiState();
    return OSGBasicScene::synchronizationTimeRange(state ? state->playheadPosition() : MediaTime::invalid());
}

QStringList OSGProjectScene::observableKeyPathsForSegmentItems() const
{
    QStringList paths = OSGBasicScene::observableKeyPathsForSegmentItems();
    paths << QStringLiteral("targetTimeRangeStart");
    return paths;
}

void OSGProjectScene::userInterfaceStateChanged(const QString &keyPath)
{
    OSGBasicScene::userInterfaceStateChanged(keyPath);
    const auto state = uiState();
    if (!state || m_projectCleanedUp)
        return;
    if (keyPath == UserInterfaceState::kPlayheadPositionKey) {
        if (encoding())
            return;
        synchronizeWithOpenSceneGraph();
        if (!playing())
            updateOSGObjectsWithTime(state->playheadPosition());
    } else if (keyPath == UserInterfaceState::kTimeRangeBeingVisualizedKey
               || keyPath == QStringLiteral("timeRangeBeingVisualizedAnimated")) {
        const MediaTimeRange range = synchronizationTimeRange();
        if (range.isValid() && range.duration().compare(MediaTime::zero()) >= 0 && yetToSynchronize())
            synchronizeWithOpenSceneGraph();
    } else if (keyPath == kPositionChangedViaMouseDown) {
        if (!encoding())
            stop();
    }
}

void OSGProjectScene::observeValueForKeyPath(const QString &keyPath, Project &project,
                                             const plat::KeyValueChange &change)
{
    if (keyPath == QStringLiteral("resolutionInProgress")) {
        const bool resolving = project.resolutionInProgress();
        const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
        Serializer::dispatchOnMainIfRequired([weakSelf, resolving] {
            if (const auto scene = weakSelf.lock())
                scene->startOrStopPlaybackForAssetResolutionChange(resolving);
        });
    } else if (keyPath == QStringLiteral("location")) {
        forceReconstructionOfAudio();
    }
    OSGBasicScene::observeValueForKeyPath(keyPath, project, change);
}

void OSGProjectScene::observeValueForKeyPathOfObject(const QString &keyPath, const std::shared_ptr<void> &object,
                                                     const plat::KeyValueChange &change)
{
    if (keyPath == QStringLiteral("selected") && !change.newValue.toBool()) {
        // A handle drag whose item lost the whole selection ends for the picker.
        const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
        Serializer::dispatchOnMainIfRequired([weakSelf] {
            const auto scene = weakSelf.lock();
            const auto owner = scene ? scene->project() : nullptr;
            MultipleSelectionPicker *picker = scene ? scene->multipleSelectionPicker() : nullptr;
            if (picker && owner && owner->selectedSegments().empty())
                picker->dropActiveDragger();
        });
    }
    if (keyPath == kOSGMediaItemRequiresRepaint || keyPath == kOSGMediaItemRequestingSceneRedisplay) {
        if (!encoding() && change.newValue.toBool() && m_forceRepaintOnSegmentChange)
            setForceRedrawOnMainThreadIfRequired();
    } else if (change.object) {
        auto *segment = dynamic_cast<BasicSegment *>(change.object);
        const SegmentPtr owned = segment ? std::static_pointer_cast<BasicSegment>(segment->shared_from_this())
                                         : nullptr;
        if (owned && keyPath == QStringLiteral("asset") && dynamic_cast<AssetSegment *>(segment)) {
            recreatePlayerObjectsFor(findOSGMediaItemForSegment(owned));
        } else if (owned && keyPath == QStringLiteral("targetTimeRangeStart")) {
            preloadMediaForSegment(owned);
        }
    }
    OSGBasicScene::observeValueForKeyPathOfObject(keyPath, object, change);
}

void OSGProjectScene::mediaGroupSegmentsAdded(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                              const RedrawReasonPtr &reason)
{
    OSGBasicScene::mediaGroupSegmentsAdded(segments, group, reason);
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    Serializer::dispatchOnMainIfRequired([weakSelf] {
        if (const auto scene = weakSelf.lock())
            scene->reconstructAudioAVComposition();
    });
}

void OSGProjectScene::mediaGroupSegmentsRemoved(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                                const RedrawReasonPtr &reason)
{
    OSGBasicScene::mediaGroupSegmentsRemoved(segments, group, reason);
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    Serializer::dispatchOnMainIfRequired([weakSelf] {
        if (const auto scene = weakSelf.lock())
            scene->reconstructAudioAVComposition();
    });
}

void OSGProjectScene::redrawQueueNotification(const RedrawReasonPtr &reason)
{
    if (!reason)
        return;
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    if (reason->hasAnyFlags(kRedrawPanZoomAnimationModified | kRedrawUndo | kRedrawSegmentRemoved
                            | kRedrawSegmentInsertDueToCut)) {
        Serializer::dispatchOnMainIfRequired([weakSelf] {
            const auto scene = weakSelf.lock();
            if (!scene)
                return;
            if (const auto controller = scene->osgViewController())
                controller->reconstructPanZoomAnimations();
            scene->setRequiresRepaint(true);
        });
    }
    if (reason->hasAnyFlags(kRedrawAudioTracksModified | kRedrawUndo)
        || reason->hasAnyFlags(kRedrawAudioVolumeChangedIncludingDurations)) {
        Serializer::dispatchOnMainIfRequired([weakSelf] {
            if (const auto scene = weakSelf.lock())
                scene->reconstructAudioAVComposition();
        });
    }
    if (reason->hasAnyFlags(kRedrawAudioVolumeChanged)) {
        Serializer::dispatchOnMainIfRequired([weakSelf] {
            if (const auto scene = weakSelf.lock())
                scene->updateExistingAVAudioMixAssumingNoChangeToComposition();
        });
    }
}
