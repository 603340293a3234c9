// The live recording scene (RecordingSceneAndProject) as the series and the
// diagnostic toggles use it. Main thread.
#include "Recording/RecordingController.h"

#include "Presets/Preset.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Capture/CaptureDevice.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

bool RecordingController::isSceneOffline() const
{
    const std::shared_ptr<RecordingSceneAndProject> live = recordingSceneAndProject();
    return live && live->isSceneOffline();
}

bool RecordingController::liveSceneHasScene() const
{
    return recordingSceneAndProject() && recordingSceneAndProject()->scene();
}

std::shared_ptr<Preset> RecordingController::liveScenePreset() const
{
    return recordingSceneAndProject() ? recordingSceneAndProject()->preset() : nullptr;
}

void RecordingController::setLiveScenePreventOpenGLModification(bool prevent)
{
    if (const std::shared_ptr<OSGProjectScene> scene = recordingSceneAndProject() ? recordingSceneAndProject()->scene()
                                                                                  : nullptr)
        scene->setPreventOpenGLModification(prevent);
}

bool RecordingController::setLiveSceneOffline(bool offline, plat::ErrorPtr *error)
{
    return !recordingSceneAndProject() || recordingSceneAndProject()->setOffline(offline, error);
}

bool RecordingController::setLiveScenePresetAndSynchronize(const std::shared_ptr<Preset> &preset, plat::ErrorPtr *error)
{
    return !recordingSceneAndProject() || recordingSceneAndProject()->setPresetAndSynchronizeToProject(preset, error);
}

bool RecordingController::createLiveScene(const std::shared_ptr<Preset> &preset, bool offline, plat::ErrorPtr *error)
{
    const std::shared_ptr<RecordingSceneAndProject> live = RecordingSceneAndProject::recordingSceneWith(preset, offline,
                                                                                                        error);
    setRecordingSceneAndProject(live);
    return live != nullptr;
}

void RecordingController::makeSelfLiveSceneFeedback()
{
    if (recordingSceneAndProject())
        recordingSceneAndProject()->setFeedback(liveSceneFeedback());
}

QObject *RecordingController::liveSceneHostView() const
{
    const std::shared_ptr<OSGProjectScene> scene = recordingSceneAndProject() ? recordingSceneAndProject()->scene()
                                                                              : nullptr;
    const std::shared_ptr<OSGViewController> controller = scene ? scene->osgViewController() : nullptr;
    return controller ? controller->hostView() : nullptr;
}

void RecordingController::feedLastIOSFrameToLiveScene(const std::shared_ptr<Preset> &preset)
{
    const plat::CaptureDevicePtr device = preset ? preset->selectedIOSDevice() : nullptr;
    if (!device)
        return;
    if (const plat::SampleBufferPtr frame = lastFrameForIOSDevice(device->uniqueID()))
        takeCapturedFrame(kTrackNameiOSVideo, frame);
}

bool RecordingController::setLiveSceneGraphOffline(bool offline, plat::ErrorPtr *error)
{
    const std::shared_ptr<OSGProjectScene> scene = recordingSceneAndProject() ? recordingSceneAndProject()->scene()
                                                                              : nullptr;
    // Without a live scene there is no graph to switch: the task fails
    // without an error.
    if (!scene)
        return false;
    return scene->setOffline(offline, error);
}

void RecordingController::unselectAllLiveSegments()
{
    if (const std::shared_ptr<Project> project = recordingSceneAndProject() ? recordingSceneAndProject()->project()
                                                                            : nullptr)
        project->unselectAllSegments();
}

bool RecordingController::synchronizeLiveProjectFromPreset(const std::shared_ptr<Preset> &, plat::ErrorPtr *error)
{
    return !recordingSceneAndProject() || recordingSceneAndProject()->synchronizeProjectFromPreset(error);
}

void RecordingController::toggleOpenGLAlpha()
{
    const std::shared_ptr<OSGProjectScene> scene = recordingSceneAndProject() ? recordingSceneAndProject()->scene()
                                                                              : nullptr;
    if (const std::shared_ptr<OSGViewController> controller = scene ? scene->osgViewController() : nullptr)
        controller->toggleFBOVisibility();
}

void RecordingController::toggleOffline()
{
    plat::ErrorPtr error;
    if (!setLiveSceneOffline(!isSceneOffline(), &error))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "BANG: %@", error);
}

void RecordingController::selectedSegmentsChanged()
{
    if (!recordingSceneAndProject() || !recordingSceneAndProject()->project() || !m_previewWindow
        || !m_previewWindow->updatePropertiesWindowWithSelectedObjects)
        return;
    const std::shared_ptr<PreviewWindow> window = m_previewWindow;
    Serializer::dispatchOnMainIfRequired([window] { window->updatePropertiesWindowWithSelectedObjects(); });
}

std::shared_ptr<plat::UndoManager> RecordingController::liveProjectUndoManager() const
{
    const std::shared_ptr<RecordingSceneAndProject> live = recordingSceneAndProject();
    const std::shared_ptr<Project> project = live ? live->project() : nullptr;
    return project ? project->undoManager() : nullptr;
}

void RecordingController::dumpSceneGraph()
{
    const std::shared_ptr<OSGProjectScene> scene = recordingSceneAndProject() ? recordingSceneAndProject()->scene()
                                                                              : nullptr;
    const std::shared_ptr<OSGViewController> controller = scene ? scene->osgViewController() : nullptr;
    if (!controller)
        return;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString name = QStringLiteral("scene-%1.osg").arg(QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"));
    controller->dumpSceneGraph(QDir(desktop).filePath(name));
}
