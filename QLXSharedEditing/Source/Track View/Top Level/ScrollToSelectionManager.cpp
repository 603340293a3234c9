#include "QLXSharedEditing/Source/Track View/Top Level/ScrollToSelectionManager.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include <algorithm>

ScrollToSelectionTarget::~ScrollToSelectionTarget() = default;

namespace {

bool sameSegment(const std::weak_ptr<BasicSegment> &held, const std::shared_ptr<BasicSegment> &segment)
{
    return !held.owner_before(segment) && !segment.owner_before(held);
}

} // namespace

std::shared_ptr<ScrollToSelectionManager> ScrollToSelectionManager::scrollManagerForProject(
    const std::shared_ptr<Project> &project)
{
    auto manager = std::make_shared<ScrollToSelectionManager>();
    manager->m_project = project;
    return manager;
}

std::shared_ptr<Project> ScrollToSelectionManager::project() const
{
    std::lock_guard lock(m_mutex);
    return m_project.lock();
}

void ScrollToSelectionManager::setTrackViewController(const std::weak_ptr<ScrollToSelectionTarget> &target)
{
    std::lock_guard lock(m_mutex);
    m_target = target;
}

std::shared_ptr<ScrollToSelectionTarget> ScrollToSelectionManager::target() const
{
    std::lock_guard lock(m_mutex);
    return m_target.lock();
}

void ScrollToSelectionManager::addSegmentsToThoseConsideredAsScrollDestinations(const SegmentList &segments)
{
    std::lock_guard lock(m_mutex);
    m_destinations.erase(std::remove_if(m_destinations.begin(), m_destinations.end(),
                                        [](const std::weak_ptr<BasicSegment> &held) { return held.expired(); }),
                         m_destinations.end());
    for (const auto &segment : segments) {
        if (!segment)
            continue;
        const bool known = std::any_of(
            m_destinations.begin(), m_destinations.end(),
            [&](const std::weak_ptr<BasicSegment> &held) { return sameSegment(held, segment); });
        if (!known)
            m_destinations.push_back(segment);
    }
}

std::size_t ScrollToSelectionManager::waitingDestinationCount() const
{
    std::lock_guard lock(m_mutex);
    return std::size_t(std::count_if(m_destinations.begin(), m_destinations.end(),
                                     [](const std::weak_ptr<BasicSegment> &held) { return !held.expired(); }));
}

void ScrollToSelectionManager::selectionStateChangedFor(const SegmentList &segments)
{
    if (!target())
        return;
    std::weak_ptr<ScrollToSelectionManager> weakSelf = shared_from_this();
    // The model has just selected: it never waits for the lookup.
    GroupSegment::modelScheduler()->runInBackground([weakSelf, segments] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        SegmentList waiting;
        {
            std::lock_guard lock(self->m_mutex);
            for (const auto &segment : segments) {
                const bool isDestination = segment
                                           && std::any_of(self->m_destinations.begin(), self->m_destinations.end(),
                                                          [&](const std::weak_ptr<BasicSegment> &held) {
                                                              return sameSegment(held, segment);
                                                          });
                if (isDestination)
                    waiting.push_back(segment);
            }
        }
        if (!waiting.empty())
            self->findFramesForSegmentsAndMaybeSelect(waiting);
    });
}

void ScrollToSelectionManager::findFramesForSegmentsAndMaybeSelect(const SegmentList &segments)
{
    std::weak_ptr<ScrollToSelectionManager> weakSelf = shared_from_this();
    GroupSegment::modelScheduler()->runOnMainAfter(0, [weakSelf, segments] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        const auto timeline = self->target();
        QRectF frames;
        for (const auto &segment : segments) {
            const QRectF frame = timeline ? timeline->frameForSegmentInScrollersDocumentView(segment) : QRectF();
            // An empty frame (a segment without a layer yet) adds nothing.
            if (frame.isEmpty())
                continue;
            frames = frames.isEmpty() ? frame : frames.united(frame);
        }
        // No layer yet: the destinations wait for the next try.
        if (frames.isEmpty())
            return;
        timeline->scrollTrackContentToDocumentBasedRect(frames);
        std::lock_guard lock(self->m_mutex);
        self->m_destinations.clear();
    });
}

void ScrollToSelectionManager::selectAnyWaitingSegments()
{
    SegmentList waiting;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &held : m_destinations)
            if (auto segment = held.lock(); segment && segment->selected())
                waiting.push_back(segment);
    }
    if (!waiting.empty() && target())
        findFramesForSegmentsAndMaybeSelect(waiting);
}

void ScrollToSelectionManager::scrollImmediatelyToSegments(const SegmentList &segments)
{
    const auto timeline = target();
    if (!timeline)
        return;
    QRectF frames;
    for (const auto &segment : segments) {
        const QRectF frame = segment ? timeline->frameForSegmentInScrollersDocumentView(segment) : QRectF();
        if (frame.isEmpty())
            continue;
        frames = frames.isEmpty() ? frame : frames.united(frame);
    }
    if (frames.isEmpty())
        return;
    timeline->scrollTrackContentToDocumentBasedRect(frames);
    std::lock_guard lock(m_mutex);
    m_destinations.clear();
}
