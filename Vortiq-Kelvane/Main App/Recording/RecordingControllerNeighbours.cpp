// Operations of the neighbouring groups (preset observation, audio, camera,
// schedules, recent recordings, control panel) that the series call, in
// their present form: those groups replace the ones here that they build.
#include "Recording/RecordingController.h"

#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Presets/Preset.h"
#include "Recording/CameraPIPController.h"
#include "Recording/CaptureGuide.h"
#include "Recording/RecordingAudioSetup.h"
#include "Recording/RecordingSceneAndProject.h"
#include "Recording/ScheduledKelvaneRecording.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

// The camera helper works on the live project of the preset being shown.
void RecordingController::prepareCameraPIP()
{
    m_cameraPIP->setRecordingPreset(recordingPreset());
    const std::shared_ptr<RecordingSceneAndProject> live = recordingSceneAndProject();
    m_cameraPIP->setRecordingProject(live ? live->project() : nullptr);
}

std::shared_ptr<PropertyAnimationTransaction> RecordingController::cameraAnimationTransaction() const
{
    return m_cameraPIP ? m_cameraPIP->cameraAnimationTransaction() : nullptr;
}

void RecordingController::animateCameraToCurrentPresetPosition(qint32 startPosition)
{
    if (!m_cameraPIP)
        return;
    prepareCameraPIP();
    m_cameraPIP->animateCameraToCurrentPresetPosition(startPosition);
    // The helper's position is the one the move went to.
    setCameraPosition(m_cameraPIP->cameraPosition());
}

void RecordingController::animateCameraToPosition(qint32 position)
{
    if (m_cameraPIP) {
        prepareCameraPIP();
        m_cameraPIP->animateCameraToPosition(position);
    }
    setCameraPosition(position);
}

void RecordingController::setupAudioForRecordingWithPreset(const std::shared_ptr<Preset> &preset)
{
    if (!m_audioSetup)
        return;
    m_audioSetup->setRecordingPreset(preset);
    m_audioSetup->setupAudioForRecordingWithPreset(preset);
}

void RecordingController::turnOffAudioPlaythrough()
{
    if (m_audioSetup)
        m_audioSetup->turnOffAudioPlaythrough();
}

void RecordingController::showGraphForAudioEngine(float refreshesPerSecond)
{
    if (m_audioSetup)
        m_audioSetup->showGraphForAudioEngine(refreshesPerSecond);
}

std::shared_ptr<RecentRecording> RecordingController::makeRecentRecording(const QString &moviePath)
{
    // The recording keeps a copy of the preset it was made with; it is
    // saved and put at the top of the recent recordings.
    const std::shared_ptr<RecentRecording> recording = RecentRecording::projectWithPreset(recordingPreset(), moviePath,
                                                                                          recordingStartDate());
    if (!recording)
        return nullptr;
    plat::ErrorPtr error;
    if (!recording->save(&error))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not save the recent recording of %@: %@", moviePath,
               error ? error->localizedDescription() : QString());
    RecentRecordingsManager::sharedManager()->addRecentRecording(recording);
    return recording;
}

void RecordingController::stopRecordingForQuit(std::function<void()> done)
{
    if (!isStartingOrHasStartedRecording()) {
        if (done)
            done();
        return;
    }
    // Called once, when the status comes back to idle after the stop.
    auto pending = std::make_shared<std::function<void()>>(std::move(done));
    auto token = std::make_shared<plat::ObservationToken>();
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    *token = observe(kRecordingStatusKey, {}, [weakSelf, pending, token](const plat::KeyValueChange &) {
        const auto self = weakSelf.lock();
        if (!self || self->recordingStatus() != kRecordingStatusIdle || !*pending)
            return;
        const std::function<void()> call = std::exchange(*pending, nullptr);
        Serializer::asyncOnMain([call, token] {
            token->cancel();
            call();
        });
    });
    stopRecording();
}

bool RecordingController::recordingIsScheduledInTheFuture() const
{
    return m_recordingSchedule && m_recordingSchedule->hasScheduleThatNeedsToBeWaitedUpon();
}
