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
// archived as objects under "self.fromSegment" and "self.toSegment" (archives
// of earlier builds used "fromSegment" and "toSegment"; both are read), so a
// decoded transition refers to the very members decoded with it.
//
// Kind, curve and parameters live in the property bag ("transitionType",
// "transitionCurve", "transitionProperties"); the parameters of the kind are
// filled from TransitionFactory's table, missing entries only.
//
// Threads: as every segment: edited on the model's thread; the from/to
// references are guarded by the bag lock. A kind the table cannot fill is
// logged and presented once, on the main thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLXSHAREDEDITING_EXPORT TransitionSegment : public BasicSegment
{
public:
    static const QString kClassName; // "TransitionSegment"
    // Bag keys of the settings.
    static const QString kTransitionTypeKey; // "transitionType"
    static const QString kTransitionCurveKey; // "transitionCurve"
    static const QString kTransitionPropertiesKey; // "transitionProperties"
    // Observed key announced on every change of one parameter.
    static const QString kTransitionPropertyChangedKey; // "transitionPropertyChanged"
    // Prefix of the keys that read and write single parameters.
    static const QString kTransitionPropertiesPrefix; // "transitionProperties_"
    // Archive keys of the joined segments, and those earlier builds wrote.
    static const QString kFromSegmentKey; // "self.fromSegment"
    static const QString kToSegmentKey; // "self.toSegment"
    static const QString kLegacyFromSegmentKey; // "fromSegment"
    static const QString kLegacyToSegmentKey; // "toSegment"

    // --- User defaults of transitions ---------------------------------------
    static const QString kDefaultTransitionType; // "defaultTransitionType"
    static const QString kDefaultTransitionDuration; // "defaultTransitionDuration"
    static const QString kLastCustomTransitionDuration; // "lastCustomTransitionDuration"
    // Registers "crossfade", 2 and 2 with the standard user defaults (once).
    static void registerTransitionDefaults();
    static QString defaultTransitionType();
    // The default duration as a time of timescale 1000.
    static plat::MediaTime defaultTransitionDuration();
    static double lastCustomTransitionDuration();
    static void setLastCustomTransitionDuration(double seconds);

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
    // True unless the from- or the to-segment is drawn (an out-transition
    // of a drawn segment has a picture: that segment fading out); true
    // without either segment. Such a transition has no picture of its own.
    bool isAudioOnlyTransition() const;
    // The transition itself, then the segments it joins (those present).
    std::vector<std::shared_ptr<BasicSegment>> segmentsAndDependents() const override;
    // Null for a between transition, else the from-segment when set, else the to-segment.
    std::shared_ptr<BasicSegment> containingSegment() const;
    std::shared_ptr<BasicSegment> transitionFromSegment() const override { return fromSegment(); }
    std::shared_ptr<BasicSegment> transitionToSegment() const override { return toSegment(); }
    // Whether it still fits its segments, every time compared exactly: an
    // in-transition starts with its to-segment, an out-transition ends with
    // its from-segment; a between transition's segments are on one track and
    // touch, and it starts half its duration before that cut. One without
    // segments fits; one whose segment (named by uid) is gone does not.
    bool isValid() const;
    bool isBetweenTransition() const { return hasFromSegment() && hasToSegment(); }
    bool isOutTransition() const { return !isBetweenTransition() && hasFromSegment(); }
    bool isInTransition() const { return !isBetweenTransition() && hasToSegment(); }

    // Sets the range through the segment base; when it is accepted and a
    // joined segment holds sound, the audio is marked modified on the default
    // redraw queue (every move of a transition comes through here).
    bool setTargetTimeRange(const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr) override;
    bool setsTargetRangePlainly() const override;

    // --- Durations ---------------------------------------------------------------
    // Half the duration (the part on each side of a between transition's cut).
    plat::MediaTime halfDuration() const;

    // --- Kind, curve and parameters -------------------------------------------------
    QString transitionType() const;
    // Stores the kind, then fills the parameters it lacks with the kind's
    // defaults (values already there stay).
    void setTransitionType(const QString &type);
    unsigned transitionCurve() const;
    void setTransitionCurve(unsigned curve);
    // The parameters; an entry of another type in the bag is logged and
    // answered as an empty map (the bag keeps it).
    QVariantMap transitionProperties() const;
    void setTransitionProperties(const QVariantMap &properties);
    // One parameter by name (invalid when absent); setting announces the
    // "transitionProperties_<name>" key and "transitionPropertyChanged", an
    // invalid value removes the entry, an empty name does nothing.
    QVariant transitionProperty(const QString &name) const;
    void setTransitionProperty(const QString &name, const QVariant &value);
    // Fills the parameters the kind lacks from the factory's defaults; a
    // kind the factory does not know is logged and presented (once per
    // kind), nothing else changes. False then.
    bool setupTransitionDefaults();
    // Takes over the other transition's type, curve and a deep copy of its settings.
    void copyTransitionPropertiesFrom(const TransitionSegment &other);
    // "transitionProperties_<name>" reaches one parameter; other keys go to the base.
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;
    // The base's, the kind's defaults afterwards.
    void initWithTimeRange(const plat::MediaTimeRange &range) override;
    QVariantMap projectIndependentDefaults() override;
    void setProjectIndependentDefaults() override;
    QStringList observablePropertiesAffectingVisualization() const override;
    void upgradeObjectPropertiesAfterInitWithCoder() override;

    // --- Sets of segments ---------------------------------------------------------
    // 3 when the set holds both, 1 only a, 2 only b, 0 neither.
    static unsigned participationOf(const std::set<std::shared_ptr<BasicSegment>> &set,
                                    const std::shared_ptr<BasicSegment> &a, const std::shared_ptr<BasicSegment> &b);
    // The list read as (from, to) pairs (an odd last element is ignored):
    // the segments that are both some pair's first and some pair's second.
    static std::set<std::shared_ptr<BasicSegment>> setWithSegmentsRequiringTwoTransitions(
        const std::vector<std::shared_ptr<BasicSegment>> &segments);

    // --- Segment kind ----------------------------------------------------------------
    // A contained transition: the track of its from-segment (of its
    // to-segment without one), the stored track with neither. A between
    // transition: the from-segment's while it is dragged as the from-segment
    // is (both or neither), else the to-segment's.
    int zOrder() const override;
    bool allowsTranslation() const override { return false; }
    bool allowsRotation() const override { return false; }
    bool allowsRescalling() const override { return false; }
    bool hasVisualRepresentation() const override { return true; }
    // The project's canvas size (none outside a project).
    std::shared_ptr<ZephroSize> defaultSizeForSegment() override;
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
    // A placeholder at time 0 lasting the default duration, of that kind;
    // given parameters replace the kind's defaults unchanged.
    static std::shared_ptr<DraggedTransitionSegment> draggedTransitionSegmentWithType(
        const QString &type, const std::optional<QVariantMap> &properties = std::nullopt);
};
