// Walks over a group's members, their validation, lookups, sort orders and
// shifts of the whole group in time.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/RangeEdit.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>

bool GroupSegment::overlapByPositiveDuration(const plat::MediaTimeRange &a, const plat::MediaTimeRange &b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    const plat::MediaTime aEnd = a.end();
    const plat::MediaTime bEnd = b.end();
    if (a.start().isNumeric() && b.start().isNumeric() && aEnd.isNumeric() && bEnd.isNumeric())
        return std::max(a.start(), b.start()) < std::min(aEnd, bEnd);
    const plat::MediaTimeRange overlap = a.intersectionWith(b);
    return overlap.isValid() && overlap.duration() > plat::MediaTime::zero();
}

GroupSegment::SegmentList GroupSegment::segmentsForTimeRange(const plat::MediaTimeRange &range) const
{
    std::vector<std::size_t> memberPlaces;
    return segmentsForTimeRange(range, memberPlaces);
}

GroupSegment::SegmentList GroupSegment::segmentsForTimeRange(const plat::MediaTimeRange &range,
                                                             std::vector<std::size_t> &memberPlaces) const
{
    // A member is left out when its range and the given one are both valid
    // and their intersection is empty (its start not before its end); a
    // member or range that is not valid keeps every member. The members are
    // read in place under the model lock and listed in their order: a
    // timeline asks on every redraw, so only the members the track index
    // finds near the range are tested, and a copy of the whole list would
    // take and drop a reference to each.
    ModelLockGuard lock;
    memberPlaces.clear();
    if (!range.isValid()) {
        memberPlaces.resize(m_allSegments.size());
        for (std::size_t place = 0; place < memberPlaces.size(); ++place)
            memberPlaces[place] = place;
        return m_allSegments;
    }
    const plat::MediaTime rangeStart = range.start();
    const plat::MediaTime rangeEnd = range.end();
    const auto meets = [&](const BasicSegment &segment) {
        const plat::MediaTimeRange own = segment.targetTimeRange();
        return !own.isValid()
               || plat::MediaTime::maximum(own.start(), rangeStart)
                          .compare(plat::MediaTime::minimum(own.end(), rangeEnd))
                      < 0;
    };
    SegmentList result;
    std::vector<std::size_t> places;
    if (placesOfMembersMeetingLocked(range, places)) {
        result.reserve(places.size());
        memberPlaces.reserve(places.size());
        for (const std::size_t place : places) {
            if (meets(*m_allSegments[place])) {
                result.push_back(m_allSegments[place]);
                memberPlaces.push_back(place);
            }
        }
        return result;
    }
    for (std::size_t place = 0; place < m_allSegments.size(); ++place) {
        if (meets(*m_allSegments[place])) {
            result.push_back(m_allSegments[place]);
            memberPlaces.push_back(place);
        }
    }
    return result;
}

bool GroupSegment::placesOfMembersMeetingLocked(const plat::MediaTimeRange &range,
                                                std::vector<std::size_t> &places) const
{
    applyDeferredMemberChangesLocked();
    if (!m_trackIndexValid) {
        m_trackIndex.rebuild(m_allSegments);
        m_trackIndexValid = true;
    }
    if (m_trackIndex.size() + m_trackIndex.others().size() != m_allSegments.size())
        return false;
    // When the range meets most members (a timeline showing the whole
    // project), the walk reads no more than the index would find; the count
    // stops as soon as it passes half.
    std::size_t candidates = 0;
    m_trackIndex.forEachCandidateOnAnyTrack(range,
                                            [&](BasicSegment *) { return 2 * ++candidates <= m_allSegments.size(); });
    if (2 * candidates > m_allSegments.size())
        return false;
    // A member's place is found again for all members at most once a call:
    // the list changes order on removals and undone edits only.
    bool placesFound = false;
    const auto placeOf = [&](const BasicSegment *member, std::size_t &place) {
        for (;;) {
            const auto known = m_memberPlaces.find(member);
            if (known != m_memberPlaces.end() && known->second < m_allSegments.size()
                && m_allSegments[known->second].get() == member) {
                place = known->second;
                return true;
            }
            if (placesFound)
                return false;
            m_memberPlaces.clear();
            m_memberPlaces.reserve(m_allSegments.size());
            for (std::size_t at = 0; at < m_allSegments.size(); ++at)
                m_memberPlaces.emplace(m_allSegments[at].get(), at);
            placesFound = true;
        }
    };
    places.clear();
    bool held = true;
    m_trackIndex.forEachCandidateOnAnyTrack(range, [&](BasicSegment *member) {
        std::size_t place = 0;
        if (!placeOf(member, place))
            return held = false;
        places.push_back(place);
        return true;
    });
    if (!held) {
        // The index holds a member the list does not: it is built anew at
        // its next use.
        m_trackIndexValid = false;
        return false;
    }
    std::sort(places.begin(), places.end());
    return true;
}

bool GroupSegment::iterateSegments(const SegmentList &segments, const SegmentVisitor &visitor)
{
    if (!visitor)
        return false;
    for (const SegmentPtr &segment : segments) {
        if (!visitor(segment))
            return false;
    }
    return true;
}

bool GroupSegment::iterateAllSegments(const SegmentVisitor &visitor) const
{
    return iterateSegments(segments(), visitor);
}

bool GroupSegment::iterateSegmentInTimeRange(const plat::MediaTimeRange &range, const SegmentVisitor &visitor) const
{
    for (const SegmentPtr &segment : segments()) {
        if (!overlapByPositiveDuration(segment->targetTimeRange(), range) || !visitor)
            continue;
        if (!visitor(segment))
            return false;
    }
    return true;
}

bool GroupSegment::validate(plat::ErrorPtr *error) const
{
    const SegmentList members = segments();
    QLXLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "Validating: %@", description());
    for (const SegmentPtr &segment : members) {
        if (isKindOf(segment, QStringLiteral("MultipleTrackSegment")) && !segment->hasName())
            return ErrorDomain::setErrorWithFormat(error, kErrorProjectDidNotValidate,
                                                   QStringLiteral("MultipleTrackSegment has a nil name"))
                   && false;
        if (!segment->sourceTimeRange().isValid())
            return ErrorDomain::setErrorWithFormat(
                       error, kErrorProjectDidNotValidate,
                       plat::format("Segment %@ has an invalid source time range", segment->name()))
                   && false;
        if (!isKindOf(segment, QStringLiteral("KeypressSegment")) && !segment->targetTimeRange().isValid())
            return ErrorDomain::setErrorWithFormat(
                       error, kErrorProjectDidNotValidate,
                       plat::format("Segment %@ has an invalid target time range", segment->name()))
                   && false;
        if (auto nested = std::dynamic_pointer_cast<GroupSegment>(segment); nested && !nested->validate(error))
            return false;
    }
    return true;
}

bool GroupSegment::isSegmentValidInGroup(const SegmentPtr &segment)
{
    return !isKindOf(segment, QStringLiteral("PanZoomSegment"));
}

bool GroupSegment::isValidTimeRange(const plat::MediaTimeRange &range)
{
    return range.isValid() && range.duration() != plat::MediaTime::zero() && range.start() >= plat::MediaTime::zero();
}

// --- Lookups ---------------------------------------------------------------------------

std::vector<GroupSegment::SegmentPtr> GroupSegment::findSegmentsWithUUIDs(const QStringList &uids) const
{
    std::vector<SegmentPtr> found;
    const SegmentList members = segments();
    for (const QString &uid : uids) {
        if (auto segment = findSegmentWithUID(uid, members);
            segment && std::find(found.begin(), found.end(), segment) == found.end())
            found.push_back(segment);
    }
    return found;
}

GroupSegment::SegmentPtr GroupSegment::findMatchingSegment(const SegmentPtr &segment, const SegmentList &haystack)
{
    return segment ? findSegmentWithUID(segment->uid(), haystack) : nullptr;
}

GroupSegment::SegmentPtr GroupSegment::findMatchingSegment(const SegmentPtr &segment) const
{
    return findMatchingSegment(segment, segments());
}

GroupSegment::SegmentList GroupSegment::findSegmentsWithSameUUIDs(const SegmentList &wanted) const
{
    SegmentList found;
    const SegmentList members = segments();
    for (const SegmentPtr &segment : wanted) {
        if (auto match = findMatchingSegment(segment, members);
            match && std::find(found.begin(), found.end(), match) == found.end())
            found.push_back(match);
    }
    return found;
}

GroupSegment::SegmentList GroupSegment::lookupSegmentsWithName(const QString &name) const
{
    return filteredMembers([&](const SegmentPtr &segment) { return segment->name() == name; });
}

GroupSegment::SegmentPtr GroupSegment::lookupSegmentWithName(const QString &name) const
{
    const SegmentList named = lookupSegmentsWithName(name);
    return named.empty() ? nullptr : named.front();
}

std::map<QString, GroupSegment::SegmentPtr> GroupSegment::createSegmentLookupBySegmentUID(const SegmentList &segments)
{
    std::map<QString, SegmentPtr> lookup;
    for (const SegmentPtr &segment : segments) {
        if (!segment)
            continue;
        if (segment->uid().isEmpty())
            throw plat::Exception(QStringLiteral("No UID"),
                                  QStringLiteral("Trying to create a segment lookup with no UID."));
        lookup[segment->uid()] = segment;
    }
    return lookup;
}

// --- Sort orders -------------------------------------------------------------------------

GroupSegment::SegmentList GroupSegment::sortByTargetStartTime(const SegmentList &segments)
{
    SegmentList sorted = segments;
    std::stable_sort(sorted.begin(), sorted.end(), [](const SegmentPtr &a, const SegmentPtr &b) {
        return a->targetTimeRange().start() < b->targetTimeRange().start();
    });
    return sorted;
}

GroupSegment::SegmentList GroupSegment::sortSegmentsByZOrderAndTargetStartTime(const SegmentList &segments)
{
    SegmentList sorted = segments;
    std::stable_sort(sorted.begin(), sorted.end(), [](const SegmentPtr &a, const SegmentPtr &b) {
        if (a->zOrder() != b->zOrder())
            return a->zOrder() < b->zOrder();
        return a->targetTimeRange().start() < b->targetTimeRange().start();
    });
    return sorted;
}

// --- Shifts and descriptions ----------------------------------------------------------------

bool GroupSegment::moveOffsetOfAllSegmentsInGroupBy(const plat::MediaTime &offset, bool forward, plat::ErrorPtr *error,
                                                    const SegmentPredicate &segmentTest)
{
    if (offset == plat::MediaTime::zero())
        return true;
    const MemberMassEdit massEdit(*this);
    for (const SegmentPtr &segment : segments()) {
        if (segmentTest && !segmentTest(segment))
            continue;
        plat::ErrorPtr moveError;
        if (!segment->moveTargetOffsetBy(offset, forward, &moveError)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to move segment %@ %@ by %@. %@", segment->description(),
                   forward ? QStringLiteral("forward") : QStringLiteral("back"), offset.description(),
                   moveError ? moveError->description() : QString());
            if (error)
                *error = moveError;
            return false;
        }
    }
    return true;
}

bool GroupSegment::moveMembersStartingFromBack(const plat::MediaTime &from, const plat::MediaTime &offset,
                                               const SegmentList &except, RangeEdit *record, plat::ErrorPtr *error)
{
    if (offset == plat::MediaTime::zero())
        return true;
    const MemberMassEdit massEdit(*this);
    MassEditMoves moves(*this);
    const SegmentList members = segments();
    if (record)
        record->reserveRangeChanges(members.size());
    // Thousands of members, each first read here: the fields of those a few
    // steps on are fetched meanwhile, and their observer tables a little
    // later (read from the fields fetched).
    constexpr std::size_t kFetchAhead = 8;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const SegmentPtr &segment = members[i];
        if (i + kFetchAhead < members.size())
            members[i + kFetchAhead]->prefetchForMassEdit();
        if (i + kFetchAhead / 2 < members.size())
            members[i + kFetchAhead / 2]->prefetchForChange();
        if (!except.empty() && std::find(except.begin(), except.end(), segment) != except.end())
            continue;
        if (moves.batched()) {
            plat::MediaTimeRange before;
            QString uid;
            const auto step = segment->shiftTargetInMassEdit(moves.group(), from, offset, false, before, uid);
            if (step == BasicSegment::MassEditStep::Unchanged)
                continue;
            if (step == BasicSegment::MassEditStep::Stored) {
                if (record)
                    record->noteRangeChange(*segment, uid, before);
                moves.add(segment.get());
                continue;
            }
            moves.flush();
        }
        if (!(segment->targetTimeRange().start() >= from))
            continue;
        if (record)
            record->noteRangeChange(*segment);
        plat::ErrorPtr moveError;
        if (!segment->moveTargetOffsetBy(offset, false, &moveError)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to move segment %@ back by %@. %@", segment->description(),
                   offset.description(), moveError ? moveError->description() : QString());
            if (error)
                *error = moveError;
            return false;
        }
    }
    return true;
}

QString GroupSegment::description() const
{
    return plat::format("Group %@ with %ld segments", uid(), static_cast<long>(numSegments()));
}

QString GroupSegment::longDescription() const
{
    const SegmentList members = segments();
    QString text = plat::format("Group %@ with %ld segments:", uid(), static_cast<long>(members.size()))
                   + QLatin1Char('\r');
    for (const SegmentPtr &segment : members)
        text += plat::format(" - %@", segment->description()) + QLatin1Char('\r');
    return text;
}

// --- Content questions ---------------------------------------------------------------------

bool GroupSegment::containsPanZoomSegment(const SegmentList &segments)
{
    return std::any_of(segments.begin(), segments.end(),
                       [](const SegmentPtr &segment) { return isKindOf(segment, QStringLiteral("PanZoomSegment")); });
}

bool GroupSegment::containsVideo() const
{
    const SegmentList members = segments();
    return std::any_of(members.begin(), members.end(), [](const SegmentPtr &s) { return s->containsVideo(); });
}

bool GroupSegment::containsAudio() const
{
    const SegmentList members = segments();
    return std::any_of(members.begin(), members.end(), [](const SegmentPtr &s) { return s->containsAudio(); });
}

GroupSegment::SegmentPtr GroupSegment::segmentToTheRightOfTime(const plat::MediaTime &time,
                                                               const std::set<int> &trackIDs) const
{
    const plat::MediaTimeRange search(time, plat::MediaTime::positiveInfinity());
    SegmentPtr found;
    iterateSegmentInTimeRange(search, [&](const SegmentPtr &segment) {
        if (!trackIDs.count(segment->zOrder()))
            return true;
        if (!found || segment->targetTimeRange().start() < found->targetTimeRange().start())
            found = segment;
        return true;
    });
    return found;
}

std::shared_ptr<Project> GroupSegment::project() const
{
    std::shared_ptr<const GroupSegment> top = sharedGroup();
    for (int depth = 0; depth < 4096; ++depth) {
        auto parent = top->owningGroup();
        if (!parent)
            break;
        top = parent;
    }
    return std::dynamic_pointer_cast<Project>(std::const_pointer_cast<GroupSegment>(top));
}
