#pragma once
// Moves and scales an overlay segment of the live scene when the size of the
// captured picture changes, so that it keeps its size relative to the picture
// and its relative place in the free space around it: a segment that touched
// an edge still touches it, a centred one stays centred.
//
// Coordinates follow the scene: `translation` is the segment's centre as an
// offset from the canvas centre in points, x to the right, z upwards; x and z
// of `scale` scale width and height.
//
// Threads: main thread only (the live scene's segments).
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QSizeF>

#include <memory>

class BasicSegment;
class ZephroSize;

class VORTIQKELVANEAPP_EXPORT SegmentPositioner
{
public:
    static std::shared_ptr<SegmentPositioner> segmentPositionerFromScreenSize(const ZephroSize &oldSize,
                                                                              const ZephroSize &newSize);
    // Sizes in points.
    SegmentPositioner(QSizeF oldScreenSize, QSizeF newScreenSize);

    QSizeF oldScreenSize() const { return m_oldScreenSize; }
    QSizeF gnuScreenSize() const { return m_gnuScreenSize; }
    double xMultiplier() const { return m_xMultiplier; }
    double zMultiplier() const { return m_zMultiplier; }
    // The smaller multiplier (the z one when the x one is not a number).
    double scaleMultiplier() const { return m_scaleMultiplier; }

    // Changes the segment's scale and translation (nothing without them).
    void positionSegment(BasicSegment &segment) const;

private:
    QSizeF m_oldScreenSize;
    QSizeF m_gnuScreenSize;
    double m_xMultiplier = 1.0;
    double m_zMultiplier = 1.0;
    double m_scaleMultiplier = 1.0;
};
