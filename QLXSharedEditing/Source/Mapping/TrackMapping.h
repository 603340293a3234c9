#pragma once
// The timeline's track rows: every visible segment of a group sits in a
// track whose ID equals the segment's zOrder (a larger ID is a higher row;
// IDs need not be contiguous). Putting a segment that is not being dragged
// into a track writes the track's ID into its zOrder, and a zOrder changed
// elsewhere moves the segment into the matching track (zOrderChangedFor).
// Pan/zoom segments all report track kSpecialSegmentIDStart (12500); the
// editable rows run from -200 to 12499. Segments invisible in the track view
// are never held; those ignored for overlap overlap nothing.
//
// MappedTrack is one row; TrackRange the pixel extent of a row.
//
// Threads: no locks. The mapping belongs to the main thread: the layout
// manager applies the group's reports there, in order, and the views read it
// there.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BasicSegment;
class SegmentDragState;
class TrackMappingDelegate;

namespace plat {
class UndoManager;
}

class QLXSHAREDEDITING_EXPORT MappedTrack
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;
    using SegmentList = std::vector<SegmentPtr>;

    // A height of 0 is logged (such a row cannot be seen).
    MappedTrack(qint64 trackID, int height, SegmentList segments = {});
    static std::shared_ptr<MappedTrack> mappedTrackWithID(qint64 trackID, SegmentList segments, int height);

    qint64 trackID() const { return m_trackID; }
    void setTrackID(qint64 trackID) { m_trackID = trackID; }
    int height() const { return m_height; }
    // Sets the height as given (a height the mapping asked its delegate for
    // is then asked again at the next height layout).
    void setHeight(int height);
    const SegmentList &segments() const { return m_segments; }
    const SegmentList &segmentsExcludingDraggedSegments() const { return m_segmentsExcludingDragged; }

    // Appends the segments in order and moves each one that is not being
    // dragged onto this track (its zOrder becomes the ID). Fails, adding
    // none, when one of them is here already.
    bool addSegments(const SegmentList &segments, plat::ErrorPtr *error = nullptr);
    // Every occurrence; absent ones are ignored.
    void removeSegments(const SegmentList &segments);
    bool containsSegment(const SegmentPtr &segment) const;
    // The track's segments except those listed (the ones being dragged).
    void constructSegmentsExcludingThoseBeingDraggedUsing(const SegmentList &dragged);

    // The same ID and height, own lists of the same segments.
    std::shared_ptr<MappedTrack> copy() const;
    // "MappedTrack, ID: 3, Height: 32, 2 segments".
    QString description() const;

private:
    friend class TrackMapping;
    // What a height from the delegate was worked out from: the segment
    // list's version, the ID, the segments' content (segmentcontent::epoch())
    // and the delegate.
    struct HeightSource
    {
        quint64 segmentsVersion = 0;
        qint64 trackID = 0;
        std::uint64_t contentEpoch = 0;
        const TrackMappingDelegate *delegate = nullptr;
        bool operator==(const HeightSource &) const = default;
    };
    static quint64 nextSegmentsVersion();

    qint64 m_trackID;
    int m_height;
    SegmentList m_segments;
    // A process-wide count taken anew at every change of the list (so no two
    // different lists of any rows share one); a copy keeps it with the list.
    quint64 m_segmentsVersion = nextSegmentsVersion();
    std::optional<HeightSource> m_heightSource;
    SegmentList m_segmentsExcludingDragged;
    // What the list above was made of, so that asking again with the same
    // dragged segments over the same row costs one comparison.
    std::optional<quint64> m_excludingMadeAt;
    std::vector<const BasicSegment *> m_excludingMadeFor;
};

// Supplies row heights (the timeline container).
class QLXSHAREDEDITING_EXPORT TrackMappingDelegate
{
public:
    virtual ~TrackMappingDelegate();
    virtual int trackMappingHeightOfMappedTrack(const MappedTrack &track) = 0;
    // Whether a row's height depends on nothing but the row's ID, its
    // segments and their content: the mapping then keeps each row's height
    // until one of those changes (a drag step changes a few rows of many,
    // and every step lays the heights out).
    virtual bool heightDependsOnlyOnTheRow() const { return false; }
};

// The vertical pixel extent of a row.
struct QLXSHAREDEDITING_EXPORT TrackRange
{
    int start = 0;
    int height = 0;

    static TrackRange rangeWithStartPixel(int start, int height) { return TrackRange {start, height}; }
    int end() const { return start + height; }
    float center() const { return float(start) + 0.5f * float(height); }
    // The same height centred over the other range (start truncated).
    TrackRange centerOverVertical(const TrackRange &other) const;
};

class QLXSHAREDEDITING_EXPORT TrackMapping : public std::enable_shared_from_this<TrackMapping>
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;
    using SegmentList = std::vector<SegmentPtr>;
    using TrackPtr = std::shared_ptr<MappedTrack>;

    static const QString kBadZInModelException; // "BadZInModel"
    // The answer of every lookup that finds no track: the smallest int.
    static constexpr int trackNotFoundID() { return std::numeric_limits<int>::min(); }
    // One row of the timeline (the segment layer's base track height).
    static constexpr int kBaseTrackHeight = 32;

    TrackMapping();
    ~TrackMapping();
    // A mapping of the segments' own tracks; null (and *error) when two of
    // them cannot share their track.
    static std::shared_ptr<TrackMapping> mappingWithSegments(const SegmentList &segments,
                                                             plat::ErrorPtr *error = nullptr);

    // --- Settings -----------------------------------------------------------------------
    bool sendNotifications() const { return m_sendNotifications; }
    void setSendNotifications(bool send) { m_sendNotifications = send; }
    bool draggingInProgress() const { return m_draggingInProgress; }
    void setDraggingInProgress(bool dragging) { m_draggingInProgress = dragging; }
    int maximumTrackIDWhenGrowing() const { return m_maximumTrackIDWhenGrowing; }
    void setMaximumTrackIDWhenGrowing(int id) { m_maximumTrackIDWhenGrowing = id; }
    int minimumTrackIDWhenGrowing() const { return m_minimumTrackIDWhenGrowing; }
    void setMinimumTrackIDWhenGrowing(int id) { m_minimumTrackIDWhenGrowing = id; }
    int defaultTrackHeight() const { return m_defaultTrackHeight; }
    void setDefaultTrackHeight(int height) { m_defaultTrackHeight = height; }
    void setUndoManager(const std::shared_ptr<plat::UndoManager> &undoManager) { m_undoManager = undoManager; }
    std::shared_ptr<TrackMappingDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<TrackMappingDelegate> delegate) { m_delegate = std::move(delegate); }
    const SegmentList &sortedSegmentsBeforeDrag() const { return m_sortedSegmentsBeforeDrag; }
    void setSortedSegmentsBeforeDrag(SegmentList segments)
    {
        m_sortedSegmentsBeforeDrag = std::move(segments);
        m_copiesBeforeDragByUid.reset();
    }

    // --- Queries ------------------------------------------------------------------------
    // The lowest and highest IDs (INT_MAX and INT_MIN without tracks).
    int minTrackID() const;
    int maxTrackID() const;
    // The span of IDs (counting IDs without a track); 0 without tracks.
    int numberOfTracks() const;
    std::vector<qint64> trackKeysInAscendingOrder() const;
    // Ascending ID.
    std::vector<TrackPtr> tracks() const;
    SegmentList segments() const;
    SegmentList segmentsExcludingTransitions() const;
    TrackPtr getTrack(qint64 trackID) const;
    // Made (with the delegate's height) when missing.
    TrackPtr getOrCreateTrack(qint64 trackID);
    TrackPtr getOrCreateACopyOfTrack(int trackID);
    TrackPtr getCopyOfTrack(int trackID) const;
    TrackPtr getTrackWithSegmentUID(const QString &uid) const;
    TrackPtr getTrackWithThisSegmentBasedOnSegmentSnappedZOrder(const SegmentPtr &segment) const;
    TrackPtr firstTrackGreaterThanOrEqualTo(int trackID) const;
    TrackPtr firstTrackLessThanOrEqualTo(int trackID) const;
    // The track's height, or the default height for a missing or 0 one.
    qint64 preferredHeightOfTrackWithID(int trackID) const;
    bool doSegmentsHaveAZOrderLessThan(int zOrder) const;
    // Whether the segment's time (its dragged time while a drag is in
    // progress) meets another segment of the track; touching is no overlap,
    // a range that is not valid meets everything.
    bool doesSegmentOverlapAnythingInTrack(const SegmentPtr &segment, const TrackPtr &track) const;
    bool doAnySegmentsOverlapInTheirOwnTrack() const;
    bool doAnySegmentsInMappingOverlapIfAddedStartingAt(const TrackMapping &mapping, int trackID) const;
    // The lowest track (never below 0) the segment fits in; past the top
    // when it fits nowhere; trackNotFoundID without tracks.
    int findNextNonOverlappingSegmentZOrderForSegment(const SegmentPtr &segment) const;
    // Calls the block per track (ascending, or descending) until it answers false.
    void iterateTracks(const std::function<bool(const TrackPtr &)> &block, bool descending = false) const;
    static SegmentList segmentsSortedInAscendingZOrder(const SegmentList &segments);
    static qint64 nextTrackKey(qint64 trackID, bool forward) { return forward ? trackID + 1 : trackID - 1; }
    // "Mapping, min: 0, max: 3, 4 tracks".
    QString description() const;
    QString longDescription() const;
    // "0 (2),3 (1)".
    QString describeTrackIDs() const;

    // --- Construction, copies, undo -------------------------------------------------------
    // An independent mapping of the same tracks (the segments are shared).
    std::shared_ptr<TrackMapping> copy() const;
    void stealMappingFrom(const TrackMapping &source);
    void createUndoOperation(const QString &actionName = QString());

    // --- Changes --------------------------------------------------------------------------
    bool addSegmentToTrack(const SegmentPtr &segment, qint64 trackID, plat::ErrorPtr *error = nullptr);
    // Into the track of its snapped zOrder, unless it overlaps something there.
    bool addSegmentAsIs(const SegmentPtr &segment, plat::ErrorPtr *error = nullptr);
    // The mapping's rows shifted so that its lowest zOrder lands on trackID;
    // false, changing nothing, when a segment would overlap (or, with an
    // error named "BadZInModel", when a segment cannot be moved there).
    bool addMapping(const TrackMapping &mapping, int trackID, plat::ErrorPtr *error = nullptr);
    bool constructTracksFromSegments(const SegmentList &segments, plat::ErrorPtr *error = nullptr);
    // First-fit packing from trackID; changes nothing on failure.
    bool coalesceSegments(const SegmentList &segments, int trackID, plat::ErrorPtr *error = nullptr);
    bool coalesceSegmentsStartingAt(int trackID, plat::ErrorPtr *error = nullptr);
    bool coalesce(plat::ErrorPtr *error = nullptr);
    // Moves the tracks from trackID up by gap.
    bool insertGap(int gap, int trackID, plat::ErrorPtr *error = nullptr);
    void deleteTrackWithID(qint64 trackID);
    bool deleteEmptyTracksAtStartOrEnd();
    void deleteEmptyTracksBelowTrackID(int trackID);
    void deleteReferencesToSegments(const SegmentList &segments);
    // Rebuilds the tracks from the segments' zOrders; the old tracks come
    // back when a segment cannot go to its track.
    bool resortSegmentsIntoCorrectMappedTracks(plat::ErrorPtr *error = nullptr);
    bool zOrderChangedFor(const SegmentList &segments, plat::ErrorPtr *error = nullptr);
    void temporarilyStopProcessingExternalZOrderNotifications();
    bool processExternalZOrderNotifications(plat::ErrorPtr *error = nullptr);
    bool ignoreExternalZOrderChanges() const { return m_ignoreExternalZOrderChanges; }
    bool zOrderChangeReceivedWhileInTemporaryIgnoreState() const { return m_zOrderChangeReceivedWhileIgnoring; }
    void setHeightsOfAllTracks();
    void setNeedsHeightLayout();

    // --- Drags (see TrackMappingDragging.cpp) -------------------------------------------
    static const QString kCantFitError; // "CantFit"
    // Overlap tests use dragged times; copies of the segments are kept.
    void draggingStarted(const SegmentList &segments);
    // The zOrder the segment had when the drag started (0 when unknown).
    int findOriginalZOrderForSegment(const SegmentPtr &segment) const;
    SegmentPtr getCopyOfSegmentBeforeDrag(const SegmentPtr &segment) const;
    // The held segments being dragged, ascending zOrder. While a drag is in
    // progress the answer is kept and reused as long as the mapping holds as
    // many segments as when it was found and each of them is still dragged
    // (every step asks, and reading every segment's flag would cost more
    // than the step); a segment that starts being dragged in the middle of a
    // drag without any change to the mapping's members joins at the next
    // drag. draggingStarted and draggingEnded forget it.
    SegmentList draggedSegments() const;
    // Moves the dragged segments by the delta kept inside the growth window
    // and lays the rows out again; false with an error named "CantFit" when
    // the dragged rows cannot fit, or with the relayout's error.
    bool setAndClampDraggedSegmentsToZOrderDelta(int delta, bool layDownDraggedSegmentsFirst,
                                                 plat::ErrorPtr *error = nullptr);
    bool relayoutForDraggedSegments(const TrackMapping &draggedMapping, bool layDownDraggedSegmentsFirst,
                                    plat::ErrorPtr *error = nullptr);
    // Without priority for the dragged segments: only they are put down again.
    bool relayoutDraggedSegmentsOverTheOthers(const TrackMapping &draggedMapping, plat::ErrorPtr *error = nullptr);
    bool relayoutSegmentsInPlace(const SegmentList &segments, TrackMapping &into, plat::ErrorPtr *error = nullptr);
    bool relayoutRemainingSegments(const SegmentList &segments, TrackMapping &into, bool allowGrowth,
                                   bool treatTransitionsAsConnected, plat::ErrorPtr *error = nullptr);
    TrackPtr nextTrackThatWillAccept(const SegmentList &segments, qint64 startingAt);
    bool addSegmentWithNoOverlap(const SegmentPtr &segment, qint64 startingAt, bool allowGrowth,
                                 plat::ErrorPtr *error = nullptr);
    void draggingEnded();
    bool deleteEmptyTracksThatDidntExistBefore();

private:
    struct Placement
    {
        SegmentPtr segment;
        qint64 track;
    };
    // Where addMapping would put each segment; false when one would overlap.
    bool planMapping(const TrackMapping &mapping, int trackID, std::vector<Placement> *placements) const;
    // The time the overlap tests use.
    plat::MediaTimeRange overlapRangeOf(const SegmentPtr &segment) const;

    // The segments a drag step leaves in one row (those not dragged), sorted
    // by their overlap range's start with the running latest end, so that
    // putting a dragged segment down asks only the ones its range may meet.
    // Kept across the steps of a drag while the row's remaining segments,
    // their ranges and their drag values are the same.
    struct StayingRow
    {
        struct Entry
        {
            const BasicSegment *segment = nullptr;
            QString uid;
            plat::MediaTimeRange range;
        };
        SegmentList source; // the row's remaining segments, in order (held, so none is mistaken for another)
        std::vector<quint64> revisions; // their content revisions then
        std::vector<std::shared_ptr<const SegmentDragState>> dragStates;
        std::vector<quint64> dragChanges; // their drag states' change counts then
        std::vector<Entry> byStart; // numeric ranges of no negative length
        std::vector<plat::MediaTime> latestEnd; // of byStart[0..i]
        std::vector<Entry> always; // every other range: always compared
        bool dragging = false; // the mapping's draggingInProgress then
        quint64 validatedInStep = 0;
    };
    // The row's index of its first `staying` segments, made or checked once a step.
    const StayingRow &stayingRowOf(const MappedTrack &track, std::size_t staying);
    // doesSegmentOverlapAnythingInTrack for a dragged segment put down by a
    // drag step: the row's first `staying` segments through their index,
    // the dragged ones put there before it one by one.
    bool draggedSegmentOverlapsRow(const SegmentPtr &segment, const TrackPtr &track, std::size_t staying);
    using OverlapTest = std::function<bool(const SegmentPtr &segment, const TrackPtr &track)>;
    // addSegmentWithNoOverlap with its own overlap test.
    bool addSegmentWithNoOverlap(const SegmentPtr &segment, qint64 startingAt, bool allowGrowth, plat::ErrorPtr *error,
                                 const OverlapTest &overlaps);

    std::map<qint64, TrackPtr> m_tracks; // ascending ID
    bool m_sendNotifications = false;
    bool m_draggingInProgress = false;
    bool m_ignoreExternalZOrderChanges = false;
    bool m_zOrderChangeReceivedWhileIgnoring = false;
    int m_maximumTrackIDWhenGrowing = 0;
    int m_minimumTrackIDWhenGrowing = 0;
    int m_defaultTrackHeight = kBaseTrackHeight;
    std::weak_ptr<plat::UndoManager> m_undoManager;
    std::shared_ptr<TrackMappingDelegate> m_delegate;
    SegmentList m_sortedSegmentsBeforeDrag;
    // The first copy of each uid in m_sortedSegmentsBeforeDrag, made on the
    // first look-up after the list is set (every drag step looks up every
    // segment).
    mutable std::optional<QHash<QString, SegmentPtr>> m_copiesBeforeDragByUid;
    // draggedSegments() of the drag under way and how many segments the
    // mapping held then.
    mutable std::optional<SegmentList> m_draggedDuringDrag;
    mutable std::size_t m_heldWhenDraggedFound = 0;
    // The remaining segments of each row a drag step put dragged segments
    // into; a drag's start and end forget them.
    std::map<qint64, StayingRow> m_stayingRows;
    quint64 m_dragStep = 0;
    std::size_t heldSegmentCount() const;
};
