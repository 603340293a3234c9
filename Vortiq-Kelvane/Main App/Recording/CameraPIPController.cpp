#include "Recording/CameraPIPController.h"

#include "Presets/Preset.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationContext.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationTransaction.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <utility>

namespace {

QString pipPresetName(const std::shared_ptr<Preset> &preset)
{
    return preset ? preset->name() : QStringLiteral("(null)");
}

QString pipVectorText(const std::shared_ptr<QLXVector3> &vector)
{
    return vector ? vector->description() : QStringLiteral("(null)");
}

QString pipSegmentNames(const std::vector<std::shared_ptr<BasicSegment>> &segments)
{
    QStringList names;
    for (const std::shared_ptr<BasicSegment> &segment : segments)
        names << (segment ? segment->name() : QStringLiteral("(null)"));
    return QStringLiteral("(") + names.join(QStringLiteral(", ")) + QStringLiteral(")");
}

std::optional<CameraPlacement::Vector> pipVectorValue(const std::shared_ptr<QLXVector3> &vector)
{
    if (!vector)
        return std::nullopt;
    return CameraPlacement::Vector {vector->x(), vector->y(), vector->z()};
}

std::shared_ptr<QLXVector3> pipVectorOrZero(const std::optional<CameraPlacement::Vector> &vector)
{
    if (!vector)
        return QLXVector3::zero();
    return QLXVector3::vectorWithX((*vector)[0], (*vector)[1], (*vector)[2]);
}

// The segment's vector, or zero when it has none (a camera never placed).
QVariant pipSegmentVector(const std::shared_ptr<QLXVector3> &vector)
{
    return KeyframeValues::fromVector(vector ? vector->copy() : QLXVector3::zero());
}

// Puts one blended value of the camera move on the segment.
void applyCameraAnimationValue(BasicSegment &camera, const QString &keyPath, const QVariant &value)
{
    if (keyPath == QLatin1String("opacity")) {
        camera.setOpacity(value.toFloat());
        return;
    }
    const std::shared_ptr<QLXVector3> vector = KeyframeValues::vectorValue(value);
    if (!vector)
        return;
    if (keyPath == QLatin1String("scale"))
        camera.setScale(vector);
    else if (keyPath == QLatin1String("translation"))
        camera.setTranslation(vector);
    else if (keyPath == QLatin1String("rotation"))
        camera.setDraggerRotation(vector);
}

} // namespace

CameraPIPController::CameraPIPController(RecordingState state)
    : m_state(std::move(state))
    , m_saveTimer(std::make_unique<QTimer>())
{
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(static_cast<int>(kSaveDelaySeconds * 1000));
    QObject::connect(m_saveTimer.get(), &QTimer::timeout, [this] { saveActualOSGCameraPositionToPreset(); });
}

CameraPIPController::~CameraPIPController() { cancelCameraAnimation(); }

void CameraPIPController::cancelCameraAnimation()
{
    if (const std::shared_ptr<PropertyAnimationTransaction> running = std::exchange(m_animation, nullptr))
        running->cancel();
}

void CameraPIPController::setCameraPIPState(const std::shared_ptr<QLXVector3> &scale,
                                            const std::shared_ptr<QLXVector3> &translation,
                                            const std::shared_ptr<QLXVector3> &rotation, float opacity)
{
    m_scale = scale ? scale->copy() : nullptr;
    m_translation = translation ? translation->copy() : nullptr;
    m_rotation = rotation ? rotation->copy() : nullptr;
    m_opacity = opacity;
}

void CameraPIPController::clearCameraPIPState()
{
    m_scale.reset();
    m_translation.reset();
    m_rotation.reset();
    m_opacity = 1.0f;
}

std::shared_ptr<BasicSegment> CameraPIPController::cameraSegmentFromProject() const
{
    if (!m_project)
        return nullptr;
    const auto cameras = m_project->lookupSegmentsWithName(kTrackNameCamera);
    return cameras.empty() ? nullptr : cameras.front();
}

void CameraPIPController::translationChangedByDragging(const std::vector<std::shared_ptr<BasicSegment>> &segments)
{
    saveWithDebounceIfItsTheCamera(segments, QStringLiteral("Translation"));
}

void CameraPIPController::scaleChangedByDragging(const std::vector<std::shared_ptr<BasicSegment>> &segments)
{
    saveWithDebounceIfItsTheCamera(segments, QStringLiteral("Scale"));
}

void CameraPIPController::rotationChangedByDragging(const std::vector<std::shared_ptr<BasicSegment>> &segments)
{
    saveWithDebounceIfItsTheCamera(segments, QStringLiteral("Rotation"));
}

void CameraPIPController::saveWithDebounceIfItsTheCamera(const std::vector<std::shared_ptr<BasicSegment>> &segments,
                                                         const QString &changedElement)
{
    bool camera = false;
    for (const std::shared_ptr<BasicSegment> &segment : segments) {
        if (segment && segment->name() == kTrackNameCamera) {
            camera = true;
            break;
        }
    }
    if (!camera)
        return;
    QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "%@ changed on : %@", changedElement,
                 pipSegmentNames(segments));
    // A waiting save is cancelled and scheduled anew: one save, half a second
    // after the last change.
    m_saveTimer->start();
}

bool CameraPIPController::isSaveScheduled() const { return m_saveTimer->isActive(); }

void CameraPIPController::saveActualOSGCameraPositionToPreset()
{
    const std::shared_ptr<Preset> preset = m_recordingPreset;
    if (!preset) {
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "Did not save PIP position on %@. No preset.",
                     pipPresetName(preset));
        return;
    }
    if (!preset->recordCameraStartPositionPIP()) {
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync,
                     "Did not save PIP position on %@. It is not currently in PIP mode.", preset->name());
        return;
    }
    preset->getCameraPIPFromCurrentPosition([this, preset](bool ok, std::shared_ptr<QLXVector3> scale,
                                                           std::shared_ptr<QLXVector3> translation,
                                                           std::shared_ptr<QLXVector3> rotation, float opacity) {
        if (!ok || !scale || !translation || !rotation)
            return;
        preset->storePIPState(*scale, *translation, *rotation, opacity);
        setCameraPIPState(scale, translation, rotation, opacity);
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "Saving camera position/pip state to preset %@",
                     preset->name());
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "It is now: %@", describeCurrentTransform());
    });
}

void CameraPIPController::saveTransientAnimatedCameraPositionToPreset()
{
    const std::shared_ptr<Preset> preset = m_recordingPreset;
    if (preset && m_scale && m_rotation && m_translation) {
        preset->storePIPState(*m_scale, *m_translation, *m_rotation, m_opacity);
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync,
                     "Saving camera position/pip state back to preset %@", preset->name());
        return;
    }
    QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync,
                 "Did not save PIP position on %@. Have preset/scale/rot/trans = %d,%d,%d,%d", pipPresetName(preset),
                 preset ? 1 : 0, m_scale ? 1 : 0, m_rotation ? 1 : 0, m_translation ? 1 : 0);
}

bool CameraPIPController::deriveCameraTransformFromSegmentOrPreset()
{
    const std::shared_ptr<Preset> preset = m_recordingPreset;
    QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "Getting PIP Position from preset: %@",
                 pipPresetName(preset));
    bool result = true;
    if (!preset)
        return false;
    preset->restoreState([&](bool ok, std::shared_ptr<QLXVector3> scale, std::shared_ptr<QLXVector3> translation,
                             std::shared_ptr<QLXVector3> rotation, float opacity) {
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "Setting camera PIP from preset state");
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync,
                     "Received: scale: %@, trans: %@, rot: %@, op: %2.2lf", pipVectorText(scale),
                     pipVectorText(translation), pipVectorText(rotation), static_cast<double>(opacity));
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "Before setting: %@",
                     describeCurrentTransform());
        if (ok) {
            setCameraPIPState(scale, translation, rotation, opacity);
            QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync,
                         "Updated PIP position using current preset state, now: %@", describeCurrentTransform());
            return;
        }
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync,
                     "Could not get PIP State from preset: %@. Reset preset to PIP defaults", preset->name());
        result = preset->setupCameraPIPStateFromCameraFormat();
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "PIP state is now: %@",
                     preset->recordCameraPIPState());
        if (!result)
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   "Could not get PIP State from preset: %@. And could not reset preset to PIP defaults",
                   preset->name());
    });
    return result;
}

bool CameraPIPController::recordingWithCamera() const
{
    return m_state.isStartingOrHasStartedRecording && m_state.isStartingOrHasStartedRecording()
           && m_state.recordingCamera && m_state.recordingCamera();
}

int CameraPIPController::targetPosition() const
{
    if (recordingWithCamera())
        return m_cameraPosition;
    return m_recordingPreset ? m_recordingPreset->recordCameraStartPosition() : m_cameraPosition;
}

CameraPlacement::Target CameraPIPController::targetForCurrentPosition(int position, const BasicSegment &camera) const
{
    CameraPlacement::PIPState pip;
    pip.scale = pipVectorValue(m_scale);
    pip.translation = pipVectorValue(m_translation);
    pip.rotation = pipVectorValue(m_rotation);
    pip.opacity = m_opacity;
    const QSizeF area = m_recordingPreset ? m_recordingPreset->selectedArea().size() : QSizeF();
    const std::shared_ptr<ZephroSize> size = const_cast<BasicSegment &>(camera).size();
    const QSizeF cameraSize = size ? size->sizeInPoints() : QSizeF();
    return CameraPlacement::targetForPosition(position, area, cameraSize, pip);
}

void CameraPIPController::animateCameraToCurrentPresetPosition(int startPosition)
{
    const std::shared_ptr<BasicSegment> camera = cameraSegmentFromProject();
    if (!camera) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "No camera segment found in project: can't animate camera transition.");
        return;
    }
    // A move that interrupts another keeps the working copy it started with.
    if (!m_animation)
        deriveCameraTransformFromSegmentOrPreset();
    cancelCameraAnimation();

    const std::weak_ptr<BasicSegment> weakCamera = camera;
    const std::shared_ptr<PropertyAnimationTransaction> transaction =
        PropertyAnimationContext::current()->beginTransactionWithDuration(
            CameraPlacement::kCameraAnimationSeconds,
            [weakCamera](const void *, const QString &keyPath, const QVariant &value) -> QVariant {
                if (const std::shared_ptr<BasicSegment> segment = weakCamera.lock())
                    applyCameraAnimationValue(*segment, keyPath, value);
                return value;
            });
    m_animation = transaction;

    const int position = targetPosition();
    const CameraPlacement::Target target = targetForCurrentPosition(position, *camera);
    if (startPosition == CameraPlacement::kCameraPositionHidden) {
        // From hidden the transform is set at once (zero vectors without a
        // target: the camera is invisible then).
        camera->setScale(pipVectorOrZero(target.scale));
        camera->setTranslation(pipVectorOrZero(target.translation));
        camera->setDraggerRotation(pipVectorOrZero(target.rotation));
    } else if (transaction) {
        // A part without a target keeps its value.
        if (target.scale)
            transaction->addAnimationOn(QStringLiteral("scale"), QStringLiteral("scale"),
                                        pipSegmentVector(camera->scale()),
                                        KeyframeValues::fromVector(pipVectorOrZero(target.scale)));
        if (target.translation)
            transaction->addAnimationOn(QStringLiteral("translation"), QStringLiteral("translation"),
                                        pipSegmentVector(camera->translation()),
                                        KeyframeValues::fromVector(pipVectorOrZero(target.translation)));
        if (target.rotation)
            transaction->addAnimationOn(QStringLiteral("rotation"), QStringLiteral("rotation"),
                                        pipSegmentVector(camera->draggerRotation()),
                                        KeyframeValues::fromVector(pipVectorOrZero(target.rotation)));
    }
    if (transaction) {
        transaction->addAnimationOn(QStringLiteral("opacity"), QStringLiteral("opacity"),
                                    QVariant(double(camera->opacity())), QVariant(double(target.opacity)));
        // Only the move that runs clears itself: a cancelled one never
        // completes, and a later move has replaced it by then.
        const PropertyAnimationTransaction *const started = transaction.get();
        transaction->startWithCompletionHandler([this, started](const std::shared_ptr<PropertyAnimationTransaction> &) {
            if (m_animation.get() == started)
                m_animation.reset();
        });
    }
    m_cameraPosition = position;
}

void CameraPIPController::animateCameraToPosition(int position)
{
    const int startPosition = m_recordingPreset ? m_recordingPreset->recordCameraStartPosition() : m_cameraPosition;
    m_cameraPosition = position;
    if (recordingWithCamera()) {
        // The movie shows the move; the preset keeps its start position.
        animateCameraToCurrentPresetPosition(startPosition);
        return;
    }
    // The preset's change moves the live preview.
    if (m_recordingPreset)
        m_recordingPreset->setRecordCameraStartPosition(position);
}

QString CameraPIPController::describeCurrentTransform() const
{
    return plat::format(
        "%@ | %@, %@, %@", pipPresetName(m_recordingPreset), plat::format("scale: %@", pipVectorText(m_scale)),
        plat::format("trans: %@", pipVectorText(m_translation)), plat::format("rot: %@", pipVectorText(m_rotation)));
}
