#pragma once
// Where the camera picture of the live scene goes for each camera position:
// picture-in-picture (0: the user's scale, translation, rotation and opacity),
// full screen (1: fitted into the captured area, centred, upright) and hidden
// (2, and any other value: opacity 0, the transform left alone).
//
// Scale, translation and rotation are scene vectors: x to the right, z
// upwards, translation from the canvas centre in points; x and z of the scale
// scale width and height.
//
// Threads: stateless values; any thread.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QSizeF>

#include <array>
#include <optional>

namespace CameraPlacement {

inline constexpr int kCameraPositionPIP = 0;
inline constexpr int kCameraPositionFull = 1;
inline constexpr int kCameraPositionHidden = 2;
inline constexpr double kCameraAnimationSeconds = 0.5;

using Vector = std::array<double, 3>;

// The picture-in-picture state (the controller's working copy).
struct PIPState
{
    std::optional<Vector> scale;
    std::optional<Vector> translation;
    std::optional<Vector> rotation;
    float opacity = 1.0f;
};

// What an animation moves the camera segment to; a part without a value is
// not animated.
struct Target
{
    std::optional<Vector> scale;
    std::optional<Vector> translation;
    std::optional<Vector> rotation;
    float opacity = 0.0f;
};

// The camera size (points) fitted into the area's size: the full height when
// the area is wider than the camera, else the full width.
VORTIQKELVANEAPP_EXPORT QSizeF fittedCameraSize(QSizeF areaSize, QSizeF cameraSize);

// The target of a position. A full-screen target with an empty camera or area
// size has no scale.
VORTIQKELVANEAPP_EXPORT Target targetForPosition(int position, QSizeF areaSize, QSizeF cameraSize, const PIPState &pip);

} // namespace CameraPlacement
