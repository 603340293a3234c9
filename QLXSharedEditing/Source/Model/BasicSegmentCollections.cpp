// Collections, the segments connected to a segment, its project and its markers.
#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/Model/SegmentGroupLinkPrivate.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/ChangeScope.h"

#include <functional>

// --- Collections ------------------------------------------------------------------------

std::shared_ptr<SegmentCollection> BasicSegment::collection() const
{
    std::lock_guard lock(m_bagLock);
    return m_collection;
}

void BasicSegment::setCollection(const std::shared_ptr<SegmentCollection> &collection)
{
    const plat::ChangeScope change(*this, kSegmentCollectionKey);
    {
        std::lock_guard lock(m_bagLock);
        m_collection = collection;
    }
}

void BasicSegment::setUsingCollection(const std::shared_ptr<SegmentCollection> &collection)
{
    const auto current = this->collection();
    if (current == collection)
        return;
    if (current)
        current->removeEverything();
    setCollection(collection);
}

void BasicSegment::removeSegmentFromCollection()
{
    if (const auto current = collection())
        current->removeSegmentFromCollection(selfPtr());
    setCollection(nullptr);
    SegmentGroupLink::queueRedraw(kRedrawChangedCollection, __func__, __LINE__);
}

void BasicSegment::selectCollectionMembers(bool selected)
{
    const auto current = collection();
    if (!current)
        return;
    selected ? current->select() : current->unselect();
}

std::set<std::shared_ptr<BasicSegment>> BasicSegment::addSegmentCollectionsForSegments(
    const std::set<std::shared_ptr<BasicSegment>> &segments)
{
    std::set<std::shared_ptr<BasicSegment>> result = segments;
    for (const auto &segment : segments)
        if (const auto c = segment ? segment->collection() : nullptr)
            for (const auto &member : c->segments())
                result.insert(member);
    return result;
}

// One walk with one visited set: every segment is expanded once, whatever the
// number of paths that reach it, so linked groups of many members stay linear.
std::set<std::shared_ptr<BasicSegment>> BasicSegment::connectedAndCollectedSegmentsExcluding(
    const std::set<std::shared_ptr<BasicSegment>> &excluded) const
{
    std::set<std::shared_ptr<BasicSegment>> result;
    const auto self = selfPtr();
    if (!self || excluded.count(self))
        return result;
    std::set<const BasicSegment *> visited;
    for (const auto &segment : excluded)
        visited.insert(segment.get());
    std::vector<std::shared_ptr<BasicSegment>> pending {self};
    visited.insert(self.get());
    const auto visit = [&](const std::shared_ptr<BasicSegment> &next) {
        if (next && visited.insert(next.get()).second)
            pending.push_back(next);
    };
    while (!pending.empty()) {
        const auto segment = pending.back();
        pending.pop_back();
        result.insert(segment);
        if (const auto c = segment->collection())
            for (const auto &member : c->segments())
                visit(member);
        if (const auto in = segment->inTransition(); in && !in->isContainedInSegment())
            visit(in->transitionFromSegment());
        if (const auto out = segment->outTransition(); out && !out->isContainedInSegment())
            visit(out->transitionToSegment());
    }
    return result;
}

std::set<std::shared_ptr<BasicSegment>> BasicSegment::connectedAndCollectedSegments() const
{
    return connectedAndCollectedSegmentsExcluding({});
}

std::vector<std::shared_ptr<BasicSegment>> BasicSegment::segmentsAndDependents() const
{
    if (const auto self = selfPtr())
        return {self};
    return {};
}

std::shared_ptr<BasicSegment> BasicSegment::transitionFromSegment() const { return nullptr; }
std::shared_ptr<BasicSegment> BasicSegment::transitionToSegment() const { return nullptr; }
bool BasicSegment::isContainedInSegment() const { return false; }

void BasicSegment::encodeCollection(plat::KeyedArchiver &coder) const
{
    if (const auto c = collection())
        coder.encodeObject(c, kSegmentCollectionKey);
}

void BasicSegment::decodeCollection(plat::KeyedUnarchiver &coder)
{
    // The collection's own archive lists this segment already.
    if (const auto c = coder.decodeObjectOfClass<SegmentCollection>(kSegmentCollectionKey)) {
        std::lock_guard lock(m_bagLock);
        m_collection = c;
    }
}

quint64 BasicSegment::collectionHash() const
{
    const auto c = collection();
    return c ? static_cast<quint64>(c->hash()) : 0;
}

// --- Project and real time ---------------------------------------------------------------------

std::shared_ptr<Project> BasicSegment::findProjectFrom(const std::shared_ptr<GroupSegment> &group)
{
    std::shared_ptr<GroupSegment> top = group;
    while (top) {
        auto parent = top->owningGroup();
        if (!parent)
            break;
        top = std::move(parent);
    }
    return std::dynamic_pointer_cast<Project>(top);
}

std::shared_ptr<Project> BasicSegment::project() const { return findProjectFrom(owningGroup()); }

plat::MediaTime BasicSegment::convertTargetTimeToRealtime(const plat::MediaTime &time) const
{
    const auto group = owningGroup();
    if (!group)
        plat::Exception::raise(QStringLiteral("CantConvert"),
                               "Cannot convert time %@ to realtime. The object %@ doesn't have an owning group",
                               StringCMTimeAdditions::niceStringForCMTime(time), shortDescription());
    return SegmentGroupLink::convertTimeToRealtime(group, time);
}

// --- Markers -------------------------------------------------------------------------------------

QVariantList BasicSegment::markers() const { return getObjectProperty(kSegmentMarkers).toList(); }

void BasicSegment::setMarkers(const QVariantList &markers)
{
    const plat::ChangeScope change(*this, kSegmentMarkers);
    setObjectProperty(kSegmentMarkers, QVariant(markers));
}

std::shared_ptr<SegmentMarker> BasicSegment::addSegmentMarkerAtTargetTime(const plat::MediaTime &time,
                                                                          plat::ErrorPtr *error)
{
    auto marker = SegmentMarker::segmentMarkerForTargetTime(time, selfPtr(), error);
    if (!marker)
        return nullptr;
    QVariantList list = markers();
    list.append(plat::variantFromObject(marker));
    setMarkers(list);
    return marker;
}

void BasicSegment::removeSegmentMarker(const std::shared_ptr<SegmentMarker> &marker)
{
    QVariantList list = markers();
    list.removeIf([&](const QVariant &v) { return plat::objectFromVariant<SegmentMarker>(v) == marker; });
    setMarkers(list);
}

void BasicSegment::clearAllSegmentMarkers() { setMarkers({}); }

void BasicSegment::replaceSegmentMarkers(const std::vector<std::shared_ptr<SegmentMarker>> &markers)
{
    QVariantList list;
    for (const auto &marker : markers)
        list.append(plat::variantFromObject(marker));
    setMarkers(list);
}

bool BasicSegment::hasSelectedSegmentMarker() const
{
    for (const QVariant &v : markers())
        if (const auto marker = plat::objectFromVariant<SegmentMarker>(v); marker && marker->selected())
            return true;
    return false;
}

std::vector<plat::MediaTime> BasicSegment::segmentMarkersAsCMTimeValues() const
{
    std::vector<plat::MediaTime> times;
    for (const QVariant &v : markers())
        if (const auto marker = plat::objectFromVariant<SegmentMarker>(v))
            times.push_back(marker->sourceTimeToProjectTime());
    return times;
}

void BasicSegment::adoptMarkers()
{
    for (const QVariant &v : markers())
        if (const auto marker = plat::objectFromVariant<SegmentMarker>(v))
            marker->setSegment(weak_from_this());
}
