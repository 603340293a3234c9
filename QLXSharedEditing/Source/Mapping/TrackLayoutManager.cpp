#include "QLXSharedEditing/Source/Mapping/TrackLayoutManager.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawScheduler.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/DispatchQueue.h"

const QString TrackLayoutManager::kMapSerializerLabel = QStringLiteral("com.qlx.v3.tracklayout");

namespace {

// The segment is of the other's class or of a subclass of it.
bool isOfKindOf(const BasicSegment &segment, const BasicSegment &other)
{
    const QString kind = other.segmentClassName();
    const auto info = plat::ArchiveClassRegistry::shared().classInfo(segment.segmentClassName());
    return info ? info->hierarchy.contains(kind) : segment.segmentClassName() == kind;
}

} // namespace

std::shared_ptr<TrackLayoutManager> TrackLayoutManager::layoutWithGroup(const std::shared_ptr<GroupSegment> &group,
                                                                        int startingZOrder)
{
    auto manager = std::make_shared<TrackLayoutManager>(group, startingZOrder);
    if (group)
        group->addMediaGroupObserver(manager);
    return manager;
}

TrackLayoutManager::TrackLayoutManager(const std::shared_ptr<GroupSegment> &group, int startingZOrder)
    : m_group(group)
    , m_startingZOrder(startingZOrder)
    , m_mapping(std::make_shared<TrackMapping>())
{
    m_mapping->setSendNotifications(true);
    if (group)
        m_mapping->setUndoManager(group->undoManager());
}

TrackLayoutManager::~TrackLayoutManager()
{
    // The group holds its observers; by now it has let go of this one or is
    // gone itself.
    m_group.reset();
}

bool TrackLayoutManager::addSegments(const SegmentList &segments, bool coalesceBeforeAdding, bool insert,
                                     const RedrawReasonPtr &reason, plat::ErrorPtr *error)
{
    return addSegments(segments, m_startingZOrder, coalesceBeforeAdding, insert, reason, error);
}

bool TrackLayoutManager::addSegments(const SegmentList &segments, int startAtZOrder, bool coalesceBeforeAdding,
                                     bool insert, const RedrawReasonPtr &reason, plat::ErrorPtr *error)
{
    const SegmentList visible = GroupSegment::filterOutInvisibleSegments(segments);
    const bool atExistingRows = reason
                                && reason->hasFlags(kRedrawUndo | kRedrawSegmentInsertDueToCut
                                                    | kRedrawSegmentInsertedInitial);
    if (visible.empty())
        return true;
    const auto incoming = TrackMapping::mappingWithSegments(visible, error);
    if (!incoming)
        return false;

    // Placing rewrites zOrders, which the model reports back while the
    // placement is under way: one rebuild at the end answers them all.
    m_mapping->temporarilyStopProcessingExternalZOrderNotifications();
    bool placed = true;
    try {
        if (coalesceBeforeAdding || insert || incoming->doSegmentsHaveAZOrderLessThan(startAtZOrder))
            placed = incoming->coalesceSegmentsStartingAt(startAtZOrder, error);
        if (placed && incoming->doAnySegmentsOverlapInTheirOwnTrack()) {
            QLXLogInArea(kLoggingTrackLayout, kQLXLogFlagVerbose, kQLXLogAsync, "Fixing segments by coalescing...");
            placed = incoming->coalesceSegmentsStartingAt(m_startingZOrder, error);
        }
        if (placed) {
            if (atExistingRows)
                insertAtExistingZOrders(visible, error);
            else if (!insert)
                addToMappingByStackingFromBottom(*incoming, startAtZOrder);
            else
                placed = insertSegmentMappingInAtZOrder(startAtZOrder, *incoming, error);
            m_mapping->setNeedsHeightLayout();
            recomputeDiscreteTrackCount();
        }
    } catch (...) {
        m_mapping->processExternalZOrderNotifications();
        throw;
    }
    const bool processed = m_mapping->processExternalZOrderNotifications(placed ? error : nullptr);
    return placed && processed;
}

void TrackLayoutManager::removeSegments(const SegmentList &segments)
{
    m_mapping->deleteReferencesToSegments(segments);
}

bool TrackLayoutManager::segmentZOrdersHaveChanged(const SegmentList &segments, plat::ErrorPtr *error)
{
    return m_mapping->zOrderChangedFor(segments, error);
}

void TrackLayoutManager::setNeedsHeightLayout() { m_mapping->setNeedsHeightLayout(); }

void TrackLayoutManager::recomputeDiscreteTrackCount() { m_numberOfDiscreteTracks = m_mapping->numberOfTracks(); }

bool TrackLayoutManager::insertAtExistingZOrders(const SegmentList &segments, plat::ErrorPtr *)
{
    for (const auto &segment : segments) {
        if (m_mapping->addSegmentAsIs(segment))
            continue;
        // A segment that cannot be seen cannot be selected or moved either:
        // it goes onto the next row above its own where it meets nothing.
        qint64 row = segment->zOrder() + 1;
        while (m_mapping->doesSegmentOverlapAnythingInTrack(segment, m_mapping->getTrack(row)))
            ++row;
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               " *** WARNING *** Segment %@ overlaps with some existing segment on row %d - stacked onto row %d",
               segment->shortDescription(), segment->zOrder(), int(row));
        plat::ErrorPtr addError;
        if (!m_mapping->addSegmentToTrack(segment, row, &addError))
            QLXLog(
                kQLXLogFlagError, kQLXLogAsync,
                " *** WARNING *** Segment %@ not added into the mapping - it overlaps with some existing segment: %@",
                segment->shortDescription(), addError ? addError->description() : QString());
    }
    return true;
}

void TrackLayoutManager::addToMappingByStackingFromBottom(const TrackMapping &segmentsAsMapping, int)
{
    qint64 row = segmentsAsMapping.minTrackID();
    while (m_mapping->doAnySegmentsInMappingOverlapIfAddedStartingAt(segmentsAsMapping, int(row)))
        ++row;
    plat::ErrorPtr error;
    if (!m_mapping->addMapping(segmentsAsMapping, int(row), &error))
        QLXLogInArea(kLoggingTrackLayout, kQLXLogFlagError, kQLXLogAsync, "Cannot stack segments onto row %d: %@",
                     int(row), error ? error->description() : QString());
}

bool TrackLayoutManager::insertSegmentMappingInAtZOrder(int zOrder, const TrackMapping &segmentsAsMapping,
                                                        plat::ErrorPtr *error)
{
    if (!m_mapping->insertGap(segmentsAsMapping.numberOfTracks(), zOrder, error))
        return false;
    m_mapping->addMapping(segmentsAsMapping, zOrder);
    return true;
}

void TrackLayoutManager::insertSegmentMappingAsCloseAsPossibleToOthersOfItsType(const TrackMapping &segmentsAsMapping,
                                                                                int zOrder)
{
    int row = m_mapping->segments().empty() ? zOrder : m_mapping->minTrackID();
    const SegmentList incoming = segmentsAsMapping.segments();
    m_mapping->iterateTracks([&](const TrackMapping::TrackPtr &track) {
        for (const auto &existing : track->segments()) {
            for (const auto &segment : incoming) {
                if (isOfKindOf(*segment, *existing)) {
                    row = int(track->trackID());
                    return false;
                }
            }
        }
        return true;
    });
    addToMappingByStackingFromBottom(segmentsAsMapping, row);
}

void TrackLayoutManager::mediaGroupSegmentsAdded(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                                 const RedrawReasonPtr &)
{}

void TrackLayoutManager::mediaGroupSegmentsRemoved(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                                   const RedrawReasonPtr &)
{}

void TrackLayoutManager::mediaGroupSegmentZOrderModified(const SegmentList &segments,
                                                         const std::shared_ptr<GroupSegment> &, const RedrawReasonPtr &)
{
    {
        std::lock_guard lock(m_pendingMutex);
        m_pendingZOrderChanges.push_back(segments);
    }
    if (plat::DispatchQueue::isMainThread()) {
        drainPendingZOrderChanges();
        return;
    }
    // Never waited for: the group may be changing under the model lock.
    const std::weak_ptr<TrackLayoutManager> weakSelf = weak_from_this();
    GroupSegment::modelScheduler()->runOnMainAfter(0, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->drainPendingZOrderChanges();
    });
}

void TrackLayoutManager::drainPendingZOrderChanges()
{
    for (;;) {
        SegmentList next;
        {
            std::lock_guard lock(m_pendingMutex);
            if (m_pendingZOrderChanges.empty())
                return;
            next = std::move(m_pendingZOrderChanges.front());
            m_pendingZOrderChanges.pop_front();
        }
        applyZOrderChange(next);
    }
}

void TrackLayoutManager::applyZOrderChange(const SegmentList &segments)
{
    plat::ErrorPtr error;
    if (segmentZOrdersHaveChanged(segments, &error))
        return;
    QLXLogInArea(kLoggingTrackLayout, kQLXLogFlagError, kQLXLogAsync, "Error informing layout of zOrder change, %@",
                 error ? error->description() : QString());
    Project::presentError(error);
}
