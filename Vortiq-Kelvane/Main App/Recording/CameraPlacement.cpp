#include "Recording/CameraPlacement.h"

namespace CameraPlacement {

QSizeF fittedCameraSize(QSizeF areaSize, QSizeF cameraSize)
{
    const double areaW = areaSize.width();
    const double areaH = areaSize.height();
    const double camW = cameraSize.width();
    const double camH = cameraSize.height();
    if (areaW / areaH > camW / camH)
        return QSizeF(areaH * camW / camH, areaH);
    return QSizeF(areaW, areaW * camH / camW);
}

Target targetForPosition(int position, QSizeF areaSize, QSizeF cameraSize, const PIPState &pip)
{
    Target target;
    switch (position) {
    case kCameraPositionPIP:
        target.scale = pip.scale;
        target.translation = pip.translation;
        target.rotation = pip.rotation;
        target.opacity = pip.opacity;
        break;
    case kCameraPositionFull:
        if (!areaSize.isEmpty() && !cameraSize.isEmpty()) {
            const QSizeF fitted = fittedCameraSize(areaSize, cameraSize);
            target.scale = Vector {fitted.width() / cameraSize.width(), 1.0, fitted.height() / cameraSize.height()};
        }
        target.translation = Vector {0.0, 0.0, 0.0};
        target.rotation = Vector {0.0, 0.0, 0.0};
        target.opacity = pip.opacity;
        break;
    default: target.opacity = 0.0f; break;
    }
    return target;
}

} // namespace CameraPlacement
