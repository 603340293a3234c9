#pragma once
// Keeps one track mapping in step with one group of segments: brings
// segments into the rows when they are added to the group (the initial
// load, new segments, segments back through undo or a cut), removes them
// when they leave, and follows zOrder changes made elsewhere in the model.
// Segments added by undo, a cut or the initial load go back to the rows of
// their own zOrders (one that meets a segment already there is stacked onto
// the next free row above); every other addition is stacked onto the
// existing rows as one block.
//
// Threads: the mapping belongs to the main thread. Additions and removals
// come from the owner on the main thread; zOrder reports that the group
// delivers on another thread are applied on the main thread, in the order
// they came (a report on the main thread is applied at once, after any
// still pending). The manager posts no redraws of its own.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/Model/GroupSegmentNotification.h"

#include <deque>
#include <memory>
#include <mutex>

class GroupSegment;

class QLXSHAREDEDITING_EXPORT TrackLayoutManager : public GroupSegmentNotification,
                                                   public std::enable_shared_from_this<TrackLayoutManager>
{
public:
    using SegmentList = TrackMapping::SegmentList;

    // The label the layout work carries in diagnostics.
    static const QString kMapSerializerLabel; // "com.qlx.v3.tracklayout"

    // An empty mapping (notifications on, the group's undo manager),
    // observing the group.
    static std::shared_ptr<TrackLayoutManager> layoutWithGroup(const std::shared_ptr<GroupSegment> &group,
                                                               int startingZOrder);
    TrackLayoutManager(const std::shared_ptr<GroupSegment> &group, int startingZOrder);
    ~TrackLayoutManager() override;

    std::shared_ptr<TrackMapping> mapping() const { return m_mapping; }
    std::shared_ptr<GroupSegment> group() const { return m_group.lock(); }
    int startingZOrder() const { return m_startingZOrder; }
    int numberOfDiscreteTracks() const { return m_numberOfDiscreteTracks; }
    std::shared_ptr<TrackMappingDelegate> delegate() const { return m_mapping->delegate(); }
    void setDelegate(std::shared_ptr<TrackMappingDelegate> delegate) { m_mapping->setDelegate(std::move(delegate)); }
    std::vector<TrackMapping::TrackPtr> tracks() const { return m_mapping->tracks(); }

    bool addSegments(const SegmentList &segments, bool coalesceBeforeAdding, bool insert, const RedrawReasonPtr &reason,
                     plat::ErrorPtr *error = nullptr);
    bool addSegments(const SegmentList &segments, int startAtZOrder, bool coalesceBeforeAdding, bool insert,
                     const RedrawReasonPtr &reason, plat::ErrorPtr *error = nullptr);
    void removeSegments(const SegmentList &segments);
    bool segmentZOrdersHaveChanged(const SegmentList &segments, plat::ErrorPtr *error = nullptr);
    void setNeedsHeightLayout();
    void recomputeDiscreteTrackCount();

    // Each segment on the row of its zOrder; one that meets a segment there
    // goes to the next free row above (logged).
    bool insertAtExistingZOrders(const SegmentList &segments, plat::ErrorPtr *error = nullptr);
    // The block moved up from its lowest row until it fits (the row
    // argument is not used).
    void addToMappingByStackingFromBottom(const TrackMapping &segmentsAsMapping, int zOrder);
    // Opens a gap as tall as the block at the row and puts the block there.
    bool insertSegmentMappingInAtZOrder(int zOrder, const TrackMapping &segmentsAsMapping,
                                        plat::ErrorPtr *error = nullptr);
    void insertSegmentMappingAsCloseAsPossibleToOthersOfItsType(const TrackMapping &segmentsAsMapping, int zOrder);

    // GroupSegmentNotification. Additions and removals are forwarded by the
    // owner itself.
    void mediaGroupSegmentsAdded(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                 const RedrawReasonPtr &reason) override;
    void mediaGroupSegmentsRemoved(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                   const RedrawReasonPtr &reason) override;
    void mediaGroupSegmentZOrderModified(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                         const RedrawReasonPtr &reason) override;

private:
    void applyZOrderChange(const SegmentList &segments);
    void drainPendingZOrderChanges();

    std::weak_ptr<GroupSegment> m_group;
    const int m_startingZOrder;
    int m_numberOfDiscreteTracks = 0;
    std::shared_ptr<TrackMapping> m_mapping;
    std::mutex m_pendingMutex; // leaf
    std::deque<SegmentList> m_pendingZOrderChanges; // guarded by m_pendingMutex
};
