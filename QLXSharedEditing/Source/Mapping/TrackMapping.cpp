#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentContentEpoch.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <atomic>
#include <climits>

const QString TrackMapping::kBadZInModelException = QStringLiteral("BadZInModel");

namespace {

using SegmentPtr = TrackMapping::SegmentPtr;
using SegmentList = TrackMapping::SegmentList;

bool containsSegmentIn(const SegmentList &list, const SegmentPtr &segment)
{
    return std::find(list.begin(), list.end(), segment) != list.end();
}

// The track a segment belongs in: its snapped track while it is dragged.
int snappedZOrderOf(const SegmentPtr &segment)
{
    const auto state = segment->dragStateIfMade();
    return state ? state->snappedZOrder() : segment->zOrder();
}

} // namespace

// --- MappedTrack -------------------------------------------------------------------------

MappedTrack::MappedTrack(qint64 trackID, int height, SegmentList segments)
    : m_trackID(trackID)
    , m_height(height)
    , m_segments(std::move(segments))
{
    if (height == 0)
        QLXLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "Creating MappedTrack with height 0");
}

std::shared_ptr<MappedTrack> MappedTrack::mappedTrackWithID(qint64 trackID, SegmentList segments, int height)
{
    return std::make_shared<MappedTrack>(trackID, height, std::move(segments));
}

quint64 MappedTrack::nextSegmentsVersion()
{
    static std::atomic<quint64> versions {0};
    return versions.fetch_add(1, std::memory_order_relaxed) + 1;
}

void MappedTrack::setHeight(int height)
{
    m_height = height;
    m_heightSource.reset();
    if (height == 0)
        QLXLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Euurk - a MappedTrack has been created with trackID: %li, with height == 0. It won't be "
                     "visible in the track view.",
                     long(m_trackID));
}

bool MappedTrack::addSegments(const SegmentList &segments, plat::ErrorPtr *error)
{
    for (const SegmentPtr &segment : segments) {
        if (containsSegmentIn(m_segments, segment)) {
            ErrorDomain::setError(error, "Can't add object %@ into the MappedTrack - it's already there!",
                                  segment ? segment->shortDescription() : QStringLiteral("(null)"));
            return false;
        }
    }
    m_segments.insert(m_segments.end(), segments.begin(), segments.end());
    m_segmentsVersion = nextSegmentsVersion();
    for (const SegmentPtr &segment : segments) {
        if (segment && !segment->segmentIsBeingDragged() && segment->zOrder() != m_trackID)
            segment->setZOrderWithNoValidation(int(m_trackID));
    }
    return true;
}

void MappedTrack::removeSegments(const SegmentList &segments)
{
    std::erase_if(m_segments, [&](const SegmentPtr &held) { return containsSegmentIn(segments, held); });
    m_segmentsVersion = nextSegmentsVersion();
}

bool MappedTrack::containsSegment(const SegmentPtr &segment) const { return containsSegmentIn(m_segments, segment); }

void MappedTrack::constructSegmentsExcludingThoseBeingDraggedUsing(const SegmentList &dragged)
{
    // Every pointer move asks this of every row, mostly with the same
    // dragged segments over an unchanged row.
    if (m_excludingMadeAt == m_segmentsVersion
        && std::equal(dragged.begin(), dragged.end(), m_excludingMadeFor.begin(), m_excludingMadeFor.end(),
                      [](const SegmentPtr &segment, const BasicSegment *madeFor) { return segment.get() == madeFor; }))
        return;
    m_excludingMadeAt = m_segmentsVersion;
    m_excludingMadeFor.clear();
    for (const SegmentPtr &segment : dragged)
        m_excludingMadeFor.push_back(segment.get());
    // Many dragged segments are looked up sorted rather than walked.
    std::vector<const BasicSegment *> sorted;
    sorted.reserve(dragged.size());
    for (const SegmentPtr &segment : dragged)
        sorted.push_back(segment.get());
    std::sort(sorted.begin(), sorted.end());
    m_segmentsExcludingDragged.clear();
    for (const SegmentPtr &segment : m_segments) {
        if (!std::binary_search(sorted.begin(), sorted.end(), segment.get()))
            m_segmentsExcludingDragged.push_back(segment);
    }
}

std::shared_ptr<MappedTrack> MappedTrack::copy() const
{
    auto made = std::make_shared<MappedTrack>(m_trackID, m_height, m_segments);
    made->m_segmentsVersion = m_segmentsVersion;
    made->m_heightSource = m_heightSource;
    made->m_segmentsExcludingDragged = m_segmentsExcludingDragged;
    return made;
}

QString MappedTrack::description() const
{
    return QStringLiteral("MappedTrack, ID: %1, Height: %2, %3 segments")
        .arg(m_trackID)
        .arg(m_height)
        .arg(m_segments.size());
}

TrackMappingDelegate::~TrackMappingDelegate() = default;

TrackRange TrackRange::centerOverVertical(const TrackRange &other) const
{
    return TrackRange {int(other.center() - 0.5f * float(height)), height};
}

// --- TrackMapping: queries -----------------------------------------------------------------

TrackMapping::TrackMapping() = default;
TrackMapping::~TrackMapping() = default;

std::shared_ptr<TrackMapping> TrackMapping::mappingWithSegments(const SegmentList &segments, plat::ErrorPtr *error)
{
    auto mapping = std::make_shared<TrackMapping>();
    if (!mapping->constructTracksFromSegments(segments, error))
        return nullptr;
    mapping->setNeedsHeightLayout();
    return mapping;
}

int TrackMapping::minTrackID() const { return m_tracks.empty() ? INT_MAX : int(m_tracks.begin()->first); }
int TrackMapping::maxTrackID() const { return m_tracks.empty() ? INT_MIN : int(m_tracks.rbegin()->first); }

int TrackMapping::numberOfTracks() const { return m_tracks.empty() ? 0 : maxTrackID() - minTrackID() + 1; }

std::vector<qint64> TrackMapping::trackKeysInAscendingOrder() const
{
    std::vector<qint64> keys;
    keys.reserve(m_tracks.size());
    for (const auto &[id, track] : m_tracks)
        keys.push_back(id);
    return keys;
}

std::vector<TrackMapping::TrackPtr> TrackMapping::tracks() const
{
    std::vector<TrackPtr> list;
    list.reserve(m_tracks.size());
    for (const auto &[id, track] : m_tracks)
        list.push_back(track);
    return list;
}

SegmentList TrackMapping::segments() const
{
    SegmentList all;
    for (const auto &[id, track] : m_tracks)
        all.insert(all.end(), track->segments().begin(), track->segments().end());
    return all;
}

SegmentList TrackMapping::segmentsExcludingTransitions() const
{
    return GroupSegment::filterOutTransitionSegments(segments());
}

TrackMapping::TrackPtr TrackMapping::getTrack(qint64 trackID) const
{
    const auto found = m_tracks.find(trackID);
    return found == m_tracks.end() ? nullptr : found->second;
}

TrackMapping::TrackPtr TrackMapping::getOrCreateTrack(qint64 trackID)
{
    if (auto existing = getTrack(trackID))
        return existing;
    auto track = std::make_shared<MappedTrack>(trackID, m_defaultTrackHeight);
    if (m_delegate)
        track->setHeight(m_delegate->trackMappingHeightOfMappedTrack(*track));
    m_tracks.emplace(trackID, track);
    if (m_sendNotifications) {
        QLXLogInArea(kLoggingTrackLayout, kQLXLogFlagVerbose, kQLXLogAsync, "%@ Created track ID: %d", description(),
                     int(trackID));
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawRelayoutTracks));
    }
    return track;
}

TrackMapping::TrackPtr TrackMapping::getOrCreateACopyOfTrack(int trackID) { return getOrCreateTrack(trackID)->copy(); }

TrackMapping::TrackPtr TrackMapping::getCopyOfTrack(int trackID) const
{
    const auto track = getTrack(trackID);
    return track ? track->copy() : nullptr;
}

TrackMapping::TrackPtr TrackMapping::getTrackWithSegmentUID(const QString &uid) const
{
    for (const auto &[id, track] : m_tracks) {
        for (const SegmentPtr &segment : track->segments()) {
            if (segment && segment->uid() == uid)
                return track;
        }
    }
    return nullptr;
}

TrackMapping::TrackPtr TrackMapping::getTrackWithThisSegmentBasedOnSegmentSnappedZOrder(const SegmentPtr &segment) const
{
    return segment ? getTrack(segment->dragState()->snappedZOrder()) : nullptr;
}

TrackMapping::TrackPtr TrackMapping::firstTrackGreaterThanOrEqualTo(int trackID) const
{
    const auto found = m_tracks.lower_bound(trackID);
    return found == m_tracks.end() ? nullptr : found->second;
}

TrackMapping::TrackPtr TrackMapping::firstTrackLessThanOrEqualTo(int trackID) const
{
    auto found = m_tracks.upper_bound(trackID);
    if (found == m_tracks.begin())
        return nullptr;
    return std::prev(found)->second;
}

qint64 TrackMapping::preferredHeightOfTrackWithID(int trackID) const
{
    const auto track = getTrack(trackID);
    if (track && track->height() != 0)
        return track->height();
    if (track) {
        QLXLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Track with ID has height of 0! Returning a default track height");
    } else {
        QStringList ids;
        for (const qint64 id : trackKeysInAscendingOrder())
            ids.append(QString::number(id));
        QLXLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "Can't find %d in %@", trackID,
                     ids.join(QStringLiteral(",")));
    }
    return m_defaultTrackHeight;
}

bool TrackMapping::doSegmentsHaveAZOrderLessThan(int zOrder) const
{
    for (const auto &[id, track] : m_tracks) {
        for (const SegmentPtr &segment : track->segments()) {
            if (segment->zOrder() < zOrder)
                return true;
        }
    }
    return false;
}

plat::MediaTimeRange TrackMapping::overlapRangeOf(const SegmentPtr &segment) const
{
    if (m_draggingInProgress)
        return segment->dragState()->draggedTargetTimeRange();
    return segment->targetTimeRange();
}

bool TrackMapping::doesSegmentOverlapAnythingInTrack(const SegmentPtr &segment, const TrackPtr &track) const
{
    if (!segment || !track || segment->isIgnoredForZOrderOverlap())
        return false;
    const plat::MediaTimeRange range = overlapRangeOf(segment);
    const QString uid = segment->uid();
    for (const SegmentPtr &other : track->segments()) {
        if (!other || other->uid() == uid || other->isIgnoredForZOrderOverlap())
            continue;
        const plat::MediaTimeRange common = range.intersectionWith(overlapRangeOf(other));
        // Only a valid empty intersection is no conflict.
        if (!common.isValid() || common.duration() != plat::MediaTime::zero())
            return true;
    }
    return false;
}

bool TrackMapping::doAnySegmentsOverlapInTheirOwnTrack() const
{
    for (const auto &[id, track] : m_tracks) {
        const SegmentList &held = track->segments();
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (held[i]->isIgnoredForZOrderOverlap())
                continue;
            for (std::size_t j = 0; j < held.size(); ++j) {
                if (i == j || held[i] == held[j] || held[j]->isIgnoredForZOrderOverlap())
                    continue;
                const plat::MediaTimeRange common = held[i]->targetTimeRange().intersectionWith(
                    held[j]->targetTimeRange());
                if (common.isValid() && common.duration() != plat::MediaTime::zero())
                    return true;
            }
        }
    }
    return false;
}

bool TrackMapping::planMapping(const TrackMapping &mapping, int trackID, std::vector<Placement> *placements) const
{
    const SegmentList sorted = segmentsSortedInAscendingZOrder(mapping.segments());
    if (sorted.empty())
        return true;
    const qint64 offset = qint64(trackID) - sorted.front()->zOrder();
    // Tracks of this mapping's segments and those placed so far, without
    // touching any segment's zOrder.
    TrackMapping working;
    working.m_defaultTrackHeight = m_defaultTrackHeight;
    working.m_draggingInProgress = m_draggingInProgress;
    working.stealMappingFrom(*this);
    for (const SegmentPtr &segment : sorted) {
        if (segment->isInvisibleInTrackView())
            continue;
        const qint64 target = segment->zOrder() + offset;
        const TrackPtr track = working.getOrCreateTrack(target);
        if (working.doesSegmentOverlapAnythingInTrack(segment, track))
            return false;
        SegmentList held = track->segments();
        std::erase(held, segment);
        held.push_back(segment);
        *track = MappedTrack(target, track->height(), std::move(held));
        if (placements)
            placements->push_back({segment, target});
    }
    return true;
}

bool TrackMapping::doAnySegmentsInMappingOverlapIfAddedStartingAt(const TrackMapping &mapping, int trackID) const
{
    return !planMapping(mapping, trackID, nullptr);
}

int TrackMapping::findNextNonOverlappingSegmentZOrderForSegment(const SegmentPtr &segment) const
{
    if (m_tracks.empty())
        return trackNotFoundID();
    qint64 largest = 0;
    for (const auto &[id, track] : m_tracks) {
        largest = std::max(largest, id);
        if (!doesSegmentOverlapAnythingInTrack(segment, track))
            return int(largest);
    }
    return maxTrackID() + 1;
}

void TrackMapping::iterateTracks(const std::function<bool(const TrackPtr &)> &block, bool descending) const
{
    if (!block)
        return;
    // A snapshot: the block may change the mapping.
    std::vector<TrackPtr> list = tracks();
    if (descending)
        std::reverse(list.begin(), list.end());
    for (const TrackPtr &track : list) {
        if (!block(track))
            return;
    }
}

SegmentList TrackMapping::segmentsSortedInAscendingZOrder(const SegmentList &segments)
{
    SegmentList sorted = segments;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SegmentPtr &a, const SegmentPtr &b) { return a->zOrder() < b->zOrder(); });
    return sorted;
}

QString TrackMapping::description() const
{
    return QStringLiteral("Mapping, min: %1, max: %2, %3 tracks")
        .arg(minTrackID())
        .arg(maxTrackID())
        .arg(numberOfTracks());
}

QString TrackMapping::longDescription() const
{
    QString text = description();
    for (const auto &[id, track] : m_tracks)
        text += QStringLiteral("\r\n - ") + track->description();
    return text;
}

QString TrackMapping::describeTrackIDs() const
{
    QStringList parts;
    for (const auto &[id, track] : m_tracks)
        parts.append(QStringLiteral("%1 (%2)").arg(id).arg(track->segments().size()));
    return parts.join(QStringLiteral(","));
}

// --- Construction, copies, undo ----------------------------------------------------------------

std::shared_ptr<TrackMapping> TrackMapping::copy() const
{
    auto made = std::make_shared<TrackMapping>();
    made->m_defaultTrackHeight = m_defaultTrackHeight;
    made->stealMappingFrom(*this);
    made->m_delegate = m_delegate;
    made->m_sendNotifications = m_sendNotifications;
    made->m_draggingInProgress = m_draggingInProgress;
    made->m_sortedSegmentsBeforeDrag = m_sortedSegmentsBeforeDrag;
    made->m_copiesBeforeDragByUid = m_copiesBeforeDragByUid;
    return made;
}

void TrackMapping::stealMappingFrom(const TrackMapping &source)
{
    if (&source == this)
        return;
    std::map<qint64, TrackPtr> taken;
    for (const auto &[id, track] : source.m_tracks) {
        auto made = std::make_shared<MappedTrack>(track->trackID(), track->height(), track->segments());
        made->m_segmentsVersion = track->m_segmentsVersion;
        made->m_heightSource = track->m_heightSource;
        taken.emplace(id, std::move(made));
    }
    m_tracks = std::move(taken);
    setNeedsHeightLayout();
}

void TrackMapping::createUndoOperation(const QString &actionName)
{
    const auto undoManager = m_undoManager.lock();
    if (!undoManager)
        return;
    const std::shared_ptr<TrackMapping> self = weak_from_this().lock();
    if (!self)
        return;
    const std::shared_ptr<TrackMapping> before = copy();
    undoManager->registerUndoWithTarget<TrackMapping>(
        self, [before](TrackMapping &mapping) { mapping.stealMappingFrom(*before); });
    if (!actionName.isEmpty())
        undoManager->setActionName(actionName);
}

// --- Changes ---------------------------------------------------------------------------------

bool TrackMapping::addSegmentToTrack(const SegmentPtr &segment, qint64 trackID, plat::ErrorPtr *error)
{
    return getOrCreateTrack(trackID)->addSegments({segment}, error);
}

bool TrackMapping::addSegmentAsIs(const SegmentPtr &segment, plat::ErrorPtr *error)
{
    if (!segment || segment->isInvisibleInTrackView())
        return true;
    const TrackPtr track = getOrCreateTrack(snappedZOrderOf(segment));
    if (doesSegmentOverlapAnythingInTrack(segment, track)) {
        ErrorDomain::setError(error, "Unable to add segment %@ as it overlaps another segment",
                              segment->shortDescription());
        return false;
    }
    const bool added = track->containsSegment(segment) || track->addSegments({segment}, error);
    setNeedsHeightLayout();
    return added;
}

bool TrackMapping::addMapping(const TrackMapping &mapping, int trackID, plat::ErrorPtr *error)
{
    // Every segment is checked first, so that a refusal changes nothing.
    std::vector<Placement> placements;
    if (!planMapping(mapping, trackID, &placements))
        return false;
    const std::shared_ptr<TrackMapping> result = copy();
    result->m_sendNotifications = false;
    for (const Placement &placement : placements) {
        const TrackPtr track = result->getOrCreateTrack(placement.track);
        plat::ErrorPtr addError;
        if (!track->addSegments({placement.segment}, &addError)) {
            ErrorDomain::setError(error,
                                  "%@: Apparently, %@ doesn't overlap anything in %@ (track %li), yet an error "
                                  "occurred setting zOrder to that value: %@",
                                  kBadZInModelException, placement.segment->shortDescription(), track->description(),
                                  long(placement.track), addError ? addError->description() : QString());
            return false;
        }
    }
    stealMappingFrom(*result);
    return true;
}

bool TrackMapping::constructTracksFromSegments(const SegmentList &segments, plat::ErrorPtr *error)
{
    for (const SegmentPtr &segment : segmentsSortedInAscendingZOrder(segments)) {
        if (segment->isInvisibleInTrackView())
            continue;
        if (!addSegmentToTrack(segment, segment->zOrder(), error))
            return false;
    }
    return true;
}

bool TrackMapping::coalesceSegments(const SegmentList &segments, int trackID, plat::ErrorPtr *error)
{
    TrackMapping packed;
    packed.m_defaultTrackHeight = m_defaultTrackHeight;
    for (const SegmentPtr &segment : segmentsSortedInAscendingZOrder(segments)) {
        const int target = packed.m_tracks.empty() ? trackID
                                                   : packed.findNextNonOverlappingSegmentZOrderForSegment(segment);
        // Placing into the packed tracks moves the segments; undo puts the
        // tracks back, the model's undo their zOrders.
        if (!packed.addSegmentToTrack(segment, target, error))
            return false;
    }
    createUndoOperation(QStringLiteral("Coalesce"));
    m_tracks = std::move(packed.m_tracks);
    setNeedsHeightLayout();
    return true;
}

bool TrackMapping::coalesceSegmentsStartingAt(int trackID, plat::ErrorPtr *error)
{
    return coalesceSegments(segments(), trackID, error);
}

bool TrackMapping::coalesce(plat::ErrorPtr *error)
{
    const bool done = coalesceSegmentsStartingAt(m_tracks.empty() ? 0 : minTrackID(), error);
    setNeedsHeightLayout();
    return done;
}

bool TrackMapping::insertGap(int gap, int trackID, plat::ErrorPtr *error)
{
    if (m_tracks.empty() || maxTrackID() < trackID) {
        setNeedsHeightLayout();
        return true;
    }
    for (qint64 current = maxTrackID(); current >= trackID; --current) {
        const TrackPtr track = getTrack(current);
        if (!track)
            continue;
        for (const SegmentPtr &segment : track->segments()) {
            if (!segment->setZOrder(segment->zOrder() + gap, error))
                return false;
        }
        m_tracks.erase(current);
        track->setTrackID(current + gap);
        m_tracks[current + gap] = track;
    }
    setNeedsHeightLayout();
    return true;
}

void TrackMapping::deleteTrackWithID(qint64 trackID) { m_tracks.erase(trackID); }

bool TrackMapping::deleteEmptyTracksAtStartOrEnd()
{
    setNeedsHeightLayout();
    resortSegmentsIntoCorrectMappedTracks();
    setNeedsHeightLayout();
    std::vector<qint64> empty;
    for (auto it = m_tracks.begin(); it != m_tracks.end() && it->second->segments().empty(); ++it)
        empty.push_back(it->first);
    for (auto it = m_tracks.rbegin(); it != m_tracks.rend() && it->second->segments().empty(); ++it)
        empty.push_back(it->first);
    for (const qint64 id : empty)
        m_tracks.erase(id);
    return !empty.empty();
}

void TrackMapping::deleteEmptyTracksBelowTrackID(int trackID)
{
    if (!m_tracks.empty()) {
        const qint64 lowest = minTrackID();
        for (qint64 id = std::min<qint64>(qint64(trackID) - 1, maxTrackID()); id > lowest; --id) {
            const TrackPtr track = getTrack(id);
            if (!track)
                continue;
            if (!track->segments().empty())
                break;
            m_tracks.erase(id);
        }
    }
    setNeedsHeightLayout();
}

void TrackMapping::deleteReferencesToSegments(const SegmentList &segments)
{
    for (const auto &[id, track] : m_tracks)
        track->removeSegments(segments);
    deleteEmptyTracksAtStartOrEnd();
}

bool TrackMapping::resortSegmentsIntoCorrectMappedTracks(plat::ErrorPtr *error)
{
    const SegmentList sorted = GroupSegment::sortSegmentsByZOrder(segments());
    const std::map<qint64, TrackPtr> kept = m_tracks;
    m_tracks.clear();
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        const SegmentPtr &segment = *it;
        const TrackPtr track = getOrCreateTrack(segment->zOrder());
        plat::ErrorPtr addError;
        if (!track->addSegments({segment}, &addError)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not move segment %@ into track %@. Error: %@",
                   segment->shortDescription(), track->description(),
                   error ? (addError ? addError->description() : QString()) : QStringLiteral("<no error provided>"));
            if (error)
                *error = addError;
            m_tracks = kept;
            setNeedsHeightLayout();
            return false;
        }
    }
    setNeedsHeightLayout();
    return true;
}

bool TrackMapping::zOrderChangedFor(const SegmentList &segments, plat::ErrorPtr *error)
{
    if (m_ignoreExternalZOrderChanges) {
        m_zOrderChangeReceivedWhileIgnoring = true;
        return true;
    }
    bool moved = true;
    for (const SegmentPtr &segment : segments) {
        if (!segment)
            continue;
        const TrackPtr from = getTrackWithSegmentUID(segment->uid());
        if (!from || from->trackID() == segment->zOrder())
            continue;
        from->removeSegments({segment});
        if (!getOrCreateTrack(segment->zOrder())->addSegments({segment}, error)) {
            moved = false;
            break;
        }
    }
    deleteEmptyTracksAtStartOrEnd();
    setNeedsHeightLayout();
    QLXLogInArea(kLoggingTrackLayout, kQLXLogFlagInfo, kQLXLogAsync, "After zOrder change: %@", description());
    return moved;
}

void TrackMapping::temporarilyStopProcessingExternalZOrderNotifications()
{
    m_ignoreExternalZOrderChanges = true;
    m_zOrderChangeReceivedWhileIgnoring = false;
}

bool TrackMapping::processExternalZOrderNotifications(plat::ErrorPtr *error)
{
    m_ignoreExternalZOrderChanges = false;
    return m_zOrderChangeReceivedWhileIgnoring ? resortSegmentsIntoCorrectMappedTracks(error) : true;
}

void TrackMapping::setHeightsOfAllTracks()
{
    if (!m_delegate)
        return;
    if (!m_delegate->heightDependsOnlyOnTheRow()) {
        for (const auto &[id, track] : m_tracks)
            track->setHeight(m_delegate->trackMappingHeightOfMappedTrack(*track));
        return;
    }
    // Read before the delegate reads the segments: a change meanwhile makes
    // the next layout ask again.
    const std::uint64_t epoch = segmentcontent::epoch();
    for (const auto &[id, track] : m_tracks) {
        const MappedTrack::HeightSource source {track->m_segmentsVersion, track->trackID(), epoch, m_delegate.get()};
        if (track->m_heightSource == source)
            continue;
        track->setHeight(m_delegate->trackMappingHeightOfMappedTrack(*track));
        track->m_heightSource = source;
    }
}

void TrackMapping::setNeedsHeightLayout() { setHeightsOfAllTracks(); }
