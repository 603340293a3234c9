#include "QLXSharedEditing/Source/OSG/Picking/MultipleSelectionProcessor.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/OSG/OSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>

std::shared_ptr<MultipleSelectionProcessor> MultipleSelectionProcessor::initWithProject(
    const std::shared_ptr<OSGProjectScene> &scene)
{
    return std::make_shared<MultipleSelectionProcessor>(scene);
}

MultipleSelectionProcessor::MultipleSelectionProcessor(const std::shared_ptr<OSGProjectScene> &scene)
    : m_projectScene(scene)
{}

bool MultipleSelectionProcessor::shouldSelectASingleObject(const _ClickState &clickState)
{
    return !clickState.isMouseDragging;
}

bool MultipleSelectionProcessor::selectionIsASubset(const SegmentList &segments) const
{
    const std::shared_ptr<OSGProjectScene> scene = projectScene();
    const std::shared_ptr<Project> project = scene ? scene->project() : nullptr;
    if (!project)
        return false;
    const SegmentList selected = project->selectedSegments();
    return std::all_of(segments.begin(), segments.end(), [&selected](const std::shared_ptr<BasicSegment> &segment) {
        return std::find(selected.begin(), selected.end(), segment) != selected.end();
    });
}

MultipleSelectionProcessor::SegmentList MultipleSelectionProcessor::getSegmentsFromItems(const ItemList &items)
{
    SegmentList segments;
    const auto addOnce = [&segments](const std::shared_ptr<BasicSegment> &segment) {
        if (segment && std::find(segments.begin(), segments.end(), segment) == segments.end())
            segments.push_back(segment);
    };
    for (const std::shared_ptr<OSGMediaItem> &item : items) {
        const std::shared_ptr<BasicSegment> segment = item ? item->segment() : nullptr;
        if (!segment)
            continue;
        addOnce(segment);
        if (const std::shared_ptr<SegmentCollection> collection = segment->collection())
            for (const std::shared_ptr<BasicSegment> &member : collection->segments())
                addOnce(member);
    }
    return GroupSegment::sortSegmentsByZOrder(segments);
}

MultipleSelectionProcessor::ItemList MultipleSelectionProcessor::sortRectAreasByZOrder(const ItemList &items)
{
    ItemList sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::shared_ptr<OSGMediaItem> &a, const std::shared_ptr<OSGMediaItem> &b) {
                         const auto sa = a ? a->segment() : nullptr;
                         const auto sb = b ? b->segment() : nullptr;
                         return (sa ? sa->zOrder() : 0) < (sb ? sb->zOrder() : 0);
                     });
    return sorted;
}

MultipleSelectionProcessor::SegmentList MultipleSelectionProcessor::segmentsFor(const ItemList &items)
{
    SegmentList segments;
    for (const std::shared_ptr<OSGMediaItem> &item : items)
        if (const std::shared_ptr<BasicSegment> segment = item ? item->segment() : nullptr)
            segments.push_back(segment);
    return segments;
}

void MultipleSelectionProcessor::processObjectSelection(const ItemList &items, const _ClickState &state)
{
    const std::shared_ptr<OSGProjectScene> scene = projectScene();
    const std::shared_ptr<Project> project = scene ? scene->project() : nullptr;
    const bool shift = state.keyState.isShiftKeyDown;
    [&] {
        if (state.isMouseUp) {
            m_lastEventWasAMouseDrag = false;
            return;
        }
        m_lastEventWasAMouseDrag = state.isMouseDragging;
        if (m_lastEventWasAMouseDrag && m_numSelectedObjectsAtMouseDown > 0) {
            QLXLogInArea(kLoggingUIState, kQLXLogFlagInfo, kQLXLogAsync,
                         "Last event was a mouse drag, with %d objects selected at mouse donw",
                         m_numSelectedObjectsAtMouseDown);
            return;
        }
        if (!project)
            return;
        SegmentList list = getSegmentsFromItems(items);
        if (list.empty() && !shift) {
            project->unselectAllSegments();
            return;
        }
        if (shouldSelectASingleObject(state) && !list.empty())
            list = SegmentList {list.back()};
        if (shift && state.isMouseDown && list.size() == 1 && list.front()->selected()) {
            const std::shared_ptr<BasicSegment> removed = list.front();
            list.clear();
            removed->unselect();
        }
        if (state.isMouseDown && !shift && selectionIsASubset(list)) {
            for (const std::shared_ptr<BasicSegment> &segment : project->selectedSegments())
                if (std::find(list.begin(), list.end(), segment) == list.end())
                    list.push_back(segment);
        }
        if (!shift) {
            SegmentList others;
            for (const std::shared_ptr<BasicSegment> &segment : project->segments())
                if (std::find(list.begin(), list.end(), segment) == list.end())
                    others.push_back(segment);
            if (!others.empty())
                project->unselectSegments(others);
        }
        project->selectAndScrollToSegments(list);
    }();
    if (state.isMouseDown && project)
        m_numSelectedObjectsAtMouseDown = static_cast<int>(project->selectedSegments().size());
    m_lastClickState = state;
}
