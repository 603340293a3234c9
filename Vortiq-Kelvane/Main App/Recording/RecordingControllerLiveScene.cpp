// The live recording scene as the series use it. The scene and project of
// the live composition are made by RecordingSceneAndProject; until this
// controller is built with it, no live scene can be made: a recording (which
// needs one) fails at its scene step with that error, and the preview runs
// without a scene.
#include "Recording/RecordingController.h"

#include "Presets/Preset.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

bool RecordingController::isSceneOffline() const { return false; }

bool RecordingController::liveSceneHasScene() const { return false; }

std::shared_ptr<Preset> RecordingController::liveScenePreset() const { return nullptr; }

void RecordingController::setLiveScenePreventOpenGLModification(bool) {}

bool RecordingController::setLiveSceneOffline(bool, plat::ErrorPtr *) { return true; }

bool RecordingController::setLiveScenePresetAndSynchronize(const std::shared_ptr<Preset> &, plat::ErrorPtr *)
{
    return true;
}

bool RecordingController::createLiveScene(const std::shared_ptr<Preset> &, bool, plat::ErrorPtr *error)
{
    ErrorDomain::setError(error, "The live recording scene cannot be made in this build");
    return false;
}

void RecordingController::makeSelfLiveSceneFeedback() {}

QObject *RecordingController::liveSceneHostView() const { return nullptr; }

void RecordingController::feedLastIOSFrameToLiveScene(const std::shared_ptr<Preset> &) {}

bool RecordingController::setLiveSceneGraphOffline(bool, plat::ErrorPtr *)
{
    // Without a live scene there is no graph to switch: the task fails
    // without an error.
    return m_recordingSceneAndProject != nullptr;
}

void RecordingController::unselectAllLiveSegments() {}

bool RecordingController::synchronizeLiveProjectFromPreset(const std::shared_ptr<Preset> &, plat::ErrorPtr *)
{
    return true;
}

void RecordingController::toggleOpenGLAlpha() {}

void RecordingController::toggleOffline()
{
    plat::ErrorPtr error;
    if (!setLiveSceneOffline(!isSceneOffline(), &error))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "BANG: %@", error);
}

void RecordingController::selectedSegmentsChanged()
{
    if (!m_recordingSceneAndProject || !m_previewWindow || !m_previewWindow->updatePropertiesWindowWithSelectedObjects)
        return;
    const std::shared_ptr<PreviewWindow> window = m_previewWindow;
    window->updatePropertiesWindowWithSelectedObjects();
}

void RecordingController::dumpSceneGraph() {}
