// Copies of a group's members and of the group, and the undo snapshots that
// bring a group back to an earlier state.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/AssetUser.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>

GroupSegment::SegmentPtr GroupSegment::copyOfSegment(const SegmentPtr &segment)
{
    std::shared_ptr<BasicSegment> copy;
    try {
        copy = segment ? segment->copySegment() : nullptr;
    } catch (const plat::Exception &exception) {
        // A kind that cannot be copied fails the edit that needed the copy,
        // never half way through it.
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot copy %@: %@", segment->description(), exception.reason());
        return nullptr;
    }
    if (!copy)
        return nullptr;
    // The media and the source range travel with a media segment's copy.
    if (auto media = std::dynamic_pointer_cast<AssetSegment>(copy)) {
        media->copyAssetPropertiesFrom(*segment);
        plat::ErrorPtr error;
        if (!copy->setTargetRange(segment->targetTimeRange(), segment->sourceTimeRange(), &error))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot give the copy of %@ its ranges: %@", segment->description(),
                   error ? error->description() : QString());
    }
    return copy;
}

GroupSegment::SegmentList GroupSegment::segmentsWithDeepCopy() const
{
    SegmentList copies;
    for (const SegmentPtr &member : segments()) {
        if (auto copy = copyOfSegment(member))
            copies.push_back(copy);
    }
    for (const SegmentPtr &copy : copies) {
        auto screen = std::dynamic_pointer_cast<ScreencastSegment>(copy);
        if (!screen || screen->keypressUID().isEmpty())
            continue;
        auto keypress = std::dynamic_pointer_cast<KeypressSegment>(findSegmentWithUID(screen->keypressUID(), copies));
        if (keypress) {
            screen->linkToKeypressSegment(keypress);
            QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagInfo, kQLXLogAsync, "Linked %@ to %@ in new copy",
                         screen->description(), keypress->description());
        } else {
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   "Unable to find the segment with UID %@ in new collection. Bad graph state.", screen->keypressUID());
        }
    }
    relinkTransitionsAmongCopies(copies);
    return copies;
}

std::shared_ptr<BasicSegment> GroupSegment::copySegment() const
{
    auto copy = std::dynamic_pointer_cast<GroupSegment>(BasicSegment::copySegment());
    if (!copy)
        return nullptr;
    const SegmentList members = segmentsWithDeepCopy();
    {
        ModelLockGuard lock;
        copy->m_allSegments = members;
        copy->invalidateIndexesLocked();
        copy->m_cachedTargetTimeRange = plat::MediaTimeRange::invalid();
        copy->m_segmentCollections.clear();
    }
    copy->createSegmentCollectionsFrom(segmentCollections(), true);
    return copy;
}

GroupSegment::UndoSnapshot GroupSegment::prepareUndoState(const SnapshotPreparation &preparation,
                                                          bool animateReinsertions, const QStringList &ignoring) const
{
    UndoSnapshot snapshot;
    snapshot.projectSegments = segmentsWithDeepCopy();
    snapshot.complete = snapshot.projectSegments.size() == numSegments();
    snapshot.animateReinsertions = animateReinsertions;
    if (preparation)
        preparation(snapshot);
    snapshot.collections = segmentCollectionsWithDeepCopy();
    for (const QString &key : ignoring) {
        if (key == QStringLiteral("projectSegments"))
            snapshot.projectSegments.clear();
        else if (key == QStringLiteral("animate.reinsertions"))
            snapshot.animateReinsertions = false;
        else if (key == QStringLiteral("collections"))
            snapshot.collections.reset();
        else
            snapshot.extra.remove(key);
    }
    return snapshot;
}

void GroupSegment::applyPropertiesOfSegmentsToGroup(const SegmentList &sources,
                                                    const std::optional<QStringList> &onlyKeyPaths)
{
    const auto lookup = createSegmentLookupBySegmentUID(sources);
    for (const SegmentPtr &member : segments()) {
        auto found = lookup.find(member->uid());
        if (found == lookup.end()) {
            QLXLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync,
                         "Wont/Can't fix %@. No source segment matches it", member->description());
            continue;
        }
        plat::ErrorPtr error;
        if (!member->copySegmentPropertiesFrom(*found->second, onlyKeyPaths, &error))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot restore %@: %@", member->description(),
                   error ? error->description() : QString());
    }
}

namespace {

bool containsEqual(const GroupSegment::SegmentList &list, const GroupSegment::SegmentPtr &segment)
{
    return std::any_of(list.begin(), list.end(), [&](const GroupSegment::SegmentPtr &other) {
        return other == segment
               || (other->uid() == segment->uid() && other->segmentClassName() == segment->segmentClassName());
    });
}

QString holdLabel(const char *method, int line, const char *text)
{
    return plat::format("%s:%d (%s) - %@", __FILE__, line, method, QString::fromLatin1(text));
}

} // namespace

bool GroupSegment::performUndoUsingPreviousState(const UndoSnapshot &snapshot, const SnapshotPreparation &preparation,
                                                 const RestoreCompletion &completion, UndoSnapshot *presentOut)
{
    if (!snapshot.complete) {
        Project::presentError(plat::Error::make(
            v3AppErrorDomain, 0, QStringLiteral("This change cannot be undone: a segment could not be copied")));
        return false;
    }
    UndoSnapshot present = prepareUndoState(preparation);
    const auto queue = RedrawQueue::defaultRedrawQueue();
    queue->incrementCoalesceCount(holdLabel(__func__, __LINE__, "Begin Undo"));
    queue->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawUndo));
    struct Release
    {
        RedrawQueuePtr queue;
        ~Release() { queue->decrementCoalesceCount(holdLabel(__func__, __LINE__, "End of Undo")); }
    } release {queue};

    const SegmentList members = segments();
    const SegmentList &wanted = snapshot.projectSegments;
    SegmentList toDelete;
    for (const SegmentPtr &member : members) {
        if (!containsEqual(wanted, member))
            toDelete.push_back(member);
    }
    SegmentList toAdd;
    for (const SegmentPtr &copy : wanted) {
        if (!containsEqual(members, copy) && !isKindOf(copy, QStringLiteral("DraggedTransitionSegment")))
            toAdd.push_back(copy);
    }
    SegmentList kept;
    for (const SegmentPtr &copy : wanted) {
        if (auto member = findSegmentWithUID(copy->uid()))
            kept.push_back(member);
    }

    // The assets come first: a restore that cannot have them changes nothing.
    if (!toAdd.empty() || !kept.empty()) {
        if (const auto manager = assetManagerWithNoExceptions()) {
            std::vector<AssetUser *> users;
            for (const auto &list : {toAdd, kept}) {
                for (const SegmentPtr &segment : list) {
                    if (auto *user = dynamic_cast<AssetUser *>(segment.get()))
                        users.push_back(user);
                }
            }
            plat::ErrorPtr error;
            if (!users.empty() && !manager->resolveAssetsForSegments(users, false, &error)) {
                Project::presentError(error);
                return false;
            }
        }
    }

    if (!toDelete.empty()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Undo will delete %ld segments", long(toDelete.size()));
        removeSegments(toDelete);
        present.segmentsToAdd = toDelete;
    }
    applyPropertiesOfSegmentsToGroup(wanted);

    bool reinserted = true;
    if (!toAdd.empty()) {
        plat::ErrorPtr error;
        auto reinsert = [&] {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Undo will re-insert %ld segments", long(toAdd.size()));
            reinserted = addSegments(toAdd,
                                     RedrawReason::reasonWithFlags(kRedrawUndo, snapshot.animateReinsertions,
                                                                   QStringLiteral("performUndoUsingPreviousState"),
                                                                   __FILE__, __LINE__),
                                     &error);
        };
        Serializer::dispatchSyncOnMainIfRequired(reinsert);
        if (!reinserted) {
            // Put the group back as it was before this restore.
            SegmentList added;
            for (const SegmentPtr &copy : toAdd) {
                if (copy->owningGroup().get() == this)
                    added.push_back(copy);
            }
            removeSegments(added);
            addSegments(toDelete, QLX_REDRAW_REASON(kRedrawUndo));
            applyPropertiesOfSegmentsToGroup(present.projectSegments);
            Project::presentError(error);
            return false;
        }
    }
    // Collections compare by identity, so only two empty lists are equal.
    const CollectionList wantedCollections = snapshot.collections.value_or(CollectionList());
    const CollectionList presentCollections = segmentCollections();
    if (!(wantedCollections.empty() && presentCollections.empty())) {
        {
            ModelLockGuard lock;
            m_segmentCollections.clear();
        }
        createSegmentCollectionsFrom(wantedCollections, true);
    }
    performUndoUsingPreviousStateLastStep(snapshot);
    if (presentOut)
        *presentOut = present;
    if (completion)
        completion(toAdd, toDelete);
    return true;
}

void GroupSegment::performUndoSelectingPreviouslySelectedSegments(const UndoSnapshot &snapshot)
{
    unselectAllSegments();
    for (const SegmentPtr &copy : snapshot.projectSegments) {
        if (!copy->selected())
            continue;
        if (auto member = findMatchingSegment(copy))
            member->select();
    }
}
