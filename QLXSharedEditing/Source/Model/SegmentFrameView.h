#pragma once
// What the scene reads of one segment for a frame, copied into one object
// that never changes: the start and duration of the target range, the
// visual properties, and the opacity and pan/zoom effects' keyframes as
// they stand once regenerated from their ramps. BasicSegment::frameView()
// answers the view made after the segment's last change, so a renderer that
// reads thousands of segments per frame takes no lock and looks no effect
// up while nothing changes.
//
// A view remembers the change counts it was made at (the segment's content
// revision, its drag state's change count) and holds the two effects'
// immutable keyframe lists; it is current while each count still reads the
// same and each effect still holds the list the view holds (its address, an
// atomic, so the check takes no lock either). Each of those changes also moves the process-wide
// frame-inputs epoch: while the epoch stands, a view found current before is
// current still, and a read looks at nothing but the view. A change finished
// before a read starts is seen by that read.
//
// A reader of many segments keeps their views in a SegmentFrameViewSet
// (below): while the epoch stands it touches no segment at all.
//
// Threads: a view is immutable (but for the epoch it was last found current
// at, an atomic) and may be read on any thread; see BasicSegment::frameView()
// for how it is published.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include <QtCore/QVariant>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class BasicEffect;
class BasicSegment;
class SegmentDragState;

class QLXSHAREDEDITING_EXPORT SegmentFrameView
{
public:
    using Vector = std::array<double, 3>;

    // The target range's start and duration in seconds.
    double startSeconds() const { return m_startSeconds; }
    double durationSeconds() const { return m_durationSeconds; }
    const Vector &translation() const { return m_translation; }
    const Vector &scale() const { return m_scale; }
    const Vector &rotation() const { return m_rotation; }
    // The segment's opacity property (1 when none is stored).
    float opacity() const { return m_opacity; }

    // The effect values at seconds from the segment's start, as
    // BasicEffect::getValueForTime() answers them; a null variant when the
    // segment has no such effect.
    bool hasOpacityEffect() const { return m_opacityCurve.present; }
    QVariant opacityEffectValue(double seconds) const { return m_opacityCurve.valueForTime(seconds); }
    bool hasPanZoomEffect() const { return m_panZoomCurve.present; }
    QVariant panZoomEffectValue(double seconds) const { return m_panZoomCurve.valueForTime(seconds); }

    // Whether nothing the view copied has changed since it was made.
    bool isCurrentFor(const BasicSegment &segment) const;

private:
    friend class BasicSegment;

    // One effect's values: its keyframe list, else the default value's number.
    struct Curve
    {
        bool present = false;
        KeyframeContainerImpl::ListPtr keyframes;
        QVariant fallback;
        QVariant valueForTime(double seconds) const;
    };

    struct Counts
    {
        std::uint64_t content = 0;
        std::uint64_t drag = 0;
        bool operator==(const Counts &) const = default;
    };
    // The counts as they read now for these objects.
    static Counts countsNow(const BasicSegment &segment, const SegmentDragState *drag);
    static Curve curveOf(const std::shared_ptr<BasicEffect> &effect);
    // Whether the effect still holds the curve's keyframe list.
    static bool holdsList(const BasicEffect *effect, const Curve &curve);

    Counts m_madeAt;
    // The frame-inputs epoch (FrameInputsEpoch.h) at which the view was last
    // found current: while the epoch still reads the same, nothing anywhere
    // changed and the counts need no look. The one field that changes.
    mutable std::atomic<std::uint64_t> m_currentAtEpoch {0};
    double m_startSeconds = 0;
    double m_durationSeconds = 0;
    Vector m_translation {0, 0, 0};
    Vector m_scale {1, 1, 1};
    Vector m_rotation {0, 0, 0};
    float m_opacity = 1.0f;
    // Held so their change counts and keyframe lists can be compared; the
    // view reads nothing else of them.
    std::shared_ptr<const SegmentDragState> m_drag;
    std::shared_ptr<const BasicEffect> m_opacityEffect;
    std::shared_ptr<const BasicEffect> m_panZoomEffect;
    Curve m_opacityCurve;
    Curve m_panZoomCurve;
};

// The frame views of a list of segments as one reader (a scene, an encoder)
// keeps them from frame to frame. While the frame-inputs epoch stands and
// the list holds the same segments, the views of the last read are answered
// again without touching a segment; otherwise each segment is asked for its
// view (BasicSegment::frameView()).
//
// Threads: belongs to the one thread that reads through it.
class QLXSHAREDEDITING_EXPORT SegmentFrameViewSet
{
public:
    using Views = std::vector<std::shared_ptr<const SegmentFrameView>>;

    // The views of the segments, in their order (null segments: null views).
    const Views &viewsOf(const std::vector<std::shared_ptr<BasicSegment>> &segments);

private:
    std::uint64_t m_epoch = 0;
    std::vector<const BasicSegment *> m_segments;
    Views m_views;
};
