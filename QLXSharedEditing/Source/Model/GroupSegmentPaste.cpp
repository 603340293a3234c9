// How copies of segments enter a group: the editor's paste at the playhead,
// the copy made by a drag, and plain pastes at a time.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/AssetUser.h"
#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>
#include <map>

namespace {

bool pastedIsTransition(const GroupSegment::SegmentPtr &segment)
{
    return GroupSegment::isKindOf(segment, QStringLiteral("TransitionSegment"));
}

GroupSegment::SegmentList transitionsAmong(const GroupSegment::SegmentList &segments)
{
    GroupSegment::SegmentList transitions;
    for (const auto &segment : segments)
        if (pastedIsTransition(segment))
            transitions.push_back(segment);
    return transitions;
}

bool resolveAssetsOf(const GroupSegment &group, const GroupSegment::SegmentList &segments, plat::ErrorPtr *error)
{
    const auto manager = group.assetManagerWithNoExceptions();
    if (!manager)
        return true;
    std::vector<AssetUser *> users;
    for (const auto &segment : segments) {
        if (auto *user = dynamic_cast<AssetUser *>(segment.get()))
            users.push_back(user);
    }
    return users.empty() || manager->resolveAssetsForSegments(users, error);
}

} // namespace

namespace {

// Copies the key-press display the screen recording points to, under a new
// uid, into the group.
bool copyKeypressAlong(GroupSegment &group, const GroupSegment::SegmentPtr &segment, plat::ErrorPtr *error)
{
    auto screen = std::dynamic_pointer_cast<ScreencastSegment>(segment);
    if (!screen || screen->keypressUID().isEmpty())
        return true;
    const auto original = group.findSegmentWithUID(screen->keypressUID());
    if (!original) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to find keypress segment with UID %@ to copy",
               screen->keypressUID());
        return true;
    }
    auto copy = GroupSegment::copyOfSegment(original);
    if (!copy)
        return true;
    copy->setUid(BasicSegment::generateUuidString());
    screen->setKeypressUID(copy->uid());
    return group.addSegment(copy, error);
}

} // namespace

std::optional<GroupSegment::SegmentList> GroupSegment::insertHydratedSegmentsAtPlayheadWithNewUIDs(
    const SegmentList &segments, const plat::MediaTime &time, plat::ErrorPtr *error)
{
    if (!resolveAssetsOf(*this, segments, error))
        return std::nullopt;
    SegmentList plain;
    for (const SegmentPtr &segment : segments) {
        if (segment && !pastedIsTransition(segment))
            plain.push_back(segment);
    }
    const plat::MediaTime earliest = minimumTargetTimeRangeStart(segments);
    if (!earliest.isValid())
        return SegmentList();
    for (const SegmentPtr &segment : plain) {
        const plat::MediaTimeRange range = segment->targetTimeRange();
        if (!segment->setTargetTimeRange(plat::MediaTimeRange(range.start() - earliest + time, range.duration()),
                                         error))
            return std::nullopt;
        segment->setUid(generateUuidString());
        segment->setInTransition(nullptr);
        segment->setOutTransition(nullptr);
        if (!copyKeypressAlong(*this, segment, error))
            return std::nullopt;
    }
    MinMaxZOrder bounds = minMaxZOrderOf(plain);
    if (!bounds.found) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Oh oh. Min/max are invalid. Assuming zero - which will almost certainly fail");
        bounds.minZOrder = 0;
    }
    const int shift = nextAvailableZOrderThatWillAccept(plain, bounds.minZOrder) - bounds.minZOrder;
    SegmentList result;
    for (const SegmentPtr &segment : plain) {
        if (!addSegmentWithZOrder(segment, segment->zOrder() + shift, error))
            return std::nullopt;
        result.push_back(segment);
        segment->doAnythingImportantAfterPaste();
    }
    // Transitions among the pasted segments join them again.
    if (!recreatePastedTransitions(
            transitionsAmong(segments),
            [&plain](const SegmentPtr &original) -> SegmentPtr {
                const bool pasted = original && std::find(plain.begin(), plain.end(), original) != plain.end();
                return pasted ? original : nullptr;
            },
            result, error))
        return std::nullopt;
    return result;
}

std::optional<GroupSegment::SegmentList> GroupSegment::copySegmentsAndInsertAtSnappedLocationWithNewUIDs(
    const SegmentList &segments, plat::ErrorPtr *error)
{
    if (!resolveAssetsOf(*this, segments, error))
        return std::nullopt;
    SegmentList result;
    std::map<SegmentPtr, SegmentPtr> copies; // dragged segment -> its copy
    for (const SegmentPtr &dragged : segments) {
        if (!dragged || pastedIsTransition(dragged))
            continue;
        const auto state = dragged->dragState();
        if (!state || !state->snappedDraggingValid())
            continue;
        auto copy = copyOfSegment(dragged);
        if (!copy)
            return std::nullopt;
        copy->setUid(generateUuidString());
        copy->setInTransition(nullptr);
        copy->setOutTransition(nullptr);
        copy->setSegmentIsBeingDragged(false);
        if (auto copyState = copy->dragStateIfMade())
            copyState->reset();
        if (!copy->setTargetTimeRange(state->snappedTargetTimeRange(), error))
            return std::nullopt;
        if (!addSegmentWithZOrder(copy, state->snappedZOrder(), error))
            return std::nullopt;
        if (copy->zOrder() != state->snappedZOrder() && verifySegment(copy, state->snappedZOrder(), {}))
            copy->setZOrderWithNoValidation(state->snappedZOrder());
        result.push_back(copy);
        copies.emplace(dragged, copy);
        copy->doAnythingImportantAfterPaste();
        if (!copyKeypressAlong(*this, copy, error))
            return std::nullopt;
    }
    // Transitions whose segments were all copied join the copies.
    if (!recreatePastedTransitions(
            transitionsAmong(segments),
            [&copies](const SegmentPtr &original) -> SegmentPtr {
                const auto found = copies.find(original);
                return found == copies.end() ? nullptr : found->second;
            },
            result, error))
        return std::nullopt;
    return result;
}

std::optional<GroupSegment::SegmentList> GroupSegment::pasteSegments(const SegmentList &segments,
                                                                     const plat::MediaTime &time, plat::ErrorPtr *error)
{
    if (!time.isNumeric() || time < plat::MediaTime::zero()) {
        ErrorDomain::setError(error, kErrorInvalidTime);
        return std::nullopt;
    }
    SegmentList moved;
    for (const SegmentPtr &segment : segments) {
        auto copy = segment ? copyOfSegment(segment) : nullptr;
        if (!copy) {
            ErrorDomain::setError(error, kErrorInvalidArgument);
            return std::nullopt;
        }
        if (!copy->moveSegmentTargetTo(copy->targetTimeRange().start() + time, error))
            return std::nullopt;
        moved.push_back(copy);
    }
    for (const SegmentPtr &copy : moved) {
        auto added = copyOfSegment(copy);
        if (!added || !addSegment(added, QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial), error))
            return std::nullopt;
    }
    return moved;
}

bool GroupSegment::makeSegmentsZeroRelative(const SegmentList &segments, plat::ErrorPtr *error)
{
    plat::MediaTime earliest = plat::MediaTime::positiveInfinity();
    for (const SegmentPtr &segment : segments)
        earliest = std::min(earliest, segment->targetTimeRange().start());
    if (segments.empty() || earliest < plat::MediaTime::zero() || !earliest.isNumeric())
        return true;
    for (const SegmentPtr &segment : segments) {
        plat::ErrorPtr moveError;
        if (!segment->moveTargetOffsetBy(earliest, false, &moveError)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error moving segment %@ back in time by %@, error: %@",
                   segment->description(), earliest.description(), moveError ? moveError->description() : QString());
            if (error)
                *error = moveError;
            return false;
        }
    }
    return true;
}
