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

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

void RecordingController::animateCameraToCurrentPresetPosition(qint32 startPosition)
{
    if (m_cameraPIP) {
        m_cameraPIP->setRecordingPreset(recordingPreset());
        m_cameraPIP->animateCameraToCurrentPresetPosition(startPosition);
    }
}

void RecordingController::animateCameraToPosition(qint32 position)
{
    if (m_cameraPIP)
        m_cameraPIP->animateCameraToPosition(position);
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

// Schedules come with the schedule window; without one nothing waits.
bool RecordingController::recordingIsScheduledInTheFuture() const { return false; }
