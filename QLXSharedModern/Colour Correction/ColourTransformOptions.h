#pragma once
// What one profile contributes to a colour transform (its options), and the
// conversion data a transform is sampled into: a list of steps, each a
// lookup table over a regular grid of the input channels.
//
// Threads: plain values; share them between threads freely once made.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Colour Correction/ColourProfile.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <vector>

enum class ColourRenderingIntent { Perceptual, RelativeColorimetric };
enum class ColourTransformTag { DeviceToPCS, PCSToDevice };

struct QLXSHAREDMODERN_EXPORT ColourTransformProfileOptions
{
    ColourProfilePtr profile;
    ColourRenderingIntent renderingIntent = ColourRenderingIntent::Perceptual;
    ColourTransformTag transformTag = ColourTransformTag::DeviceToPCS;
    bool blackPointCompensation = false;

    // "{profile = <description>; renderingIntent = ...; transformTag = ...;
    // blackPointCompensation = 0|1}", for messages.
    QString description() const;
};

// One step of conversion data: gridPoints^inputChannels entries of
// outputChannels unsigned 16-bit values (native byte order, 0-65535). The
// first input channel varies slowest, the last fastest: the entry of grid
// indices (a, b, c) lies at a*n*n + b*n + c, its components in output order.
struct QLXSHAREDMODERN_EXPORT ColourConversionStep
{
    QByteArray lut3D;
    int inputChannels = 0;
    int outputChannels = 0;
    int gridPoints = 0;
    // Whether the transform gives every 8-bit colour back within half a
    // level, so that leaving the table out draws what it would draw. Judged
    // on the grid and on every level of the grey, primary and secondary
    // ramps (RGB to RGB only; false otherwise).
    bool leavesColoursUnchanged = false;
};

using ColourConversionData = std::vector<ColourConversionStep>;
