#include "QLXSharedEditing/Source/Model/SegmentGroupLinkPrivate.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>
#include <vector>

namespace SegmentGroupLink {

bool isPathHeardByGroups(const QString &keyPath) { return GroupSegment::isPathHeardOnMembers(keyPath); }

void memberPathChanged(const std::shared_ptr<GroupSegment> &group, const std::shared_ptr<BasicSegment> &segment,
                       const QString &keyPath, bool prior)
{
    if (group && segment)
        group->memberPathChanged(segment, keyPath, prior);
}

bool isInMassEditOnThisThread(const std::shared_ptr<GroupSegment> &group)
{
    return group && group->isInMassEditOnThisThread();
}

bool noteRangeChangeInMassEdit(const std::shared_ptr<GroupSegment> &group, BasicSegment *segment)
{
    return group && group->noteMemberChangeInMassEdit(segment, kSegmentTargetTimeRange);
}

plat::MediaTimeRange durationOfSegmentsAsRange(const std::shared_ptr<GroupSegment> &group)
{
    // A group in a mass edit measures itself when the edit ends.
    if (!group || group->isInMassEditOnThisThread())
        return plat::MediaTimeRange::zero();
    return group->durationOfSegmentsAsRange();
}

void sendDurationChanged(const std::shared_ptr<GroupSegment> &group, const plat::MediaTimeRange &previous)
{
    if (group)
        group->sendDurationChangedNotificationBasedOnPreviousRange(previous);
}

void trackStored(const std::shared_ptr<GroupSegment> &group, const std::shared_ptr<BasicSegment> &segment)
{
    if (group && segment)
        group->memberPlacementChanged(segment);
}

void zOrderChanged(const std::shared_ptr<GroupSegment> &group, const std::shared_ptr<BasicSegment> &segment)
{
    const RedrawReasonPtr reason = QLX_REDRAW_REASON(kRedrawSegmentsMovedInZOrder);
    if (group && segment)
        group->notifyObserversOfModifiedZOrders({segment}, reason);
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(reason);
}

bool verifyZOrder(const std::shared_ptr<GroupSegment> &group, const std::shared_ptr<BasicSegment> &segment, int z,
                  const std::set<std::shared_ptr<BasicSegment>> &ignoring, plat::ErrorPtr *error)
{
    if (!group || !segment)
        return true;
    return group->verifySegment(segment, z, GroupSegment::SegmentSet(ignoring.begin(), ignoring.end()), error);
}

plat::MediaTimeRange convertTimeRangeToRealtime(const std::shared_ptr<GroupSegment> &group,
                                                const plat::MediaTimeRange &range)
{
    return group ? group->convertTimeRangeToRealtime(range) : range;
}

plat::MediaTime convertTimeToRealtime(const std::shared_ptr<GroupSegment> &group, const plat::MediaTime &time)
{
    return group ? group->convertTimeToRealtime(time) : time;
}

void registerUndoForVisualState(const std::shared_ptr<GroupSegment> &group,
                                const std::shared_ptr<BasicSegment> &segment, const QVariantMap &values)
{
    const auto project = BasicSegment::findProjectFrom(group);
    if (!project || !segment || values.isEmpty())
        return;
    project->registerUndoForVisualStateOfSegment(segment, values);
}

void queueRedraw(quint64 flags, const char *function, int line)
{
    // The origin text of each calling place is made once per thread: a
    // ripple of a long project queues one redraw for every segment moved.
    struct Origin
    {
        const char *function;
        int line;
        QString text;
    };
    thread_local std::vector<Origin> origins;
    auto found = std::find_if(origins.begin(), origins.end(),
                              [&](const Origin &o) { return o.function == function && o.line == line; });
    if (found == origins.end()) {
        origins.push_back(
            {function, line,
             RedrawReason::formatOriginWithMethod(QString::fromUtf8(function ? function : ""), __FILE__, line)});
        found = origins.end() - 1;
    }
    const RedrawReasonPtr reason = RedrawReason::reasonWithFlags(flags);
    reason->setOriginatingLocation(found->text);
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(reason);
}

void queueAudioRedraw(const std::shared_ptr<GroupSegment> &group, const char *function, int line)
{
    if (!group || !group->noteAudioChangeInMassEdit())
        queueRedraw(kRedrawAudioTracksModified, function, line);
}

} // namespace SegmentGroupLink
