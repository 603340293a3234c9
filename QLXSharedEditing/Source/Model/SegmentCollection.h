#pragma once
// A set of segments the user joined so that they are selected, moved and
// copied together. A segment holds its collection strongly; the collection
// holds its members weakly, so it lives as long as one member does and a
// freed segment drops out of it.
//
// Archived under "SegmentCollection" with "_segmentsMap" (the members; each
// member archives its collection under "collection", so both meet through
// the archive's shared objects).
//
// Threads: the member table is guarded by the collection's mutex (the lock
// of "com.qlx.zephro.segment.collections"). Members are told of a new
// collection, selected and unselected with the mutex released, so two
// collections never wait for each other. Lock order: modelLock() before a
// collection's mutex; a segment's bag lock is never held while calling in.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class BasicSegment;

class QLXSHAREDEDITING_EXPORT SegmentCollection : public plat::Coding,
                                                  public std::enable_shared_from_this<SegmentCollection>
{
public:
    static const QString kClassName; // "SegmentCollection"
    static const QString kSegmentsMapKey; // "_segmentsMap"
    static const QString kQueueName; // "com.qlx.zephro.segment.collections"

    SegmentCollection();
    ~SegmentCollection() override;

    // Each segment not yet a member first switches to this collection
    // (leaving and dissolving its former one), then joins.
    void addSegmentsToCollection(const std::vector<std::shared_ptr<BasicSegment>> &segments);
    void removeSegmentFromCollection(const std::shared_ptr<BasicSegment> &segment);
    // Every member leaves; they are not told (each still names this collection).
    void removeEverything();
    // The living members, in no particular order.
    std::vector<std::shared_ptr<BasicSegment>> segments() const;
    int count() const;
    bool containsSegment(const BasicSegment *segment) const;
    void select();
    void unselect();

    // A collection with the same members (weakly held); no member is told.
    std::shared_ptr<SegmentCollection> copy() const;
    // "<SegmentCollection:  segments: ShapeSegment, TextSegment>".
    QString description() const;
    std::size_t hash() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    using Members = std::map<const BasicSegment *, std::weak_ptr<BasicSegment>>;
    // Drops members that were freed; with m_mutex held.
    void pruneLocked() const;

    mutable std::mutex m_mutex;
    mutable Members m_members; // guarded by m_mutex
};
