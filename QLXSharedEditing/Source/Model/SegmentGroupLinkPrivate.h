#pragma once
// How a segment reaches its owning group and the redraw queue. The segment
// base calls these instead of the group's interface directly, so the time
// model and the track number have one narrow road to the project model.
//
// Threads: called on the editing thread, never with a segment's bag lock held.
#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QVariantMap>
#include <QtCore/QtGlobal>

#include <memory>
#include <set>

class BasicSegment;
class GroupSegment;

namespace SegmentGroupLink {

// Whether groups follow this key (or key path) on their members.
bool isPathHeardByGroups(const QString &keyPath);
// Tells the group of a change of a path it follows on the segment.
void memberPathChanged(const std::shared_ptr<GroupSegment> &group, const std::shared_ptr<BasicSegment> &segment,
                       const QString &keyPath, bool prior);
// Whether this thread is changing many of the group's members at once.
bool isInMassEditOnThisThread(const std::shared_ptr<GroupSegment> &group);
// Tells the group in its mass edit of the segment's new range; false when
// it must be told as ever (memberPathChanged()).
bool noteRangeChangeInMassEdit(const std::shared_ptr<GroupSegment> &group, BasicSegment *segment);
// The group's duration of segments as a range; all-zero without a group.
plat::MediaTimeRange durationOfSegmentsAsRange(const std::shared_ptr<GroupSegment> &group);
// Lets the group queue its timeline-duration redraw when its span changed.
void sendDurationChanged(const std::shared_ptr<GroupSegment> &group, const plat::MediaTimeRange &previous);
// Tells the group that the member took another track (its index follows;
// no one is told).
void trackStored(const std::shared_ptr<GroupSegment> &group, const std::shared_ptr<BasicSegment> &segment);
// Tells the group's observers about the new track of the segment and queues
// the z-order redraw (also without a group).
void zOrderChanged(const std::shared_ptr<GroupSegment> &group, const std::shared_ptr<BasicSegment> &segment);
// Whether the group lets the segment take track z; true without a group.
bool verifyZOrder(const std::shared_ptr<GroupSegment> &group, const std::shared_ptr<BasicSegment> &segment, int z,
                  const std::set<std::shared_ptr<BasicSegment>> &ignoring, plat::ErrorPtr *error);
// The range in the time of the outermost group; unchanged without a group.
plat::MediaTimeRange convertTimeRangeToRealtime(const std::shared_ptr<GroupSegment> &group,
                                                const plat::MediaTimeRange &range);
// A time of the group's timeline in the time of the outermost group.
plat::MediaTime convertTimeToRealtime(const std::shared_ptr<GroupSegment> &group, const plat::MediaTime &time);
// Registers with the segment's project one undo step restoring these values
// of the segment (nothing outside a project).
void registerUndoForVisualState(const std::shared_ptr<GroupSegment> &group,
                                const std::shared_ptr<BasicSegment> &segment, const QVariantMap &values);
// Queues a redraw with these flags on the default redraw queue.
void queueRedraw(quint64 flags, const char *function, int line);
// Queues the audio-tracks redraw of a member with sound whose range changed:
// once at the end of its group's mass edit on this thread, else at once.
void queueAudioRedraw(const std::shared_ptr<GroupSegment> &group, const char *function, int line);

} // namespace SegmentGroupLink
