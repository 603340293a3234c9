#pragma once
// A transition: a segment of a group that blends one segment into the next.
// It either joins two segments that follow each other on one track (a
// between transition, centred on their cut) or lies inside one segment, at
// its start (an in-transition: only a to-segment) or at its end (an
// out-transition: only a from-segment). The joined segments name it as their
// outTransition (the from-segment) and inTransition (the to-segment).
//
// Ownership: the group's member list owns the transition and its segments;
// the segments hold their transitions, and the transition refers back to
// them weakly (no cycle). It also keeps their uids, so a copy of a
// transition (an undo snapshot, the clipboard) can be bound again to the
// members with those uids once it is added to a group.
//
// Archive: "TransitionSegment" (a "BasicSegment"); the joined segments are
// archived as objects under "fromSegment" and "toSegment", so a decoded
// transition refers to the very members decoded with it.
//
// Threads: as every segment: edited on the model's thread; the from/to
// references are guarded by the bag lock.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class QLXSHAREDEDITING_EXPORT TransitionSegment : public BasicSegment
{
public:
    static const QString kClassName; // "TransitionSegment"
    // Bag keys of the settings.
    static const QString kTransitionTypeKey; // "transitionType"
    static const QString kTransitionCurveKey; // "transitionCurve"
    static const QString kTransitionPropertiesKey; // "transitionProperties"
    // Archive keys of the joined segments.
    static const QString kFromSegmentKey; // "fromSegment"
    static const QString kToSegmentKey; // "toSegment"

    // The shortest transition: 0.1 s (timescale 1000), and its half.
    static plat::MediaTime minimumTransitionDuration();
    static plat::MediaTime halfMinimumTransitionDuration();

    // A new transition (T: this class or a kind of it) over the range,
    // joining the segments (either may be null), not yet in a group. Its
    // track is that of its segments.
    template <class T = TransitionSegment>
    static std::shared_ptr<T> transitionSegmentFrom(const std::shared_ptr<BasicSegment> &from,
                                                    const std::shared_ptr<BasicSegment> &to,
                                                    const plat::MediaTimeRange &range)
    {
        auto transition = BasicSegment::segmentWithTimeRange<T>(range);
        transition->setFromSegment(from);
        transition->setToSegment(to);
        transition->adoptTrackOfSegments();
        return transition;
    }

    // --- The joined segments --------------------------------------------------
    std::shared_ptr<BasicSegment> fromSegment() const;
    void setFromSegment(const std::shared_ptr<BasicSegment> &segment);
    std::shared_ptr<BasicSegment> toSegment() const;
    void setToSegment(const std::shared_ptr<BasicSegment> &segment);
    // Points the transition at the member standing for the from- (to-)
    // segment's uid, null while there is none; the uid stays, so the member
    // can still be bound when it joins later.
    void resolveFromSegment(const std::shared_ptr<BasicSegment> &member);
    void resolveToSegment(const std::shared_ptr<BasicSegment> &member);
    // The uids of the joined segments (kept when the segments themselves are
    // gone, as in a copy); empty when there is none.
    QString fromSegmentUID() const;
    QString toSegmentUID() const;
    bool hasFromSegment() const { return !fromSegmentUID().isEmpty(); }
    bool hasToSegment() const { return !toSegmentUID().isEmpty(); }
    // True when it lies inside one segment (no from- or no to-segment).
    bool isContainedInSegment() const override;
    // True unless the from- or the to-segment is drawn; always true without
    // a to-segment. Such a transition has no picture of its own.
    bool isAudioOnlyTransition() const;
    // The transition itself, then the segments it joins (those present).
    std::vector<std::shared_ptr<BasicSegment>> segmentsAndDependents() const override;
    // Null for a between transition, else the from-segment when set, else the to-segment.
    std::shared_ptr<BasicSegment> containingSegment() const;
    std::shared_ptr<BasicSegment> transitionFromSegment() const override { return fromSegment(); }
    std::shared_ptr<BasicSegment> transitionToSegment() const override { return toSegment(); }
    // Whether it still fits its segments: an in-transition still starts with
    // its to-segment, an out-transition still ends with its from-segment
    // (within 1 ms); a between transition's segments are on one track and
    // touch (within 1 ms). A transition whose segment is gone does not fit.
    bool isValid() const;

    // Sets the range through the segment base; when it is accepted and a
    // joined segment holds sound, the audio is marked modified on the default
    // redraw queue (every move of a transition comes through here).
    bool setTargetTimeRange(const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr) override;

    // --- Durations ---------------------------------------------------------------
    // Half the duration (the part on each side of a between transition's cut).
    plat::MediaTime halfDuration() const;

    // --- Settings ------------------------------------------------------------------
    QString transitionType() const;
    // Stores the type and resets the settings to the type's defaults (a copy
    // of those registered for it; none registered: no settings).
    void setTransitionType(const QString &type);
    int transitionCurve() const;
    void setTransitionCurve(int curve);
    QVariantMap transitionProperties() const;
    void setTransitionProperties(const QVariantMap &properties);
    // The defaults a transition kind's settings start from.
    static void registerDefaultsForTransitionType(const QString &type, const QVariantMap &defaults);
    static QVariantMap defaultsForTransitionType(const QString &type);
    // Takes over the other transition's type, curve and a deep copy of its settings.
    void copyTransitionPropertiesFrom(const TransitionSegment &other);

    // --- Segment kind ----------------------------------------------------------------
    // The track of its from-segment (of its to-segment without one); the
    // stored track when it has neither.
    int zOrder() const override;
    bool isSpecial() const override { return true; }
    bool isIgnoredForZOrderOverlap() const override { return true; }
    bool isNeverCutOrSplit() const override { return true; }
    // A transition has no transitions of its own to take along.
    std::vector<std::shared_ptr<BasicSegment>> segmentsToBeRemovedUponRemoval() const override { return {}; }
    // The copy keeps the references to (and uids of) the joined segments.
    std::shared_ptr<BasicSegment> copySegment() const override;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    // Stores the track of its segments as its own (so it survives a copy).
    void adoptTrackOfSegments();

private:
    std::weak_ptr<BasicSegment> m_fromSegment; // guarded by m_bagLock
    std::weak_ptr<BasicSegment> m_toSegment; // guarded by m_bagLock
    QString m_fromSegmentUID; // guarded by m_bagLock
    QString m_toSegmentUID; // guarded by m_bagLock
};

// A transition being dragged from the palette onto the timeline; an undo
// never puts one back.
class QLXSHAREDEDITING_EXPORT DraggedTransitionSegment : public TransitionSegment
{
public:
    static const QString kClassName; // "DraggedTransitionSegment"
};
