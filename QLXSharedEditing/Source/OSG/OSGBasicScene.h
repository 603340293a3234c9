#pragma once
// The scene that mirrors one project in the scene graph: the scene roots,
// one scene item for every visual segment near the playhead, the map from
// segment to item, the items' visibility as the playhead moves and their
// drawing order by z-order. The editor makes a project scene (a subclass)
// for the project it shows; the live recording makes one for its live
// composition.
//
//   auto scene = OSGBasicScene::initWithProject(project, screen, &error);
//   scene->synchronizeWithOpenSceneGraph();          // items near the playhead
//   ...
//   scene->cleanUp();                                // before letting it go
//
// Threads and locks:
//  * The segment-map queue ("com.qlx.avf.segment.mapping") owns the map, the
//    list of observed segments and every change of the scene graph below the
//    scene root: synchronisations, removals of segments and the emptying in
//    cleanUp() run on it. A synchronisation waits for it on the caller's
//    thread; removals announced by the project's group arrive with the
//    model lock possibly held and are queued on it without waiting.
//  * The graph lock (graphLock()) is held around every change of the graph
//    (new scene root, items added or removed, node masks, drawing order);
//    whoever draws or traverses the graph holds it for the frame.
//  * Lock order: segment-map queue, then graph lock, then the model lock.
//    Nobody holding the model lock or the graph lock waits for the
//    segment-map queue.
//  * The flags are atomic; the object-valued fields are set at construction
//    or guarded by m_fieldMutex (never held across a call out).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/GroupSegmentNotification.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicSceneNodeTracker.h"
#include "QLXSharedEditing/Source/OSG/OSGCustomItemFactory.h"
#include "QLXSharedEditing/Source/OSG/OSGEventHandler.h"
#include "QLXSharedEditing/Source/OSG/OSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGMediaUndo.h"
#include "QLXSharedEditing/Source/OSG/OSGSceneViewDelegate.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/GL/GLContext.h"

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class AnimationTimeline;
class BasicSegment;
class OSGBasicTransitionItem;
class OSGHostView;
class OSGOpenGLContextMaster;
class OSGSceneNodeFactory;
class OSGViewController;
class ZephroRect;
class ZephroSize;
class QInputEvent;
class QScreen;
class QWidget;

// The owner of a scene (the editing window's or the recording's
// controller), held weakly by the scene.
class QLXSHAREDEDITING_EXPORT OSGProjectSceneFeedback
{
public:
    virtual ~OSGProjectSceneFeedback();
    // After every finished frame of the scene's view.
    virtual void osgProjectSceneRedrawCompleted() {}
    // Playback or a visible playhead move changed the playhead.
    virtual void updatePlayheadPositionBasedONAVPlayerPositionChange() {}
    virtual void osgHostViewScreenChanged() {}
};

class QLXSHAREDEDITING_EXPORT OSGBasicScene : public GroupSegmentNotification,
                                              public RedrawQueueObserver,
                                              public ProjectPropertiesObserver,
                                              public OSGMediaUndo,
                                              public OSGSceneViewDelegate,
                                              public OSGEventHandler,
                                              public std::enable_shared_from_this<OSGBasicScene>
{
protected:
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;
    using SegmentList = std::vector<SegmentPtr>;
    using ItemList = std::vector<OSGMediaItemPtr>;
    using ItemSet = std::set<OSGMediaItemPtr>;
    using Completion = std::function<void()>;

    static const QString kSegmentMapQueueName; // "com.qlx.avf.segment.mapping"

    // A scene of the class T (this class or one derived from it) for the
    // project, shown on the display. Throws "NoProject" or "NoOutputSize"
    // (constructScene) for a missing project or an empty canvas.
    template <class T = OSGBasicScene>
    static std::shared_ptr<T> initWithProject(const std::shared_ptr<Project> &project,
                                              const plat::ScreenPtr &targetDisplay, plat::ErrorPtr *error = nullptr)
    {
        auto scene = std::make_shared<T>(ConstructionKey());
        scene->setUpWithProject(project, targetDisplay, error);
        return scene;
    }

    explicit OSGBasicScene(ConstructionKey);
    ~OSGBasicScene() override;
    OSGBasicScene(const OSGBasicScene &) = delete;
    OSGBasicScene &operator=(const OSGBasicScene &) = delete;

    // Checks that the scene can be built; a subclass extends it.
    virtual void constructScene();
    // Detaches the scene from everything it observes and empties the map.
    // Safe to call more than once; the destructor calls it too.
    virtual void cleanUp();

    // --- Scene roots --------------------------------------------------------
    osg::Group *getSceneRoot() const;
    osg::MatrixTransform *getMediaItemsRoot() const;
    virtual void reconstructSceneContainer();
    virtual void reconstructRootScene();
    void setOutsideOfCanvasUniform(const std::shared_ptr<ZephroRect> &cropRect);
    osg::Vec4f outsideOfCanvasUniformSize() const;
    // The master handed to every item: the view controller's host view;
    // null while the scene has no view.
    virtual std::shared_ptr<OSGOpenGLContextMaster> openGLMaster() const;
    // The scene's view controller (null when the application has no scene
    // view or it failed; the scene works without one, drawing nothing).
    std::shared_ptr<OSGViewController> osgViewController() const;
    // The host view was reshaped: the canvas uniforms follow.
    virtual void hostViewWasResized(const QSizeF &size);
    // Held around every change of the graph and by whoever draws it.
    std::recursive_mutex &graphLock() const { return m_graphMutex; }

    // --- Synchronisation ----------------------------------------------------
    bool synchronizeWithOpenSceneGraph();
    // True when a synchronisation ran; false when it was delayed (retried in
    // 0.1 s on the main thread until the first one ran) or ignored.
    bool synchronizeWithOpenSceneGraphAtTime(const plat::MediaTime &time, Completion completion = {});
    plat::MediaTime getSynchronizationTime(const plat::MediaTime &time) const;
    plat::MediaTimeRange synchronizationTimeRange(const plat::MediaTime &time) const;
    virtual bool needsOSGGraphItem(const BasicSegment &segment) const;
    virtual bool addItemToGraph(const OSGMediaItemPtr &item, const plat::MediaTime &time,
                                plat::ErrorPtr *error = nullptr);
    virtual bool itemVisibilityChangingInGraph(const OSGMediaItemPtr &item, const plat::MediaTime &time,
                                               plat::ErrorPtr *error, bool becomingVisible,
                                               bool synchronizationIsGoingBackwards);

    // --- Items --------------------------------------------------------------
    // Registers a factory for items of the segment class Segment with this
    // scene's registry (see OSGCustomItemFactory); before the first
    // synchronisation.
    template <class Segment>
    bool registerOSGItemFactoryFor(plat::ErrorPtr *error, OSGCustomItemFactory::Factory factory)
    {
        return m_customItemFactory->registerOSGItemFactoryFor<Segment>(error, std::move(factory));
    }
    std::shared_ptr<OSGCustomItemFactory> customItemFactory() const { return m_customItemFactory; }
    // Builds and initialises the item of a segment; run on the segment-map
    // queue. Throws "NilMaster" without an OpenGL master.
    virtual OSGMediaItemPtr constructMediaItemFor(const SegmentPtr &segment, plat::ErrorPtr *error = nullptr);
    virtual OSGMediaItemPtr _syncConstructOSGObjectForSegment(const SegmentPtr &segment,
                                                              plat::ErrorPtr *error = nullptr);

    OSGMediaItemPtr findOSGMediaItemForSegment(const SegmentPtr &segment) const;
    QString keyForSegment(const BasicSegment &segment) const;
    ItemList safeCopyOfItems() const;
    // The mapped items that are transition items (OSGBasicTransitionItem).
    ItemList transitionItems() const;
    int numberOfNodesInScene() const;
    // Takes the segments' items out of the map and the graph; waits for the
    // segment-map queue (never call it with the model lock held).
    void removeSegmentsFromOSG(const SegmentList &segments);
    void removeItemsFromGraph(const ItemList &items);
    virtual void syncAndRedoZOrder() {}

    // --- Encoding and frames (OSGBasicSceneEncoding.cpp) -----------------------
    // Colour-correction modes.
    static constexpr int kColourCorrectionDisplay = 4;
    static constexpr int kColourCorrectionRec709 = 8;
    // Makes the scene render offline frames of the size from the start time
    // on (mode 8). A second call while encoding changes nothing else and
    // answers true. A refused size fails with the view's error and leaves
    // the scene not encoding.
    virtual bool prepareForEncoding(const plat::MediaTime &start, const QSizeF &sizeInPixels,
                                    plat::ErrorPtr *error = nullptr);
    bool prepareForEncoding(const plat::MediaTime &start, const QSizeF &sizeInPixels, int colourCorrectionMode,
                            plat::ErrorPtr *error = nullptr);
    bool setEncodingOutputFrameSizeInPixels(const QSizeF &sizeInPixels, plat::ErrorPtr *error = nullptr);
    // Ends an encode; nothing when not encoding.
    virtual void encodingCompleted();
    void resetColorCorrectionOnAllSegments();
    // On the main thread: the view's renderer is remade, then a redraw.
    void clearColourCorrectionState();
    bool encodingFBOIsVisible() const;
    void makeSureEncodingFBOIsVisible();
    void makeSureEncodingFBOIsTurnedOff();
    // Switches the view between the off-screen renderer and the widget (on
    // the main thread); always true here, a subclass checks more.
    virtual bool setOffline(bool offline, plat::ErrorPtr *error = nullptr);
    // Renders one frame at once: offline into the next target pixel buffer
    // (read back one frame behind), online in the widget. False with an
    // error when no frame was drawn (no view, OpenGL changes prevented, no
    // target buffer, the context being replaced). The frame's simulation
    // time (the items' animations, the read-back's frame time) is the
    // playhead's in seconds, or the given time.
    bool renderRightNow(plat::ErrorPtr *error = nullptr);
    bool renderRightNowAtTime(double simulationTime, plat::ErrorPtr *error = nullptr);
    // Runs the block with the renderer's context current; false (and
    // *error) when it did not run.
    bool performWithinRendererContext(const std::function<void(const plat::GLContextPtr &)> &block,
                                      plat::ErrorPtr *error = nullptr);
    bool pboOutputPrimed() const;
    // The latest finished frame, the caller's own reference; null with an
    // error when there is none or its read-back failed.
    plat::PixelBufferPtr createPixelBufferFromLatestFrame(bool unused = false, plat::ErrorPtr *error = nullptr);
    // Marks the host view for display when a repaint is wanted.
    void redrawRequired() override;
    // Queues on the main thread: a repaint is wanted, then redrawRequired.
    void setForceRedrawOnMainThreadIfRequired();

    // --- Live nodes ----------------------------------------------------------------
    // Hangs the node under the item's rotation node (moving and turning with
    // the item, not scaled with it); with a test, the node goes at the first
    // expiry pass after the test answers true. True also when the item has
    // no rotation node (nothing is added then).
    bool addRealtimeNodeToGraph(osg::Node *node, const OSGMediaItemPtr &parent,
                                OSGBasicSceneNodeTrackedNode::ExpiryTest expiryTest, plat::ErrorPtr *error = nullptr);
    void expireRealtimeObjectsFromOSGGraph();
    std::shared_ptr<OSGBasicSceneNodeTracker> realtimeNodeTracker();

    // --- Diagnostics ---------------------------------------------------------------
    QString mainCameraSummary() const;
    QString sceneGeometrySummary() const;
    QString windowGeometrySummary() const;
    QString encoderGeometrySummary() const;
    QString cropGeometrySummary() const;
    void dumpSizingInformation() const;

    // --- The scene view's side (OSGBasicSceneInput.cpp) ----------------------------
    void setOsgProjectSceneFeedback(const std::weak_ptr<OSGProjectSceneFeedback> &feedback);
    std::shared_ptr<OSGProjectSceneFeedback> osgProjectSceneFeedback() const;
    // The delegate of the host view (main thread).
    void redrawCompleted() override;
    bool isSceneInCreationMode() const override { return false; }
    // Null: the main screen.
    void backingStoreChangedToScreen(QScreen *screen) override;
    void moveSelectedObjectsLeft() override;
    void moveSelectedObjectsRight() override;
    void moveSelectedObjectsUp() override;
    void moveSelectedObjectsDown() override;
    // 10 while Shift is held, else 1.
    static int movementAmount();
    // Events of another window go to the host view.
    void handleEventMethod(const QString &method, QWidget *fromWindow, QInputEvent *event) override;
    OSGHostView *scenePresentationView() const;
    void kickOffProjectResize();
    void setCanvasGeometrySize(const QSizeF &size);
    // The node standing for an item's side of a transition: a screencast's
    // root with its key presses' root (a new group), else the item's root.
    osg::ref_ptr<osg::Node> transitionNodeForItem(const OSGMediaItemPtr &item) const;
    void openGLStateHasBeenReinitialized(const plat::ScreenPtr &screen);
    void sendScaleChangeToOSGItems(double backingScaleFactor);
    void setAlphaOnOSGHostView(double alpha);
    bool recreateCameras(plat::ErrorPtr *error = nullptr);
    // A change of the project's user-interface state (main thread or the
    // changing thread).
    virtual void userInterfaceStateChanged(const QString &keyPath);

    // --- Handles' undo side (OSGBasicSceneUndo.cpp) --------------------------
    std::vector<OSGMediaItemPtr> allOSGMediaItems() const override;
    std::vector<OSGMediaItemPtr> allOSGMediaItemsOrSingleItem(const OSGMediaItemPtr &item) const override;
    std::vector<OSGMediaItemPtr> selectedOSGMediaItems() const override;
    std::vector<OSGMediaItemPtr> osgMediaItemsOverPlayheadIncludingTransitions() const override;
    void registerUndoForSelectedItems(const QString &actionName) override;
    std::shared_ptr<plat::UndoManager> undoManager() const override;

    // --- Group notifications ------------------------------------------------
    void mediaGroupSegmentsAdded(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                 const RedrawReasonPtr &reason) override;
    void mediaGroupSegmentsRemoved(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                   const RedrawReasonPtr &reason) override;
    void mediaGroupSegmentZOrderModified(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                         const RedrawReasonPtr &reason) override;
    void redrawQueueNotification(const RedrawReasonPtr &reason) override;
    void observeValueForKeyPath(const QString &keyPath, Project &project, const plat::KeyValueChange &change) override;
    QStringList redrawObserverClassNames() const override;
    // Observed changes of items and segments.
    virtual void observeValueForKeyPathOfObject(const QString &keyPath, const std::shared_ptr<void> &object,
                                                const plat::KeyValueChange &change);
    virtual void projectZOrderChanged();
    static QStringList observableKeyPathsForMediaItems();
    virtual QStringList observableKeyPathsForSegmentItems() const;

    // --- Work log -----------------------------------------------------------
    void beginLogging(bool toArray);
    template <typename... Args> void logWork(const char *format, const Args &...args)
    {
        appendWork(plat::format(format, args...));
    }
    std::optional<QStringList> endLoggingToArray();

    // --- Fields -------------------------------------------------------------
    std::shared_ptr<Project> project() const { return m_project.lock(); }
    bool requiresRepaint() const;
    void setRequiresRepaint(bool required);
    bool preventOpenGLModification() const { return m_preventOpenGLModification; }
    // Also tells the host view.
    void setPreventOpenGLModification(bool prevent);
    bool encoding() const { return m_encoding; }
    void setEncoding(bool encoding) { m_encoding = encoding; }
    bool preloadingMediaObjects() const { return m_preloadingMediaObjects; }
    void setPreloadingMediaObjects(bool preloading) { m_preloadingMediaObjects = preloading; }
    bool mulitipleSelectionActionsAppliesToSingleItem() const { return m_multipleSelectionAppliesToSingleItem; }
    void setMulitipleSelectionActionsAppliesToSingleItem(bool single)
    {
        m_multipleSelectionAppliesToSingleItem = single;
    }
    bool sortInZOrderNextPass() const { return m_sortInZOrderNextPass; }
    void setSortInZOrderNextPass(bool sort) { m_sortInZOrderNextPass = sort; }
    bool yetToSynchronize() const { return m_yetToSynchronize; }
    bool loggingToArray() const { return m_loggingToArray; }
    int colourCorrectionMode() const { return m_colourCorrectionMode; }
    // 8 while encoding towards the Rec. 709 target, 4 towards the display's
    // profile (0, after construction, counts as 4). A new mode resets every
    // item's colour correction; the same mode again does nothing.
    void setColourCorrectionMode(int mode);
    // The user's choice of colour correction (the project's user-interface
    // state; on without one).
    bool colourCorrectionEnabled() const;
    bool offline() const { return m_offline; }
    std::shared_ptr<AnimationTimeline> animationTimeline() const { return m_animationTimeline; }
    std::shared_ptr<OSGSceneNodeFactory> sceneNodeFactory() const;
    plat::ScreenPtr currentDisplay() const;
    void setCurrentDisplay(const plat::ScreenPtr &display);
    double screenScaleAtStartup() const { return m_screenScaleAtStartup; }
    std::shared_ptr<ZephroSize> lastSynchronizedSceneSize() const;
    plat::MediaTime synchroLeftBufferDuration() const { return m_synchroLeftBufferDuration; }
    plat::MediaTime synchroRightBufferDuration() const { return m_synchroRightBufferDuration; }
    plat::MediaTime lastSynchronizationTime() const;
    std::shared_ptr<Serializer> segmentMapQueue() const { return m_segmentMapQueue; }
    SegmentList segmentsBeingListenedTo() const;
    // The number of synchronisations run by all scenes.
    static int synchronizationRunCount();

protected:
    void setUpWithProject(const std::shared_ptr<Project> &project, const plat::ScreenPtr &targetDisplay,
                          plat::ErrorPtr *error);

    // Steps of a synchronisation; a subclass may override them.
    virtual void _syncReconstructProject();
    // Classifies the segments of the range. `mediaItemsToSetMasksOn` gains the
    // items of the range's segments and of their dependents: with the items
    // shown now and the new ones, they are every item whose visibility the
    // run can change (an item is in view only over its segment's time or a
    // transition of it, and a transition brings its sides along).
    virtual void _syncWorkOutItemsToAddAndRemove(const plat::MediaTimeRange &range, ItemSet &mediaItemsToBeRemoved,
                                                 SegmentList &segmentsThatNeedOSGMediaItems,
                                                 ItemSet &mediaItemsToSetMasksOn);
    virtual void _syncAddNewItemsToGraph(const plat::MediaTime &time, ItemSet &mediaItemsToSetMasksOn,
                                         const SegmentList &segmentsThatNeedOSGMediaItems);
    virtual void _syncAfterOSGItemsAddedToGraph() {}
    virtual void _syncLogWorkDone();
    virtual void _syncSetItemVisibility(const plat::MediaTime &time, const ItemSet &mediaItemsToSetMasksOn);
    virtual void _syncSortOSGItems();
    // Tells every transition item which items stand for its segment's sides now.
    void _syncRefreshTransitionSides();

    // Callers already on the segment-map queue.
    OSGMediaItemPtr _findOSGMediaItemForSegment(const SegmentPtr &segment) const;
    void _storeMappingFrom(const OSGMediaItemPtr &item, const SegmentPtr &segment);
    virtual void _removeMappingFor(const OSGMediaItemPtr &item);
    void _removeItemFromGraph(const OSGMediaItemPtr &item);
    void __listenToSegments(const SegmentList &segments);
    void __stopListeningToSegments(const SegmentList &segments);
    // The mapped items whose root node is shown now (mask not 0), found from
    // the media-items root's children; on the segment-map queue.
    ItemSet _itemsShownInGraph() const;

private:
    void appendWork(const QString &line);
    void removeSegmentsOnQueue(const SegmentList &segments);
    void observeItem(const OSGMediaItemPtr &item);
    void stopObservingItem(const OSGMediaItemPtr &item);

    std::weak_ptr<Project> m_project;
    std::shared_ptr<Serializer> m_segmentMapQueue;
    std::shared_ptr<OSGCustomItemFactory> m_customItemFactory;
    std::shared_ptr<AnimationTimeline> m_animationTimeline;
    double m_screenScaleAtStartup = 1.0;
    plat::MediaTime m_synchroLeftBufferDuration;
    plat::MediaTime m_synchroRightBufferDuration;

    // Guarded by the graph lock (replaced on the segment-map queue).
    mutable std::recursive_mutex m_graphMutex;
    osg::ref_ptr<osg::Group> m_sceneRoot;
    osg::ref_ptr<osg::MatrixTransform> m_mediaItemsRoot;

    // Owned by the segment-map queue.
    std::map<QString, OSGMediaItemPtr> m_segmentLayerMap;
    bool m_mapCleared = false;
    SegmentList m_segmentsBeingListenedTo;
    std::unordered_set<const BasicSegment *> m_listenedSegments; // the same, for look-ups
    // The observations of those segments, told at once of an edit of many
    // (made with the first).
    plat::ObserverGroupPtr m_segmentObserverGroup;
    std::unordered_map<const osg::Node *, OSGMediaItemPtr> m_itemsByRootNode;
    // The mapped items that are transition items, so that a run refreshes
    // their sides without visiting every mapped item.
    std::map<const OSGMediaItem *, std::shared_ptr<OSGBasicTransitionItem>> m_transitionItems;
    std::map<const BasicSegment *, std::vector<QString>> m_segmentObservations;
    std::map<const OSGMediaItem *, OSGMediaItemPtr> m_observedItems;

    mutable std::mutex m_fieldMutex; // the values below
    plat::ScreenPtr m_currentDisplay;
    std::shared_ptr<OSGSceneNodeFactory> m_sceneNodeFactory;
    std::shared_ptr<ZephroSize> m_lastSynchronizedSceneSize;
    plat::MediaTime m_lastSynchronizationTime;
    QStringList m_workPerformed;
    std::vector<plat::ObservationToken> m_notificationTokens;
    std::shared_ptr<OSGViewController> m_viewController;
    std::shared_ptr<OSGBasicSceneNodeTracker> m_nodeTracker;
    std::weak_ptr<OSGProjectSceneFeedback> m_feedback;
    bool m_observingUIState = false;

    std::atomic<bool> m_requiresRepaint {false};
    std::atomic<bool> m_encoding {false};
    std::atomic<bool> m_preventOpenGLModification {false};
    std::atomic<bool> m_preloadingMediaObjects {false};
    std::atomic<bool> m_multipleSelectionAppliesToSingleItem {false};
    std::atomic<bool> m_sortInZOrderNextPass {true};
    std::atomic<bool> m_yetToSynchronize {true};
    std::atomic<bool> m_loggingToArray {false};
    std::atomic<bool> m_offline {false};
    std::atomic<bool> m_cleanedUp {false};
    std::atomic<int> m_colourCorrectionMode {0};
};

using OSGBasicScenePtr = std::shared_ptr<OSGBasicScene>;
