// The live recording scene as the series use it: the controller's one
// RecordingSceneAndProject, made, switched online or offline and synchronised
// from the preset, with the controller as the hearer of its redraws.
#include "Recording/RecordingController.h"

#include "Presets/Preset.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Capture/CaptureDevice.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

bool RecordingController::isSceneOffline() const
{
    const auto live = m_recordingSceneAndProject;
    return live && live->isSceneOffline();
}

bool RecordingController::liveSceneHasScene() const
{
    const auto live = m_recordingSceneAndProject;
    return live && live->scene();
}

std::shared_ptr<Preset> RecordingController::liveScenePreset() const
{
    const auto live = m_recordingSceneAndProject;
    return live ? live->preset() : nullptr;
}

void RecordingController::setLiveScenePreventOpenGLModification(bool prevent)
{
    const auto live = m_recordingSceneAndProject;
    if (const auto scene = live ? live->scene() : nullptr)
        scene->setPreventOpenGLModification(prevent);
}

bool RecordingController::setLiveSceneOffline(bool offline, plat::ErrorPtr *error)
{
    const auto live = m_recordingSceneAndProject;
    return !live || live->setOffline(offline, error);
}

bool RecordingController::setLiveScenePresetAndSynchronize(const std::shared_ptr<Preset> &preset, plat::ErrorPtr *error)
{
    const auto live = m_recordingSceneAndProject;
    return !live || live->setPresetAndSynchronizeToProject(preset, error);
}

bool RecordingController::createLiveScene(const std::shared_ptr<Preset> &preset, bool offline, plat::ErrorPtr *error)
{
    // The placeholder of an iOS capture asks this controller whether the
    // device's screen is there.
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    RecordingSceneAndProject::setIOSDeviceAvailabilityProvider([weakSelf] {
        const auto self = weakSelf.lock();
        return self && self->iOSDeviceScreenIsAvailable();
    });
    auto live = RecordingSceneAndProject::recordingSceneWith(preset, offline, error);
    if (!live)
        return false;
    setRecordingSceneAndProject(live);
    return true;
}

void RecordingController::makeSelfLiveSceneFeedback()
{
    if (const auto live = m_recordingSceneAndProject)
        live->setFeedback(liveSceneFeedback());
}

QObject *RecordingController::liveSceneHostView() const
{
    const auto live = m_recordingSceneAndProject;
    const auto scene = live ? live->scene() : nullptr;
    const auto controller = scene ? scene->osgViewController() : nullptr;
    return controller ? controller->hostView() : nullptr;
}

void RecordingController::feedLastIOSFrameToLiveScene(const std::shared_ptr<Preset> &preset)
{
    // A new scene shows the device's last picture until the device sends the next.
    const auto device = preset && !preset->captureFromDisplay() ? preset->selectedIOSDevice() : nullptr;
    if (!device)
        return;
    if (const auto frame = lastFrameForIOSDevice(device->uniqueID()))
        receiveFrame(kTrackNameiOSVideo, frame);
}

bool RecordingController::setLiveSceneGraphOffline(bool offline, plat::ErrorPtr *error)
{
    const auto live = m_recordingSceneAndProject;
    const auto scene = live ? live->scene() : nullptr;
    // Without a live scene there is no graph to switch: the task fails
    // without an error.
    return scene && scene->setOffline(offline, error);
}

void RecordingController::unselectAllLiveSegments()
{
    const auto live = m_recordingSceneAndProject;
    const auto project = live ? live->project() : nullptr;
    if (!project)
        return;
    for (const auto &segment : project->segments())
        segment->unselect();
}

bool RecordingController::synchronizeLiveProjectFromPreset(const std::shared_ptr<Preset> &, plat::ErrorPtr *error)
{
    const auto live = m_recordingSceneAndProject;
    return !live || live->synchronizeProjectFromPreset(error);
}

void RecordingController::toggleOpenGLAlpha()
{
    if (auto *view = dynamic_cast<OSGHostView *>(liveSceneHostView()))
        view->setAlphaValue(view->alphaValue() < 1.0 ? 1.0 : 0.5);
}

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

void RecordingController::dumpSceneGraph()
{
    const auto live = m_recordingSceneAndProject;
    const auto scene = live ? live->scene() : nullptr;
    const auto controller = scene ? scene->osgViewController() : nullptr;
    if (!controller)
        return;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    controller->dumpSceneGraph(QDir(desktop).filePath(QStringLiteral("liveScene.osg")));
}
