#pragma once
// The colour set a segment is painted with on the timeline: a light inner
// face with a brighter top and a darker rim with a highlight, all derived
// from one base colour. One shared set exists per named colour; each kind of
// segment takes its named colour (colourForSegment), a locked segment is
// drawn with the set's dimmed variant, and a faint copy serves as a
// background. The rim and the face are each drawn as a vertical gradient,
// built from the colours on first request. A segment keeps its set in its
// property bag, so the set is archived with it (gradients only once built:
// a missing one is built again from the colours).
//
// There is no value equality between colour sets: a copy is another set.
//
// Threads: the four colours never change after derivation; the locked
// variant and the gradients are made on first request under the set's own
// leaf lock, and the table of named colours under a process-wide leaf lock.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Coding.h"

#include <QtGui/QColor>
#include <QtGui/QGradient>

#include <memory>
#include <mutex>

class BasicSegment;
class SegmentColor;
using SegmentColorPtr = std::shared_ptr<SegmentColor>;

class QLXSHAREDEDITING_EXPORT SegmentColor : public plat::Coding
{
public:
    static const QString kClassName; // "SegmentColor"

    SegmentColor();
    ~SegmentColor() override;

    // A new set derived from the base colour: the saturation scaled by the
    // factor (clamped to 0..1), the inner face's brightness by the other.
    static SegmentColorPtr colorForBaseColor(const QColor &base, float saturationFactor = 1.0f,
                                             float brightnessFactor = 1.0f);
    // The shared set of the name, made from the RGB components (0-255) on
    // the first request of that name.
    static SegmentColorPtr singletonColorFor(float red, float green, float blue, float alpha, const QString &name);

    // The named colours of the segment kinds.
    static SegmentColorPtr white();
    static SegmentColorPtr grey();
    static SegmentColorPtr audioSegment();
    static SegmentColorPtr yellow();
    static SegmentColorPtr purple();
    static SegmentColorPtr blackTrack();
    static SegmentColorPtr metadataSegment();
    static SegmentColorPtr keypressSegment();
    static SegmentColorPtr pictureSegment();
    static SegmentColorPtr defaultRed();
    static SegmentColorPtr rippleDeleteRed();
    static SegmentColorPtr exportRangeYellow();
    static SegmentColorPtr shapeText();
    static SegmentColorPtr shapeGesture();
    static SegmentColorPtr shapeRect();
    static SegmentColorPtr shapeOval();
    static SegmentColorPtr shapeArrow();
    static SegmentColorPtr shapeLine();

    // The named colour of the segment's kind (the shared instance).
    static SegmentColorPtr colourForSegment(const BasicSegment &segment);

    // A new faint set for backgrounds: the four colours of the given set at
    // alpha 0.2; its gradients are built anew.
    static SegmentColorPtr colorAsBackground(const SegmentColor &colour);

    // The dimmed set drawn for locked segments: made once, then the same
    // object on every call.
    SegmentColorPtr lockedVariant() const;
    // An independent set with the same colours.
    SegmentColorPtr copy() const;

    QColor outerDarknessColour() const { return m_outerDarknessColour; }
    QColor outerHighlightColour() const { return m_outerHighlightColour; }
    QColor innerTop() const { return m_innerTop; }
    QColor innerColour() const { return m_innerColour; }

    // The rim's gradient (the highlight at 0, the dark colour from 0.45 on)
    // and the face's (the top at 0, the face colour at 1), top to bottom;
    // built on first request and then kept.
    QGradientStops outerGradient() const;
    QGradientStops innerGradient() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    QColor m_outerDarknessColour;
    QColor m_outerHighlightColour;
    QColor m_innerTop;
    QColor m_innerColour;
    mutable std::mutex m_lockedMutex; // leaf
    mutable SegmentColorPtr m_lockedVariant; // guarded by m_lockedMutex
    mutable QGradientStops m_outerGrad; // guarded by m_lockedMutex; empty until built
    mutable QGradientStops m_innerGrad; // guarded by m_lockedMutex; empty until built
};
