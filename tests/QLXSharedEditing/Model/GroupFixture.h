#pragma once
// Groups built from a literal: each entry names a member, its track and its
// target range in whole seconds, so a test shows its timeline at a glance.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include <initializer_list>

struct GroupFixtureMember
{
    const char *uid;
    int zOrder;
    int startSeconds;
    int endSeconds;
};

inline plat::MediaTimeRange secondsRange(int start, int end)
{
    return plat::MediaTimeRange(plat::MediaTime::make(start, 1), plat::MediaTime::make(end - start, 1));
}

inline std::shared_ptr<BasicSegment> makeFixtureSegment(const GroupFixtureMember &member)
{
    auto segment = BasicSegment::segmentWithTimeRange(secondsRange(member.startSeconds, member.endSeconds));
    segment->setUid(QString::fromLatin1(member.uid));
    segment->setZOrderWithoutNotification(member.zOrder);
    return segment;
}

inline GroupSegmentPtr makeFixtureGroup(std::initializer_list<GroupFixtureMember> members)
{
    auto group = GroupSegment::groupWithTimeRange(plat::MediaTimeRange::zero());
    for (const GroupFixtureMember &member : members)
        group->addSegment(makeFixtureSegment(member));
    return group;
}
