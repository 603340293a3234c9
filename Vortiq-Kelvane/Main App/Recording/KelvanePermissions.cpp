#include "Recording/KelvanePermissions.h"

#include "Presets/Preset.h"

#include "QLXAVFoundation/Source/Capture Interface/AskForPermission.h"

void KelvanePermissions::beforeUsingThisPresetAskPermission(const std::shared_ptr<Preset> &preset, bool promptUser,
                                                            Handler handler,
                                                            const std::shared_ptr<AskForPermission> &asker)
{
    const std::shared_ptr<AskForPermission> permissions = asker ? asker : std::make_shared<AskForPermission>();
    permissions->askPermissionForAudioWithPrompt(
        promptUser, [preset, promptUser, handler, permissions](qint64, qint64, bool audioGranted) {
            bool audioChanged = false;
            if (!audioGranted && !promptUser && preset) {
                if (preset->recordAudioInputDevice()) {
                    preset->setRecordAudioInputDevice(false);
                    audioChanged = true;
                }
                if (preset->recordApplicationAudio()) {
                    preset->setRecordApplicationAudio(false);
                    audioChanged = true;
                }
            }
            permissions->askPermissionForCameraWithPrompt(
                promptUser, [preset, promptUser, handler, audioChanged](qint64, qint64, bool cameraGranted) {
                    bool cameraChanged = false;
                    if (!cameraGranted && !promptUser && preset && preset->recordCamera()) {
                        preset->setRecordCamera(false);
                        cameraChanged = true;
                    }
                    if (handler)
                        handler(audioChanged, cameraChanged);
                });
        });
}
