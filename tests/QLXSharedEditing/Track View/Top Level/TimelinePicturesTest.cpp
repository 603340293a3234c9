// What the whole timeline draws, at backing scales 1 and 2: the real
// controller, container, track groups and segment layers over a project with
// a movie whose first second is a tone, on the test X server. Pixels are
// looked at where the timeline puts things: the playhead and split lines, the
// selected segment's outline beside an unselected one's, the rubber band, the
// waveform blocks where the tone is (and not where it is silent), the ruler's
// tick lines and the read-out's digits. The track area is also compared with
// committed pictures.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/Playback/PlayheadView.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLine.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLineController.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackView.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"
#include "tests/support/ReferenceImage.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace assetfixtures;

namespace {

// 125 points a second: the timeline shows 0-8 s in 1000 points.
constexpr double kPointsPerSecond = 125.0;

bool isYellowish(const QColor &c) { return c.red() > 150 && c.green() > 150 && c.blue() < 110; }

// Pixels of the rectangle (image pixels) brighter than 200 in every channel.
int whitePixels(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    return count;
}

class TimelinePicturesTest : public ManualModelClockTest
{
protected:
    using SegmentPtr = std::shared_ptr<BasicSegment>;

    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        m_savedSnapping = plat::UserDefaults::standardUserDefaults().objectForKey(kSegmentSnappingEnabled);
        plat::UserDefaults::standardUserDefaults().setBool(false, kSegmentSnappingEnabled);
        project = Project::project();
        project->setAssetManager(folder.manager);
        project->setUndoManager(undo);
        // A: row 0, 1-3 s (selected); B: row 0, 6-8 s; the movie: row 1,
        // 4-6 s, a tone in its first second and silence in its second.
        first = makeFixtureSegment({"A", 0, 1, 3});
        last = makeFixtureSegment({"B", 0, 6, 8});
        const QString tonePath = folder.inAssets(QStringLiteral("tone.wav"));
        runFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-af", "apad=whole_dur=2",
                   "-c:a", "pcm_s16le", tonePath});
        const auto asset = folder.manager->loadAndWaitForAsset(tonePath);
        ASSERT_TRUE(asset);
        tone = AssetSegment::segmentWithAsset<AudioVisualSegment>(asset, seconds(0, 2), seconds(4, 2));
        tone->setZOrderWithoutNotification(1);
        for (const auto &segment : {first, tone, last})
            ASSERT_TRUE(project->addSegment(segment));
        state = project->uiState();

        container = TimelinesContainerViewController::create();
        controller = TopLevelTrackViewController::create(container);
        controller->loadView();
        window.resize(1000, 260);
        controller->view()->setParent(&window);
        controller->view()->setGeometry(0, 0, 1000, 260);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        controller->setMediaGroup(project, state, &window, [] {});
        settle();
        controller->initializeDefaultState();
        container->enableThumbnailGeneration();
        settle();
        host = controller->trackHostView();
        ASSERT_TRUE(host);
        const double width = controller->viewShowingAllTracks()->frame().width();
        ASSERT_GT(width, 100);
        state->setTimeRangeBeingVisualized(plat::MediaTimeRange(plat::MediaTime::zero(), secondsTime(width / kPointsPerSecond)));
        state->setPlayheadPosition(secondsTime(3.6));
        project->selectSegments({first});
        settle();
    }
    void TearDown() override
    {
        plat::ModifierFlags::overrideCurrent(std::nullopt);
        if (controller)
            controller->cleanUp();
        controller.reset();
        container.reset();
        settle();
        plat::UserDefaults::standardUserDefaults().setObject(m_savedSnapping, kSegmentSnappingEnabled);
        ManualModelClockTest::TearDown();
    }
    void settle()
    {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents();
            clock->fireAll();
        }
        if (host)
            host->flushPendingChanges();
        QCoreApplication::processEvents();
    }
    static plat::MediaTime secondsTime(double value) { return plat::MediaTime::makeWithSeconds(value, 600); }
    // The track area's widget x of a time, and the middle of a row.
    double xOf(double secondsValue) const
    {
        return state->timelineMapper()->convertTimeToPixelLocation(secondsTime(secondsValue),
                                                                   state->timeRangeBeingVisualized())
               + controller->viewShowingAllTracks()->frame().x();
    }
    QPointF rowPoint(double secondsValue, int row, double up = 16) const
    {
        auto rows = container->editsMappingView();
        const double x = state->timelineMapper()->convertTimeToPixelLocation(secondsTime(secondsValue),
                                                                             state->timeRangeBeingVisualized());
        return host->widgetPointFromLayerPoint(QPointF(x, rows->yPixelOfZOrder(row) + up),
                                               container->documentLayer().get());
    }
    // The track area drawn at the scale (widget points times the scale).
    QImage tracksAt(double scale)
    {
        ScaleAwareLayer::setScaleOnLayer(*host->rootLayer(), scale, true);
        host->flushPendingChanges();
        return host->rootLayer()->renderToImage(scale);
    }
    static QColor at(const QImage &image, QPointF widgetPoint, double scale)
    {
        return image.pixelColor(int(std::floor(widgetPoint.x() * scale)), int(std::floor(widgetPoint.y() * scale)));
    }
    void dragTo(QPointF point)
    {
        auto *view = controller->topLevelTrackView();
        QMouseEvent move(QEvent::MouseMove, point, view->mapTo(view->window(), point.toPoint()),
                         view->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    // Waits (real time) until the movie's waveform is drawn from its cache.
    bool waveformShown()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000) {
            const QImage image = tracksAt(1);
            const QRect toneArea(int(rowPoint(4.1, 1).x()), int(rowPoint(4.1, 1, 30).y()),
                                 int(kPointsPerSecond * 0.8), 28);
            if (whitePixels(image, toneArea) > 200)
                return true;
            QTest::qWait(50);
            settle();
        }
        return false;
    }

    ProjectFolder folder;
    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    ProjectPtr project;
    SegmentPtr first;
    SegmentPtr last;
    std::shared_ptr<AudioVisualSegment> tone;
    std::shared_ptr<UserInterfaceState> state;
    std::shared_ptr<TimelinesContainerViewController> container;
    std::shared_ptr<TopLevelTrackViewController> controller;
    plat::LayerHostWidget *host = nullptr;
    QWidget window;

private:
    QVariant m_savedSnapping;
};

} // namespace

TEST_F(TimelinePicturesTest, TrackAreaAtScalesOneAndTwo)
{
    ASSERT_TRUE(waveformShown()) << "the tone's waveform never came";
    const QPointF playhead(xOf(3.6), rowPoint(3.6, 0).y());
    const QPointF selectedEdge = rowPoint(1, 0) + QPointF(0.5, 0);
    const QPointF plainEdge = rowPoint(6, 0) + QPointF(0.5, 0);
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage image = tracksAt(scale);
        ASSERT_EQ(image.size(), host->size() * int(scale));

        // The playhead: a light line in the middle of a grey one 3 points
        // wide, the ground beside it.
        const QColor centre = at(image, playhead, scale);
        const QColor rim = at(image, playhead + QPointF(-1.25, 0), scale);
        const QColor ground = at(image, playhead + QPointF(10, 0), scale);
        EXPECT_GT(centre.red(), 180);
        EXPECT_NEAR(rim.red(), 128, 12);
        EXPECT_LT(ground.red(), 90);

        // The selected segment's edge is yellow, the other's is not.
        EXPECT_TRUE(isYellowish(at(image, selectedEdge, scale))) << at(image, selectedEdge, scale).name().toStdString();
        EXPECT_FALSE(isYellowish(at(image, plainEdge, scale)));

        // The tone's second has a waveform; the silent second next to it
        // is nearly bare.
        const QPointF toneTop = rowPoint(4.1, 1, 30);
        const QPointF silenceTop = rowPoint(5.1, 1, 30);
        const QSize blockArea(int(kPointsPerSecond * 0.8 * scale), int(28 * scale));
        const int loud = whitePixels(image, QRect((toneTop * scale).toPoint(), blockArea));
        const int quiet = whitePixels(image, QRect((silenceTop * scale).toPoint(), blockArea));
        EXPECT_GT(loud, 200 * scale * scale);
        EXPECT_LT(quiet, loud / 10);

        EXPECT_TRUE(vktest::matchesReferenceImage(
            image, QStringLiteral("references/timeline-tracks@%1x.png").arg(int(scale))));
    }
    tracksAt(1);
}

TEST_F(TimelinePicturesTest, SplitLineAndRubberBandAtScalesOneAndTwo)
{
    // The blade: a red line where the pointer is, over the hovered row.
    state->setUiMode(5);
    settle();
    const QPointF pointer = rowPoint(2, 0);
    controller->moveOtherOperationIndicatorLayerIntoPosition(pointer);
    settle();
    const QPointF line(xOf(state->playheadPosition().seconds()), pointer.y());
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage image = tracksAt(scale);
        const QColor inner = at(image, line, scale);
        EXPECT_GT(inner.red(), 200) << inner.name().toStdString();
        EXPECT_LT(inner.green(), 80);
        EXPECT_FALSE(at(image, line + QPointF(6, 0), scale).red() > 200 && at(image, line + QPointF(6, 0), scale).green() < 80);
    }
    state->setUiMode(0);
    settle();

    // The rubber band, from the empty row above B's start back over the gap:
    // lighter inside than the same place without it; outside unchanged.
    const QPointF pressAt = rowPoint(4.6, 0);
    const QPointF inside = rowPoint(4.2, 0);
    const QPointF outside = rowPoint(3.5, 1);
    std::vector<QImage> without;
    for (const double scale : {1.0, 2.0})
        without.push_back(tracksAt(scale));
    auto *view = controller->topLevelTrackView();
    plat::ModifierFlags::overrideCurrent(0);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, pressAt.toPoint());
    dragTo(pressAt + QPointF(-20, 4));
    dragTo(rowPoint(3.9, 0, 4));
    ASSERT_TRUE(view->selectionLayer());
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage &before = without[scale == 1.0 ? 0 : 1];
        const QImage image = tracksAt(scale);
        EXPECT_GT(qGray(at(image, inside, scale).rgb()), qGray(at(before, inside, scale).rgb()) + 10);
        EXPECT_EQ(at(image, outside, scale), at(before, outside, scale));
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, rowPoint(3.9, 0, 4).toPoint());
    EXPECT_FALSE(view->selectionLayer());
    tracksAt(1);
}

TEST_F(TimelinePicturesTest, RulerTicksAndReadOutDigitsAtScalesOneAndTwo)
{
    TimelineTrackLine *ruler = controller->timelineController()->view();
    ASSERT_TRUE(ruler);
    ruler->repaint();
    const auto mapper = state->timelineMapper();
    const plat::MediaTimeRange visible = state->timeRangeBeingVisualized();
    PlayheadView *readOut = controller->playheadView();
    ASSERT_TRUE(readOut);
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QImage picture(ruler->size() * int(scale), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        ruler->render(&painter);
        painter.end();
        int checked = 0;
        for (const auto &tick : ruler->tickTimes()) {
            const int x = int(mapper->convertTimeToPixelLocation(tick, visible));
            if (x < 4 || x + 4 >= ruler->width())
                continue;
            // The line fills the tick's point column, two pixels at scale 2.
            for (int column = 0; column < int(scale); ++column) {
                const QColor lineColour = picture.pixelColor(int(x * scale) + column, int(2 * scale));
                const QColor groundColour = picture.pixelColor(int((x - 3) * scale) + column, int(2 * scale));
                EXPECT_GT(lineColour.red(), groundColour.red() + 20) << "tick at " << x;
            }
            ++checked;
        }
        EXPECT_GE(checked, 3);

        // The read-out's seconds field shows other digits at another time;
        // its minutes field stays.
        ScaleAwareLayer::setScaleOnLayer(*readOut->rootLayer(), scale, true);
        const auto field = [&](const QString &name) {
            readOut->flushPendingChanges();
            const auto layer = readOut->fieldLayer(name);
            const QRectF frame = layer->frame();
            const QPointF topLeft = readOut->widgetPointFromLayerPoint(QPointF(frame.left(), frame.bottom()),
                                                                       layer->superlayer().get());
            return readOut->rootLayer()->renderToImage(scale).copy(
                QRect((topLeft * scale).toPoint(), (frame.size() * scale).toSize()));
        };
        readOut->setPlayheadTime(secondsTime(15));
        const QImage seconds15 = field(QStringLiteral("time.second"));
        const QImage minutes15 = field(QStringLiteral("time.minute"));
        readOut->setPlayheadTime(secondsTime(48));
        const QImage seconds48 = field(QStringLiteral("time.second"));
        EXPECT_EQ(seconds15.size(), (readOut->fieldLayer(QStringLiteral("time.second"))->frame().size() * scale).toSize());
        EXPECT_NE(seconds48, seconds15);
        EXPECT_EQ(field(QStringLiteral("time.minute")), minutes15);
        // Digits are light on the dark read-out.
        EXPECT_GT(whitePixels(seconds48, seconds48.rect()) + whitePixels(seconds15, seconds15.rect()), 4 * scale * scale);
    }
    ScaleAwareLayer::setScaleOnLayer(*readOut->rootLayer(), 1, true);
}
