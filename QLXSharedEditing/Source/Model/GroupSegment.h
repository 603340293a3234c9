#pragma once
// A segment that holds other segments: the members, each on an integer track
// (its zOrder), the collections formed over them and the observers told of
// membership and track changes. The Project is the group at the top of a
// recording's model; a group can also be a member of another group, with a
// timeline of its own whose zero lies at its target start in the parent.
//
// Threads: the member list (and everything derived from it: the cached
// content range, the collections, the bulk-change flags) is guarded by the
// one process-wide recursive model lock (ModelLock.h), held for every walk
// and change; readers get snapshots, never the live list. Nested groups take
// the same lock, so they never wait for each other. Observers, notifications
// and key-value changes are made on the changing thread from a snapshot of
// the observer list; a membership change announces while it still holds the
// model lock (observers may read the group), so an observer never waits for
// a thread that may take the model lock. Redraw reasons go to the redraw
// queue, whose lock is a leaf.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegmentNotification.h"
#include "QLXSharedEditing/Source/Model/GroupSegmentTrackIndex.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawScheduler.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaAssetTrack.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

class Asset;
class AssetManager;
class AudioVisualSegment;
class BasicEffect;
class MetadataRecorder;
class ScreencastAsset;
class ScreencastSegment;
class Gesture;
class QLXVector3;
class ZephroRect;
class ZephroSize;
class SegmentCollection;
class SubjectObserver;
class TransitionSegment;
class RangeEdit;
namespace plat {
class UndoManager;
}

// The notification posted for membership changes and changed properties of
// members, with the group as object.
QLXSHAREDEDITING_EXPORT extern const QString kGroupSegmentsChanged; // "kGroupSegmentsChanged"
QLXSHAREDEDITING_EXPORT extern const QString kGroupSegmentsProperty; // "segments"
QLXSHAREDEDITING_EXPORT extern const QString kChangeNotificationKeyName; // "kChangeNotificationKeyName"
QLXSHAREDEDITING_EXPORT extern const QString kChangeNotificationObject; // "kChangeNotificationObject"
QLXSHAREDEDITING_EXPORT extern const QString kChangeNotificationChange; // "kChangeNotificationChange"
// The track used when nothing else decides.
inline constexpr int defaultZOrderForSegments = 0;

class QLXSHAREDEDITING_EXPORT GroupSegment : public BasicSegment
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;
    using SegmentList = std::vector<SegmentPtr>;
    using SegmentSet = std::set<SegmentPtr>;
    using SegmentPredicate = std::function<bool(const SegmentPtr &)>;
    using RecursiveVisitor = std::function<bool(const std::shared_ptr<GroupSegment> &, const SegmentPtr &)>;

    static const QString kClassName; // "GroupSegment"
    static const QString kUidKey; // "uid"
    static const QString kSegmentsKey; // "kSegmentsKey"
    static const QString kCollectionsKey; // "collections"

    // An empty group, as decoding makes it (new uid, no members).
    GroupSegment();
    ~GroupSegment() override;

    // A new empty group over the range.
    static std::shared_ptr<GroupSegment> groupWithTimeRange(const plat::MediaTimeRange &range);
    void initWithTimeRange(const plat::MediaTimeRange &range) override;
    // Lets go of the observers of the group before it is thrown away.
    void cleanUp() override;

    // --- Archive --------------------------------------------------------------
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

    // --- Comparison -------------------------------------------------------------
    // Any group whose member list equals this one's element by element
    // (same class and uid).
    bool isEqualToGroup(const GroupSegment &other) const;
    // Changes with every change of a member, its order or the group's uid.
    quint64 complexHash() const override;
    // The hash equal groups share: made from the members' uids, in order.
    quint64 membersHash() const;

    // --- Copies -------------------------------------------------------------------------
    // Copies of the members keeping their uids, key-press links remade among
    // the copies.
    SegmentList segmentsWithDeepCopy() const;
    // A copy of any member keeping its uid, its media and both ranges.
    static SegmentPtr copyOfSegment(const SegmentPtr &segment);
    // The group with copies of its members (same uids, no owning group).
    std::shared_ptr<BasicSegment> copySegment() const override;

    // --- Undo snapshots ------------------------------------------------------------------
    // One member in an undo snapshot: its uid, class, track and ranges, and
    // its state, a copy of it that nobody changes while a snapshot holds it.
    // Snapshots share the state of a member unchanged between them, and of a
    // member that has only moved since (its record carries its new target
    // range), so a long project's edits copy only what they touch; a restore
    // that brings a member back makes a copy of its own from a shared state,
    // which stays as the other snapshots took it.
    struct SnapshotRecord
    {
        QString uid;
        std::type_index type = typeid(void);
        int track = 0;
        plat::MediaTimeRange target;
        plat::MediaTimeRange source;
        SegmentPtr state;
        // The member the record was taken from (compared, never followed: it
        // may be gone). A restore pairs a member with the record taken from
        // it, when their uids agree, without looking the uid up.
        const BasicSegment *takenFrom = nullptr;
    };
    // The record of a copy standing for itself (the copy's own ranges).
    static SnapshotRecord recordOfCopy(const SegmentPtr &copy);
    struct UndoSnapshot
    {
        std::vector<SnapshotRecord> records;
        // False when a member could not be copied: such a snapshot is never
        // restored (restoring it would delete that member).
        bool complete = true;
        bool animateReinsertions = false;
        QVariantMap extra;
        // Filled in the snapshot of the present during a restore: the members
        // the restore deleted.
        SegmentList segmentsToAdd;
        // Copies of the collections (matched back to members by uid); absent
        // when the snapshot ignores "collections".
        std::optional<std::vector<std::shared_ptr<SegmentCollection>>> collections;
    };
    using SnapshotPreparation = std::function<void(UndoSnapshot &)>;
    virtual UndoSnapshot prepareUndoState(const SnapshotPreparation &preparation = {}, bool animateReinsertions = false,
                                          const QStringList &ignoring = {}) const;
    // Brings the group back to the snapshot, joining its records and the
    // members on uid: a member whose record holds its own state and range is
    // left alone, one whose record holds its state with another range takes
    // the range alone, others take the record's state; members with no
    // record of their class leave, records with no member are re-inserted.
    // The assets are resolved first; if that, a member's restore or the
    // re-insertion fails, the group is left as it was and the answer is
    // false (the error is presented).
    using RestoreCompletion = std::function<void(const SegmentList &reinserted, const SegmentList &deleted)>;
    // `present` receives the snapshot of the state before the restore (with
    // the deleted members under segmentsToAdd): what the redo restores.
    bool performUndoUsingPreviousState(const UndoSnapshot &snapshot, const SnapshotPreparation &preparation = {},
                                       const RestoreCompletion &completion = {}, UndoSnapshot *present = nullptr);
    // For an undo or redo action whose restore failed (and changed nothing):
    // the step stays where it was, and the other stack as it is.
    void abandonRunningUndoStep() const;
    // The last step of every restore (for the project's own values).
    virtual void performUndoUsingPreviousStateLastStep(const UndoSnapshot &) {}
    void performUndoSelectingPreviouslySelectedSegments(const UndoSnapshot &snapshot);

    // --- Collections -----------------------------------------------------------------------
    using CollectionList = std::vector<std::shared_ptr<SegmentCollection>>;
    CollectionList segmentCollections() const;
    CollectionList segmentCollectionsWithDeepCopy() const;
    // Rebuilds collections over this group's members matched by uid; with
    // the flag, members no collection claims leave theirs.
    void createSegmentCollectionsFrom(const CollectionList &collections, bool removeCollectionsThatDontExist);
    // Joins the segments into one collection (one undo step "Add to Collection").
    std::shared_ptr<SegmentCollection> addSegmentsToCollection(const SegmentList &segments);
    std::shared_ptr<SegmentCollection> addSelectedSegmentsToCollection();
    std::shared_ptr<SegmentCollection> findCollectionFor(const SegmentList &segments);
    // Takes the segments out of their collections ("Break Collection").
    void removeSegmentsFromCollection(const SegmentList &segments);
    void removeSelectedSegmentsFromTheirCollections();
    void undoChangeToCollections(const UndoSnapshot &state);
    bool selectionIncludesCollection() const;

    // --- Member lists (snapshots, in member order) -----------------------------
    std::size_t numSegments() const;
    SegmentList segments() const;
    SegmentList segmentsExcludingTransitions() const;
    SegmentList draggedSegments() const;
    SegmentList selectedSegments() const;
    SegmentList selectedSegmentsInSelectionDateOrder() const;
    SegmentList lockedSegments() const;
    std::vector<std::shared_ptr<GroupSegment>> groupSegments() const;
    std::vector<std::shared_ptr<GroupSegment>> groupsIncludingUs();
    bool groupOwnsSegment(const SegmentPtr &segment) const;
    SegmentPtr findSegmentWithUID(const QString &uid) const;
    static SegmentPtr findSegmentWithUID(const QString &uid, const SegmentList &within);
    // Whether no two members share a uid and none lacks one, as the uid
    // index (kept as members come and go) knows them.
    bool memberUidsAreDistinct() const;
    // A member with the uid, else one inside the nested groups (null if none).
    SegmentPtr findSegmentWithUIDAtAnyDepth(const QString &uid);

    // Calls the visitor for every member in order, descending into nested
    // groups instead of passing them; false from the visitor stops the walk
    // and makes the answer false.
    bool iterateSegmentsRecursively(const RecursiveVisitor &visitor);

    // --- Walks and validation (snapshots: callbacks may change the group) ---------
    using SegmentVisitor = std::function<bool(const SegmentPtr &)>;
    // Members whose target range meets the range (the intersection is not
    // the zero range).
    SegmentList segmentsForTimeRange(const plat::MediaTimeRange &range) const;
    // The same, with each member's place in the member list (its index)
    // given alongside in memberPlaces.
    SegmentList segmentsForTimeRange(const plat::MediaTimeRange &range, std::vector<std::size_t> &memberPlaces) const;
    // False when the visitor is empty or stops the walk.
    static bool iterateSegments(const SegmentList &segments, const SegmentVisitor &visitor);
    bool iterateAllSegments(const SegmentVisitor &visitor) const;
    // Members overlapping the range by a positive duration.
    bool iterateSegmentInTimeRange(const plat::MediaTimeRange &range, const SegmentVisitor &visitor) const;
    // Sound names and time ranges of every member, nested groups included
    // (code 10 "Project did not validate: %@" otherwise).
    bool validate(plat::ErrorPtr *error = nullptr) const;
    static bool isSegmentValidInGroup(const SegmentPtr &segment);
    // Valid, not empty and not starting before zero.
    static bool isValidTimeRange(const plat::MediaTimeRange &range);

    // --- Content questions ------------------------------------------------------------
    static bool containsPanZoomSegment(const SegmentList &segments);
    // Whether any member (a nested group answering for its content) has it.
    bool containsVideo() const override;
    bool containsAudio() const override;
    // Of the members on the listed tracks that overlap [time, +inf), the one
    // starting first (the first visited on equal starts); null when none.
    SegmentPtr segmentToTheRightOfTime(const plat::MediaTime &time, const std::set<int> &trackIDs) const;
    // The project at the top of the chain of owning groups, or null.
    std::shared_ptr<Project> project() const;

    // --- Selection -------------------------------------------------------------------
    void selectSegments(const SegmentList &segments);
    void unselectSegments(const SegmentList &segments);
    void selectAllSegments();
    void selectAllHavingSameTypeAsCurrentlySelected();
    void deselectAllHavingSameTypesAsCurrentlySelected();
    void selectAllInTracksOfCurrentlySelected();
    // Enters the segments as scroll destinations of the project's timeline,
    // selects them all (selectable or not), then tells the timeline.
    void selectAndScrollToSegments(const SegmentList &segments);

    // --- Lookups, sort orders, shifts ---------------------------------------------------
    std::vector<SegmentPtr> findSegmentsWithUUIDs(const QStringList &uids) const;
    static SegmentPtr findMatchingSegment(const SegmentPtr &segment, const SegmentList &haystack);
    SegmentPtr findMatchingSegment(const SegmentPtr &segment) const;
    SegmentList findSegmentsWithSameUUIDs(const SegmentList &segments) const;
    SegmentList lookupSegmentsWithName(const QString &name) const;
    SegmentPtr lookupSegmentWithName(const QString &name) const;
    // Throws "No UID" for a segment without one.
    static std::map<QString, SegmentPtr> createSegmentLookupBySegmentUID(const SegmentList &segments);
    static SegmentList sortByTargetStartTime(const SegmentList &segments);
    static SegmentList sortSegmentsByZOrderAndTargetStartTime(const SegmentList &segments);
    // Moves every member (that passes the test) by the offset; stops at the
    // first failure.
    bool moveOffsetOfAllSegmentsInGroupBy(const plat::MediaTime &offset, bool forward, plat::ErrorPtr *error = nullptr,
                                          const SegmentPredicate &segmentTest = {});
    // A ripple's move, as one mass edit: every member starting at or after
    // `from`, save those `except` lists, moves back by `offset`, each noted
    // in `record` (when given) before it moves. The members the batch may
    // store (BasicSegment::shiftTargetInMassEdit()) move in one pass, one
    // lock each, and reach the track index together; the others move as
    // ever. Stops at the first failure.
    bool moveMembersStartingFromBack(const plat::MediaTime &from, const plat::MediaTime &offset,
                                     const SegmentList &except, RangeEdit *record, plat::ErrorPtr *error = nullptr);
    QString description() const override;
    QString longDescription() const;

    // --- Adding and removing ------------------------------------------------------
    bool addSegment(const SegmentPtr &segment, const RedrawReasonPtr &reason, plat::ErrorPtr *error = nullptr);
    bool addSegment(const SegmentPtr &segment, int zOrder, const RedrawReasonPtr &reason,
                    plat::ErrorPtr *error = nullptr);
    bool addSegmentWithZOrder(const SegmentPtr &segment, int zOrder, plat::ErrorPtr *error = nullptr);
    bool addSegment(const SegmentPtr &segment, plat::ErrorPtr *error = nullptr);
    // Adds in the addition order; stops at the first failure (the segments
    // added before it stay).
    bool addSegments(const SegmentList &segments, const RedrawReasonPtr &reason, plat::ErrorPtr *error = nullptr);
    // Key-press segments first (in their order), the rest by class name.
    static SegmentList sortSegmentsForAdditionToGroup(const SegmentList &segments);
    bool verifyThatWeDontAlreadyHaveSegmentWithThisUID(const QString &uid, plat::ErrorPtr *error = nullptr) const;

    SegmentList removeSegment(const SegmentPtr &segment, bool sendChangeNotification = true);
    SegmentList removeSegments(const SegmentList &segments, bool sendChangeNotification = false);
    SegmentList removeSegmentsWithBlock(const SegmentPredicate &predicate);
    SegmentList removeAllSegments();
    // Whether a new member must come with a valid target range (always).
    virtual bool expectSegmentToHaveValidTargetTimeRange(const SegmentPtr &segment) const;

    // --- Time ranges ------------------------------------------------------------------
    plat::MediaTimeRange targetTimeRangeOfGroup() const;
    static plat::MediaTimeRange targetTimeRangeOfSegmentsFromZero(const SegmentList &segments);
    static plat::MediaTime durationOfSegments(const SegmentList &segments);
    plat::MediaTime durationOfSegments() const;
    plat::MediaTimeRange durationOfSegmentsAsRange() const;
    plat::MediaTime clampTimeToBeWithinSegments(const plat::MediaTime &time) const;
    void invalidateCachedTimeRange();
    // Queues a timeline-duration redraw when the duration range differs from
    // the one measured before a change.
    void sendDurationChangedNotificationBasedOnPreviousRange(const plat::MediaTimeRange &previous);

    // --- Nested-group time ---------------------------------------------------------------
    // A time or range of this group's timeline on the outermost timeline:
    // the target starts of the chain of owning groups are added.
    plat::MediaTime convertTimeToRealtime(const plat::MediaTime &time) const;
    plat::MediaTimeRange convertTimeRangeToRealtime(const plat::MediaTimeRange &range) const override;

    // --- Time of segment sets and between nested groups -----------------------------------
    // Unions over the segments (invalid for none).
    static plat::MediaTimeRange targetTimeRangeOfSegments(const SegmentList &segments);
    static plat::MediaTimeRange sourceTimeRangeOfSegments(const SegmentList &segments);
    static plat::MediaTimeRange validTargetTimeRangeOfSegments(const SegmentList &segments);
    static plat::MediaTimeRange validSourceTimeRangeOfSegments(const SegmentList &segments);
    static plat::MediaTime minimumTargetTimeRangeStart(const SegmentList &segments);
    plat::MediaTimeRange validTargetTimeRangeOfSegment() const override;
    plat::MediaTimeRange validSourceTimeRangeOfSegment() const override;
    // The top-level group first, this group last.
    std::vector<std::shared_ptr<GroupSegment>> parentChain() const;
    std::shared_ptr<GroupSegment> findSharedAncestorForGroup(const std::shared_ptr<GroupSegment> &other) const;
    // Between this group and a group inside it ("NoChild" otherwise).
    plat::MediaTime convertTime(const plat::MediaTime &time, const std::shared_ptr<const GroupSegment> &childGroup,
                                bool topDown) const;
    // A time of the other group's timeline on this group's ("NoAncestor" for
    // groups of different trees, "NoGroup" for none).
    plat::MediaTime convertTimeFromGroup(const plat::MediaTime &time,
                                         const std::shared_ptr<const GroupSegment> &group) const;
    plat::MediaTimeRange convertTimeRangeFromGroup(const plat::MediaTimeRange &range,
                                                   const std::shared_ptr<const GroupSegment> &group) const;

    // --- Edits -------------------------------------------------------------------------------
    // Shortens the member at its start and end and moves everything after it
    // earlier by the same amount; followers that then overlap climb to the
    // first free track.
    bool rippleTrimSegment(const SegmentPtr &segment, const plat::MediaTime &leftByAmount,
                           const plat::MediaTime &rightByAmount, plat::ErrorPtr *error = nullptr);

    // --- Observers and notifications ------------------------------------------------------
    // Posts kGroupSegmentsChanged (held back during a bulk change).
    void sendSegmentsChangedNotification(const QString &propertyName, const QVariantMap &change,
                                         const plat::CodingPtr &changedObject);
    // Bulk changes nest, and each thread has its own: announcements of this
    // thread are held back until its outermost bulk change ends, which posts
    // one if any was held back.
    void beginBulkChange();
    virtual void endBulkChange();
    // Whether this thread is in a bulk change of the group.
    bool performingBulkChange() const;
    void addMediaGroupObserver(const std::shared_ptr<GroupSegmentNotification> &observer);
    void removeMediaGroupObserver(const std::shared_ptr<GroupSegmentNotification> &observer);
    void notifyObserversOfAddedSegments(const SegmentList &segments, const RedrawReasonPtr &reason);
    void notifyObserversOfRemovedSegments(const SegmentList &segments, bool fireSelectionNotification,
                                          const RedrawReasonPtr &reason);
    void notifyObserversOfModifiedZOrders(const SegmentList &segments, const RedrawReasonPtr &reason);
    static bool anySegmentSelected(const SegmentList &segments);
    void unselectAllSegments();

    // --- Tracks -------------------------------------------------------------------------------
    struct MinMaxZOrder
    {
        int minZOrder = 2147483647;
        int maxZOrder = -2147483647 - 1;
        bool found = false;
    };
    static SegmentList filterOutInvisibleSegments(const SegmentList &segments);
    static SegmentList filterOutSegmentsThatDoNotPartitipateInZOrderOverlap(const SegmentList &segments);
    static SegmentList filterOutSegmentsThatAreNeverCutOrSplit(const SegmentList &segments);
    static SegmentList filterToBeSegmentsThatAreExtendedInFreezeFrame(const SegmentList &segments);
    static SegmentList filterOutSpecials(const SegmentList &segments);
    static SegmentList filterOutTransitionSegments(const SegmentList &segments);
    static SegmentList sortSegmentsByZOrder(const SegmentList &segments);

    // The one test of the overlap rule: false (with "Cannot assign zOrder %d
    // to %@, it overlaps with %@") when a member that takes part in the rule,
    // is not ignored and is not the segment lies on the track and overlaps it
    // in target time by a positive duration.
    bool verifySegment(const SegmentPtr &segment, int zOrder, const SegmentSet &ignoring,
                       plat::ErrorPtr *error = nullptr) const;
    static MinMaxZOrder minMaxZOrderOf(const SegmentList &segments);
    // Gives the segment the first free track at or above the start.
    bool determineNextValidSegmentZOrder(const SegmentPtr &segment, int startingAtZOrder);
    int nextValidZThatWillAccept(const SegmentList &segments, int startingAt) const;
    int nextAvailableZOrderThatWillAccept(const SegmentList &segments, int startingAtZ) const;
    int zOrderAppropriateToBeAbleToSeeNewObjectPlacedAt(const plat::MediaTimeRange &range) const;

    // Moves segments (with the rest of their collections) by tracks: -1
    // means to the front or back. The segments passed over step aside the
    // other way. A move that would have to shift a locked segment, or that
    // cannot end without an overlap, is refused with an error and changes
    // nothing.
    bool moveSegmentsInZOrder(const SegmentList &segments, bool upwards, int numberOfTracks, bool undo,
                              plat::ErrorPtr *error = nullptr);
    bool moveSegmentsInZOrder(const SegmentList &segments, bool upwards, int numberOfTracks,
                              plat::ErrorPtr *error = nullptr);
    bool moveSegmentsUpwardsInZOrder(const SegmentList &segments, int numberOfTracks, plat::ErrorPtr *error = nullptr);
    bool moveSegmentsUpwardsInZOrder(const SegmentList &segments, plat::ErrorPtr *error = nullptr);
    bool moveSegmentsDownwardsInZOrder(const SegmentList &segments, plat::ErrorPtr *error = nullptr);
    bool moveSelectionUpwardsInZOrder(plat::ErrorPtr *error = nullptr);
    bool moveSelectionDownwardsInZOrder(plat::ErrorPtr *error = nullptr);
    bool sendSegmentsToFront(const SegmentList &segments, plat::ErrorPtr *error = nullptr);
    bool sendSegmentsToBack(const SegmentList &segments, plat::ErrorPtr *error = nullptr);
    void sendSelectedItemsToFront();
    void sendSelectedItemsToBack();
    // The tracks of the members by uid: what a move's undo brings back.
    using ZOrderRecord = std::map<QString, int>;
    ZOrderRecord zOrderRecord() const;
    // Restores the record and registers the way back (undo and redo alternate).
    void undoChangeOfZOrder(const ZOrderRecord &record);
    // Renumbers so that the lowest track is 0, keeping the order of tracks.
    bool recalculateZOrdersForAllSegments(plat::ErrorPtr *error = nullptr);

    // --- Asset manager, asset binding and the assets of the group ------------------
    // Stores the manager and hands it to the nested groups that hold
    // ordinary segments; a manager turns the nil check on.
    virtual void setAssetManager(const std::shared_ptr<AssetManager> &assetManager);
    // Throws "NoAssetManager" when none is set and the check is on.
    std::shared_ptr<AssetManager> assetManager() const;
    std::shared_ptr<AssetManager> assetManagerWithNoExceptions() const;
    bool checkForNilAssetManager() const;
    // Resolves every asset of the group through the manager; false (and the
    // handler told at once) without one.
    using ResolutionHandler = std::function<void(bool success, const plat::ErrorPtr &error, const QVariantMap &result)>;
    bool resolveAssetsWithCompletionHandler(const ResolutionHandler &handler);
    // Whether the segment's asset is the manager's (an equal asset of the
    // manager takes its place); hands the manager's asset out.
    virtual bool verifyAssetIsInLocalManager(const SegmentPtr &segment, std::shared_ptr<Asset> *asset,
                                             plat::ErrorPtr *error = nullptr);
    // Binds a segment about to be added: its asset to the manager's, its
    // owning group to this one ("BadAddOp" when it already has one). Null
    // when its asset cannot be bound.
    SegmentPtr assignGroupReference(const SegmentPtr &segment, plat::ErrorPtr *error = nullptr);
    std::vector<std::shared_ptr<Asset>> activeAssetsInGroup() const;
    std::vector<std::shared_ptr<Asset>> unusedAssets() const;
    // The largest frame rate of the group's and its nested groups' media; 30
    // when none has any.
    double fps();
    bool fps(double *value) const;
    static plat::MediaTime durationUsingAssetsOfSegments(const SegmentList &segments);
    plat::MediaTime durationUsingAssets() const { return durationUsingAssetsOfSegments(segments()); }
    // A source range clamped into the range, the target range moved and
    // shortened in the same proportion.
    struct TimeMapping
    {
        plat::MediaTimeRange source;
        plat::MediaTimeRange target;
    };
    static TimeMapping clampTimeMapping(const TimeMapping &mapping, const plat::MediaTimeRange &range);
    // Volume steps of 0.1 between 0 and 5 for the visible audio-visual
    // segments; one undoable step.
    void raiseVolume(const SegmentList &segments);
    void lowerVolume(const SegmentList &segments);
    using VolumeRecord = std::vector<std::pair<QString, float>>; // by segment uid
    void undoVolumeChange(const VolumeRecord &record);

    // --- Creating segments ---------------------------------------------------------------
    // A new object of the shape type (0 line ... 4 gesture, 5 text) lasting
    // its kind's default duration, placed in the project on a track where
    // it is visible.
    SegmentPtr createSegmentWithDefaultDurationOfType(int shapeType, const plat::MediaTime &time,
                                                      plat::ErrorPtr *error = nullptr);
    SegmentPtr createGestureSegmentWithGesture(const std::shared_ptr<Gesture> &gesture, const plat::MediaTime &time,
                                               plat::ErrorPtr *error = nullptr);
    SegmentPtr addShapeSegment(int shapeType, const plat::MediaTimeRange &range, int zOrder,
                               plat::ErrorPtr *error = nullptr);
    SegmentPtr addGestureSegmentWithTargetTimeRange(const plat::MediaTimeRange &range, int zOrder,
                                                    plat::ErrorPtr *error = nullptr);
    SegmentPtr addTextSegment(const QString &text, const plat::MediaTimeRange &range, int zOrder,
                              plat::ErrorPtr *error = nullptr);
    // A media segment (a screencast segment for a screen recording) playing
    // the source range from the time.
    SegmentPtr addSegmentFromAsset(const std::shared_ptr<Asset> &asset, const plat::MediaTimeRange &sourceRange,
                                   const plat::MediaTime &time, int zOrder, plat::ErrorPtr *error = nullptr);
    SegmentPtr addSegmentFromAsset(const std::shared_ptr<Asset> &asset, const plat::MediaTime &time, int zOrder,
                                   plat::ErrorPtr *error = nullptr);
    // A plain asset segment over the two ranges.
    SegmentPtr addSegmentFromAssetWithRanges(const std::shared_ptr<Asset> &asset,
                                             const plat::MediaTimeRange &sourceRange,
                                             const plat::MediaTimeRange &targetRange, plat::ErrorPtr *error = nullptr);
    SegmentPtr addPictureSegmentFromAsset(const std::shared_ptr<Asset> &asset, const plat::MediaTimeRange &range,
                                          plat::ErrorPtr *error = nullptr);
    SegmentPtr addPanZoomSegment(const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr);
    SegmentPtr addKeypressSegment(const SegmentPtr &shadowed, plat::ErrorPtr *error = nullptr);
    int zOrderAppropriateToBeAbleToSeeNewSegment(const SegmentPtr &segment) const;
    // The one silent movie of the process (the resource "Silence/Silence.mov"
    // of the application's resource folder), made on first use. A broken
    // installation without it gets null and an error, never a crash.
    static std::shared_ptr<Asset> silenceAsset(plat::ErrorPtr *error = nullptr);

    // --- The first segments of a recording -----------------------------------------------
    // Loads the recording (when non-iOS tracks are expected and the file
    // exists) and the iOS-device movie through the asset manager and adds
    // the screen, camera and iOS segments on their tracks.
    bool addSegmentsForRecording(const QString &recordingPath, const QString &iosDeviceMoviePath,
                                 int noniOSTracksExpected, plat::ErrorPtr *error = nullptr);
    // A still picture becomes a 4 s picture segment, anything else one
    // segment over the whole asset.
    SegmentPtr addAssetBasedOnWhatItIs(const std::shared_ptr<Asset> &asset, const plat::MediaTime &start,
                                       plat::ErrorPtr *error = nullptr);
    SegmentPtr addMultiTrackSegmentFromAsset(const std::shared_ptr<Asset> &asset, const plat::MediaTime &start,
                                             plat::ErrorPtr *error = nullptr);
    SegmentPtr addMultiTrackSegmentFromAssetWithReferences(const std::shared_ptr<Asset> &asset,
                                                           const QVariantList &references, const plat::MediaTime &start,
                                                           plat::ErrorPtr *error = nullptr);
    SegmentPtr addMultiTrackSegmentFromAsset(const std::shared_ptr<Asset> &asset, const plat::MediaTime &start,
                                             const QString &videoTrackName, const QStringList &audioTrackNames,
                                             plat::ErrorPtr *error = nullptr);
    SegmentPtr addTrackSegmentFromAsset(const std::shared_ptr<Asset> &asset, const QString &trackName, int zOrder = 0,
                                        plat::ErrorPtr *error = nullptr);
    // The largest video picture of the top-level audio-visual segments, at
    // the zero origin; its backing scale is natural width over shown width.
    std::shared_ptr<ZephroRect> sizeOfLargestAsset() const;

    // --- Default size and place of overlays on the project's canvas ---------------------
    // The key-press band: 0.8 x 0.125 of the canvas, centred, 0.3 of the
    // height below the middle.
    void setDefaultsForNewKeypressSegment(const SegmentPtr &keypress);
    void resetScaleForKeypressSegment(const SegmentPtr &keypress);
    void resetTranslationForKeypressSegment(const SegmentPtr &keypress);
    // The camera: a quarter of the composition wide, 20 points from the
    // top-right corner, corners of 5 points.
    void setDefaultsForNewCameraSegment(const SegmentPtr &camera, const ZephroSize &compositionSize);
    void resetScaleForCameraSegment(const SegmentPtr &camera, const ZephroSize &compositionSize);
    void resetTranslationForCameraSegment(const SegmentPtr &camera, const ZephroSize &compositionSize);
    // The timestamp: a small box fitted to its text in the bottom-right corner.
    void setDefaultsForNewTimestampSegment(const SegmentPtr &timestamp);
    void resetScaleForTimestampSegment(const SegmentPtr &timestamp);
    void resetTranslationForTimestampSegment(const SegmentPtr &timestamp);
    void setDefaultsForNewAudioSegment(const SegmentPtr &) {}
    void setDefaultsForNewScreenRecordingSegment(const SegmentPtr &) {}

    // --- Camera, largest segments and promotion of screen recordings --------------------
    SegmentList cameraSegments() const;
    SegmentPtr firstCameraSegment() const;
    bool selectionContainsCameraSegment() const;
    // Whether a selected top-level segment has one of the names.
    bool selectionContainsSegmentsNamed(const QStringList &names) const;
    // The largest by area, a later one having to beat the widest and tallest
    // seen so far.
    // Multiple-track segments showing a track of the name; those of a recording.
    SegmentList segmentsHavingTrackName(const QString &trackName) const;
    SegmentList screencastSegments() const;
    SegmentList findSegmentsRepresentingScreenTracks() const;
    // The latest start and earliest end of the recording's segments (zero and
    // +infinity without any).
    plat::MediaTime latestScreencastSegmentStart() const;
    plat::MediaTime earliestScreencastSegmentEnd() const;
    // Trims the group to the span every recording segment covers, moved to zero.
    void lineupToScreencastSegmentBeginningsAndEndings();
    // Segment lists compared segment by segment (by uid) through each
    // segment's own deep comparison.
    bool deepCompareSegmentPropertiesWith(const BasicSegment &other) const override;
    static bool deepCompareEncodingState(const SegmentList &a, const SegmentList &b);
    // Marks the segments showing the track within the range (the whole
    // group for an invalid range) as having new pictures, redrawn once.
    void thumbnailsUpdatedForAVTrack(const plat::MediaAssetTrackPtr &track, const plat::MediaTimeRange &range,
                                     bool complete);
    static SegmentList sortSegmentsBySnappedZOrder(const SegmentList &segments);
    // Whether every selected segment is media with other than one track.
    bool areSelectedSegmentsSplittableIntoTracks() const;
    // Splits each selected media segment into one segment per track (sound
    // first, then picture), each on the first free track at or above its own.
    bool splitSelectedSegmentsIntoIndependentTracks(plat::ErrorPtr *error = nullptr);
    std::shared_ptr<AudioVisualSegment> largestVideoSegment() const;
    std::shared_ptr<ScreencastSegment> largestScreencastSegment() const;
    // Makes a screen-recording asset of the asset with the recorded events and
    // points every asset segment using it at the new one (appended to the list).
    std::shared_ptr<ScreencastAsset> convertAssetIntoScreencastAsset(const std::shared_ptr<Asset> &asset,
                                                                     const std::shared_ptr<MetadataRecorder> &metadata,
                                                                     SegmentList &segmentsThatWereUpdated,
                                                                     plat::ErrorPtr *error = nullptr);
    // Replaces the multiple-track segments of screen recordings by screencast
    // segments keeping their settings and uids (archive upgrades).
    bool promoteMultipleTrackSegmentsToScreencastSegments(const std::shared_ptr<MetadataRecorder> &metadata,
                                                          SegmentList &segmentsThatWereUpdated,
                                                          plat::ErrorPtr *error = nullptr);

    // --- Range copies, split and cut ---------------------------------------------------
    // A copy of the segment restricted to the range (new uid), or null when
    // the range does not meet it. Groups are copied whole when the range
    // covers them and not cut otherwise.
    static SegmentPtr rangeCopyOfSegment(const SegmentPtr &segment, const plat::MediaTimeRange &range,
                                         plat::ErrorPtr *error = nullptr);
    // Splits the segment at the time: it keeps [start, time) and the new
    // right part [time, end) (pushed later by the spacing) is answered; null
    // when the time does not fall inside it. A time at its start only moves
    // it later by the spacing.
    static SegmentPtr splitSegmentAtTargetTime(const SegmentPtr &segment, const plat::MediaTime &time,
                                               const plat::MediaTime &spacing, plat::ErrorPtr *error = nullptr);
    // Range copies of the members within the range (code 6 outside the content).
    std::optional<SegmentList> copyWithRange(const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr) const;
    // What remains of the segment outside the range: zero, one or two copies.
    static std::optional<SegmentList> segmentsFromMinusTargetTimeRange(const SegmentPtr &segment,
                                                                       const plat::MediaTimeRange &range,
                                                                       plat::ErrorPtr *error = nullptr);
    // Splits the segments the time cuts; the right parts are added. With
    // undo, one step "Split". On failure the group is as it was.
    std::optional<SegmentList> splitSegments(const SegmentList &segments, const plat::MediaTime &time,
                                             const plat::MediaTime &spacing, const RedrawReasonPtr &reason,
                                             bool registerUndo, plat::ErrorPtr *error = nullptr);
    std::optional<SegmentList> splitAllAtTime(const plat::MediaTime &time, const plat::MediaTime &spacing,
                                              const RedrawReasonPtr &reason, plat::ErrorPtr *error = nullptr);
    void undoSplit(const UndoSnapshot &state);
    // Cuts the range out of every unlocked segment; with ripple, what follows
    // moves left (locked segments in the range close up to its start).
    // With a record (only when canCutWithoutSnapshot() says so), the cut and
    // its ripple, whenever that runs, are noted in it: the command that
    // undoes them (see undoRangeEdit()).
    using RippleOperation = std::function<bool()>;
    std::optional<SegmentList> cutWithRange(const plat::MediaTimeRange &range, bool rippleDelete,
                                            plat::ErrorPtr *error = nullptr,
                                            const std::function<void(const SegmentList &)> &preAction = {},
                                            const std::function<void(const RippleOperation &)> &postAction = {},
                                            const std::shared_ptr<RangeEdit> &record = nullptr);
    // Whether a cut of the range can be undone by a command rather than a
    // snapshot: no segment it would split or remove has state of its own
    // that a split changes (see RangeEdit::canSplitWithoutSnapshot()).
    bool canCutWithoutSnapshot(const plat::MediaTimeRange &range) const;

    // --- Range edits as commands (RangeEdit.h) --------------------------------------
    // While one lives, every member this group adds or removes on the
    // thread that made it is noted in the command (a removal with its place
    // and selection), companions and transitions included. Scopes nest: the
    // inner one records until it ends.
    class EditRecording
    {
    public:
        EditRecording(GroupSegment &group, RangeEdit *edit);
        ~EditRecording();
        EditRecording(const EditRecording &) = delete;
        EditRecording &operator=(const EditRecording &) = delete;

    private:
        GroupSegment &m_group;
        RangeEdit *m_previous = nullptr;
        std::thread::id m_previousThread;
    };
    // Brings the group back as the command says: what it added leaves, the
    // members it changed take their old ranges back (one mass edit), what
    // it removed returns to its place. Everything it names is found first
    // (by uid) and the media of every segment it touches resolved; if that
    // or a step fails the group is left as it was and the answer is false.
    // `inverse` receives the command going back.
    bool applyRangeEdit(const RangeEdit &edit, RangeEdit *inverse, plat::ErrorPtr *error = nullptr);
    // The undo (and redo) step of an edit recorded as a command: applies it
    // and registers the command going back. A failed apply keeps the step
    // where it was and tells the user.
    void undoRangeEdit(const std::shared_ptr<const RangeEdit> &edit);
    SegmentList cutSegments(const SegmentList &segments) { return removeSegments(segments, true); }
    SegmentList filterdSegmentsForCutOperaton() const;
    static SegmentList filterOutLockedSegments(const SegmentList &segments);
    SegmentList filterToLockedSegmentsInRange(const plat::MediaTimeRange &range) const;
    // Whether the two ranges share more than an instant.
    static bool overlapByPositiveDuration(const plat::MediaTimeRange &a, const plat::MediaTimeRange &b);
    plat::MediaTime maximumAllowableRangeForRippleLeft(const plat::MediaTimeRange &range) const;
    // The same for these locked segments in the range.
    static plat::MediaTime maximumAllowableRangeForRippleLeft(const plat::MediaTimeRange &range,
                                                              const SegmentList &locked);

    // --- Paste ---------------------------------------------------------------------------
    // Inserts segments (from the clipboard, in no group) with new uids so the
    // earliest starts at the time, on the lowest free block of tracks at or
    // above theirs; a screen recording's key-press display is copied along.
    std::optional<SegmentList> insertHydratedSegmentsAtPlayheadWithNewUIDs(const SegmentList &segments,
                                                                           const plat::MediaTime &time,
                                                                           plat::ErrorPtr *error = nullptr);
    // Copies of the dragged segments dropped where their drag snapped to.
    std::optional<SegmentList> copySegmentsAndInsertAtSnappedLocationWithNewUIDs(const SegmentList &segments,
                                                                                 plat::ErrorPtr *error = nullptr);
    // Copies (same uids) moved later by the time and added.
    std::optional<SegmentList> pasteSegments(const SegmentList &segments, const plat::MediaTime &time,
                                             plat::ErrorPtr *error = nullptr);
    static bool makeSegmentsZeroRelative(const SegmentList &segments, plat::ErrorPtr *error = nullptr);

    // --- Snapping to interesting times -----------------------------------------------------
    // Starts and ends of the members overlapping the range (not of key-press
    // displays, nor where a transition crosses the edge) and the members'
    // markers in project time, in the order collected.
    std::vector<plat::MediaTime> interestingTimesInRange(const plat::MediaTimeRange &range) const;
    // The candidate strictly closer than the tolerance, the closest winning
    // (the first on a tie); the time itself when none is.
    static plat::MediaTime snapTime(const plat::MediaTime &time, const std::vector<plat::MediaTime> &candidates,
                                    const plat::MediaTime &tolerance);
    // Snaps to the interesting times within the tolerance and the extra time
    // (the playhead, or another edit's indicator) when it is valid.
    plat::MediaTime snapTimeToSegmentsAroundThisTime(const plat::MediaTime &time, const plat::MediaTime &tolerance,
                                                     const plat::MediaTime &includingThisTime) const;

    // --- Audio cross-fade between neighbours -----------------------------------------------
    using EffectPairHandler =
        std::function<void(const std::shared_ptr<BasicEffect> &left, const std::shared_ptr<BasicEffect> &right)>;
    // Pairs each left segment with the first right one on its track when it
    // starts at most 1/30 s after the left one ends.
    static void matchLeftToRightSegments(const SegmentList &left, const SegmentList &right,
                                         const QStringList &effectNames, const EffectPairHandler &handler);
    static void matchLeftRightRamps(const SegmentPtr &left, const SegmentPtr &right, const QStringList &effectNames,
                                    const EffectPairHandler &handler);
    // The left sound fades out over its last half second and the right
    // fades in over its first (whatever the transition kind).
    static void createTransition(int kind, const SegmentList &left, const SegmentList &right);

    // --- Freeze frame --------------------------------------------------------------------
    // Holds the picture under the freeze start for the range's duration: the
    // segments are cut there, a still fills the range, what follows on their
    // tracks moves later and overlays spanning the time are lengthened; one
    // undo step "Freeze Frame". Empty segments: the whole group.
    std::optional<SegmentList> freezeFrameAcross(const SegmentList &segments, const plat::MediaTimeRange &freezeRange,
                                                 bool registerUndo, plat::ErrorPtr *error = nullptr);
    SegmentList segmentsToFreezeFrame(const SegmentList &segments, const plat::MediaTime &time) const;
    SegmentList workOutWhichSegmentsToSplit(const SegmentList &segments, const plat::MediaTime &playhead) const;
    SegmentPtr createFrozenSegmentFor(const SegmentPtr &source, const plat::MediaTimeRange &freezeRange,
                                      bool sourceSegmentWasMovedRight, plat::ErrorPtr *error = nullptr);
    void undoCreationOfFreezeFrame(const UndoSnapshot &state, const SegmentList &segments,
                                   const plat::MediaTimeRange &freezeRange);
    void redoFreezeFrameOn(const SegmentList &segments, const plat::MediaTimeRange &freezeRange);

    // --- Nested groups -------------------------------------------------------------------
    // Gathers members of this group into a new nested group on the first free
    // track at or above their lowest one, its timeline starting at their
    // earliest start. Throws "NoSegments" for none and "CantAdd" for a
    // segment of another group. On failure nothing has changed.
    std::shared_ptr<GroupSegment> addNewGroupSegmentWithSegments(const SegmentList &segments,
                                                                 plat::ErrorPtr *error = nullptr);
    // Takes the segments from their owners and adds them here; on failure
    // every segment is back with its former owner on its former track.
    bool moveSegmentsIntoGroup(const SegmentList &segments, const RedrawReasonPtr &reason,
                               plat::ErrorPtr *error = nullptr);
    // Pastes copies of the other group's members at the time (code 9 for no
    // group, code 5 for a member starting before zero).
    std::optional<SegmentList> addContentsOfGroup(const std::shared_ptr<GroupSegment> &group,
                                                  const plat::MediaTime &time, plat::ErrorPtr *error = nullptr);
    // Adds the parent's group observers ("CantInherit" without a parent).
    void inheritObserversOfParent();
    // Dissolves this group into its owning group, its members keeping their
    // place in time ("Cant Move" without a parent). On failure nothing has
    // changed.
    bool ungroup(plat::ErrorPtr *error = nullptr);

    // --- Gaps and empty space ---------------------------------------------------------
    // Pushes the members ending after the time (not being dragged) later by
    // the duration and adds a gap there; on a failed move every member gets
    // its range back and the answer is null.
    SegmentPtr insertGapAt(const plat::MediaTime &time, const plat::MediaTime &duration,
                           plat::ErrorPtr *error = nullptr);
    // Removes a gap of this group; with reclaim, pulls what followed it back.
    void removeGap(const SegmentPtr &gap, bool reclaim);
    // Moves every member starting at or after the range's start later by its duration.
    bool insertEmptySpace(const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr);
    using SavedTargetRanges = std::vector<std::pair<SegmentPtr, plat::MediaTimeRange>>;
    SavedTargetRanges saveCurrentSegmentProperties() const;
    void revertSegmentPropertiesUsing(const SavedTargetRanges &saved);

    // --- Canvas arrangement (translations are centres relative to the canvas
    // centre: x to the right, z upwards, in points) ----------------------------------
    static QString nameForAlignment(unsigned code);
    static QString nameForDistribution(unsigned axis);
    // Lines the unlocked segments up with the first one (codes 0-6: left,
    // centre, right, top, middle, bottom, centres); one undoable step.
    void alignSegments(const SegmentList &segments, unsigned edge);
    // Spaces the unlocked inner segments evenly between the first and the
    // last (0 horizontally, 1 vertically, 2 both); one undoable step.
    void distributeSegments(const SegmentList &segments, unsigned axis);
    // Moves the segments that allow it; with an action name, undoably.
    void translateSegments(const SegmentList &segments, const QLXVector3 &offset,
                           const QString &undoActionName = QString());
    using TranslationRecord = std::map<QString, std::shared_ptr<QLXVector3>>;
    static TranslationRecord getSegmentTranslations(const SegmentList &segments);
    // Gives each recorded segment its recorded translation; with a name,
    // registers the way back.
    void performUndoOfTranslation(const TranslationRecord &record, const SegmentList &segments,
                                  const QString &undoActionName);
    // Registers the step that gives the recorded translations back.
    void registerTranslationUndo(const TranslationRecord &record, const SegmentList &segments,
                                 const QString &undoActionName);

    // --- Transitions between and inside members -------------------------------------------
    // Whether a transition of the duration fits between the segments (or at
    // the start of `to` / the end of `from` when the other is null). With a
    // flexible duration the duration first shrinks to the longest that fits.
    // rippleTrim (may be null) comes in as the permission to trim the
    // neighbours for want of spare media and goes out telling whether a trim
    // is needed. Participation (0 in every caller) weights the media rule.
    // A refusal fills *error (v3AppErrorDomain, code 0) and changes nothing.
    bool validateTransitionFromSegment(const SegmentPtr &from, const SegmentPtr &to, const plat::MediaTime &duration,
                                       bool flexibleDuration, unsigned participation, bool *rippleTrim,
                                       plat::ErrorPtr *error = nullptr) const;
    bool validateTransitionFromSegment(const SegmentPtr &from, const SegmentPtr &to, const plat::MediaTime &duration,
                                       bool flexibleDuration, bool *rippleTrim, plat::ErrorPtr *error = nullptr) const;
    bool validateTransitionFromSegmentWithFlexibleDuration(const SegmentPtr &from, const SegmentPtr &to,
                                                           const plat::MediaTime &duration, bool *rippleTrim,
                                                           plat::ErrorPtr *error = nullptr) const;
    // The longest transition the segments allow.
    plat::MediaTime maxTransitionDurationFromSegment(const SegmentPtr &from, const SegmentPtr &to, bool rippleTrim,
                                                     unsigned participation = 0) const;
    // A new transition, validated, placed (between: centred on the cut; out:
    // ending with `from`; in: starting with `to`, an existing one of that
    // segment replaced) and added on the segments' track; null with *error.
    std::shared_ptr<TransitionSegment> addTransitionFromSegment(const SegmentPtr &from, const SegmentPtr &to,
                                                                const plat::MediaTime &duration, bool flexibleDuration,
                                                                bool rippleTrim, unsigned participation,
                                                                plat::ErrorPtr *error);
    std::shared_ptr<TransitionSegment> addTransitionFromSegment(const SegmentPtr &from, const SegmentPtr &to,
                                                                const plat::MediaTime &duration, bool flexibleDuration,
                                                                bool rippleTrim, plat::ErrorPtr *error = nullptr);
    std::shared_ptr<TransitionSegment> addTransitionFromSegmentWithFlexibleDuration(const SegmentPtr &from,
                                                                                    const SegmentPtr &to,
                                                                                    const plat::MediaTime &duration,
                                                                                    bool rippleTrim,
                                                                                    plat::ErrorPtr *error = nullptr);
    std::shared_ptr<TransitionSegment> addTransitionInToSegment(const SegmentPtr &segment,
                                                                const plat::MediaTime &duration,
                                                                plat::ErrorPtr *error = nullptr);
    std::shared_ptr<TransitionSegment> addTransitionOutFromSegment(const SegmentPtr &segment,
                                                                   const plat::MediaTime &duration,
                                                                   plat::ErrorPtr *error = nullptr);
    // Ripple-trims the neighbours of a between transition so that each has
    // half the duration of spare media beyond its cut.
    bool rippleTrimIfNeededForTransitionFrom(const SegmentPtr &from, const SegmentPtr &to,
                                             const plat::MediaTime &duration, plat::ErrorPtr *error = nullptr);
    // A copied transition dropped on a member (a transition or a normal
    // segment) becomes a new transition there with the copy's settings.
    std::shared_ptr<TransitionSegment> pasteTransitionSegment(const std::shared_ptr<TransitionSegment> &transition,
                                                              const SegmentPtr &ontoSegment,
                                                              const plat::MediaTime &duration,
                                                              plat::ErrorPtr *error = nullptr);
    // Removes the transitions of (and among) the segments that no longer fit
    // and answers them; with splitting, a broken between transition leaves
    // an out- and an in-transition of half its length on its two segments.
    SegmentList removeInvalidTransitions(const SegmentList &segments, bool splitBetweenTransitions = false);
    // After `left` was split into itself and `right`: its in-transition is
    // made again on the left part and its out-transition on the right part,
    // each shortened to what fits and keeping its settings; with splitting,
    // a shortened transition's remainder becomes a transition into the right
    // part. A transition that cannot be made again is logged and left out.
    void repositionTransitionSegmentsForSplitSegment(const SegmentPtr &left, const SegmentPtr &right,
                                                     bool splitTransitionSegments);
    // Pasted transitions made again between the pasted segments: each
    // transition whose segments all have a counterpart (null: none) gets a
    // new transition between those counterparts with its duration and
    // settings, appended to `result`; the others are dropped. A transition
    // that cannot be made ends the paste (false with *error).
    // The transitions of a segment that left the group made again on the
    // segment taking its place (from the old in-transition's from-segment,
    // to the old out-transition's to-segment; flexible, no trim), keeping
    // their settings; false with *error when one cannot be made.
    bool recreateTransitionsOnReplacement(const SegmentPtr &replacement, const SegmentPtr &oldInTransition,
                                          const SegmentPtr &oldOutTransition, plat::ErrorPtr *error = nullptr);
    // Copies of members (same uids) join their transitions' copies, so a
    // copied member list never refers to the members it was copied from.
    static void relinkTransitionsAmongCopies(const SegmentList &copies);
    using SegmentCounterpart = std::function<SegmentPtr(const SegmentPtr &)>;
    bool recreatePastedTransitions(const SegmentList &transitions, const SegmentCounterpart &counterpart,
                                   SegmentList &result, plat::ErrorPtr *error = nullptr);

    // --- Managers handed down to nested groups ----------------------------------------
    void setUndoManager(const std::shared_ptr<plat::UndoManager> &undoManager);
    // Throws "NoUndoMgr" when none is set and the check is on.
    std::shared_ptr<plat::UndoManager> undoManager() const;
    bool checkForNilUndoManager() const;
    void setCheckForNilUndoManager(bool check);

    // Counts the changes of the members' ranges, tracks and keys and of the
    // membership: equal counts read at two times mean no member changed in
    // between (any thread; the count only grows).
    quint64 memberChangeCount() const { return m_memberChanges.load(std::memory_order_acquire); }

    // Tells the group that a member's track or range changed without a
    // change announcement (the indexes follow announced changes themselves).
    void memberPlacementChanged(const SegmentPtr &segment);
    // Tells the group that a member's target range changed.
    void memberRangeChanged(const SegmentPtr &segment);
    // Tells the group that members' uids were changed while they were members.
    void memberIdentifiersChanged();

    // Whether the segment is of the named kind (its class or an ancestor).
    static bool isKindOf(const SegmentPtr &segment, const QString &className);

    // --- Timeline state ------------------------------------------------------------------
    // Snapping as above, with the project's playhead as the extra time when
    // the flag is set and the playhead lies within the tolerance.
    plat::MediaTime snapTimeToSegmentsAroundThisTimeIncludingPlayhead(const plat::MediaTime &time,
                                                                      const plat::MediaTime &tolerance,
                                                                      bool includingPlayhead) const;

    // --- Key-value access ---------------------------------------------------------------
    // The segment's keys and the group's announced ones: "selectedSegments"
    // (the selected members) and "effectsChanged" (announcement only, nil).
    const plat::PropertyTable *propertyTable() const override;

protected:
    // Sets the initial state shared by the constructor and decoding.
    void commonGroupInit();
    // Appends the segment and binds it; the caller holds the model lock.
    bool addSegmentLocked(const SegmentPtr &segment, const RedrawReasonPtr &reason, plat::ErrorPtr *error);
    SegmentList membersLocked() const;
    // The group itself, shared (groups are always held by shared_ptr).
    std::shared_ptr<GroupSegment> sharedGroup();
    std::shared_ptr<const GroupSegment> sharedGroup() const;

    // The segments that leave the group with the segment: its transitions.
    virtual SegmentList segmentsToBeRemovedWith(const SegmentPtr &segment);
    // Members whose in- or out-transition is the leaving segment lose it.
    void unbindTransitionLocked(const SegmentPtr &leaving);
    // A transition that joins the group is bound to the members with its
    // segments' uids (and they to it); a segment that joins is bound to the
    // member transitions naming its uid. The caller holds the model lock.
    void bindTransitionsLocked(const SegmentPtr &joining);

    // --- Observation of members ---------------------------------------------------------------
public:
    static QStringList pathsToObserveOnSegments();
    QStringList observablePathsOnSegment(const SegmentPtr &segment) const;
    // The group hears its members' changes of these paths straight from the
    // members (one listening group per segment), not through observations.
    void listenToSegment(const SegmentPtr &segment);
    void listenToSegments();
    void stopListeningToSegment(const SegmentPtr &segment);
    // Whether a group follows this key path on its members.
    static bool isPathHeardOnMembers(const QString &keyPath);
    // A member's change of a followed path, on the changing thread: before
    // it (prior, the range only) and after it.
    void memberPathChanged(const SegmentPtr &segment, const QString &keyPath, bool prior);
    // Whether this thread is changing many members at once (see MemberMassEdit).
    bool isInMassEditOnThisThread() const;
    // A member's change of its range or track during this thread's mass
    // edit, noted for its end; true when the mass edit's bulk change holds
    // the notification back (else the caller forwards it).
    bool noteMemberChangeInMassEdit(BasicSegment *segment, const QString &keyPath);
    // A member with sound changed its range during this thread's mass edit:
    // the audio-tracks redraw is queued once when the edit ends. False when
    // this thread is in no mass edit (the caller queues it).
    bool noteAudioChangeInMassEdit();
    // Where the delayed selection announcement runs (tests use a manual one).
    static void setModelScheduler(std::shared_ptr<RedrawScheduler> scheduler);
    static std::shared_ptr<RedrawScheduler> modelScheduler();

private:
    // Moves each visible audio-visual segment's volume one step (up to the
    // maximum, or down to silence) as one undoable action with that name.
    void stepVolume(const SegmentList &segments, bool raise, const QString &actionName);
    // Registers the undo of a volume change; an empty name leaves the
    // action's name as the undo manager has it.
    void registerVolumeUndo(const VolumeRecord &record, const QString &actionName);
    void signalChange(const QString &key);
    // Posts a member's change of a followed path, with its new value, unless
    // a bulk change holds it back.
    void forwardMemberChange(const SegmentPtr &segment, const QString &keyPath);

    // The group changing the ranges or tracks of many of its members itself,
    // on one thread: their changes post one "segments" notification at the
    // end (a bulk change, unless one is in progress), and the group's own
    // bookkeeping (track index, content range, duration redraw) is done
    // once for all of them when the scope ends instead of after each change.
    // The observers of what this thread changes meanwhile (the members' keys
    // above all) are told last, once each, with every member in its final
    // place (a plat::Observable::ChangeBatch). Changes made on other threads
    // meanwhile are handled as ever. Scopes on one thread nest; the
    // outermost one finishes.
    class MemberMassEdit
    {
    public:
        explicit MemberMassEdit(GroupSegment &group);
        ~MemberMassEdit();
        MemberMassEdit(const MemberMassEdit &) = delete;
        MemberMassEdit &operator=(const MemberMassEdit &) = delete;

    private:
        // Ends last: the members' observers are told once the group has
        // brought its indexes and announcements up to date.
        plat::Observable::ChangeBatch m_observerCalls;
        GroupSegment &m_group;
        bool m_engaged = false;
        bool m_ownBulkChange = false;
        plat::MediaTimeRange m_previousRange;
    };
    // The members a batched pass of this thread's mass edit stored without
    // a word to the group (BasicSegment::shiftTargetInMassEdit(),
    // storeTargetInMassEdit()), noted for the edit's end as each one's
    // setTargetTimeRange() would have noted it, but a model lock for many:
    // flush() notes those so far, and must come before a member changes as
    // ever (its change may ask the track index); the last are noted when
    // the pass ends. Lives inside the pass's MemberMassEdit.
    class MassEditMoves
    {
    public:
        explicit MassEditMoves(GroupSegment &group);
        ~MassEditMoves() { flush(); }
        MassEditMoves(const MassEditMoves &) = delete;
        MassEditMoves &operator=(const MassEditMoves &) = delete;
        // Whether the pass may store ranges: this thread's mass edit of the group.
        bool batched() const { return m_batched; }
        const std::shared_ptr<const GroupSegment> &group() const { return m_self; }
        void add(BasicSegment *member);
        void flush();

    private:
        GroupSegment &m_group;
        std::shared_ptr<const GroupSegment> m_self;
        bool m_batched = false;
        bool m_audio = false;
        std::vector<BasicSegment *> m_stored;
    };
    // With the model lock held: brings the track index up to date for the
    // members a mass edit changed.
    void applyDeferredMemberChangesLocked() const;
    // The unlocked members a cut of the clamped range splits or removes, in
    // member order; `cuttable` counts the unlocked members that can be cut,
    // and `anyAudio` (when given) turns true if one of them holds sound.
    SegmentList membersMeetingCutLocked(const plat::MediaTimeRange &clamped, std::size_t &cuttable,
                                        bool *anyAudio) const;
    SegmentList filteredMembers(const SegmentPredicate &keep) const;
    // The members' snapshot records, one for each member in order (a null
    // state where a member could not be copied): a member unchanged since
    // its last snapshot gives the state that snapshot holds, one that only
    // moved gives that state with its present range.
    std::vector<SnapshotRecord> recordsForUndoSnapshot(const SegmentList &members) const;
    // Moves members to these places in the member list: the places of
    // removals in the order they were made, so each is put back in the
    // reverse order (see RangeEdit::Removed).
    void placeMembersAt(const std::vector<std::pair<std::size_t, SegmentPtr>> &places);
    // The command being recorded on this thread, if any (model lock held).
    RangeEdit *recordingEditLocked() const;
    // Keypress links and transitions remade among copies of members.
    static void linkCopiesAmongThemselves(const SegmentList &copies);
    static quint64 stableHash(const QString &text);

    // Guarded by the model lock.
    SegmentList m_allSegments;
    // selectedSegments() as found at a segmentcontent::epoch() (which every
    // selection change counts), forgotten whenever the member list changes:
    // every drag step asks, and finding it reads every member. Guarded by the
    // model lock.
    struct SelectionFound
    {
        std::uint64_t contentEpoch = 0;
        SegmentList selected;
    };
    mutable std::optional<SelectionFound> m_selectionFound;
    mutable plat::MediaTimeRange m_cachedTargetTimeRange;
    // How many members end where the cached range ends (the range from zero
    // counts as one when that end is zero); 0 when not known.
    mutable std::size_t m_cachedRangeEndHolders = 0;
    // The bulk changes under way, by thread: how deeply nested, and whether
    // an announcement held back is owed when the outermost one ends.
    struct BulkChange
    {
        std::thread::id thread;
        int depth = 0;
        bool owed = false;
    };
    std::vector<BulkChange> m_bulkChanges;
    // This thread's bulk change, if any (model lock held).
    BulkChange *bulkChangeOnThisThreadLocked();
    // Notes an announcement held back when this thread is in a bulk change
    // (model lock held); answers whether it is.
    bool holdBackForBulkChangeLocked();
    // Whether a folded "selectedSegments" announcement is waiting.
    std::atomic<bool> m_selectionChangePending {false};

    // Guarded by the model lock: where members lie on each track and the
    // members by uid, rebuilt when marked invalid and kept up to date by
    // additions, removals and the members' announced changes.
    void ensureIndexesLocked() const;
    void invalidateIndexesLocked();
    std::atomic<quint64> m_memberChanges {0};
    void noteMemberChange() { m_memberChanges.fetch_add(1, std::memory_order_release); }
    mutable GroupSegmentTrackIndex m_trackIndex;
    mutable bool m_trackIndexValid = false;
    // The places in m_allSegments, in order, of the members that may meet
    // the range (the caller applies the exact rule), found through the
    // track index; false (and the caller walks the members) when the index
    // does not hold exactly the members or the range meets most of them.
    // Model lock held.
    bool placesOfMembersMeetingLocked(const plat::MediaTimeRange &range, std::vector<std::size_t> &places) const;
    // Each member's place in m_allSegments when last looked up; checked
    // against the list at each use and found again when it is not right.
    mutable std::unordered_map<const BasicSegment *, std::size_t> m_memberPlaces;
    mutable QHash<QString, SegmentPtr> m_uidIndex;
    mutable bool m_uidIndexValid = false;
    // How many members are transitions: a group without any binds and
    // unbinds none when a member joins or leaves.
    std::size_t transitionMemberCountLocked() const;
    mutable std::size_t m_transitionMemberCount = 0;
    mutable bool m_transitionCountValid = false;

    std::shared_ptr<SubjectObserver> m_subjectObserver;
    // Guarded by the model lock.
    std::shared_ptr<plat::UndoManager> m_undoManager;
    std::shared_ptr<AssetManager> m_assetManager;
    std::vector<std::shared_ptr<SegmentCollection>> m_segmentCollections;
    // The member whose range is being set (between its change's prior notice
    // and the re-measure it asks for).
    SegmentPtr m_memberChangingRange;
    // The thread in a mass edit of the members, and its members changed
    // since (guarded by the model lock; not yet in the track index).
    std::atomic<std::thread::id> m_massEditThread {};
    // Written and read only by the mass-editing thread.
    bool m_massEditChangedAudio = false;
    // The command being recorded and the thread recording it (guarded by
    // the model lock; see EditRecording).
    RangeEdit *m_recordingEdit = nullptr;
    std::thread::id m_recordingThread;
    mutable std::vector<BasicSegment *> m_deferredMembers; // read only while the index holds them
    bool m_checkForNilAssetManager = false;
    bool m_checkForNilUndoManager = false;
};

using GroupSegmentPtr = std::shared_ptr<GroupSegment>;
