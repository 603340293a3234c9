// The camera's start position and its picture-in-picture placement, kept as
// a small dictionary of vector texts and an opacity.
#include "Presets/Preset.h"

#include "Platform/Capture/CaptureTypes.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include <cmath>

const QString kCameraPIPStateScale = QStringLiteral("kCameraPIPStateScale");
const QString kCameraPIPStateTranslation = QStringLiteral("kCameraPIPStateTranslation");
const QString kCameraPIPStateRotation = QStringLiteral("kCameraPIPStateRotation");
const QString kCameraPIPStateOpacity = QStringLiteral("kCameraPIPStateOpacity");

namespace {
const QString kPresetPIPCameraTrackName = QStringLiteral("camera");

QString presetPIPSizeText(QSizeF size) { return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height()); }
} // namespace

void Preset::setRecordCameraStartPosition(qint32 position)
{
    if (position == recordCameraStartPosition())
        return;
    QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "Set camera start position to: %d", position);
    store(RecordCameraStartPosition, position);
}

bool Preset::haveCameraPIPState() const { return !recordCameraPIPState().isEmpty(); }

void Preset::storePIPState(const QLXVector3 &scale, const QLXVector3 &translation, const QLXVector3 &rotation,
                           double opacity)
{
    QVariantMap state;
    state.insert(kCameraPIPStateScale, scale.stringFromVector());
    state.insert(kCameraPIPStateTranslation, translation.stringFromVector());
    state.insert(kCameraPIPStateRotation, rotation.stringFromVector());
    state.insert(kCameraPIPStateOpacity, opacity);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "recordCameraPIPState = %@", state);
    setRecordCameraPIPState(state);
}

void Preset::getCameraPIPFromCurrentPosition(const PIPHandler &handler) const
{
    const auto liveProject = project();
    if (!liveProject) {
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "Cannot get PIP, no project defined");
        handler(false, nullptr, nullptr, nullptr, 0.0f);
        return;
    }
    const auto cameras = liveProject->lookupSegmentsWithName(kPresetPIPCameraTrackName);
    if (cameras.empty()) {
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "Cannot get PIP, no camera found in project");
        handler(false, nullptr, nullptr, nullptr, 0.0f);
        return;
    }
    const auto &camera = cameras.front();
    handler(true, camera->scale(), camera->translation(), camera->draggerRotation(), camera->opacity());
}

void Preset::restoreState(const PIPHandler &handler) const
{
    const QVariant stored = storedValue(RecordCameraPIPState);
    const QVariantMap state = stored.toMap();
    QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "All PIP State: %@", state);
    if (!stored.isValid()) {
        QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "BAD: No PIP state, returning 0's.");
        handler(false, nullptr, nullptr, nullptr, 0.0f);
        return;
    }
    // A missing or unreadable vector text reads as the zero vector.
    const auto vector = [&state](const QString &key) {
        try {
            if (auto value = QLXVector3::vectorFromString(state.value(key).toString()))
                return value;
        } catch (const std::exception &) {}
        return QLXVector3::zero();
    };
    const auto scale = vector(kCameraPIPStateScale);
    const auto translation = vector(kCameraPIPStateTranslation);
    const auto rotation = vector(kCameraPIPStateRotation);
    QLXLogInArea(kLoggingCameraPIP, kQLXLogFlagInfo, kQLXLogAsync, "Decoded State: scale: %@, trans: %@, rot: %@",
                 scale->description(), translation->description(), rotation->description());
    const float opacity = state.contains(kCameraPIPStateOpacity) ? state.value(kCameraPIPStateOpacity).toFloat() : 1.0f;
    handler(true, scale, translation, rotation, opacity);
}

bool Preset::setupCameraPIPStateFromCameraFormat()
{
    if (!selectedCamera())
        return false;
    const QSizeF composition = selectedAreaRect()->sizeInPoints();
    const auto cameraSize = selectedCameraSizeFromFormat();
    const QSizeF camera = cameraSize ? cameraSize->sizeInPoints() : QSizeF();
    // A camera whose format gives no size cannot be placed: a scale from a
    // zero width would be infinite and poison the stored state.
    if (!(camera.width() > 0) || !(camera.height() > 0) || !(composition.width() > 0))
        return false;
    const double s = (composition.width() * 0.25) / camera.width();
    if (!std::isfinite(s))
        return false;
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Scale factor: %2.2lf", s);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Composition size (what we want to fit into): %@",
           presetPIPSizeText(composition));
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Selected camera size from format: %@", presetPIPSizeText(camera));
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Selected camera size (points): %@", presetPIPSizeText(camera));
    const auto scale = QLXVector3::identity();
    scale->setUniformScaleInXZ(s);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Scale vector: %@", scale->description());
    const QSizeF scaled = camera * s;
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Scale by %2.2lf to give %@", s, presetPIPSizeText(scaled));
    const auto translation = QLXVector3::vectorWithX(composition.width() * 0.5 - scaled.width() * 0.5 - 20, 0,
                                                     composition.height() * 0.5 - scaled.height() * 0.5 - 20);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "About to set new PIP State on %@:  Translation: %@. Scale: %@", name(),
           translation->description(), scale->description());
    storePIPState(*scale, *translation, *QLXVector3::zero(), 1.0);
    return true;
}
