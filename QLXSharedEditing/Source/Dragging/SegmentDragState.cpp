#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"

#include "QLXSharedModern/Keyframing/FrameInputsEpoch.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Foundation/PropertyTable.h"

namespace {
const QString kSnappedRange = QStringLiteral("snappedTargetTimeRange");
const QString kSnappedStart = QStringLiteral("snappedTargetTimeRangeStart");
const QString kOffset = QStringLiteral("draggingOffsetInPixels");
} // namespace

std::shared_ptr<SegmentDragState> SegmentDragState::dragStateForSegment(const std::weak_ptr<BasicSegment> &segment)
{
    return std::make_shared<SegmentDragState>(segment);
}

SegmentDragState::SegmentDragState(std::weak_ptr<BasicSegment> segment)
    : m_segment(std::move(segment))
{}

const QStringList &SegmentDragState::snappedRangeKeys()
{
    static const QStringList keys {kSnappedRange, kSnappedStart};
    return keys;
}

template <class F> void SegmentDragState::changingSnappedRange(F &&change)
{
    const plat::ChangeScopes announcement(*this, snappedRangeKeys(), plat::ChangeScopes::EndOrder::Reversed);
    {
        std::lock_guard lock(m_mutex);
        change();
        m_snappedRangeChanges.fetch_add(1, std::memory_order_release);
    }
    frameinputs::noteChanged();
}

void SegmentDragState::announcingChange(const QString &key, bool prior)
{
    if (prior || key != kSnappedStart)
        return;
    if (const auto segment = m_segment.lock())
        segment->tellListeningGroup(kSegmentSnappedTargetTimeRangeStartOnly, false);
}

void SegmentDragState::reset()
{
    changingSnappedRange([this] { resetLocked(); });
}

void SegmentDragState::resetLocked()
{
    m_draggingOffsetInPixels = QSizeF(0, 0);
    m_draggingDelta = plat::MediaTime::zero();
    m_snappedDraggingDelta = plat::MediaTime::zero();
    m_snappedDraggingDuration = plat::MediaTime::invalid();
    m_snappedDraggingValid = false;
    m_copy = false;
    m_snappedTrackDelta = 0;
    m_snappedTransitionFrom.reset();
    m_snappedTransitionTo.reset();
    m_snappedExistingSegment.reset();
}

#define VK_DRAG_FIELD(Type, getter, setter, field)                                                                     \
    Type SegmentDragState::getter() const                                                                              \
    {                                                                                                                  \
        std::lock_guard lock(m_mutex);                                                                                 \
        return field;                                                                                                  \
    }                                                                                                                  \
    void SegmentDragState::setter(const Type &value)                                                                   \
    {                                                                                                                  \
        changingSnappedRange([&] { field = value; });                                                                  \
    }

VK_DRAG_FIELD(plat::MediaTime, draggingDelta, setDraggingDelta, m_draggingDelta)
VK_DRAG_FIELD(plat::MediaTime, snappedDraggingDelta, setSnappedDraggingDelta, m_snappedDraggingDelta)
VK_DRAG_FIELD(plat::MediaTime, snappedDraggingDuration, setSnappedDraggingDuration, m_snappedDraggingDuration)
#undef VK_DRAG_FIELD

QSizeF SegmentDragState::draggingOffsetInPixels() const
{
    std::lock_guard lock(m_mutex);
    return m_draggingOffsetInPixels;
}

void SegmentDragState::setDraggingOffsetInPixels(QSizeF offset)
{
    const plat::ChangeScope change(*this, kOffset);
    std::lock_guard lock(m_mutex);
    m_draggingOffsetInPixels = offset;
}

bool SegmentDragState::snappedDraggingValid() const
{
    std::lock_guard lock(m_mutex);
    return m_snappedDraggingValid;
}

void SegmentDragState::setSnappedDraggingValid(bool valid)
{
    changingSnappedRange([&] { m_snappedDraggingValid = valid; });
}

bool SegmentDragState::copy() const
{
    std::lock_guard lock(m_mutex);
    return m_copy;
}

void SegmentDragState::setCopy(bool copy)
{
    std::lock_guard lock(m_mutex);
    m_copy = copy;
}

int SegmentDragState::snappedTrackDelta() const
{
    std::lock_guard lock(m_mutex);
    return m_snappedTrackDelta;
}

void SegmentDragState::setSnappedTrackDelta(int delta)
{
    std::lock_guard lock(m_mutex);
    m_snappedTrackDelta = delta;
}

std::shared_ptr<BasicSegment> SegmentDragState::snappedTransitionFrom() const
{
    std::lock_guard lock(m_mutex);
    return m_snappedTransitionFrom.lock();
}

void SegmentDragState::setSnappedTransitionFrom(const std::weak_ptr<BasicSegment> &segment)
{
    std::lock_guard lock(m_mutex);
    m_snappedTransitionFrom = segment;
}

std::shared_ptr<BasicSegment> SegmentDragState::snappedTransitionTo() const
{
    std::lock_guard lock(m_mutex);
    return m_snappedTransitionTo.lock();
}

void SegmentDragState::setSnappedTransitionTo(const std::weak_ptr<BasicSegment> &segment)
{
    std::lock_guard lock(m_mutex);
    m_snappedTransitionTo = segment;
}

std::shared_ptr<BasicSegment> SegmentDragState::snappedExistingSegment() const
{
    std::lock_guard lock(m_mutex);
    return m_snappedExistingSegment.lock();
}

void SegmentDragState::setSnappedExistingSegment(const std::weak_ptr<BasicSegment> &segment)
{
    std::lock_guard lock(m_mutex);
    m_snappedExistingSegment = segment;
}

int SegmentDragState::snappedZOrder() const
{
    const auto segment = m_segment.lock();
    if (!segment)
        return 0;
    // Between drags the track delta says nothing.
    return segment->segmentIsBeingDragged() ? segment->zOrder() + snappedTrackDelta() : segment->zOrder();
}

plat::MediaTimeRange SegmentDragState::draggedTargetTimeRange() const
{
    const auto segment = m_segment.lock();
    if (!segment)
        return plat::MediaTimeRange::invalid();
    plat::MediaTimeRange range = segment->targetTimeRange();
    std::lock_guard lock(m_mutex);
    if (m_draggingDelta.isValid())
        range.setStart(range.start() + m_draggingDelta);
    return range;
}

plat::MediaTimeRange SegmentDragState::snappedTargetTimeRange() const
{
    const auto segment = m_segment.lock();
    if (!segment)
        return plat::MediaTimeRange::invalid();
    plat::MediaTimeRange range = segment->targetTimeRange();
    std::lock_guard lock(m_mutex);
    // A replacement duration comes only with a placed start.
    if (m_snappedDraggingDelta.isValid()) {
        range.setStart(range.start() + m_snappedDraggingDelta);
        if (m_snappedDraggingDuration.isValid())
            range.setDuration(m_snappedDraggingDuration);
    }
    return range;
}

plat::MediaTime SegmentDragState::snappedTargetTimeRangeStart() const { return snappedTargetTimeRange().start(); }

const plat::PropertyTable *SegmentDragState::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<SegmentDragState>(
             kSnappedRange, [](const SegmentDragState &d) { return QVariant::fromValue(d.snappedTargetTimeRange()); })
            .add<SegmentDragState>(
                kSnappedStart,
                [](const SegmentDragState &d) { return QVariant::fromValue(d.snappedTargetTimeRangeStart()); })
            .add<SegmentDragState>(kOffset,
                                   [](const SegmentDragState &d) { return QVariant(d.draggingOffsetInPixels()); })
            .add<SegmentDragState>(QStringLiteral("snappedZOrder"),
                                   [](const SegmentDragState &d) { return QVariant(d.snappedZOrder()); });
        return t;
    }();
    return &table;
}
