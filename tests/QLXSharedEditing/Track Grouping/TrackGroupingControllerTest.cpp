// The track groups of the real timelines container over a real project,
// shown 1000 points wide (25 points a second) on the test X server: segment
// layers in their rows, passes following the model, the row under a point,
// trim-handle regions and the cursor, and a drag through the group.
#include "QLXSharedEditing/Source/Dragging/TrackDragManager.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/TrackLayoutManager.h"
#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupSegmentDelegate.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionView.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackView.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"
#include "tests/QLXSharedEditing/Track View/Top Level/TimelineControllerFixture.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <vector>

namespace {

using SegmentPtr = std::shared_ptr<BasicSegment>;

class TrackGroupLayerEvents final : public TrackGroupSegmentDelegate
{
public:
    void trackGroupSegmentLayerAdded(TrackGroupingController &, const SegmentPtr &segment, const QRectF &,
                                     QWidget *) override
    {
        added.push_back(segment->uid());
    }
    void trackGroupSegmentLayerRemoved(TrackGroupingController &, const SegmentPtr &segment) override
    {
        removed.push_back(segment->uid());
    }
    void trackGroupSynchronizedLayers(TrackGroupingController &) override { ++passes; }
    QStringList added;
    QStringList removed;
    int passes = 0;
};

// Every pixel the same, or the first that differs and how many do.
void expectSamePixels(const QImage &shown, const QImage &expected, const char *what)
{
    ASSERT_FALSE(expected.isNull()) << what;
    ASSERT_EQ(shown.size(), expected.size()) << what;
    int differing = 0;
    QPoint first;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                first = QPoint(x, y);
    EXPECT_EQ(differing, 0) << what << ": first at " << first.x() << "," << first.y();
}

// The group's trim-handle regions in their order, as text.
std::vector<std::string> describeRegions(const TrackGroupingController &group)
{
    std::vector<std::string> listed;
    for (const TrackGroupTrackingArea &area : group.trackingAreas()) {
        const QRectF &r = area.rect;
        listed.push_back(QStringLiteral("%1 %2 (%3,%4 %5x%6)")
                             .arg(area.info ? area.info->segment->uid() : QStringLiteral("?"),
                                  area.leftHandle ? QStringLiteral("left") : QStringLiteral("right"))
                             .arg(r.x())
                             .arg(r.y())
                             .arg(r.width())
                             .arg(r.height())
                             .toStdString());
    }
    return listed;
}

// What a segment layer shows, as text: its place and looks, and each part of
// its track layer (the still picture's pixels by checksum, the marker flags,
// the lock badge).
QString describeShownLayer(const SegmentLayer &layer)
{
    auto rect = [](const QRectF &r) {
        return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    auto colour = [](const QColor &c) { return c.isValid() ? c.name(QColor::HexArgb) : QStringLiteral("none"); };
    auto basics = [&](const plat::Layer &part) {
        return QStringLiteral("%1 %2 hidden=%3 opacity=%4 z=%5 border=%6/%7 fill=%8 corner=%9")
            .arg(part.name(), rect(part.frame()))
            .arg(part.isHidden())
            .arg(part.opacity())
            .arg(part.zPosition())
            .arg(colour(part.borderColor()))
            .arg(part.borderWidth())
            .arg(colour(part.backgroundColor()))
            .arg(part.cornerRadius());
    };
    auto picture = [](const QImage &image) {
        return image.isNull() ? QStringLiteral("no picture")
                              : QStringLiteral("%1x%2 #%3")
                                    .arg(image.width())
                                    .arg(image.height())
                                    .arg(qChecksum(QByteArrayView(image.constBits(), image.sizeInBytes())));
    };
    QStringList parts {basics(layer)};
    const plat::LayerPtr track = layer.trackLayer();
    parts << basics(*track);
    QStringList sublayers;
    for (const plat::LayerPtr &part : track->sublayers()) {
        QString line = basics(*part) + QLatin1Char(' ') + picture(part->contents());
        for (const plat::LayerPtr &inner : part->sublayers())
            line += QStringLiteral(" [%1 %2]").arg(basics(*inner), picture(inner->contents()));
        sublayers << line;
    }
    sublayers.sort();
    parts << sublayers;
    return parts.join(QLatin1Char('\n'));
}

// Folds empty undo groups away, as the editor's undo manager does.
class TrackGroupUndoManager final : public plat::UndoManager
{
protected:
    void didCloseOutermostUndoGroup(bool isEmpty) override
    {
        if (isEmpty)
            discardTopUndoGroup();
    }
};

class TrackGroupingControllerTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        project = Project::project();
        undo = std::make_shared<TrackGroupUndoManager>();
        undo->setGroupsByEvent(false);
        project->setUndoManager(undo);
        for (const GroupFixtureMember &member : std::initializer_list<GroupFixtureMember> {
                 {"A", 0, 0, 10}, {"B", 1, 10, 20}, {"C", 0, 30, 38}, {"Far", 0, 60, 70}})
            ASSERT_TRUE(project->addSegment(makeFixtureSegment(member)));
        state = project->uiState();
        state->setViewWidth(1000);
        state->setTimeRangeBeingVisualized(secondsRange(0, 40));
        container = TimelinesContainerViewController::create();
        container->setSegmentDelegate(events);
        showTimeline(*container, host, root);
        edits = std::dynamic_pointer_cast<TrackGroupingController>(container->editsGroup());
        ASSERT_TRUE(edits);
    }
    // A new timeline of the same project and state, on a host of its own.
    struct FreshTimeline
    {
        std::shared_ptr<TimelinesContainerViewController> timelines = TimelinesContainerViewController::create();
        plat::LayerHostWidget host;
        plat::LayerPtr root = plat::Layer::layer();
        std::shared_ptr<TrackGroupingController> edits;
        ~FreshTimeline() { timelines->cleanUp(); }
    };
    void showFresh(FreshTimeline &fresh)
    {
        showTimeline(*fresh.timelines, fresh.host, fresh.root);
        fresh.edits = std::dynamic_pointer_cast<TrackGroupingController>(fresh.timelines->editsGroup());
        ASSERT_TRUE(fresh.edits);
    }
    // The project's timelines in `host`, 1000 x 200, laid out and settled.
    void showTimeline(TimelinesContainerViewController &timelines, plat::LayerHostWidget &onHost,
                      const plat::LayerPtr &hostRoot)
    {
        timelines.setUserInterfaceState(state);
        timelines.setMediaGroup(project);
        onHost.resize(1000, 200);
        hostRoot->setName(QStringLiteral("toolTipTarget"));
        onHost.setRootLayer(hostRoot);
        timelines.documentLayer()->setFrame(QRectF(0, 0, 1000, 200));
        hostRoot->addSublayer(timelines.documentLayer());
        onHost.show();
        timelines.initializeDefaultState();
        timelines.layoutGroups();
        settle();
    }
    void TearDown() override
    {
        container->cleanUp();
        ManualModelClockTest::TearDown();
    }
    // Redraws delivered and their main-queue work done.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            clock->fireAll();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    SegmentPtr seg(const char *uid) const { return project->findSegmentWithUID(QString::fromLatin1(uid)); }
    std::shared_ptr<SegmentLayer> layerOf(const char *uid) const
    {
        return std::dynamic_pointer_cast<SegmentLayer>(edits->layerForSegment(seg(uid)));
    }
    QStringList shownUids() const
    {
        QStringList uids;
        for (const auto &layer : edits->segmentLayers())
            uids << layer->segment()->uid();
        uids.sort();
        return uids;
    }
    // A group-local point in the host widget's coordinates.
    QPoint windowPoint(double x, double y) const
    {
        return edits->convertLocalPointToWindowCoordinates(QPointF(x, y)).toPoint();
    }
    // A pointer event delivered to the host at once.
    void send(QEvent::Type type, const QPoint &point)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, point, host.mapToGlobal(point), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&host, &event);
    }
    int rowStart(int z) const { return edits->groupLocalPixelStartOfTrackForZOrder(z); }
    // Rows 2 to 5 over 360 s, uids S0 to S239: plain, shape and text
    // segments in turn, some selected, locked, coloured or with a marker.
    void addMixedSegments();
    // The group shows exactly what a new group on the state's range shows,
    // layer by layer and pixel by pixel.
    void expectSameAsANewGroup(const char *step);

    ProjectPtr project;
    std::shared_ptr<TrackGroupUndoManager> undo;
    std::shared_ptr<UserInterfaceState> state;
    std::shared_ptr<TimelinesContainerViewController> container;
    std::shared_ptr<TrackGroupLayerEvents> events = std::make_shared<TrackGroupLayerEvents>();
    std::shared_ptr<TrackGroupingController> edits;
    plat::LayerHostWidget host;
    plat::LayerPtr root = plat::Layer::layer();
};

void TrackGroupingControllerTest::addMixedSegments()
{
    QFont font;
    const std::vector<SegmentColorPtr> colours {SegmentColor::yellow(), SegmentColor::purple(), SegmentColor::white()};
    for (int i = 0; i < 240; ++i) {
        const int row = 2 + i % 4;
        const auto start = plat::MediaTime::make((i / 4) * 6 + row % 2, 1);
        const auto duration = plat::MediaTime::make(4 + i % 3, 1);
        SegmentPtr segment;
        if (i % 3 == 0)
            segment = ShapeSegment::shapeSegmentOfType(i % 4, start, duration);
        else if (i % 3 == 1)
            segment = TextSegment::textSegmentWithString(QStringLiteral("Title %1").arg(i), font, start, duration);
        else
            segment = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange(start, duration));
        segment->setUid(QStringLiteral("S%1").arg(i));
        segment->setZOrderWithoutNotification(row);
        if (i % 7 == 0)
            segment->setColor(colours[std::size_t(i / 7) % colours.size()]);
        if (i % 5 == 0)
            segment->setLocked(true);
        ASSERT_TRUE(project->addSegment(segment));
        if (i % 4 == 0) {
            ASSERT_TRUE(segment->addSegmentMarkerAtTargetTime(start + plat::MediaTime::make(1, 1)));
        }
        if (i % 3 == 2)
            segment->setSelected(true);
    }
}

void TrackGroupingControllerTest::expectSameAsANewGroup(const char *step)
{
    SCOPED_TRACE(step);
    settle();
    FreshTimeline fresh;
    showFresh(fresh);
    ASSERT_TRUE(fresh.edits);
    const std::shared_ptr<TrackGroupingController> &freshEdits = fresh.edits;
    plat::LayerHostWidget &freshHost = fresh.host;
    if (edits->canUpdateThumbnails()) {
        freshEdits->setCanUpdateThumbnails(true);
        settle();
    }
    std::map<std::string, std::string> shown;
    std::map<std::string, std::string> expected;
    for (const auto &layer : edits->segmentLayers())
        shown[layer->segment()->uid().toStdString()] = describeShownLayer(*layer).toStdString();
    for (const auto &layer : freshEdits->segmentLayers())
        expected[layer->segment()->uid().toStdString()] = describeShownLayer(*layer).toStdString();
    EXPECT_GE(expected.size(), 10u);
    // Layer by layer, so that a failure names the layers that differ.
    std::map<std::string, std::string> all = shown;
    all.insert(expected.begin(), expected.end());
    for (const auto &[uid, description] : all)
        EXPECT_EQ(shown[uid], expected[uid]) << uid;
    host.flushPendingChanges();
    freshHost.flushPendingChanges();
    const QImage drawn = edits->layer()->renderToImage(1.0);
    const QImage drawnFresh = freshEdits->layer()->renderToImage(1.0);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_TRUE(drawn == drawnFresh);
}

TEST_F(TrackGroupingControllerTest, TheContainerShowsEachVisibleSegmentInItsRowAtItsTime)
{
    ASSERT_TRUE(std::dynamic_pointer_cast<TrackGroupingController>(container->specialsGroup()));
    EXPECT_EQ(edits->name(), QStringLiteral("editable"));
    EXPECT_EQ(shownUids(), (QStringList {"A", "B", "C"}));
    EXPECT_EQ(events->added.size(), 3);
    EXPECT_EQ(rowStart(0), 0);
    EXPECT_EQ(rowStart(1), 32);
    EXPECT_EQ(edits->heightInPixels(), 64);
    struct Case
    {
        const char *uid;
        QRectF frame;
    };
    for (const Case &c : {Case {"A", {0, 0, 250, 32}}, Case {"B", {250, 32, 250, 32}}, Case {"C", {750, 0, 200, 32}}}) {
        SCOPED_TRACE(c.uid);
        auto layer = layerOf(c.uid);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->superlayer(), edits->segmentsLayer());
        EXPECT_EQ(layer->frameInGroup(layer->frame()), c.frame);
    }
    // What is drawn: the segments' blocks where they are, the timeline's
    // background between them.
    host.flushPendingChanges();
    const QImage shot = root->renderToImage(1.0);
    auto pixel = [&](double x, double y) {
        const QPointF inRoot = root->convertPointFromLayer(QPointF(x, y), edits->layer().get());
        return shot.pixelColor(int(inRoot.x()), shot.height() - 1 - int(inRoot.y()));
    };
    const QColor empty = pixel(600, 16);
    EXPECT_NE(pixel(125, 16), empty);
    EXPECT_NE(pixel(375, 48), empty);
    EXPECT_NE(pixel(850, 16), empty);
    EXPECT_EQ(pixel(125, 48), pixel(600, 48));
}

// The selection outline at scales 1 and 2: at 2 every point is two pixels,
// the outline's point along A's left edge among them, then A's fill.
TEST_F(TrackGroupingControllerTest, TheSelectionOutlineIsDrawnAtScalesOneAndTwo)
{
    seg("A")->select();
    settle();
    host.flushPendingChanges();
    auto layerA = layerOf("A");
    ASSERT_TRUE(layerA);
    ASSERT_EQ(layerA->trackLayer()->borderWidth(), 1.0);
    const QImage one = edits->layer()->renderToImage(1.0);
    const QImage two = edits->layer()->renderToImage(2.0);
    ASSERT_FALSE(one.isNull());
    ASSERT_EQ(two.size(), one.size() * 2);
    // Along A's left edge half way up its row (y up in the group layer).
    const int rowMiddle = 16;
    auto at = [](const QImage &image, int scale, int x, int yUp) {
        return image.pixelColor(x, image.height() - 1 - yUp * scale);
    };
    const QColor outline = at(one, 1, 0, rowMiddle);
    const QColor fill = at(one, 1, 125, rowMiddle);
    EXPECT_NE(outline, fill);
    EXPECT_EQ(at(one, 1, 1, rowMiddle), fill);
    EXPECT_EQ(at(two, 2, 0, rowMiddle), outline);
    EXPECT_EQ(at(two, 2, 1, rowMiddle), outline);
    EXPECT_EQ(at(two, 2, 2, rowMiddle), fill);
    EXPECT_EQ(at(two, 2, 250, rowMiddle), fill);
    // Unselected, the outline is the colour set's rim at both scales.
    seg("A")->unselect();
    settle();
    host.flushPendingChanges();
    const QImage oneAfter = edits->layer()->renderToImage(1.0);
    const QImage twoAfter = edits->layer()->renderToImage(2.0);
    const QColor rim = at(oneAfter, 1, 0, rowMiddle);
    EXPECT_NE(rim, outline);
    EXPECT_EQ(at(twoAfter, 2, 0, rowMiddle), rim);
    EXPECT_EQ(at(twoAfter, 2, 250, rowMiddle), at(oneAfter, 1, 125, rowMiddle));
}

TEST_F(TrackGroupingControllerTest, PassesFollowTheVisibleRangeAndTheModel)
{
    // Scrolling: layers move, one comes, one goes, none is remade.
    auto layerC = layerOf("C");
    state->setTimeRangeBeingVisualized(secondsRange(30, 70));
    settle();
    EXPECT_EQ(shownUids(), (QStringList {"C", "Far"}));
    EXPECT_EQ(layerOf("C"), layerC);
    EXPECT_EQ(layerC->frameInGroup(layerC->frame()), QRectF(0, 0, 200, 32));
    EXPECT_TRUE(events->removed.contains("A"));
    EXPECT_TRUE(events->removed.contains("B"));
    EXPECT_TRUE(events->added.contains("Far"));

    // A removed segment's layer goes at the next pass.
    state->setTimeRangeBeingVisualized(secondsRange(0, 40));
    settle();
    EXPECT_EQ(shownUids(), (QStringList {"A", "B", "C"}));
    ASSERT_EQ(project->removeSegments({seg("B")}, true).size(), 1u);
    settle();
    EXPECT_EQ(shownUids(), (QStringList {"A", "C"}));

    // Without a media group every layer goes, and the delegate hears of each.
    events->removed.clear();
    container->setMediaGroup(nullptr);
    EXPECT_TRUE(edits->segmentLayers().empty());
    events->removed.sort();
    EXPECT_EQ(events->removed, (QStringList {"A", "C"}));
    settle();
    EXPECT_TRUE(edits->segmentLayers().empty());
}

// A segment layer that comes into view is shown at its place at once, on
// whichever row: it never slides there from the group's corner, neither when
// the group is first shown nor when a scroll or a zoom brings it in. What the
// host draws (the presentation) is what the model holds.
TEST_F(TrackGroupingControllerTest, SegmentsComingIntoViewShowAtTheirPlaceAtOnce)
{
    for (const GroupFixtureMember &member :
         std::initializer_list<GroupFixtureMember> {{"FarB", 1, 62, 75}, {"FarC", 2, 80, 90}})
        ASSERT_TRUE(project->addSegment(makeFixtureSegment(member)));
    // The layers of a segment layer's tree still running an animation, by
    // name and key (the group's own height follows its rows, animated).
    const std::function<void(const plat::Layer &, QStringList &)> animating = [&](const plat::Layer &layer,
                                                                                  QStringList &found) {
        for (const QString &key : layer.animationKeys())
            found << layer.name() + QLatin1Char(' ') + key;
        for (const plat::LayerPtr &sublayer : layer.sublayers())
            animating(*sublayer, found);
    };
    struct Step
    {
        const char *name;
        int start;
        int end;
        QStringList shown;
    };
    for (const Step &step :
         {Step {"first shown", 0, 40, {"A", "B", "C"}}, Step {"scrolled on", 50, 90, {"Far", "FarB", "FarC"}},
          Step {"zoomed out", 0, 100, {"A", "B", "C", "Far", "FarB", "FarC"}}}) {
        SCOPED_TRACE(step.name);
        state->setTimeRangeBeingVisualized(secondsRange(step.start, step.end));
        settle();
        host.flushPendingChanges();
        ASSERT_EQ(shownUids(), step.shown);
        for (const auto &layer : edits->segmentLayers()) {
            const std::string uid = layer->segment()->uid().toStdString();
            QStringList moving;
            animating(*layer, moving);
            EXPECT_EQ(moving.join(QStringLiteral(", ")).toStdString(), "") << uid;
            const auto shown = layer->presentationLayer(plat::Layer::currentMediaTime());
            EXPECT_EQ(shown->frame(), layer->frame()) << uid;
            EXPECT_GT(layer->frame().width(), 0) << uid;
            const QImage model = layer->renderToImage(1.0);
            ASSERT_FALSE(model.isNull()) << uid;
            EXPECT_TRUE(model == layer->renderToImage(1.0, true)) << uid;
        }
    }
}

// As segments scroll and zoom into and out of view, the group shows exactly
// what a new group on the same range shows, layer by layer and pixel by
// pixel: no layer keeps anything of a segment it showed before.
TEST_F(TrackGroupingControllerTest, AfterScrollsAndZoomsTheGroupShowsWhatANewGroupShows)
{
    addMixedSegments();
    settle();

    state->setTimeRangeBeingVisualized(secondsRange(0, 40));
    expectSameAsANewGroup("start");

    // Scrolls by a third of the view, then past it, and zooms out and in.
    struct Step
    {
        const char *name;
        int start;
        int end;
    };
    for (const Step &step : {Step {"a third on", 13, 53}, Step {"past the view", 60, 100}, Step {"back", 47, 87},
                             Step {"zoomed in", 70, 95}, Step {"zoomed out", 100, 190}, Step {"scrolled on", 170, 260},
                             Step {"zoomed in again", 250, 280}}) {
        state->setTimeRangeBeingVisualized(secondsRange(step.start, step.end));
        expectSameAsANewGroup(step.name);
    }

    // Selection changes of shown segments, and of segments shown before.
    auto toggleSelection = [&](const char *uid) {
        const SegmentPtr segment = seg(uid);
        ASSERT_TRUE(segment);
        if (segment->selected())
            segment->unselect();
        else
            segment->select();
    };
    for (const char *uid : {"S170", "S171", "S172", "S2", "S5"})
        toggleSelection(uid);
    expectSameAsANewGroup("after the changes");
}

// The host keeps its picture, as the timeline's does: after every flush it
// shows on the screen, pixel by pixel, what drawing the whole widget again
// shows, so the areas a flush marks cover every pixel a scroll, a zoom or a
// change of the members alters.
TEST_F(TrackGroupingControllerTest, EveryFlushShowsWhatDrawingItAllAgainShows)
{
    animateLayersOnTheClock();
    addMixedSegments();
    // What the window shows on the X server after a paint of the whole
    // widget (a grab would draw into an image of its own).
    const auto shown = [&] {
        host.repaint();
        return host.screen()->grabWindow(host.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // Animations (the rows added above animate the groups) run to their end
    // by the next flush: the first scroll comes as they end.
    const auto flush = [&] {
        clock->advance(1.0);
        settle();
        host.flushPendingChanges();
    };
    host.setKeepsPicture(true);
    flush();
    shown();
    struct Case
    {
        const char *change;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"scrolled a tenth on", [&] { state->setTimeRangeBeingVisualized(secondsRange(4, 44)); }},
        {"scrolled back", [&] { state->setTimeRangeBeingVisualized(secondsRange(0, 40)); }},
        {"scrolled past the view", [&] { state->setTimeRangeBeingVisualized(secondsRange(50, 90)); }},
        {"scrolled by a third of a pixel",
         [&] {
             state->setTimeRangeBeingVisualized(
                 plat::MediaTimeRange(plat::MediaTime::make(50 * 3000 + 4, 3000), plat::MediaTime::make(40, 1)));
         }},
        {"zoomed out", [&] { state->setTimeRangeBeingVisualized(secondsRange(40, 120)); }},
        {"zoomed in", [&] { state->setTimeRangeBeingVisualized(secondsRange(60, 80)); }},
        {"a member moved later in its row", [&] { ASSERT_TRUE(seg("S41")->setTargetTimeRange(secondsRange(62, 66))); }},
        {"a member moved to a new row", [&] { ASSERT_TRUE(seg("S42")->setZOrder(6)); }},
        {"a member trimmed", [&] { ASSERT_TRUE(seg("S45")->setTargetTimeRange(secondsRange(67, 69))); }},
        {"a member removed", [&] { ASSERT_EQ(project->removeSegments({seg("S49")}).size(), 1u); }},
        {"members selected and unselected",
         [&] {
             seg("S48")->select();
             seg("S50")->unselect();
         }},
        {"scrolled a tenth on again", [&] { state->setTimeRangeBeingVisualized(secondsRange(62, 82)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        flush();
        const QImage afterTheFlush = shown();
        // The scroll back, with no row animating any more, moved the kept
        // picture (a tenth of 1000 points) rather than drawing it again.
        // A scroll with nothing animating moves the kept picture (a tenth
        // of 1000 points) rather than drawing it again.
        if (&c == &cases[std::size(cases) - 1])
            EXPECT_EQ(host.lastPictureMove(), QPoint(-100, 0));
        host.setKeepsPicture(false);
        host.setKeepsPicture(true);
        expectSamePixels(afterTheFlush, shown(), "after the flush");
    }
}

// After every step of a scroll sequence the timeline shows, pixel for
// pixel on the screen (its host keeping its picture, as the editor's does),
// what a timeline built afresh at the same range shows, and answers the same
// to the pointer: the same trim-handle regions in the same order, the same
// region and the same layer under every point. Scrolls move the group's
// segments layer and place only the segments at the edges, so a segments
// layer one pixel off, or an edge segment left where it was, shows here.
// Forward and back by a tenth and by one pixel, at the far end of a two-hour
// project at a high zoom (content pixels in the millions), and scrolls
// followed by an edit and by a zoom. (Without stills: a still kept at the
// view's left edge follows it only by moves of more than a pixel.)
TEST_F(TrackGroupingControllerTest, ScrollsShowAndHitWhatANewTimelineShowsAtTheSameRange)
{
    animateLayersOnTheClock();
    addMixedSegments();
    // The far end: edges at fractions of a second, two hours in.
    for (int i = 0; i < 12; ++i) {
        const auto start = plat::MediaTime::make(7180 * 100 + i * 150 + (i % 3) * 37, 100);
        SegmentPtr segment = BasicSegment::segmentWithTimeRange(
            plat::MediaTimeRange(start, plat::MediaTime::make(90 + (i * 41) % 200, 100)));
        segment->setUid(QStringLiteral("End%1").arg(i));
        segment->setZOrderWithoutNotification(2 + i % 4);
        ASSERT_TRUE(project->addSegment(segment));
    }
    host.setKeepsPicture(true);
    // The first flush of a step tells whether it moved the kept picture;
    // the later ones run what animates to its end.
    QPoint pictureMove;
    const auto flushAndPaint = [&](plat::LayerHostWidget &widget) {
        for (int i = 0; i < 3; ++i) {
            settle();
            widget.flushPendingChanges();
            if (i == 0)
                pictureMove = widget.lastPictureMove();
            widget.repaint();
            clock->advance(1.5);
        }
        settle();
        widget.flushPendingChanges();
    };
    const auto flush = [&] { flushAndPaint(host); };
    // What the widget shows: drawn from its kept picture (and what the
    // picture lacks), or from the layers for a host without one.
    const auto drawn = [](plat::LayerHostWidget &widget) {
        return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // What the pointer finds at a widget point: the handle region and the
    // deepest layer of the group (named with the segment whose layer holds
    // it).
    const auto under = [](const TrackGroupingController &group, const QPoint &point) {
        std::string found;
        if (const TrackGroupTrackingArea *area = group.trackingAreaAt(point))
            found = area->info->segment->uid().toStdString() + (area->leftHandle ? " left" : " right");
        found += " /";
        const plat::LayerPtr groupLayer = group.layer();
        const QPointF inSuperlayer = groupLayer->superlayer()->convertPointFromLayer(
            group.convertWindowPointToLocalCoordinates(point), groupLayer.get());
        for (plat::LayerPtr layer = groupLayer->hitTest(inSuperlayer); layer; layer = layer->superlayer()) {
            if (const auto segmentLayer = std::dynamic_pointer_cast<SegmentLayer>(layer)) {
                found += " " + segmentLayer->segment()->uid().toStdString();
                break;
            }
            found += " " + layer->name().toStdString();
        }
        return found;
    };
    const auto scrolledBy = [&](double pixels) {
        const plat::MediaTimeRange now = state->timeRangeBeingVisualized();
        const plat::MediaTime by = plat::MediaTime::make(qint64(std::llround(pixels * 1000)), 1000)
                                       .multiplyByFloat64(now.duration().seconds() / 1000.0);
        return plat::MediaTimeRange(now.start() + by, now.duration());
    };
    const auto hundredths = [](qint64 start, qint64 end) {
        return plat::MediaTimeRange(plat::MediaTime::make(start, 100), plat::MediaTime::make(end - start, 100));
    };
    struct Step
    {
        const char *name;
        std::function<void()> apply;
    };
    const Step steps[] = {
        {"a tenth on", [&] { state->setTimeRangeBeingVisualized(scrolledBy(100)); }},
        {"a pixel on", [&] { state->setTimeRangeBeingVisualized(scrolledBy(1)); }},
        {"a third of a pixel on", [&] { state->setTimeRangeBeingVisualized(scrolledBy(1.0 / 3)); }},
        {"a tenth back", [&] { state->setTimeRangeBeingVisualized(scrolledBy(-100)); }},
        {"a pixel back", [&] { state->setTimeRangeBeingVisualized(scrolledBy(-1)); }},
        {"on by 0.45 of the view", [&] { state->setTimeRangeBeingVisualized(scrolledBy(450)); }},
        {"zoomed in at the far end", [&] { state->setTimeRangeBeingVisualized(hundredths(719037, 719437)); }},
        {"a tenth on at the far end", [&] { state->setTimeRangeBeingVisualized(scrolledBy(100)); }},
        {"a pixel back at the far end", [&] { state->setTimeRangeBeingVisualized(scrolledBy(-1)); }},
        {"a fifth back at the far end", [&] { state->setTimeRangeBeingVisualized(scrolledBy(-200)); }},
        {"back to the start", [&] { state->setTimeRangeBeingVisualized(hundredths(1234, 5234)); }},
        {"a tenth on, then a member moved",
         [&] {
             state->setTimeRangeBeingVisualized(scrolledBy(100));
             flush();
             ASSERT_TRUE(seg("S29")->setTargetTimeRange(hundredths(4400, 4800)));
             // As the editor's commands ask after a move.
             RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
                 QLX_REDRAW_REASON(kRedrawSegmentsMoved));
         }},
        {"a member moved as the view scrolled a tenth on",
         [&] {
             ASSERT_TRUE(seg("S25")->setTargetTimeRange(hundredths(3750, 4150)));
             state->setTimeRangeBeingVisualized(scrolledBy(100));
         }},
        {"a tenth on, then zoomed out",
         [&] {
             state->setTimeRangeBeingVisualized(scrolledBy(100));
             flush();
             state->setTimeRangeBeingVisualized(hundredths(3000, 9000));
         }},
        {"a tenth back after the zoom", [&] { state->setTimeRangeBeingVisualized(scrolledBy(-100)); }},
    };
    state->setTimeRangeBeingVisualized(hundredths(0, 4000));
    flush();
    int scrollsWithThePictureMoved = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.apply();
        flush();
        scrollsWithThePictureMoved += pictureMove.isNull() ? 0 : 1;
        // The kept picture, moved and mended, is what drawing it all again
        // shows.
        const QImage fromThePicture = drawn(host);
        host.setKeepsPicture(false);
        const QImage drawnAgain = drawn(host);
        host.setKeepsPicture(true);
        host.repaint(); // the picture the next step moves
        expectSamePixels(fromThePicture, drawnAgain, "the kept picture");

        // What the group shows and answers, taken before a new timeline
        // of the same state is made (making one asks the group for new
        // regions).
        const QImage group = edits->layer()->renderToImage(1.0);
        const std::vector<std::string> shownRegions = describeRegions(*edits);
        std::vector<std::string> found;
        for (int y = 2; y < 200; y += 5)
            for (int x = 0; x < 1000; x += 3)
                found.push_back(under(*edits, QPoint(x, y)));

        FreshTimeline fresh;
        showFresh(fresh);
        ASSERT_TRUE(fresh.edits);
        const std::shared_ptr<TrackGroupingController> &freshEdits = fresh.edits;
        flushAndPaint(fresh.host);
        expectSamePixels(group, freshEdits->layer()->renderToImage(1.0), "the group");
        EXPECT_EQ(shownRegions, describeRegions(*freshEdits));
        int mismatches = 0;
        std::size_t at = 0;
        for (int y = 2; y < 200; y += 5)
            for (int x = 0; x < 1000; x += 3) {
                const std::string expected = under(*freshEdits, QPoint(x, y));
                if (found[at++] != expected && ++mismatches <= 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << found[at - 1] << " instead of " << expected;
            }
    }
    // Most steps scrolled the kept picture rather than drawing it again.
    EXPECT_GE(scrollsWithThePictureMoved, 6);
}

// The layers of segments scrolled out of view are kept for their return.
// Whatever changed while they were out, the group shows exactly what a new
// group shows once they are back, at their places at once; a segment nothing
// happened to gets its own layer again, and layers of segments that left the
// project are let go.
TEST_F(TrackGroupingControllerTest, LayersShownAgainAfterAScrollShowWhatANewGroupShows)
{
    addMixedSegments();
    // The stills of shapes, text and pan/zoom segments shown.
    edits->setCanUpdateThumbnails(true);
    const plat::MediaTimeRange home = secondsRange(0, 40);
    const plat::MediaTimeRange away = secondsRange(200, 240);
    state->setTimeRangeBeingVisualized(home);
    settle();
    const GroupSegment::UndoSnapshot asBuilt = project->prepareUndoState();
    // The layers shown before the scroll away, and one that must be let go.
    std::map<QString, std::weak_ptr<SegmentLayer>> shownBefore;
    std::weak_ptr<SegmentLayer> gone;
    const auto letGoOf = [&](const char *uid) {
        gone = shownBefore[QString::fromLatin1(uid)];
        ASSERT_FALSE(gone.expired()) << uid;
    };
    struct Case
    {
        const char *change;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"a member moved later in its row", [&] { ASSERT_TRUE(seg("S4")->setTargetTimeRange(secondsRange(7, 11))); }},
        {"a member moved to a new row", [&] { ASSERT_TRUE(seg("S9")->setZOrder(6)); }},
        {"a member trimmed", [&] { ASSERT_TRUE(seg("S13")->setTargetTimeRange(secondsRange(19, 21))); }},
        {"a member added",
         [&] {
             ASSERT_TRUE(project->addSegment(makeFixtureSegment({"N", 7, 5, 9})));
         }},
        {"a member removed",
         [&] {
             letGoOf("S14");
             ASSERT_EQ(project->removeSegments({seg("S14")}).size(), 1u);
         }},
        {"a member replaced by another of its uid",
         [&] {
             letGoOf("S17");
             const SegmentPtr old = seg("S17");
             ASSERT_EQ(project->removeSegments({old}).size(), 1u);
             SegmentPtr shape = ShapeSegment::shapeSegmentOfType(2, old->targetTimeRange().start(),
                                                                 old->targetTimeRange().duration());
             shape->setUid(QStringLiteral("S17"));
             shape->setZOrderWithoutNotification(old->zOrder());
             ASSERT_TRUE(project->addSegment(shape));
         }},
        {"members selected and unselected",
         [&] {
             seg("S18")->select();
             seg("S2")->unselect();
         }},
        {"a member recoloured", [&] { seg("S10")->setColor(SegmentColor::purple()); }},
        {"members locked and unlocked",
         [&] {
             seg("S6")->setLocked(true);
             seg("S5")->setLocked(false);
         }},
        {"a marker added", [&] { ASSERT_TRUE(seg("S7")->addSegmentMarkerAtTargetTime(plat::MediaTime::make(8, 1))); }},
        {"another shape", [&] { std::dynamic_pointer_cast<ShapeSegment>(seg("S3"))->setShapeType(1); }},
        {"a member picked up and put down",
         [&] {
             seg("S12")->setSegmentIsBeingDragged(true);
             seg("S12")->setSegmentIsBeingDragged(false);
         }},
        {"the first snapshot restored", [&] { ASSERT_TRUE(project->performUndoUsingPreviousState(asBuilt)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        const SegmentPtr untouched = seg("S22");
        const std::shared_ptr<SegmentLayer> untouchedLayer = layerOf("S22");
        ASSERT_TRUE(untouchedLayer);
        shownBefore.clear();
        for (const auto &layer : edits->segmentLayers())
            shownBefore[layer->segment()->uid()] = layer;
        state->setTimeRangeBeingVisualized(away);
        settle();
        ASSERT_FALSE(layerOf("S22"));
        c.apply();
        state->setTimeRangeBeingVisualized(home);
        settle();
        host.flushPendingChanges();
        if (seg("S22") == untouched)
            EXPECT_EQ(layerOf("S22"), untouchedLayer);
        EXPECT_TRUE(gone.expired());
        for (const auto &layer : edits->segmentLayers()) {
            const std::string uid = layer->segment()->uid().toStdString();
            EXPECT_EQ(layer->presentationLayer(plat::Layer::currentMediaTime())->frame(), layer->frame()) << uid;
        }
        expectSameAsANewGroup(c.change);
    }
    // A member dragged after it came back shows where it would land, as a
    // member never out of view does.
    const auto dragged = layerOf("S12");
    ASSERT_TRUE(dragged);
    seg("S12")->setSegmentIsBeingDragged(true);
    const plat::LayerPtr target = dragged->trackDragTargetPositionLayer();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->superlayer());
    seg("S12")->setSegmentIsBeingDragged(false);
}

TEST_F(TrackGroupingControllerTest, ARequestDuringAPassRunsOnceMoreWithEveryFlag)
{
    const int before = edits->updateCount();
    edits->synchronizeSegmentsWithReason(RedrawReason::reasonWithFlags(kRedrawSegmentsMoved), false);
    EXPECT_TRUE(edits->performingRedraw());
    // Both arrive while the direct pass has left the flag set: accumulated.
    edits->synchronizeSegmentsWithReason(RedrawReason::reasonWithFlags(kRedrawTrim), false);
    edits->synchronizeSegmentsWithReason(RedrawReason::reasonWithFlags(kRedrawUndo), false);
    EXPECT_EQ(edits->updateCount(), before + 1);
    // The next delivery clears the flag and queues what accumulated (both
    // flags, which nothing else queued): one more pass.
    struct Seen final : RedrawQueueObserver
    {
        void redrawQueueNotification(const RedrawReasonPtr &reason) override { flags |= reason->redrawFlags(); }
        std::atomic<RedrawFlags> flags {0};
    };
    auto seen = std::make_shared<Seen>();
    RedrawQueue::defaultRedrawQueue()->registerObserver(seen, kRedrawAll, 1);
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawSegmentsMoved));
    settle();
    EXPECT_FALSE(edits->performingRedraw());
    EXPECT_GE(edits->updateCount(), before + 2);
    EXPECT_EQ(seen->flags.load() & (kRedrawTrim | kRedrawUndo), kRedrawTrim | kRedrawUndo);
    // A reason made only of flags outside the group's mask starts no pass.
    const int now = edits->updateCount();
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawPlayheadMoved));
    settle();
    EXPECT_EQ(edits->updateCount(), now);
}

TEST_F(TrackGroupingControllerTest, MisuseRaisesByName)
{
    auto setup = TimelineTrackGroup::Setup {nullptr,      state,   nullptr, nullptr, QStringLiteral("x"),
                                            std::nullopt, nullptr, {}};
    auto reason = [](const std::function<void()> &work) {
        try {
            work();
        } catch (const plat::Exception &exception) {
            return exception.name() + QStringLiteral(": ") + exception.reason();
        }
        return QString();
    };
    EXPECT_EQ(reason([&] { TrackGroupingController::create(setup); }),
              QStringLiteral("BadArgument: Can't setup a TrackGroupController with a nil media group"));
    setup.group = project;
    setup.state = nullptr;
    EXPECT_EQ(reason([&] { TrackGroupingController::create(setup); }),
              QStringLiteral("BadArgument: Can't setup a TrackGroupController with a nil userInterfaceState"));
    EXPECT_EQ(reason([&] { edits->setMapper(nullptr); }),
              QStringLiteral("StateError: No timeline mapper provided - invalid call"));
    // A group without a layout manager is 0 high.
    setup.state = state;
    EXPECT_EQ(TrackGroupingController::create(setup)->heightInPixels(), 0);
}

// Rows of 32 and 64 points: from row 0 (0-32) the pointer must reach the
// middle of row 1 (32-96, centred: 48-80) before the row changes.
TEST_F(TrackGroupingControllerTest, TheRowUnderAPointHoldsUntilTheMiddleOfATallerRow)
{
    class Heights final : public TrackMappingDelegate
    {
    public:
        int trackMappingHeightOfMappedTrack(const MappedTrack &track) override
        {
            return track.trackID() == 1 ? 64 : 32;
        }
    };
    auto heights = std::make_shared<Heights>();
    auto layout = TrackLayoutManager::layoutWithGroup(project, 0);
    layout->setDelegate(heights);
    ASSERT_TRUE(layout->addSegments(project->segments(), false, false,
                                    RedrawReason::reasonWithFlags(kRedrawSegmentInsertedInitial)));
    auto view = TrackMappingView::mappingViewForTypes(std::nullopt, -200, 12499, layout->mapping());
    auto group = TrackGroupingController::create(
        {project, state, layout, view, QStringLiteral("tall"), std::nullopt, nullptr, {}});
    group->setMapper(state->timelineMapper());
    ASSERT_EQ(group->heightOfZOrder(1), 64);
    ASSERT_EQ(group->groupLocalPixelStartOfTrackForZOrder(1), 32);
    SnapInfo current;
    current.snapToZOrder = 0;
    current.specificRowHeight = 32;
    // Not hosted: window points are the root layer's, here the group's own.
    for (const auto &[y, expected] :
         std::vector<std::pair<double, int>> {{40, 0}, {48, 0}, {50, 1}, {80, 0}, {20, 0}}) {
        SCOPED_TRACE(y);
        const auto answer = group->zOrderOfPoint(QPointF(5, y), current);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->snapToZOrder, expected);
    }
    const auto plain = group->zOrderOfPoint(QPointF(5, 40));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->snapToZOrder, 1);
    EXPECT_EQ(plain->specificRowHeight, 64);
    EXPECT_EQ(plain->verticalCenterInWindowCoords, 64);
    // A group without rows finds none.
    const auto specials = std::dynamic_pointer_cast<TrackGroupingController>(container->specialsGroup());
    ASSERT_TRUE(specials);
    EXPECT_FALSE(specials->zOrderOfPoint(QPointF(5, 5)));
    group->cleanUp();
}

TEST_F(TrackGroupingControllerTest, HandleRegionsOfOneSegment)
{
    struct Case
    {
        const char *name;
        QRectF rect;
        std::optional<QRectF> left;
        std::optional<QRectF> right;
    };
    const std::vector<Case> cases = {
        {"narrow: two halves", {100, 0, 15, 32}, QRectF(100, 0, 7.5, 32), QRectF(107.5, 0, 7.5, 32)},
        {"wide: 10 each", {100, 0, 21, 32}, QRectF(100, 0, 10, 32), QRectF(111, 0, 10, 32)},
        {"left end outside", {-20, 0, 45, 32}, std::nullopt, QRectF(15, 0, 10, 32)},
        {"wholly outside", {2000, 0, 50, 32}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        edits->removeTrackingAreasNow();
        const auto info = edits->recreateTrackingAreaForSegment(seg("A"), c.rect);
        if (!c.left && !c.right) {
            EXPECT_FALSE(info);
            EXPECT_TRUE(edits->trackingAreas().empty());
            continue;
        }
        ASSERT_TRUE(info);
        EXPECT_EQ(info->segment, seg("A"));
        EXPECT_EQ(info->leftHandleRect, c.left);
        EXPECT_EQ(info->rightHandleRect, c.right);
    }
    EXPECT_EQ(TrackGroupingController::reduceHandle(QRectF(0, 0, 10, 32), QRectF(10, 0, 30, 32)), QRectF(0, 0, 10, 32));
    EXPECT_EQ(TrackGroupingController::reduceHandle(QRectF(0, 0, 10, 32), QRectF(-5, 0, 30, 32)), QRectF());
}

// The trim-handle regions a pass leaves (built from where it placed the
// segments) are those a rebuild that maps every segment anew makes, on
// every row, at every scroll and zoom: segments cut by either edge of the
// view, ones ending or starting right at an edge, narrow and wide ones.
TEST_F(TrackGroupingControllerTest, HandleRegionsAfterAPassAreThoseMappedAnew)
{
    for (int i = 0; i < 90; ++i) {
        // Tenths of seconds, so edges fall at fractions of a pixel.
        const auto start = plat::MediaTime::make(i * 47 + (i % 4) * 3, 10);
        const auto duration = plat::MediaTime::make(i % 5 == 0 ? 2 : 8 + (i * 13) % 60, 10);
        SegmentPtr segment = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange(start, duration));
        segment->setUid(QStringLiteral("R%1").arg(i));
        segment->setZOrderWithoutNotification(2 + i % 4);
        ASSERT_TRUE(project->addSegment(segment));
    }
    settle();
    const auto regions = [&] { return describeRegions(*edits); };
    const auto tenths = [](int start, int end) {
        return plat::MediaTimeRange(plat::MediaTime::make(start, 10), plat::MediaTime::make(end - start, 10));
    };
    struct Step
    {
        const char *name;
        plat::MediaTimeRange range;
    };
    for (const Step &step :
         {Step {"start", tenths(0, 400)}, Step {"cut at both edges", tenths(133, 533)},
          Step {"a segment ends at the left edge", tenths(478, 878)},
          Step {"a segment starts at the right edge", tenths(76, 476)}, Step {"zoomed out", tenths(-100, 4500)},
          Step {"zoomed in", tenths(1412, 1437)}, Step {"scrolled past every segment", tenths(5000, 5400)}}) {
        SCOPED_TRACE(step.name);
        state->setTimeRangeBeingVisualized(step.range);
        settle();
        const std::vector<std::string> afterPass = regions();
        // Asked for by something else than a pass: mapped anew.
        edits->queueUpdateOfTrackingAreas();
        settle();
        EXPECT_EQ(afterPass, regions());
        if (std::string(step.name) != "scrolled past every segment")
            EXPECT_FALSE(afterPass.empty());
    }
}

TEST_F(TrackGroupingControllerTest, TheCursorFollowsTheHandlesAndAPressDecidesAfresh)
{
    settle();
    ASSERT_FALSE(edits->trackingAreas().empty());
    const int rowB = rowStart(1) + 16;
    struct Case
    {
        const char *name;
        double x;
        double y;
        int operation;
        Qt::CursorShape cursor;
    };
    // A: 0-250 on row 0, B: 250-500 on row 1.
    const std::vector<Case> cases = {
        {"A's right end", 245, 16, 2, Qt::SizeHorCursor},
        {"A's middle", 125, 16, 0, Qt::ArrowCursor},
        {"B's left end", 255, double(rowB), 1, Qt::SizeHorCursor},
        {"B's right end", 495, double(rowB), 2, Qt::SizeHorCursor},
        {"empty row", 600, 16, 0, Qt::ArrowCursor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send(QEvent::MouseMove, windowPoint(c.x, c.y));
        EXPECT_EQ(edits->currentResizeOperation(), c.operation);
        EXPECT_EQ(edits->currentCursorShape(), c.cursor);
        EXPECT_EQ(host.cursor().shape(), c.cursor);
    }

    // A stale decision (the pointer got mid-segment without a move) is
    // replaced at the press.
    send(QEvent::MouseMove, windowPoint(245, 16));
    ASSERT_EQ(edits->currentResizeOperation(), 2);
    send(QEvent::MouseButtonPress, windowPoint(125, 16));
    EXPECT_EQ(edits->currentResizeOperation(), 0);
    send(QEvent::MouseButtonRelease, windowPoint(125, 16));

    // Switched off: entering a handle changes nothing.
    edits->setSetCursorBasedOnWhatItIsOver(false);
    send(QEvent::MouseMove, windowPoint(5, 16));
    EXPECT_EQ(edits->currentResizeOperation(), 0);
    EXPECT_EQ(edits->currentCursorShape(), Qt::ArrowCursor);
}

TEST_F(TrackGroupingControllerTest, RebuildsAreBoundedAndHeldOffDuringSelectionDrags)
{
    settle();
    for (int i = 0; i < 5; ++i)
        edits->queueUpdateOfTrackingAreas();
    EXPECT_EQ(edits->pendingTrackingAreaOperations(), 3);
    settle();
    EXPECT_EQ(edits->pendingTrackingAreaOperations(), 0);
    EXPECT_FALSE(edits->trackingAreas().empty());

    plat::NotificationCenter::defaultCenter().post(kSelectionBeganDrag);
    settle();
    EXPECT_FALSE(edits->allowedToCreateTrackingAreasAtTheMoment());
    EXPECT_TRUE(edits->trackingAreas().empty());
    edits->queueUpdateOfTrackingAreas();
    EXPECT_EQ(edits->pendingTrackingAreaOperations(), 0);
    plat::NotificationCenter::defaultCenter().post(kSelectionEndedDrag);
    settle();
    EXPECT_TRUE(edits->allowedToCreateTrackingAreasAtTheMoment());
    EXPECT_FALSE(edits->trackingAreas().empty());

    // A segment drag removes them at once; its end brings them back.
    edits->startedDragEventVia(nullptr);
    EXPECT_TRUE(edits->trackingAreas().empty());
    EXPECT_TRUE(edits->anchorSegmentsToRightHandSide());
    edits->stoppedDragEventVia(nullptr);
    settle();
    EXPECT_FALSE(edits->trackingAreas().empty());
    EXPECT_FALSE(edits->anchorSegmentsToRightHandSide());
}

// The drag manager finds rows through the group, as the container does.
class TrackGroupRows final : public QLXEntireTrackView
{
public:
    TrackGroupRows(ProjectPtr project, std::shared_ptr<TimelinesContainerViewController> container,
                   std::shared_ptr<TrackGroupingController> group, QWidget *host)
        : m_project(std::move(project))
        , m_container(std::move(container))
        , m_group(std::move(group))
        , m_host(host)
    {}
    std::optional<SnapInfo> zOrderOfPointInWindow(QPointF point, const std::optional<SnapInfo> &current) override
    {
        return m_group->zOrderOfPoint(point, current);
    }
    void scrollUpOrInsertEmptyTrackAtTop() override { m_group->insertNewEmptyTrackAtTop(); }
    void scrollDownOrInsertEmptyTrackAtBottom() override { m_group->insertNewEmptyTrackAtBottom(); }
    std::shared_ptr<TrackMapping> trackMapping() const override { return m_container->trackMapping(); }
    std::shared_ptr<TimelineMapper> timelineMapper() const override { return m_project->timelineMapper(); }
    std::shared_ptr<GroupSegment> mediaGroup() const override { return m_project; }
    std::shared_ptr<UserInterfaceState> userInterfaceState() const override { return m_project->uiState(); }
    QWidget *trackView() const override { return m_host; }
    QWidget *editsGroupView() const override { return m_host; }
    bool canWeChangeTracks() const override { return m_container->canWeChangeTracks(); }
    // The pointer source hands window points already.
    std::optional<QPointF> convertScreenPointToTrackView(QPointF point) const override { return point; }
    std::optional<QPointF> convertScreenPointToEditsGroupView(QPointF point) const override { return point; }
    QRectF visibleRectOfEditsGroupView() const override { return QRectF(0, 0, 1000, 200); }

private:
    ProjectPtr m_project;
    std::shared_ptr<TimelinesContainerViewController> m_container;
    std::shared_ptr<TrackGroupingController> m_group;
    QWidget *m_host;
};

TEST_F(TrackGroupingControllerTest, ADragThroughTheGroupMovesTheSegmentInOneUndoStep)
{
    auto rows = std::make_shared<TrackGroupRows>(project, container, edits, &host);
    auto manager = TrackDragManager::dragManagerForGroup(rows, undo);
    QPointF pointer = windowPoint(125, 16);
    manager->setPointerLocationSource([&pointer] { return pointer; });
    auto layerA = layerOf("A");

    undo->beginUndoGrouping();
    manager->dragStarted(pointer, plat::MediaTime::make(5, 1), {seg("A")}, TrackDragManager::kDragModeMove,
                         project->segments());
    edits->startedDragEventVia(nullptr);
    pointer = windowPoint(125 + 25 * 20, rowStart(1) + 16);
    ASSERT_TRUE(manager->snapToTime(plat::MediaTime::make(25, 1), pointer));
    settle();
    // One layer for the dragged segment, risen to the root, not remade.
    int layersOfA = 0;
    std::function<void(const plat::LayerPtr &)> count = [&](const plat::LayerPtr &layer) {
        if (auto segmentLayer = std::dynamic_pointer_cast<SegmentLayer>(layer);
            segmentLayer && segmentLayer->segment() == seg("A"))
            ++layersOfA;
        for (const auto &sublayer : layer->sublayers())
            count(sublayer);
    };
    count(root);
    EXPECT_EQ(layersOfA, 1);
    EXPECT_EQ(layerOf("A"), layerA);
    manager->dragEnded(true);
    edits->stoppedDragEventVia(nullptr);
    undo->endUndoGrouping();
    settle();

    EXPECT_NEAR(seg("A")->targetTimeRange().start().seconds(), 20, 1e-6);
    EXPECT_EQ(seg("A")->zOrder(), 1);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Dragging"));
    auto shown = layerOf("A");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->superlayer(), edits->segmentsLayer());
    EXPECT_EQ(shown->frameInGroup(shown->frame()), QRectF(500, rowStart(1), 250, 32));

    undo->undo();
    EXPECT_FALSE(undo->canUndo());
    settle();
    EXPECT_NEAR(seg("A")->targetTimeRange().start().seconds(), 0, 1e-6);
    EXPECT_EQ(seg("A")->zOrder(), 0);
    EXPECT_EQ(layerOf("A")->frameInGroup(layerOf("A")->frame()), QRectF(0, 0, 250, 32));
}

} // namespace

namespace {

// The timeline as the editing window makes it: the timeline controller with
// the real container, whose groups are made by default.
class TrackGroupTimelineTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        project = Project::project();
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"A", 0, 0, 40})));
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"B", 1, 40, 60})));
        container = TimelinesContainerViewController::create();
        controller = TopLevelTrackViewController::create(
            container,
            [](SelectionViewControlling::Kind kind, const std::weak_ptr<SelectionViewDepedentInformation> &) {
                return std::make_shared<RecordingSelector>(kind);
            });
        controller->loadView();
        window.resize(1000, 300);
        controller->view()->setParent(&window);
        controller->view()->setGeometry(0, 0, 1000, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        controller->setMediaGroup(project, project->uiState(), &window, [] {});
        settle();
        controller->initializeDefaultState();
        settle();
    }
    void TearDown() override
    {
        controller->cleanUp();
        controller.reset();
        settle();
        ManualModelClockTest::TearDown();
    }
    void settle()
    {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents();
            clock->fireAll();
        }
        QCoreApplication::processEvents();
    }

    ProjectPtr project;
    std::shared_ptr<TimelinesContainerViewController> container;
    std::shared_ptr<TopLevelTrackViewController> controller;
    QWidget window;
};

} // namespace

TEST_F(TrackGroupTimelineTest, TheTimelineShowsItsRowsAndSegmentLayers)
{
    auto edits = std::dynamic_pointer_cast<TrackGroupingController>(container->editsGroup());
    ASSERT_TRUE(edits);
    plat::LayerHostWidget *host = controller->trackHostView();
    ASSERT_TRUE(host);
    EXPECT_EQ(edits->view(), host);
    auto a = std::dynamic_pointer_cast<SegmentLayer>(edits->layerForSegment(project->findSegmentWithUID("A")));
    auto b = std::dynamic_pointer_cast<SegmentLayer>(edits->layerForSegment(project->findSegmentWithUID("B")));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_TRUE(a->isDescendantOf(*host->rootLayer()));
    // B follows A in time, one row up, each as wide as its share of the view.
    EXPECT_NEAR(a->frame().x(), 0, 1);
    EXPECT_NEAR(b->frame().x(), a->frame().right(), 1);
    EXPECT_NEAR(a->frame().width(), 2 * b->frame().width(), 2);
    EXPECT_GT(a->frame().width(), 100);
    EXPECT_EQ(b->frame().y(), a->frame().bottom());

    // Drawn where they are: A's block differs from the empty row above it.
    host->flushPendingChanges();
    const plat::LayerPtr root = host->rootLayer();
    const QImage shot = root->renderToImage(1.0);
    auto pixel = [&](double x, double y) {
        const QPointF inRoot = root->convertPointFromLayer(QPointF(x, y), edits->layer().get());
        return shot.pixelColor(int(inRoot.x()), shot.height() - 1 - int(inRoot.y()));
    };
    const QRectF frameA = a->frame();
    EXPECT_NE(pixel(frameA.center().x(), frameA.center().y()), pixel(frameA.center().x(), b->frame().center().y()));
}

// Presses over the rows reach the container first: in the blade mode a
// click splits the segment under it at the playhead (nothing is selected),
// and with the move-playhead key held the playhead follows the pointer from
// the press to the release.
TEST_F(TrackGroupTimelineTest, BladeClicksAndPlayheadDragsOnTheRows)
{
    auto edits = std::dynamic_pointer_cast<TrackGroupingController>(container->editsGroup());
    ASSERT_TRUE(edits);
    TopLevelTrackView *view = controller->topLevelTrackView();
    ASSERT_TRUE(view);
    auto state = project->uiState();
    auto a = edits->layerForSegment(project->findSegmentWithUID("A"));
    ASSERT_TRUE(a);
    // The view's point of a time on row 0 (the group's x is the timeline's).
    const double rowY = a->frame().center().y();
    auto xOf = [&](double seconds) {
        return state->timelineMapper()->convertTimeToPixelLocation(plat::MediaTime::makeWithSeconds(seconds, 600),
                                                                   state->timeRangeBeingVisualized());
    };
    auto pointAt = [&](double seconds) {
        return view->widgetPointFromLayerPoint(QPointF(xOf(seconds), rowY), edits->layer().get()).toPoint();
    };

    state->setUiMode(5);
    settle();
    state->setPlayheadPosition(plat::MediaTime::make(10, 1));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, pointAt(30));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, pointAt(30));
    settle();
    ASSERT_EQ(project->segments().size(), 3u);
    auto cutA = project->findSegmentWithUID("A");
    // Cut at the playhead (which the blade's pointer may have moved).
    EXPECT_NEAR(cutA->targetTimeRange().duration().seconds(), state->playheadPosition().seconds(), 1e-6);
    EXPECT_FALSE(cutA->selected());
    EXPECT_FALSE(container->mouseIsDown());
    state->setUiMode(0);
    settle();

    plat::ModifierFlags::overrideCurrent(KeyModifiers::movePlayheadByDraggingInTrackViewMask());
    QTest::mousePress(view, Qt::LeftButton, Qt::MetaModifier, pointAt(25));
    const QPoint end = pointAt(33);
    QMouseEvent move(QEvent::MouseMove, QPointF(end), QPointF(view->mapTo(view->window(), end)),
                     QPointF(view->mapToGlobal(end)), Qt::NoButton, Qt::LeftButton, Qt::MetaModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_TRUE(container->isTrackingMouse());
    QTest::mouseRelease(view, Qt::LeftButton, Qt::MetaModifier, end);
    plat::ModifierFlags::overrideCurrent(std::nullopt);
    settle();
    EXPECT_FALSE(container->isTrackingMouse());
    // Where the release was, within a pixel's time; nothing moved or got
    // selected.
    const double pixel = 1.0 / (xOf(1) - xOf(0));
    EXPECT_NEAR(state->playheadPosition().seconds(), 33, 2 * pixel);
    EXPECT_EQ(project->segments().size(), 3u);
    for (const auto &segment : project->segments())
        EXPECT_FALSE(segment->selected());
    EXPECT_EQ(view->dragManager() ? view->dragManager()->isDragging() : false, false);
}
