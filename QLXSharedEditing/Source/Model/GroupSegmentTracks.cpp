// Moves of segments between tracks, with the segments they pass stepping
// aside, their undo, the renumbering to track 0 and the undo manager that
// a group hands down to the groups nested in it.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace {

// Holds redraw delivery while tracks change and releases it on every way out.
class TrackMoveHold
{
public:
    TrackMoveHold(const char *method, int line)
        : m_method(method)
        , m_line(line)
    {
        RedrawQueue::defaultRedrawQueue()->incrementCoalesceCount(label("Moving segments in zOrder"));
    }
    ~TrackMoveHold()
    {
        RedrawQueue::defaultRedrawQueue()->decrementCoalesceCount(label("Finished moving segments in zOrder"));
    }
    TrackMoveHold(const TrackMoveHold &) = delete;
    TrackMoveHold &operator=(const TrackMoveHold &) = delete;

private:
    QString label(const char *text) const
    {
        return plat::format("%s:%d (%s) - %@", __FILE__, m_line, m_method, QString::fromLatin1(text));
    }
    const char *m_method;
    int m_line;
};

bool contains(const GroupSegment::SegmentList &list, const GroupSegment::SegmentPtr &segment)
{
    return std::find(list.begin(), list.end(), segment) != list.end();
}

} // namespace

GroupSegment::ZOrderRecord GroupSegment::zOrderRecord() const
{
    ZOrderRecord record;
    for (const SegmentPtr &segment : segments())
        record[segment->uid()] = segment->zOrder();
    return record;
}

void GroupSegment::undoChangeOfZOrder(const ZOrderRecord &record)
{
    const ZOrderRecord present = zOrderRecord();
    {
        TrackMoveHold hold(__func__, __LINE__);
        ModelLockGuard lock;
        for (const SegmentPtr &segment : segments()) {
            auto found = record.find(segment->uid());
            if (found != record.end() && found->second != segment->zOrder())
                segment->setZOrderWithoutNotification(found->second);
        }
        notifyObserversOfModifiedZOrders(segments(), QLX_REDRAW_REASON(kRedrawUndo | kRedrawSegmentsMovedInZOrder));
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
            QLX_REDRAW_REASON(kRedrawUndo | kRedrawSegmentsMovedInZOrder));
    }
    if (auto manager = undoManager()) {
        std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
        manager->registerUndo(this, [weakSelf, present] {
            if (auto self = weakSelf.lock())
                self->undoChangeOfZOrder(present);
        });
        manager->setActionName(QCoreApplication::translate("GroupSegment", "Move objects"));
    }
}

bool GroupSegment::moveSegmentsInZOrder(const SegmentList &given, bool upwards, int numberOfTracks, bool undo,
                                        plat::ErrorPtr *error)
{
    ModelLockGuard lock;
    const ZOrderRecord before = zOrderRecord();
    const int s = upwards ? 1 : -1;

    SegmentList moved;
    for (const SegmentPtr &segment : given) {
        if (segment && !contains(moved, segment))
            moved.push_back(segment);
    }
    SegmentList others;
    for (const SegmentPtr &segment : filterOutSpecials(segments())) {
        if (!contains(moved, segment))
            others.push_back(segment);
    }
    const MinMaxZOrder m = minMaxZOrderOf(moved);
    if (!m.found) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to get min/max z order for moved segments");
        return false;
    }
    const MinMaxZOrder o = minMaxZOrderOf(others);

    long long d = 0;
    if (numberOfTracks == -1) {
        if (others.empty())
            return false;
        d = upwards ? std::max(0, o.maxZOrder - m.minZOrder) : std::min(0, -m.maxZOrder);
    } else {
        d = static_cast<long long>(numberOfTracks) * s;
    }
    if (!others.empty())
        d = upwards ? std::min<long long>(d, o.maxZOrder - m.minZOrder + 1)
                    : std::max<long long>(d, static_cast<long long>(o.minZOrder) - m.maxZOrder - 1);
    else
        d = upwards ? std::min<long long>(d, 1 - m.minZOrder) : std::max<long long>(d, -m.minZOrder);
    const int shift = static_cast<int>(d);

    SegmentList passedOver;
    for (const SegmentPtr &segment : others) {
        const int t = segment->zOrder();
        const bool passed = shift >= 0 ? (m.minZOrder < t && t <= m.maxZOrder + shift)
                                       : (m.minZOrder + shift <= t && t < m.maxZOrder);
        if (passed)
            passedOver.push_back(segment);
    }
    // A locked segment never changes track: a move that would have to push
    // one aside is refused before anything changes.
    for (const SegmentPtr &segment : passedOver) {
        if (segment->locked()) {
            ErrorDomain::setError(error, "Cannot move segments past the locked segment %@", segment->description());
            return false;
        }
    }

    TrackMoveHold hold(__func__, __LINE__);
    auto restore = [&]() {
        for (const SegmentPtr &segment : segments()) {
            auto found = before.find(segment->uid());
            if (found != before.end() && found->second != segment->zOrder())
                segment->setZOrderWithoutNotification(found->second);
        }
    };

    for (const SegmentPtr &segment : moved)
        segment->setZOrderWithoutNotification(segment->zOrder() + shift);

    // The counter-shift: the passed-over segments step aside the other way
    // until, seen as one block, none of them overlaps.
    const SegmentSet passedSet(passedOver.begin(), passedOver.end());
    int g = -s;
    const std::size_t limit = numSegments() * std::max<std::size_t>(passedOver.size(), 1) + 1;
    for (std::size_t tries = 0; tries <= limit; ++tries, g -= s) {
        const bool fits = std::all_of(passedOver.begin(), passedOver.end(), [&](const SegmentPtr &segment) {
            return verifySegment(segment, segment->zOrder() + g, passedSet);
        });
        if (fits)
            break;
    }
    SegmentList ordered = sortSegmentsByZOrder(passedOver);
    if (!upwards)
        std::reverse(ordered.begin(), ordered.end());
    for (const SegmentPtr &segment : ordered)
        segment->setZOrderWithoutNotification(segment->zOrder() + g);

    // The whole arrangement must keep the overlap rule; otherwise nothing of
    // the move stays.
    SegmentList changed = moved;
    changed.insert(changed.end(), ordered.begin(), ordered.end());
    for (const SegmentPtr &segment : changed) {
        plat::ErrorPtr overlap;
        if (!verifySegment(segment, segment->zOrder(), {}, &overlap)) {
            restore();
            ErrorDomain::setErrorCausedBy(error, overlap, "There was an error moving one or more segments");
            return false;
        }
    }
    // Transitions the moved segments no longer fit leave (checked once the
    // move stands, so a refused move keeps them).
    removeInvalidTransitions(moved);
    // One announcement for every segment that changed track.
    SegmentList announced;
    for (const SegmentPtr &segment : changed) {
        auto found = before.find(segment->uid());
        if (found == before.end() || found->second != segment->zOrder())
            announced.push_back(segment);
    }
    if (!announced.empty()) {
        notifyObserversOfModifiedZOrders(announced, QLX_REDRAW_REASON(kRedrawSegmentsMovedInZOrder));
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
            QLX_REDRAW_REASON(kRedrawSegmentsMovedInZOrder));
    }

    if (undo) {
        if (auto manager = undoManager()) {
            std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
            manager->registerUndo(this, [weakSelf, before] {
                if (auto self = weakSelf.lock())
                    self->undoChangeOfZOrder(before);
            });
            manager->setActionName(QCoreApplication::translate("GroupSegment", "Move objects"));
        }
    }
    return true;
}

bool GroupSegment::moveSegmentsInZOrder(const SegmentList &segments, bool upwards, int numberOfTracks,
                                        plat::ErrorPtr *error)
{
    return moveSegmentsInZOrder(segments, upwards, numberOfTracks, true, error);
}

bool GroupSegment::moveSegmentsUpwardsInZOrder(const SegmentList &segments, int numberOfTracks, plat::ErrorPtr *error)
{
    return moveSegmentsInZOrder(segments, true, numberOfTracks, true, error);
}

bool GroupSegment::moveSegmentsUpwardsInZOrder(const SegmentList &segments, plat::ErrorPtr *error)
{
    return moveSegmentsInZOrder(segments, true, 1, true, error);
}

bool GroupSegment::moveSegmentsDownwardsInZOrder(const SegmentList &segments, plat::ErrorPtr *error)
{
    return moveSegmentsInZOrder(segments, false, 1, true, error);
}

bool GroupSegment::moveSelectionUpwardsInZOrder(plat::ErrorPtr *error)
{
    return moveSegmentsInZOrder(selectedSegments(), true, 1, true, error);
}

bool GroupSegment::moveSelectionDownwardsInZOrder(plat::ErrorPtr *error)
{
    return moveSegmentsInZOrder(selectedSegments(), false, 1, true, error);
}

bool GroupSegment::sendSegmentsToFront(const SegmentList &segments, plat::ErrorPtr *error)
{
    return moveSegmentsInZOrder(segments, true, -1, true, error);
}

bool GroupSegment::sendSegmentsToBack(const SegmentList &segments, plat::ErrorPtr *error)
{
    return moveSegmentsInZOrder(segments, false, -1, true, error);
}

void GroupSegment::sendSelectedItemsToFront() { sendSegmentsToFront(selectedSegments()); }

void GroupSegment::sendSelectedItemsToBack() { sendSegmentsToBack(selectedSegments()); }

bool GroupSegment::recalculateZOrdersForAllSegments(plat::ErrorPtr *error)
{
    ModelLockGuard lock;
    const SegmentList members = segments();
    const MinMaxZOrder m = minMaxZOrderOf(members);
    if (!m.found || m.minZOrder == 0)
        return true;
    const bool upwards = m.minZOrder < 0;
    return moveSegmentsInZOrder(members, upwards, upwards ? -m.minZOrder : m.minZOrder, false, error);
}

// --- Undo manager ---------------------------------------------------------------------

void GroupSegment::setUndoManager(const std::shared_ptr<plat::UndoManager> &undoManager)
{
    {
        ModelLockGuard lock;
        if (m_undoManager == undoManager)
            return;
        m_undoManager = undoManager;
    }
    // Every nested group that directly holds ordinary segments gets it too.
    auto self = sharedGroup();
    iterateSegmentsRecursively([&](const std::shared_ptr<GroupSegment> &holder, const SegmentPtr &) {
        if (holder != self)
            holder->setUndoManager(undoManager);
        return true;
    });
}

std::shared_ptr<plat::UndoManager> GroupSegment::undoManager() const
{
    ModelLockGuard lock;
    if (!m_undoManager && m_checkForNilUndoManager)
        throw plat::Exception(QStringLiteral("NoUndoMgr"), QStringLiteral("No undo manager set on GroupSegment"));
    return m_undoManager;
}

bool GroupSegment::checkForNilUndoManager() const
{
    ModelLockGuard lock;
    return m_checkForNilUndoManager;
}

void GroupSegment::setCheckForNilUndoManager(bool check)
{
    ModelLockGuard lock;
    m_checkForNilUndoManager = check;
}
