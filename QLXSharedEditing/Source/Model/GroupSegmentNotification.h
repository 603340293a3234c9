#pragma once
// What a group observer implements: the timeline container, the track layout,
// the scene and the editing window hear of added and removed segments and of
// segments that changed track. Called synchronously on the changing thread,
// possibly with the model lock held (so the observer may read the group);
// an observer never waits for another thread that may take the model lock.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include <memory>
#include <vector>

class BasicSegment;
class GroupSegment;

class QLXSHAREDEDITING_EXPORT GroupSegmentNotification
{
public:
    using SegmentList = std::vector<std::shared_ptr<BasicSegment>>;

    virtual ~GroupSegmentNotification();
    virtual void mediaGroupSegmentsAdded(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                         const RedrawReasonPtr &reason) = 0;
    virtual void mediaGroupSegmentsRemoved(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                           const RedrawReasonPtr &reason) = 0;
    virtual void mediaGroupSegmentZOrderModified(const SegmentList &segments,
                                                 const std::shared_ptr<GroupSegment> &group,
                                                 const RedrawReasonPtr &reason) = 0;
};
