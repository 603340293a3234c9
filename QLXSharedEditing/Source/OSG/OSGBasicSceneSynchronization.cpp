// Synchronisation of the scene with its project: which segments near the
// playhead get items, the segment-to-item map, visibility, z-order and the
// removal of items whose segments left the project.
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/Video/QLXPlayerFactory.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/Realtime/QLXAVFRealtimeSamplerSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGBitmapImageMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGKeypressesMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGSampleBufferOSGItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGSetCropAreaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGGestureMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGShapeMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGTexturedTransitionMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLContextMaster.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/Animation/AnimationTimeline.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <osg/StateSet>

#include <algorithm>

namespace {

std::atomic<int> g_sceneSynchronizationRunCount {0};

constexpr int kSceneGestureShapeType = 4;

QString sceneSyncDescribeSegment(const std::shared_ptr<BasicSegment> &segment)
{
    return segment ? segment->readableUID() : QStringLiteral("(null)");
}

QString sceneSyncDescribeError(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription() : QStringLiteral("(null)");
}

} // namespace

int OSGBasicScene::synchronizationRunCount() { return g_sceneSynchronizationRunCount; }

bool OSGBasicScene::synchronizeWithOpenSceneGraph()
{
    return synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::invalid());
}

plat::MediaTime OSGBasicScene::getSynchronizationTime(const plat::MediaTime &time) const
{
    if (time.isValid())
        return time;
    const std::shared_ptr<Project> owner = project();
    const std::shared_ptr<UserInterfaceState> state = owner ? owner->uiState() : nullptr;
    return state ? state->playheadPosition() : time;
}

plat::MediaTimeRange OSGBasicScene::synchronizationTimeRange(const plat::MediaTime &time) const
{
    const std::shared_ptr<Project> owner = project();
    if (!owner || !owner->uiState())
        return plat::MediaTimeRange::invalid();
    return plat::MediaTimeRange::makeFromTimeToTime(time - m_synchroLeftBufferDuration,
                                                    time + m_synchroRightBufferDuration);
}

bool OSGBasicScene::synchronizeWithOpenSceneGraphAtTime(const plat::MediaTime &requestedTime, Completion completion)
{
    if (m_cleanedUp)
        return false;
    const plat::MediaTime time = getSynchronizationTime(requestedTime);
    const plat::MediaTimeRange range = synchronizationTimeRange(time);
    if (!range.isValid()) {
        if (m_yetToSynchronize) {
            QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Visualization range is invalid - sync request delayed");
            const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
            Serializer::asyncDelayedOnMainAfter(0.1f, [weakSelf, requestedTime, completion] {
                if (const OSGBasicScenePtr scene = weakSelf.lock())
                    scene->synchronizeWithOpenSceneGraphAtTime(requestedTime, completion);
            });
        } else {
            QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Visualization range is invalid - sync request ignored");
        }
        return false;
    }

    bool ran = false;
    m_segmentMapQueue->serialize([&] {
        // The map is gone once the scene was cleaned up.
        if (m_mapCleared)
            return;
        _syncReconstructProject();

        // Only the items shown now, those of the range and the new ones can
        // change visibility: the run visits these, not every mapped item (a
        // scrubbed project keeps thousands of hidden items). The shown items
        // the range does not keep are the ones it will hide.
        ItemSet mediaItemsToSetMasksOn = _itemsShownInGraph();
        ItemSet mediaItemsToBeRemoved = mediaItemsToSetMasksOn;
        SegmentList segmentsThatNeedOSGMediaItems;
        beginLogging(true);
        logWork("Synchronization run %d", g_sceneSynchronizationRunCount.load());

        _syncWorkOutItemsToAddAndRemove(range, mediaItemsToBeRemoved, segmentsThatNeedOSGMediaItems,
                                        mediaItemsToSetMasksOn);
        const std::shared_ptr<Project> owner = project();
        logWork(" - Visualization range: %@", StringCMTimeAdditions::stringForCMTimeRange(range));
        logWork(" - %lu segments, %lu needing OSG items", static_cast<unsigned long>(owner ? owner->numSegments() : 0),
                static_cast<unsigned long>(segmentsThatNeedOSGMediaItems.size()));
        _syncAddNewItemsToGraph(time, mediaItemsToSetMasksOn, segmentsThatNeedOSGMediaItems);
        // Players given back more than five seconds ago are freed (each on
        // its own queue; none waits for this one or the main thread).
        QLXPlayerFactory::defaultFactory().checkAndExpireUnusedPlayers();
        _syncAfterOSGItemsAddedToGraph();
        _syncLogWorkDone();
        _syncRefreshTransitionSides();
        _syncSetItemVisibility(time, mediaItemsToSetMasksOn);
        if (m_sortInZOrderNextPass)
            _syncSortOSGItems();
        {
            std::lock_guard lock(m_fieldMutex);
            m_lastSynchronizationTime = time;
        }
        ran = true;
    });
    if (!ran)
        return false;
    m_yetToSynchronize = false;
    ++g_sceneSynchronizationRunCount;
    if (completion)
        completion();
    return true;
}

void OSGBasicScene::_syncReconstructProject()
{
    const std::shared_ptr<Project> owner = project();
    const std::shared_ptr<ZephroSize> canvas = owner ? owner->projectCanvasSize() : nullptr;
    const std::shared_ptr<ZephroSize> last = lastSynchronizedSceneSize();
    const bool same = last && canvas ? last->isEqualToSize(canvas.get()) : last == canvas;
    if (!same)
        reconstructSceneContainer();
    if (const std::shared_ptr<OSGViewController> controller = osgViewController())
        controller->setupOrRecreateOpenGLResources();
}

bool OSGBasicScene::needsOSGGraphItem(const BasicSegment &segment) const
{
    if (dynamic_cast<const PanZoomSegment *>(&segment))
        return false;
    if (const auto *transition = dynamic_cast<const TransitionSegment *>(&segment))
        return !transition->isAudioOnlyTransition();
    return true;
}

void OSGBasicScene::_syncWorkOutItemsToAddAndRemove(const plat::MediaTimeRange &range, ItemSet &mediaItemsToBeRemoved,
                                                    SegmentList &segmentsThatNeedOSGMediaItems,
                                                    ItemSet &mediaItemsToSetMasksOn)
{
    const std::shared_ptr<Project> owner = project();
    if (!owner)
        return;
    SegmentList stack = owner->segmentsForTimeRange(range);
    for (const SegmentPtr &segment : stack) {
        if (!segment)
            continue;
        if (const OSGMediaItemPtr item = _findOSGMediaItemForSegment(segment))
            mediaItemsToSetMasksOn.insert(item);
        for (const SegmentPtr &dependent : segment->segmentsAndDependents()) {
            if (const OSGMediaItemPtr item = dependent == segment ? nullptr : _findOSGMediaItemForSegment(dependent))
                mediaItemsToSetMasksOn.insert(item);
        }
    }
    std::set<const BasicSegment *> processed;
    std::set<const BasicSegment *> needing;
    while (!stack.empty()) {
        const SegmentPtr segment = stack.front();
        stack.erase(stack.begin());
        if (!segment)
            continue;
        processed.insert(segment.get());
        if (!segment->hasVisualRepresentation()) {
            logWork("Skipped segment %@, it's not visual", segment->readableUID());
            continue;
        }
        if (!needsOSGGraphItem(*segment))
            continue;

        bool inserted = false;
        for (const SegmentPtr &dependent : segment->segmentsAndDependents()) {
            if (!dependent || processed.count(dependent.get()))
                continue;
            logWork("%@ depends on %@, processing %@ first...", segment->readableUID(), dependent->readableUID(),
                    dependent->readableUID());
            stack.insert(stack.begin(), dependent);
            inserted = true;
        }
        if (inserted) {
            logWork("Put %@ back onto the stack for processing later", segment->readableUID());
            stack.push_back(segment);
            continue;
        }

        const OSGMediaItemPtr item = _findOSGMediaItemForSegment(segment);
        const bool visible = segment->visible();
        if (item && visible) {
            mediaItemsToBeRemoved.erase(item);
            logWork("Keep %@", segment->readableUID());
        } else if (!item && visible) {
            if (needing.insert(segment.get()).second)
                segmentsThatNeedOSGMediaItems.push_back(segment);
            logWork("Create new OSG Item for %@", segment->readableUID());
        } else {
            logWork("Remove %@", segment->readableUID());
        }
    }
    // Transitions after the items they join; the order among the others is
    // kept.
    std::stable_sort(segmentsThatNeedOSGMediaItems.begin(), segmentsThatNeedOSGMediaItems.end(),
                     [](const SegmentPtr &a, const SegmentPtr &b) {
                         const bool aTransition = dynamic_cast<const TransitionSegment *>(a.get()) != nullptr;
                         const bool bTransition = dynamic_cast<const TransitionSegment *>(b.get()) != nullptr;
                         return !aTransition && bTransition;
                     });
}

void OSGBasicScene::_syncAddNewItemsToGraph(const plat::MediaTime &time, ItemSet &mediaItemsToSetMasksOn,
                                            const SegmentList &segmentsThatNeedOSGMediaItems)
{
    for (const SegmentPtr &segment : segmentsThatNeedOSGMediaItems) {
        plat::ErrorPtr error;
        const OSGMediaItemPtr item = constructMediaItemFor(segment, &error);
        if (!item) {
            logWork(" - Error creating player for %@, %@", segment->readableUID(), sceneSyncDescribeError(error));
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error creating player for %@ - %@", segment->readableUID(),
                   sceneSyncDescribeError(error));
            continue;
        }
        logWork(" - Created item %@ for segment %@", item->description(), segment->readableUID());
        logWork("Adding mapping from segment %@ -> %@", segment->readableUID(), item->description());
        _storeMappingFrom(item, segment);
        plat::ErrorPtr addError;
        if (!addItemToGraph(item, time, &addError))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error adding item %@ to graph, %@", item->description(),
                   sceneSyncDescribeError(addError));
        mediaItemsToSetMasksOn.insert(item);
        m_sortInZOrderNextPass = true;
    }
}

bool OSGBasicScene::addItemToGraph(const OSGMediaItemPtr &item, const plat::MediaTime &time, plat::ErrorPtr *error)
{
    {
        std::lock_guard lock(m_graphMutex);
        if (!m_mediaItemsRoot || !item || !item->mediaItemRootNode())
            return true;
        m_mediaItemsRoot->addChild(item->mediaItemRootNode());
    }
    itemVisibilityChangingInGraph(item, time, error, true, false);
    return true;
}

bool OSGBasicScene::itemVisibilityChangingInGraph(const OSGMediaItemPtr &, const plat::MediaTime &, plat::ErrorPtr *,
                                                  bool, bool)
{
    return true;
}

void OSGBasicScene::_syncLogWorkDone()
{
    const std::optional<QStringList> lines = endLoggingToArray();
    if (!lines || lines->size() <= 1)
        return;
    for (const QString &line : *lines)
        QLXLogInArea(kLoggingOSGSynchronization, kQLXLogFlagInfo, kQLXLogAsync, "%@", line);
}

void OSGBasicScene::_syncSetItemVisibility(const plat::MediaTime &time, const ItemSet &mediaItemsToSetMasksOn)
{
    if (mediaItemsToSetMasksOn.empty())
        return;
    const bool goingBackwards = time.compare(lastSynchronizationTime()) <= 0;
    for (const OSGMediaItemPtr &item : mediaItemsToSetMasksOn) {
        const bool inView = item->isPlayheadInTargetVisibleTime(time);
        bool wasHidden = false;
        {
            std::lock_guard lock(m_graphMutex);
            wasHidden = item->hiddenFromRenderer();
            item->setHiddenFromRenderer(!inView);
        }
        if (wasHidden && inView)
            itemVisibilityChangingInGraph(item, time, nullptr, true, goingBackwards);
        else if (!wasHidden && !inView)
            itemVisibilityChangingInGraph(item, time, nullptr, false, goingBackwards);
    }
}

void OSGBasicScene::_syncSortOSGItems()
{
    // The snapped z-order of each mapped item's segment, read once (a
    // comparison-sort reading it per comparison reads each many times).
    struct Ranked
    {
        int zOrder;
        osg::Node *node;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(m_segmentLayerMap.size());
    for (const auto &entry : m_segmentLayerMap) {
        const SegmentPtr segment = entry.second->segment();
        osg::Node *node = entry.second->mediaItemRootNode();
        if (!segment || !node || !segment->hasVisualRepresentation())
            continue;
        const std::shared_ptr<SegmentDragState> state = segment->dragStateIfMade();
        ranked.push_back({state ? state->snappedZOrder() : segment->zOrder(), node});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked &a, const Ranked &b) { return a.zOrder < b.zOrder; });
    std::vector<osg::ref_ptr<osg::Node>> ordered;
    ordered.reserve(ranked.size());
    for (const Ranked &entry : ranked)
        ordered.emplace_back(entry.node);
    {
        std::lock_guard lock(m_graphMutex);
        for (std::size_t bin = 0; bin < ordered.size(); ++bin)
            ordered[bin]->getOrCreateStateSet()->setRenderBinDetails(static_cast<int>(bin), "RenderBin",
                                                                     osg::StateSet::USE_RENDERBIN_DETAILS);
    }
    m_sortInZOrderNextPass = false;
}

OSGMediaItemPtr OSGBasicScene::constructMediaItemFor(const SegmentPtr &segment, plat::ErrorPtr *error)
{
    if (!openGLMaster())
        plat::Exception::raise(QStringLiteral("NilMaster"), "The openGLMaster is nil - invalid");
    if (!segment) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "No player returned for nil segment - invalid argument");
        return nullptr;
    }
    const OSGMediaItemPtr item = _syncConstructOSGObjectForSegment(segment, error);
    plat::ErrorPtr initError;
    if (!item || !item->initializeOSGNodeGraph(*this, currentDisplay(), &initError)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "*** Problem initializing item for %@: %@", segment->readableUID(),
               sceneSyncDescribeError(initError));
        if (!item) {
            if (error && !*error)
                ErrorDomain::setError(error, "No scene item for segment %@", segment->readableUID());
            return nullptr;
        }
    }
    item->setupAdditionalStateAfterNodeGraphCreation();
    item->setInitialStateFromSegment();
    return item;
}

OSGMediaItemPtr OSGBasicScene::_syncConstructOSGObjectForSegment(const SegmentPtr &segment, plat::ErrorPtr *)
{
    const OSGBasicScenePtr self = shared_from_this();
    const std::shared_ptr<OSGOpenGLContextMaster> master = openGLMaster();
    if (OSGMediaItemPtr item = m_customItemFactory->instantiateItemFor(segment, self, self, master))
        return item;
    // The built-in kinds, the more special classes first: a key-press
    // segment is a text segment, and a text segment is a shape segment.
    if (std::dynamic_pointer_cast<SetCropAreaSegment>(segment))
        return BaseOSGMediaItem::mediaItemForSegment<OSGSetCropAreaItem>(segment, master, self, self);
    if (std::dynamic_pointer_cast<KeypressSegment>(segment))
        return OSGKeypressesMediaItem::osgKeypressItemWithSegment(segment, master, self, self);
    if (std::dynamic_pointer_cast<TextSegment>(segment))
        return OSGTextMediaItem::osgTextItemWithSegment(segment, master, self, self);
    if (const auto shape = std::dynamic_pointer_cast<ShapeSegment>(segment)) {
        if (shape->shapeType() == kSceneGestureShapeType)
            return BaseOSGMediaItem::mediaItemForSegment<OSGGestureMediaItem>(segment, master, self, self);
        return OSGShapeMediaItem::osgShapeItemWithSegment(segment, master, self, self);
    }
    if (std::dynamic_pointer_cast<PictureSegment>(segment))
        return OSGBitmapImageMediaItem::osgMediaItemWithSegment<OSGBitmapImageMediaItem>(segment, master, self, self);
    // Live pictures of a recording, fed by its owner frame by frame.
    if (std::dynamic_pointer_cast<QLXAVFRealtimeSamplerSegment>(segment))
        return OSGSampleBufferOSGItem::sampleBufferItemForSegment(segment, master, self, self);
    if (std::dynamic_pointer_cast<TransitionSegment>(segment))
        return OSGTexturedTransitionMediaItem::osgTransitionItemWithSegment(segment, master, self, self);
    return nullptr;
}

void OSGBasicScene::_syncRefreshTransitionSides()
{
    for (const auto &entry : m_transitionItems) {
        const std::shared_ptr<OSGBasicTransitionItem> &item = entry.second;
        const std::shared_ptr<TransitionSegment> transition = item->transitionSegment();
        if (!transition)
            continue;
        const OSGMediaItemPtr from = _findOSGMediaItemForSegment(transition->fromSegment());
        const OSGMediaItemPtr to = _findOSGMediaItemForSegment(transition->toSegment());
        if (!item->sidesAre(from, to))
            item->setSideItems(from, transitionNodeForItem(from), to, transitionNodeForItem(to));
    }
}

// --- Map ------------------------------------------------------------------

QString OSGBasicScene::keyForSegment(const BasicSegment &segment) const { return segment.uid(); }

OSGMediaItemPtr OSGBasicScene::_findOSGMediaItemForSegment(const SegmentPtr &segment) const
{
    if (!segment)
        return nullptr;
    const auto found = m_segmentLayerMap.find(keyForSegment(*segment));
    return found == m_segmentLayerMap.end() ? nullptr : found->second;
}

OSGMediaItemPtr OSGBasicScene::findOSGMediaItemForSegment(const SegmentPtr &segment) const
{
    OSGMediaItemPtr item;
    m_segmentMapQueue->serialize([&] { item = _findOSGMediaItemForSegment(segment); });
    return item;
}

OSGBasicScene::ItemList OSGBasicScene::safeCopyOfItems() const
{
    ItemList items;
    m_segmentMapQueue->serialize([&] {
        for (const auto &entry : m_segmentLayerMap)
            items.push_back(entry.second);
    });
    return items;
}

int OSGBasicScene::numberOfNodesInScene() const
{
    int count = 0;
    m_segmentMapQueue->serialize([&] { count = static_cast<int>(m_segmentLayerMap.size()); });
    return count;
}

OSGBasicScene::SegmentList OSGBasicScene::segmentsBeingListenedTo() const
{
    SegmentList segments;
    m_segmentMapQueue->serialize([&] { segments = m_segmentsBeingListenedTo; });
    return segments;
}

void OSGBasicScene::_storeMappingFrom(const OSGMediaItemPtr &item, const SegmentPtr &segment)
{
    try {
        observeItem(item);
    } catch (const plat::Exception &exception) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Can't add observers to OSG Item %@, %@", item->description(),
               QString::fromUtf8(exception.what()));
    }
    __listenToSegments({segment});
    OSGMediaItemPtr &mapped = m_segmentLayerMap[keyForSegment(*segment)];
    if (mapped && mapped != item)
        m_transitionItems.erase(mapped.get());
    mapped = item;
    if (const osg::Node *node = item->mediaItemRootNode())
        m_itemsByRootNode[node] = item;
    if (auto transition = std::dynamic_pointer_cast<OSGBasicTransitionItem>(item))
        m_transitionItems[item.get()] = std::move(transition);
}

OSGBasicScene::ItemList OSGBasicScene::transitionItems() const
{
    ItemList items;
    m_segmentMapQueue->serialize([&] {
        for (const auto &entry : m_transitionItems)
            items.push_back(entry.second);
    });
    return items;
}

OSGBasicScene::ItemSet OSGBasicScene::_itemsShownInGraph() const
{
    ItemSet shown;
    std::lock_guard lock(m_graphMutex);
    if (!m_mediaItemsRoot)
        return shown;
    for (unsigned int index = 0; index < m_mediaItemsRoot->getNumChildren(); ++index) {
        const osg::Node *node = m_mediaItemsRoot->getChild(index);
        if (!node || node->getNodeMask() == 0)
            continue;
        const auto found = m_itemsByRootNode.find(node);
        if (found != m_itemsByRootNode.end())
            shown.insert(found->second);
    }
    return shown;
}

void OSGBasicScene::_removeMappingFor(const OSGMediaItemPtr &item)
{
    if (const SegmentPtr segment = item->segment()) {
        try {
            __stopListeningToSegments({segment});
        } catch (const plat::Exception &exception) {
            QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Can't remove observers from segment %@, %@",
                   segment->readableUID(), QString::fromUtf8(exception.what()));
        }
        const auto mapped = m_segmentLayerMap.find(keyForSegment(*segment));
        if (mapped != m_segmentLayerMap.end()) {
            m_transitionItems.erase(mapped->second.get());
            m_segmentLayerMap.erase(mapped);
        }
    }
    m_transitionItems.erase(item.get());
    if (const osg::Node *node = item->mediaItemRootNode()) {
        const auto found = m_itemsByRootNode.find(node);
        if (found != m_itemsByRootNode.end() && found->second == item)
            m_itemsByRootNode.erase(found);
    }
    try {
        stopObservingItem(item);
    } catch (const plat::Exception &exception) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Can't remove observers from OSG item %@, %@", item->description(),
               QString::fromUtf8(exception.what()));
    }
}

void OSGBasicScene::_removeItemFromGraph(const OSGMediaItemPtr &item)
{
    {
        std::lock_guard lock(m_graphMutex);
        if (!m_mediaItemsRoot)
            return;
        m_animationTimeline->removeAnimationTargetFor(item);
        if (osg::Node *node = item->mediaItemRootNode()) {
            const unsigned int index = m_mediaItemsRoot->getChildIndex(node);
            if (index < m_mediaItemsRoot->getNumChildren())
                m_mediaItemsRoot->removeChild(index, 1);
        }
    }
    item->freeResourcesAfterItemRemovedFromOSGGraph();
}

void OSGBasicScene::removeItemsFromGraph(const ItemList &items)
{
    m_segmentMapQueue->serialize([&] {
        for (const OSGMediaItemPtr &item : items) {
            if (!item)
                continue;
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, " - removing : %@ for segment %@", item->description(),
                   sceneSyncDescribeSegment(item->segment()));
            _removeMappingFor(item);
            _removeItemFromGraph(item);
        }
    });
}

void OSGBasicScene::removeSegmentsOnQueue(const SegmentList &segments)
{
    ItemList items;
    for (const SegmentPtr &segment : segments) {
        if (const OSGMediaItemPtr item = _findOSGMediaItemForSegment(segment))
            items.push_back(item);
    }
    removeItemsFromGraph(items);
    setRequiresRepaint(true);
}

void OSGBasicScene::removeSegmentsFromOSG(const SegmentList &segments)
{
    m_segmentMapQueue->serialize([&] { removeSegmentsOnQueue(segments); });
}

void OSGBasicScene::__listenToSegments(const SegmentList &segments)
{
    const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
    if (!m_segmentObserverGroup) {
        // A batch's changes, each as a change of one segment tells it.
        m_segmentObserverGroup = plat::ObserverGroup::make(
            [weakSelf](const std::vector<plat::ObserverGroup::Change> &changes) {
                const OSGBasicScenePtr scene = weakSelf.lock();
                if (!scene)
                    return;
                for (const plat::ObserverGroup::Change &told : changes) {
                    const auto observed = std::static_pointer_cast<BasicSegment>(told.context.lock());
                    if (!observed)
                        continue;
                    plat::KeyValueChange change;
                    change.object = observed.get();
                    change.keyPath = told.keyPath;
                    change.newValue = observed->valueForKeyPath(told.keyPath);
                    scene->observeValueForKeyPathOfObject(told.keyPath, observed, change);
                }
            });
    }
    for (const SegmentPtr &segment : segments) {
        if (!segment || m_listenedSegments.count(segment.get()))
            continue;
        try {
            const std::weak_ptr<BasicSegment> weakSegment = segment;
            for (const QString &keyPath : observableKeyPathsForSegmentItems()) {
                segment->addObserver(
                    this, keyPath, plat::ObservingOption::New,
                    [weakSelf, weakSegment, keyPath](const plat::KeyValueChange &change) {
                        const OSGBasicScenePtr scene = weakSelf.lock();
                        const SegmentPtr observed = weakSegment.lock();
                        if (scene && observed)
                            scene->observeValueForKeyPathOfObject(keyPath, observed, change);
                    },
                    m_segmentObserverGroup, std::weak_ptr<void>(weakSegment));
            }
            m_segmentsBeingListenedTo.push_back(segment);
            m_listenedSegments.insert(segment.get());
        } catch (const plat::Exception &exception) {
            segment->removeObserver(this);
            QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Can't add observers to segment %@, %@", segment->readableUID(),
                   QString::fromUtf8(exception.what()));
        }
    }
}

void OSGBasicScene::__stopListeningToSegments(const SegmentList &segments)
{
    for (const SegmentPtr &segment : segments) {
        if (!segment || !m_listenedSegments.erase(segment.get()))
            continue;
        const auto found = std::find(m_segmentsBeingListenedTo.begin(), m_segmentsBeingListenedTo.end(), segment);
        if (found != m_segmentsBeingListenedTo.end())
            m_segmentsBeingListenedTo.erase(found);
        segment->removeObserver(this);
    }
}

void OSGBasicScene::observeItem(const OSGMediaItemPtr &item)
{
    const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
    const std::weak_ptr<OSGMediaItem> weakItem = item;
    for (const QString &keyPath : observableKeyPathsForMediaItems()) {
        item->addObserver(this, keyPath, plat::ObservingOption::New,
                          [weakSelf, weakItem, keyPath](const plat::KeyValueChange &change) {
                              const OSGBasicScenePtr scene = weakSelf.lock();
                              const OSGMediaItemPtr observed = weakItem.lock();
                              if (scene && observed)
                                  scene->observeValueForKeyPathOfObject(keyPath, observed, change);
                          });
    }
    m_observedItems[item.get()] = item;
}

void OSGBasicScene::stopObservingItem(const OSGMediaItemPtr &item)
{
    item->removeObserver(this);
    m_observedItems.erase(item.get());
}

// --- Group notifications ----------------------------------------------------

void OSGBasicScene::mediaGroupSegmentsAdded(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                            const RedrawReasonPtr &)
{
    syncAndRedoZOrder();
}

void OSGBasicScene::mediaGroupSegmentsRemoved(const SegmentList &segments, const std::shared_ptr<GroupSegment> &,
                                              const RedrawReasonPtr &)
{
    // The group may tell us with its model lock held, and a synchronisation
    // on the segment-map queue reads the model: queue the removal instead of
    // waiting for the queue here.
    const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
    m_segmentMapQueue->async([weakSelf, segments] {
        if (const OSGBasicScenePtr scene = weakSelf.lock()) {
            scene->removeSegmentsOnQueue(segments);
            scene->syncAndRedoZOrder();
        }
    });
}

void OSGBasicScene::mediaGroupSegmentZOrderModified(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                                    const RedrawReasonPtr &)
{
    syncAndRedoZOrder();
}

// --- Work log -----------------------------------------------------------------

void OSGBasicScene::beginLogging(bool toArray)
{
    std::lock_guard lock(m_fieldMutex);
    m_loggingToArray = toArray;
    m_workPerformed.clear();
}

void OSGBasicScene::appendWork(const QString &line)
{
    {
        std::lock_guard lock(m_fieldMutex);
        if (m_loggingToArray) {
            m_workPerformed.append(line);
            return;
        }
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "%@", line);
}

std::optional<QStringList> OSGBasicScene::endLoggingToArray()
{
    std::lock_guard lock(m_fieldMutex);
    std::optional<QStringList> lines;
    if (m_loggingToArray)
        lines = m_workPerformed;
    m_loggingToArray = false;
    m_workPerformed.clear();
    return lines;
}
