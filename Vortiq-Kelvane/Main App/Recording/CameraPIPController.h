#pragma once
// The recording controller's camera picture-in-picture state: the current
// camera position (0 picture-in-picture, 1 full screen, 2 hidden), the working
// copy of the picture-in-picture transform, saving a dragged camera into the
// recording preset (half a second after the last change) and the position
// commands of the menus and the control panel.
//
// The camera is the live project's segment named "camera". Its
// picture-in-picture state in the preset only changes while the preset's
// start position is picture-in-picture.
//
// Moving the camera: the transform that a position asks for is computed here
// (CameraPlacement); a move runs as one property-animation transaction of
// 0.5 s on the process-wide animation context, which blends the camera
// segment's opacity, scale, translation and rotation from their values at
// that moment to the target. At most one move runs: a new one cancels it and
// starts from wherever the camera is. A move from hidden sets the transform
// at once and fades only the opacity. With animations switched off in the
// context no transaction is made: only that immediate setting happens.
//
// Threads: main thread only (the user-change notifications are posted on the
// main queue; the debounced save and the animation's ticks run on the main
// event loop).
#include "VortiqKelvaneAppExport.h"

#include "Recording/CameraPlacement.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class BasicSegment;
class Preset;
class Project;
class PropertyAnimationTransaction;
class QLXVector3;
class QTimer;

class VORTIQKELVANEAPP_EXPORT CameraPIPController
{
public:
    static constexpr double kSaveDelaySeconds = 0.5;

    // What the recording controller answers: whether a recording is starting
    // or running, and whether it records a camera.
    struct RecordingState
    {
        std::function<bool()> isStartingOrHasStartedRecording;
        std::function<bool()> recordingCamera;
    };

    explicit CameraPIPController(RecordingState state = {});
    ~CameraPIPController();
    CameraPIPController(const CameraPIPController &) = delete;
    CameraPIPController &operator=(const CameraPIPController &) = delete;

    std::shared_ptr<Preset> recordingPreset() const { return m_recordingPreset; }
    void setRecordingPreset(const std::shared_ptr<Preset> &preset) { m_recordingPreset = preset; }
    std::shared_ptr<Project> recordingProject() const { return m_project; }
    void setRecordingProject(const std::shared_ptr<Project> &project) { m_project = project; }

    int cameraPosition() const { return m_cameraPosition; }
    void setCameraPosition(int position) { m_cameraPosition = position; }
    std::shared_ptr<QLXVector3> cameraPIPScale() const { return m_scale; }
    std::shared_ptr<QLXVector3> cameraPIPTranslation() const { return m_translation; }
    std::shared_ptr<QLXVector3> cameraPIPRotation() const { return m_rotation; }
    float cameraPIPOpacity() const { return m_opacity; }
    void setCameraPIPState(const std::shared_ptr<QLXVector3> &scale, const std::shared_ptr<QLXVector3> &translation,
                           const std::shared_ptr<QLXVector3> &rotation, float opacity);
    // Forgets the working copy (a recording's state is cleaned up).
    void clearCameraPIPState();

    // The live project's segment named "camera", or null.
    std::shared_ptr<BasicSegment> cameraSegmentFromProject() const;

    // A user changed segments (translation, scale or rotation): when the
    // camera is among them, its transform is saved into the preset
    // kSaveDelaySeconds after the last such change.
    void translationChangedByDragging(const std::vector<std::shared_ptr<BasicSegment>> &segments);
    void scaleChangedByDragging(const std::vector<std::shared_ptr<BasicSegment>> &segments);
    void rotationChangedByDragging(const std::vector<std::shared_ptr<BasicSegment>> &segments);
    void saveWithDebounceIfItsTheCamera(const std::vector<std::shared_ptr<BasicSegment>> &segments,
                                        const QString &changedElement);
    bool isSaveScheduled() const;

    void saveActualOSGCameraPositionToPreset();
    void saveTransientAnimatedCameraPositionToPreset();
    // Loads the working copy from the preset's stored state; without one the
    // preset makes a default state from its camera format (loaded next time).
    // False when that failed too.
    bool deriveCameraTransformFromSegmentOrPreset();

    // The target of the current position for the camera segment.
    CameraPlacement::Target targetForCurrentPosition(int position, const BasicSegment &camera) const;
    // The position the camera goes to now: the preset's start position, or
    // during a recording that records a camera the controller's position.
    int targetPosition() const;
    // Moves the camera to the current position; `startPosition` is where the
    // move starts as the caller gives it (hidden: the transform is set at once).
    void animateCameraToCurrentPresetPosition(int startPosition);
    // The menus' and the control panel's command.
    void animateCameraToPosition(int position);
    // The move that runs, or null.
    std::shared_ptr<PropertyAnimationTransaction> cameraAnimationTransaction() const { return m_animation; }
    // Stops the move that runs, leaving the camera where it is.
    void cancelCameraAnimation();

    QString describeCurrentTransform() const;

private:
    bool recordingWithCamera() const;

    RecordingState m_state;
    std::shared_ptr<Preset> m_recordingPreset;
    std::shared_ptr<Project> m_project;
    int m_cameraPosition = CameraPlacement::kCameraPositionPIP;
    std::shared_ptr<QLXVector3> m_scale;
    std::shared_ptr<QLXVector3> m_translation;
    std::shared_ptr<QLXVector3> m_rotation;
    float m_opacity = 1.0f;
    std::unique_ptr<QTimer> m_saveTimer;
    std::shared_ptr<PropertyAnimationTransaction> m_animation;
};
