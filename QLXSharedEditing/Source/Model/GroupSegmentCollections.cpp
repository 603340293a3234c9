// The collections of a group: linked sets of members selected and moved
// together, made, merged and broken up with undo, and rebuilt over the
// members by uid after copies, archives and undo.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

GroupSegment::CollectionList GroupSegment::segmentCollections() const
{
    ModelLockGuard lock;
    return m_segmentCollections;
}

GroupSegment::CollectionList GroupSegment::segmentCollectionsWithDeepCopy() const
{
    CollectionList copies;
    for (const auto &collection : segmentCollections())
        copies.push_back(collection->copy());
    return copies;
}

void GroupSegment::createSegmentCollectionsFrom(const CollectionList &collections, bool removeCollectionsThatDontExist)
{
    SegmentList unclaimed = segments();
    CollectionList made;
    for (const auto &collection : collections) {
        if (!collection)
            continue;
        const SegmentList members = findSegmentsWithSameUUIDs(collection->segments());
        for (const SegmentPtr &member : members)
            std::erase(unclaimed, member);
        auto rebuilt = std::make_shared<SegmentCollection>();
        rebuilt->addSegmentsToCollection(members);
        made.push_back(rebuilt);
    }
    {
        ModelLockGuard lock;
        m_segmentCollections.insert(m_segmentCollections.end(), made.begin(), made.end());
    }
    if (!removeCollectionsThatDontExist)
        return;
    for (const SegmentPtr &member : unclaimed) {
        if (member->collection())
            member->removeSegmentFromCollection();
    }
}

std::shared_ptr<SegmentCollection> GroupSegment::findCollectionFor(const SegmentList &segments)
{
    const CollectionList known = segmentCollections();
    for (const SegmentPtr &segment : segments) {
        const auto collection = segment ? segment->collection() : nullptr;
        if (collection && std::find(known.begin(), known.end(), collection) != known.end())
            return collection;
    }
    auto made = std::make_shared<SegmentCollection>();
    ModelLockGuard lock;
    m_segmentCollections.push_back(made);
    return made;
}

namespace {

bool undoing(const std::shared_ptr<plat::UndoManager> &manager) { return manager && manager->isUndoing(); }

} // namespace

std::shared_ptr<SegmentCollection> GroupSegment::addSegmentsToCollection(const SegmentList &segments)
{
    if (segments.empty())
        return nullptr;
    const auto manager = undoManager();
    const bool recording = manager && !undoing(manager);
    const UndoSnapshot before = recording ? prepareUndoState() : UndoSnapshot();
    const auto collection = findCollectionFor(segments);
    collection->addSegmentsToCollection(segments);
    if (recording) {
        std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
        manager->registerUndo(this, [weakSelf, before] {
            if (auto self = weakSelf.lock())
                self->undoChangeToCollections(before);
        });
        manager->setActionName(QCoreApplication::translate("GroupSegment", "Add to Collection"));
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawChangedCollection));
    return collection;
}

std::shared_ptr<SegmentCollection> GroupSegment::addSelectedSegmentsToCollection()
{
    return addSegmentsToCollection(selectedSegments());
}

void GroupSegment::removeSegmentsFromCollection(const SegmentList &segments)
{
    const auto manager = undoManager();
    const bool recording = manager && !undoing(manager);
    const UndoSnapshot before = recording ? prepareUndoState() : UndoSnapshot();
    for (const SegmentPtr &segment : segments) {
        const auto collection = segment ? segment->collection() : nullptr;
        if (!collection)
            continue;
        segment->removeSegmentFromCollection();
        if (collection->count() == 0) {
            ModelLockGuard lock;
            std::erase(m_segmentCollections, collection);
        }
    }
    if (recording) {
        std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
        manager->registerUndo(this, [weakSelf, before] {
            if (auto self = weakSelf.lock())
                self->undoChangeToCollections(before);
        });
        manager->setActionName(QCoreApplication::translate("GroupSegment", "Break Collection"));
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawChangedCollection));
}

void GroupSegment::removeSelectedSegmentsFromTheirCollections() { removeSegmentsFromCollection(selectedSegments()); }

void GroupSegment::undoChangeToCollections(const UndoSnapshot &state)
{
    const UndoSnapshot present = prepareUndoState();
    if (!performUndoUsingPreviousState(state)) {
        abandonRunningUndoStep();
        return;
    }
    if (auto manager = undoManager()) {
        std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
        manager->registerUndo(this, [weakSelf, present] {
            if (auto self = weakSelf.lock())
                self->undoChangeToCollections(present);
        });
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawChangedCollection));
}

bool GroupSegment::selectionIncludesCollection() const
{
    const SegmentList selected = selectedSegments();
    return std::any_of(selected.begin(), selected.end(), [](const SegmentPtr &s) { return bool(s->collection()); });
}
