#include "QLXSharedEditing/Source/Model/SegmentCollection.h"

#include "QLXSharedEditing/Source/Model/ContentHash.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QStringList>

const QString SegmentCollection::kClassName = QStringLiteral("SegmentCollection");
const QString SegmentCollection::kSegmentsMapKey = QStringLiteral("_segmentsMap");
const QString SegmentCollection::kQueueName = QStringLiteral("com.qlx.zephro.segment.collections");

namespace {
[[maybe_unused]] const bool kSegmentCollectionRegistered = plat::registerArchiveClassWhenLoaded<SegmentCollection>(
    QStringLiteral("SegmentCollection"));
} // namespace

SegmentCollection::SegmentCollection() = default;
SegmentCollection::~SegmentCollection() = default;

void SegmentCollection::pruneLocked() const
{
    for (auto it = m_members.begin(); it != m_members.end();)
        it = it->second.expired() ? m_members.erase(it) : std::next(it);
}

void SegmentCollection::addSegmentsToCollection(const std::vector<std::shared_ptr<BasicSegment>> &segments)
{
    const auto self = shared_from_this();
    for (const auto &segment : segments) {
        if (!segment || containsSegment(segment.get()))
            continue;
        segment->setUsingCollection(self);
        std::lock_guard lock(m_mutex);
        m_members.emplace(segment.get(), segment);
    }
}

void SegmentCollection::removeSegmentFromCollection(const std::shared_ptr<BasicSegment> &segment)
{
    std::lock_guard lock(m_mutex);
    m_members.erase(segment.get());
}

void SegmentCollection::removeEverything()
{
    Members gone;
    {
        std::lock_guard lock(m_mutex);
        gone.swap(m_members);
    }
    // The weak references are released here, outside the lock.
}

std::vector<std::shared_ptr<BasicSegment>> SegmentCollection::segments() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<BasicSegment>> members;
    for (const auto &[key, weak] : m_members)
        if (auto segment = weak.lock())
            members.push_back(std::move(segment));
    return members;
}

int SegmentCollection::count() const
{
    std::lock_guard lock(m_mutex);
    pruneLocked();
    return static_cast<int>(m_members.size());
}

bool SegmentCollection::containsSegment(const BasicSegment *segment) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_members.find(segment);
    return it != m_members.end() && !it->second.expired();
}

void SegmentCollection::select()
{
    for (const auto &segment : segments())
        segment->select();
}

void SegmentCollection::unselect()
{
    for (const auto &segment : segments())
        segment->unselect();
}

std::shared_ptr<SegmentCollection> SegmentCollection::copy() const
{
    auto collection = std::make_shared<SegmentCollection>();
    std::lock_guard lock(m_mutex);
    collection->m_members = m_members;
    return collection;
}

QString SegmentCollection::description() const
{
    QStringList kinds;
    for (const auto &segment : segments())
        kinds << segment->segmentClassName();
    return QStringLiteral("<%1:  segments: %2>").arg(kClassName, kinds.join(QStringLiteral(", ")));
}

std::size_t SegmentCollection::hash() const
{
    std::size_t h = 0;
    for (const auto &segment : segments())
        h += ContentHash::text(segment->uid());
    return h;
}

void SegmentCollection::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeObjectArray(segments(), kSegmentsMapKey);
}

bool SegmentCollection::initWithCoder(plat::KeyedUnarchiver &coder)
{
    const auto members = coder.decodeObjectArrayOfClass<BasicSegment>(kSegmentsMapKey);
    std::lock_guard lock(m_mutex);
    for (const auto &segment : members)
        if (segment)
            m_members.emplace(segment.get(), segment);
    return true;
}
