#pragma once
// A timeline controller over a real project and timeline state, with a
// track-group container of the test that places segments at given
// rectangles over the real track rows, and range selectors that record what
// the controller asks of them. The timeline is shown 1000 pixels wide on the
// test X server; redraws run on the manual model clock.
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/TrackLayoutManager.h"
#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>

// Segments at fixed rectangles of the container layer.
class TestTimelinesContainer : public TimelinesContainerInterface
{
public:
    TestTimelinesContainer()
    {
        m_document = plat::Layer::layer();
        m_document->setName(QStringLiteral("timelines"));
    }
    void setUserInterfaceState(const std::shared_ptr<UserInterfaceState> &state) override { m_state = state; }
    void setMediaGroup(const std::shared_ptr<GroupSegment> &group) override
    {
        m_group = group;
        m_layout = group ? TrackLayoutManager::layoutWithGroup(group, 0) : nullptr;
        m_view = m_layout ? TrackMappingView::mappingViewForTypes(std::nullopt, -200, 12499, m_layout->mapping())
                          : nullptr;
        ++mediaGroupCalls;
    }
    void setHandlerWhenViewShownForFirstTime(std::function<void()> handler) override { m_handler = std::move(handler); }
    void updateUIStateWithViewWidthAndFireHandlerIfRequired() override
    {
        auto state = m_state.lock();
        const int width = int(m_document->bounds().width());
        if (!state || width <= 0 || !m_group)
            return;
        state->setViewWidth(width);
        if (auto handler = std::exchange(m_handler, nullptr))
            handler();
    }
    // The group's segments go into the rows, as the real container does.
    void initializeDefaultState() override
    {
        if (m_layout && m_group)
            m_layout->addSegments(m_group->segments(), false, false,
                                  RedrawReason::reasonWithFlags(kRedrawSegmentInsertedInitial));
    }
    void setSegmentDelegate(const std::weak_ptr<TrackGroupSegmentDelegate> &) override {}
    void cleanUp() override { ++cleanUps; }
    std::shared_ptr<plat::Layer> documentLayer() const override { return m_document; }
    int heightOfAllGroups() const override { return documentHeight; }
    int minimumHeight() const override { return 96; }
    // Segments added to the group after the first showing go into the rows.
    void addToRows(const std::vector<SegmentPtr> &segments)
    {
        m_layout->addSegments(segments, false, false, RedrawReason::reasonWithFlags(kRedrawSegmentInsertedNew));
    }
    std::set<SegmentPtr> segmentsInContainerRect(const QRectF &rect) const override
    {
        std::set<SegmentPtr> hit;
        for (const auto &[segment, frame] : frames)
            if (frame.intersects(rect))
                hit.insert(segment);
        return hit;
    }
    SegmentPtr segmentAtPointInTimelinesContainer(const QPointF &point) const override
    {
        const auto hit = segmentsInContainerRect(QRectF(point, QSizeF(1, 1)));
        return hit.empty() ? nullptr : *hit.begin();
    }
    std::shared_ptr<plat::Layer> findLayerForSegment(const SegmentPtr &segment) const override
    {
        auto found = layers.find(segment);
        return found == layers.end() ? nullptr : found->second;
    }
    bool frameForSegment(const SegmentPtr &segment, QRectF *rect, std::shared_ptr<plat::Layer> *related) const override
    {
        auto layer = findLayerForSegment(segment);
        if (!layer)
            return false;
        if (rect)
            *rect = layer->frame();
        if (related)
            *related = m_document;
        return true;
    }
    void constructSegmentLayersFor(const std::vector<SegmentPtr> &, const std::shared_ptr<plat::Layer> &,
                                   const std::function<void(const std::shared_ptr<plat::Layer> &)> &) override
    {}
    std::shared_ptr<TrackMappingView> editsMappingView() const override { return m_view; }
    std::shared_ptr<TrackMapping> trackMapping() const override { return m_layout ? m_layout->mapping() : nullptr; }
    void insertNewEmptyTrackAtTop() override { ++insertedAtTop; }
    void insertNewEmptyTrackAtBottom() override { ++insertedAtBottom; }
    std::shared_ptr<plat::Layer> specialsGroupLayer() const override { return nullptr; }
    int currentResizeOperation() const override { return resizeOperation; }
    bool mouseDown(const QPointF &point, plat::ErrorPtr *) override
    {
        presses.push_back(point);
        return takesPresses;
    }
    void mouseUp() override { ++releases; }

    // A segment shown at the rectangle (container coordinates), with a layer.
    void place(const SegmentPtr &segment, const QRectF &frame)
    {
        frames[segment] = frame;
        auto layer = plat::Layer::layer();
        layer->setFrame(frame);
        m_document->addSublayer(layer);
        layers[segment] = layer;
    }

    std::map<SegmentPtr, QRectF> frames;
    std::map<SegmentPtr, std::shared_ptr<plat::Layer>> layers;
    int documentHeight = 0;
    int resizeOperation = 0; // what the groups' end handles report
    int mediaGroupCalls = 0;
    int cleanUps = 0;
    int insertedAtTop = 0;
    int insertedAtBottom = 0;
    std::vector<QPointF> presses;
    bool takesPresses = false; // answer to a press: taken by the container
    int releases = 0;

private:
    std::shared_ptr<plat::Layer> m_document;
    std::weak_ptr<UserInterfaceState> m_state;
    std::shared_ptr<GroupSegment> m_group;
    std::shared_ptr<TrackLayoutManager> m_layout;
    std::shared_ptr<TrackMappingView> m_view;
    std::function<void()> m_handler;
};

// A selector that records the controller's requests.
class RecordingSelector : public SelectionViewControlling
{
public:
    explicit RecordingSelector(Kind kind)
        : kind(kind)
    {}
    ~RecordingSelector() override { delete m_view.data(); }
    void loadView() override
    {
        ++loads;
        if (!m_view)
            m_view = new QWidget();
    }
    QWidget *view() const override { return m_view.data(); }
    void setDelegate(const std::weak_ptr<SelectionViewFeedback> &newDelegate) override { delegate = newDelegate; }
    void setEventDelegate(const std::weak_ptr<SelectionViewEventNotification> &) override {}
    int dragHandleWidth() const override { return handleWidth; }
    int dragHandleBorderHeight() const override { return borderHeight; }
    void setAutomaticallyReturnHandlesToEdgeOnMouseUp(bool returns) override { returnsHandles = returns; }
    void setInitialPixelOffsets(int left, int rightOffset) override { offsets.emplace_back(left, rightOffset); }
    void beginTrimAdjustment(int windowX) override { trimAdjustments.push_back(windowX); }
    void takeOverDragAt(const QPointF &pointInView) override { takeOvers.push_back(pointInView); }
    void showLeftHandle(bool show) override { leftShown = show; }
    void showRightHandle(bool show) override { rightShown = show; }
    void makeUIUnobtrusive() override { unobtrusive = true; }
    void revertUIToNormalState() override
    {
        unobtrusive = false;
        ++reverts;
    }
    void updateLastTrimPositionInCaseOfVisualizationRangeChange() override { ++rangeUpdates; }
    void cleanUp() override { ++cleanUps; }

    Kind kind;
    int handleWidth = 0;
    int borderHeight = 0;
    int loads = 0;
    int reverts = 0;
    int rangeUpdates = 0;
    int cleanUps = 0;
    bool returnsHandles = true;
    bool leftShown = true;
    bool rightShown = true;
    bool unobtrusive = false;
    std::weak_ptr<SelectionViewFeedback> delegate;
    std::vector<std::pair<int, int>> offsets;
    std::vector<int> trimAdjustments;
    std::vector<QPointF> takeOvers;

private:
    QPointer<QWidget> m_view;
};

// What the host hears.
class RecordingHost : public SelectionViewFeedback,
                      public ScrubbingActionNotification,
                      public ContextActionNotifications
{
public:
    void selectionViewTrackingTrim(int handle, const plat::MediaTime &time, const plat::MediaTimeRange &range) override
    {
        tracked.push_back({handle, time, range});
    }
    void selectionViewEndedTrim(int, const plat::MediaTimeRange &) override { ++ended; }
    void scrubActionDidEndAtTime(const plat::MediaTime &time) override { scrubEnds.push_back(time); }
    void contextNotificationPanZoomSegmentCreated(const std::shared_ptr<BasicSegment> &segment) override
    {
        created.push_back(segment);
    }
    struct Tracked
    {
        int handle;
        plat::MediaTime time;
        plat::MediaTimeRange range;
    };
    std::vector<Tracked> tracked;
    int ended = 0;
    std::vector<plat::MediaTime> scrubEnds;
    std::vector<std::shared_ptr<BasicSegment>> created;
};

// A 60 s project (two segments) shown by a controller 1000 pixels wide.
class TimelineControllerTest : public ManualModelClockTest
{
protected:
    using SegmentPtr = std::shared_ptr<BasicSegment>;

    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        m_savedRatio = plat::UserDefaults::standardUserDefaults().objectForKey(TimelineMapper::kMaximumUIZoom);
        plat::UserDefaults::standardUserDefaults().setFloat(10, TimelineMapper::kMaximumUIZoom);
        project = Project::project();
        project->setUndoManager(undo);
        first = makeFixtureSegment({"A", 0, 0, 40});
        second = makeFixtureSegment({"B", 1, 40, 60});
        ASSERT_TRUE(project->addSegment(first));
        ASSERT_TRUE(project->addSegment(second));
        state = project->uiState();
        container = std::make_shared<TestTimelinesContainer>();
        controller = TopLevelTrackViewController::create(
            container,
            [this](SelectionViewControlling::Kind kind, const std::weak_ptr<SelectionViewDepedentInformation> &) {
                auto selector = std::make_shared<RecordingSelector>(kind);
                selectors.push_back(selector);
                return selector;
            });
        controller->loadView();
        window.resize(1000, 300);
        controller->view()->setParent(&window);
        controller->view()->setGeometry(0, 0, 1000, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        controller->setTrimFeedback(host);
        controller->setScrubbingNotification(host);
        controller->setContextActionNotification(host);
        controller->setMediaGroup(project, state, &window, [this] { ++firstShows; });
        settle();
        controller->initializeDefaultState();
        settle();
    }
    void TearDown() override
    {
        controller->cleanUp();
        controller.reset();
        settle();
        plat::UserDefaults::standardUserDefaults().setObject(m_savedRatio, TimelineMapper::kMaximumUIZoom);
        ManualModelClockTest::TearDown();
    }
    // Runs queued main-thread work and the model clock until both are quiet.
    void settle()
    {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents();
            clock->fireAll();
        }
        QCoreApplication::processEvents();
    }
    // The layers shown in the window that still run an animation, by name
    // and key: a picture of the window is only stable once they have ended.
    QStringList animatingLayers() const
    {
        QStringList found;
        const std::function<void(const plat::Layer &)> collect = [&](const plat::Layer &layer) {
            for (const QString &key : layer.animationKeys())
                found << layer.name() + QLatin1Char(' ') + key;
            for (const auto &sublayer : layer.sublayers())
                collect(*sublayer);
        };
        for (const auto *shown : window.findChildren<plat::LayerHostWidget *>())
            if (shown->rootLayer())
                collect(*shown->rootLayer());
        return found;
    }
    bool layersAnimate() const { return !animatingLayers().isEmpty(); }
    std::shared_ptr<RecordingSelector> selectorOf(SelectionViewControlling::Kind kind) const
    {
        std::shared_ptr<RecordingSelector> found;
        for (const auto &selector : selectors)
            if (selector->kind == kind)
                found = selector;
        return found;
    }
    static plat::MediaTime seconds(double value) { return plat::MediaTime::makeWithSeconds(value, 600); }
    static plat::MediaTimeRange range(double start, double duration)
    {
        return plat::MediaTimeRange(seconds(start), seconds(duration));
    }
    // A press of the left button at the track area's point.
    std::unique_ptr<QMouseEvent> pressAt(const QPointF &point, QEvent::Type type = QEvent::MouseButtonPress,
                                         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        auto *host = controller->trackHostView();
        const QPointF global = host->mapToGlobal(point);
        const QPointF scene = host->mapTo(host->window(), point);
        return std::make_unique<QMouseEvent>(type, point, scene, global, Qt::LeftButton,
                                             type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                             modifiers);
    }
    // The track area's x of a time in the visible range.
    double hostXOfTime(double secondsValue) const
    {
        auto mapper = state->timelineMapper();
        return mapper->convertTimeToPixelLocation(seconds(secondsValue), state->timeRangeBeingVisualized())
               + controller->viewShowingAllTracks()->frame().x();
    }

    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    ProjectPtr project;
    SegmentPtr first;
    SegmentPtr second;
    std::shared_ptr<UserInterfaceState> state;
    std::shared_ptr<TestTimelinesContainer> container;
    std::vector<std::shared_ptr<RecordingSelector>> selectors;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<TopLevelTrackViewController> controller;
    QWidget window;
    int firstShows = 0;

private:
    QVariant m_savedRatio;
};
