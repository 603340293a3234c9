// The segment layer on the test X server: each kind's colours read back from
// the painted layer, the selection outline, frame changes and their
// animation, dragging into the root layer and back, the observed keys, and
// the rows and layout of the track layer.
#include "tests/QLXSharedEditing/Track View/Segment Layers/SegmentLayerFixture.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayoutManager.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/SegmentMarkerLayer.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "QLXShared/Source/Layers/LayerAdditions.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"

#include <gtest/gtest.h>

namespace {

using plat::MediaTime;

::testing::AssertionResult colourNear(const QColor &actual, const QColor &expected, int tolerance = 4)
{
    const QColor a = actual.toRgb();
    const QColor e = expected.toRgb();
    if (std::abs(a.red() - e.red()) <= tolerance && std::abs(a.green() - e.green()) <= tolerance
        && std::abs(a.blue() - e.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << a.name().toStdString() << ", expected " << e.name().toStdString();
}

QColor over(const QColor &below, const QColor &above)
{
    const double a = above.alphaF();
    return QColor::fromRgbF(below.redF() * (1 - a) + above.redF() * a, below.greenF() * (1 - a) + above.greenF() * a,
                            below.blueF() * (1 - a) + above.blueF() * a);
}

std::shared_ptr<BasicSegment> shapeSegment(int type)
{
    return ShapeSegment::shapeSegmentOfType(type, MediaTime::zero(), MediaTime::make(4, 1));
}

// A segment layer with the gradient look: centre and grips painted by the
// group's painter.
class GradientSegmentLayer : public SegmentLayer
{
public:
    bool useGradientFillLayers() const override { return true; }
};

class SegmentLayerTest : public ManualModelClockTest
{
protected:
    std::shared_ptr<SegmentLayer> place(const std::shared_ptr<BasicSegment> &segment, const QRectF &frame)
    {
        auto layer = SegmentLayer::layerWithSegment(segment, group);
        stage.groupLayer->addSublayer(layer);
        LayerNoAnimation::beginNoAnimation();
        layer->setFrame(frame, RedrawReasonPtr());
        LayerNoAnimation::endNoAnimation();
        return layer;
    }

    std::shared_ptr<TestTrackGroup> group = std::make_shared<TestTrackGroup>();
    LayerStage stage;
};

} // namespace

TEST_F(SegmentLayerTest, EachKindShowsItsColoursAndSelection)
{
    group->thumbnails = false;
    struct Case
    {
        const char *what;
        std::function<std::shared_ptr<BasicSegment>()> make;
    };
    const Case cases[] = {
        {"line", [] { return shapeSegment(0); }},
        {"arrow", [] { return shapeSegment(1); }},
        {"rectangle", [] { return shapeSegment(2); }},
        {"oval", [] { return shapeSegment(3); }},
        {"text", [] { return BasicSegment::segment<TextSegment>(); }},
        {"key presses", [] { return BasicSegment::segment<KeypressSegment>(); }},
        {"pan/zoom", [] { return BasicSegment::segment<PanZoomSegment>(); }},
        {"plain", [] { return BasicSegment::segment(); }},
    };
    for (const Case &c : cases) {
        const auto segment = c.make();
        const SegmentColorPtr colours = SegmentColor::colourForSegment(*segment);
        const auto layer = place(segment, QRectF(10, 10, 100, 32));
        EXPECT_EQ(layer->name(), QStringLiteral("SegmentLayer for %1").arg(segment->uid())) << c.what;
        const QImage image = stage.render();
        EXPECT_TRUE(colourNear(pixelAt(image, 60, 26), colours->innerColour())) << c.what << " face";
        EXPECT_TRUE(colourNear(pixelAt(image, 10, 26), colours->outerDarknessColour())) << c.what << " border";
        EXPECT_TRUE(colourNear(pixelAt(image, 11, 26), colours->outerDarknessColour())) << c.what << " border 2";
        EXPECT_EQ(pixelAt(image, 5, 26).alpha(), 0) << c.what << " outside";
        layer->removeFromSuperlayer();
    }
}

TEST_F(SegmentLayerTest, SelectionOutlineFollowsTheSegmentCollectionAndFirstResponder)
{
    group->thumbnails = false;
    const auto recorder = std::make_shared<SelectionRecorder>();
    group->delegate = recorder;
    const auto segment = shapeSegment(2);
    const QColor inner = segment->color()->innerColour();
    const auto layer = place(segment, QRectF(10, 10, 100, 32));
    ASSERT_EQ(recorder->changes.size(), 1u); // made with a forced outline

    // Selected while the group is not first responder: yellow at 75 %, one point.
    segment->select();
    EXPECT_EQ(recorder->changes.size(), 2u);
    EXPECT_DOUBLE_EQ(layer->trackLayer()->borderWidth(), 1.0);
    QImage image = stage.render();
    EXPECT_TRUE(colourNear(pixelAt(image, 10, 26), over(inner, QColor::fromRgbF(1, 1, 0, 0.75))));
    EXPECT_TRUE(colourNear(pixelAt(image, 11, 26), inner));

    // The border already shows the selection: nothing without force.
    layer->setSelectionOutline(false);
    EXPECT_EQ(recorder->changes.size(), 2u);

    // First responder: opaque, two points; in a collection green.
    group->firstResponder = true;
    layer->setSelectionOutline(true);
    image = stage.render();
    EXPECT_TRUE(colourNear(pixelAt(image, 11, 26), QColor::fromRgbF(1, 1, 0)));
    auto collection = std::make_shared<SegmentCollection>();
    collection->addSegmentsToCollection({segment, shapeSegment(1)});
    layer->setSelectionOutline(true);
    image = stage.render();
    EXPECT_TRUE(colourNear(pixelAt(image, 11, 26), QColor::fromRgbF(0, 1, 0)));
    EXPECT_EQ(recorder->changes.back().segment, segment);
    EXPECT_EQ(recorder->changes.back().frame, QRectF(10, 10, 100, 32));

    // Unselected: the colour set's rim again.
    segment->unselect();
    image = stage.render();
    EXPECT_TRUE(colourNear(pixelAt(image, 11, 26), segment->color()->outerDarknessColour()));
    EXPECT_DOUBLE_EQ(layer->trackLayer()->borderWidth(), 2.0);
}

// The layers hear a change of many segments at once (one batch, as a cut
// with its ripple makes) as they hear the change of one: each selected
// segment's layer shows the selection, and each layer's outline is set
// once, only after every segment is selected.
TEST_F(SegmentLayerTest, SegmentsSelectedInOneBatchEachShowTheirSelection)
{
    group->thumbnails = false;
    const auto recorder = std::make_shared<SelectionRecorder>();
    group->delegate = recorder;
    std::vector<std::shared_ptr<BasicSegment>> segments;
    std::vector<std::shared_ptr<SegmentLayer>> layers;
    for (int i = 0; i < 3; ++i) {
        segments.push_back(shapeSegment(2));
        layers.push_back(place(segments.back(), QRectF(10, 10 + 40 * i, 100, 32)));
    }
    const QColor inner = segments.front()->color()->innerColour();
    const QColor yellow = over(inner, QColor::fromRgbF(1, 1, 0, 0.75));
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected" : "unselected");
        recorder->changes.clear();
        {
            const plat::Observable::ChangeBatch batch;
            for (const auto &segment : segments)
                selected ? segment->select() : segment->unselect();
            EXPECT_TRUE(recorder->changes.empty());
        }
        EXPECT_EQ(recorder->changes.size(), segments.size());
        const QImage image = stage.render();
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const int y = 26 + 40 * int(i);
            EXPECT_TRUE(
                colourNear(pixelAt(image, 10, y), selected ? yellow : segments[i]->color()->outerDarknessColour()))
                << i;
        }
    }
}

TEST_F(SegmentLayerTest, FrameChangesAnimateOnlyBetweenRows)
{
    group->thumbnails = false;
    const auto layer = place(shapeSegment(2), QRectF(10, 10, 100, 32));
    const auto setInPassWithoutAnimation = [&](const QRectF &frame, const RedrawReasonPtr &reason) {
        layer->removeAllAnimations();
        LayerNoAnimation::beginNoAnimation();
        layer->setDisableAllAnimation(true);
        layer->setFrame(frame, reason);
        LayerNoAnimation::endNoAnimation();
    };
    // Under a point in every field: untouched.
    setInPassWithoutAnimation(QRectF(10.6, 10.4, 100.9, 32.5), RedrawReasonPtr());
    EXPECT_EQ(layer->frame(), QRectF(10, 10, 100, 32));

    // Along the row: at once.
    setInPassWithoutAnimation(QRectF(30, 10, 100, 32), RedrawReasonPtr());
    EXPECT_EQ(layer->frame(), QRectF(30, 10, 100, 32));
    EXPECT_TRUE(layer->animationKeys().isEmpty());

    // To another row: 0.25 s even in a pass without animation.
    setInPassWithoutAnimation(QRectF(30, 42, 100, 32), RedrawReasonPtr());
    EXPECT_EQ(layer->frame(), QRectF(30, 42, 100, 32));
    const plat::AnimationPtr move = layer->animationForKey(QStringLiteral("position"));
    ASSERT_TRUE(move);
    EXPECT_DOUBLE_EQ(move->duration(), 0.25);
    EXPECT_FALSE(layer->disableAllAnimation());

    // A new segment or the end of a drag follows the pass.
    for (const RedrawFlags flags : {kRedrawSegmentInsertedNew, kRedrawDraggingCompleted}) {
        setInPassWithoutAnimation(QRectF(30, flags == kRedrawSegmentInsertedNew ? 74 : 10, 100, 32),
                                  RedrawReason::reasonWithFlags(flags));
        EXPECT_TRUE(layer->animationKeys().isEmpty()) << flags;
    }

    // A layer just made takes its first place at once, on any row: it comes
    // from nowhere on screen.
    for (const double y : {0.0, 42.0, 74.0}) {
        const auto fresh = SegmentLayer::layerWithSegment(shapeSegment(1), group);
        stage.groupLayer->addSublayer(fresh);
        LayerNoAnimation::beginNoAnimation();
        fresh->setDisableAllAnimation(true);
        fresh->setFrame(QRectF(30, y, 100, 32), RedrawReasonPtr());
        LayerNoAnimation::endNoAnimation();
        EXPECT_EQ(fresh->frame(), QRectF(30, y, 100, 32)) << y;
        EXPECT_TRUE(fresh->animationKeys().isEmpty()) << y;
        EXPECT_TRUE(fresh->disableAllAnimation()) << y;
        // Its next change of row animates as any other.
        LayerNoAnimation::beginNoAnimation();
        fresh->setFrame(QRectF(30, y + 32, 100, 32), RedrawReasonPtr());
        LayerNoAnimation::endNoAnimation();
        EXPECT_TRUE(fresh->animationForKey(QStringLiteral("position"))) << y;
        fresh->removeFromSuperlayer();
    }
}

TEST_F(SegmentLayerTest, DraggingLivesInTheRootAndLeavesASnapshot)
{
    group->thumbnails = false;
    stage.root->setBackgroundColor(Qt::darkGray);
    const auto segment = shapeSegment(2);
    const auto layer = place(segment, QRectF(10, 10, 100, 32));
    segment->setSegmentIsBeingDragged(true);
    EXPECT_EQ(layer->superlayer(), stage.root);
    EXPECT_EQ(layer->previousNonRootLayer(), stage.groupLayer);
    ASSERT_TRUE(layer->originalPositionLayer());
    EXPECT_EQ(layer->originalPositionLayer()->superlayer(), stage.groupLayer);
    EXPECT_FLOAT_EQ(layer->originalPositionLayer()->opacity(), 0.0f);
    ASSERT_TRUE(layer->trackDragTargetPositionLayer());
    EXPECT_EQ(layer->trackDragTargetPositionLayer()->superlayer(), stage.root);
    EXPECT_DOUBLE_EQ(layer->trackDragTargetPositionLayer()->zPosition(), 11.0);
    EXPECT_DOUBLE_EQ(layer->zPosition(), 18.0);
    EXPECT_FLOAT_EQ(layer->trackLayer()->shadowOpacity(), 1.0f);
    EXPECT_EQ(layer->trackDragTargetPositionLayer()->borderColor(), segment->color()->innerColour());

    // A pass while dragged: the layer stays, a copy drag shows the snapshot,
    // the target goes to the snapped place.
    segment->dragState()->setCopy(true);
    const QRectF before = layer->frame();
    layer->setSnappedRect(QRectF(50, 42, 100, 32));
    layer->setFrame(QRectF(60, 10, 100, 32), RedrawReasonPtr());
    EXPECT_EQ(layer->frame(), before);
    EXPECT_FLOAT_EQ(layer->originalPositionLayer()->opacity(), 1.0f);
    EXPECT_EQ(layer->trackDragTargetPositionLayer()->frame(), QRectF(50, 42, 100, 32));
    segment->dragState()->setCopy(false);
    layer->setFrame(QRectF(60, 10, 100, 32), RedrawReasonPtr());
    EXPECT_FLOAT_EQ(layer->originalPositionLayer()->opacity(), 0.0f);

    segment->setSegmentIsBeingDragged(false);
    EXPECT_EQ(layer->superlayer(), stage.groupLayer);
    EXPECT_FALSE(layer->previousNonRootLayer());
    EXPECT_FALSE(layer->originalPositionLayer());
    EXPECT_DOUBLE_EQ(layer->zPosition(), 5.0);
    EXPECT_DOUBLE_EQ(layer->trackLayer()->zPosition(), 5.0);
    EXPECT_FLOAT_EQ(layer->trackDragTargetPositionLayer()->opacity(), 0.0f);
    EXPECT_DOUBLE_EQ(layer->trackDragTargetPositionLayer()->zPosition(), 4.0);
    EXPECT_EQ(layer->frame().topLeft(), before.topLeft());
    // The timeline's background stays.
    EXPECT_EQ(stage.root->backgroundColor(), QColor(Qt::darkGray));
}

TEST_F(SegmentLayerTest, ObservedKeysByKind)
{
    EXPECT_EQ(SegmentLayer::pathsToObserveOnSegments(*shapeSegment(0)).size(), 7);
    const QSet<QString> common = SegmentLayer::pathsToObserveOnSegments(*BasicSegment::segment());
    EXPECT_TRUE(common.contains(QStringLiteral("dragState.draggingOffsetInPixels")));
    EXPECT_TRUE(common.contains(QStringLiteral("locked")));
    EXPECT_FALSE(common.contains(QStringLiteral("asset")));

    // Redraw deliveries that change the collection redo the outline on the
    // main queue.
    const auto recorder = std::make_shared<SelectionRecorder>();
    group->delegate = recorder;
    const auto layer = place(shapeSegment(2), QRectF(10, 10, 100, 32));
    const std::size_t before = recorder->changes.size();
    layer->redrawQueueNotification(RedrawReason::reasonWithFlags(kRedrawChangedCollection));
    layer->redrawQueueNotification(RedrawReason::reasonWithFlags(kRedrawTimelineMoved));
    EXPECT_TRUE(spinUntil([&] { return recorder->changes.size() == before + 1; }));
}

TEST_F(SegmentLayerTest, MarkerFlagsFollowTheirMarkersAndSelectAlone)
{
    group->thumbnails = false;
    group->timeMapper = std::make_shared<TimelineMapper>();
    group->timeMapper->setViewWidth(1000);
    group->visible = plat::MediaTimeRange(MediaTime::zero(), MediaTime::make(10, 1));
    const auto segment = shapeSegment(2);
    ASSERT_TRUE(segment->addSegmentMarkerAtTargetTime(MediaTime::make(1, 1)));
    const auto layer = place(segment, QRectF(0, 10, 400, 32));
    ASSERT_EQ(layer->markersLayer()->sublayers().size(), 1u);
    auto first = std::dynamic_pointer_cast<SegmentMarkerLayer>(layer->markersLayer()->sublayers().front());
    ASSERT_TRUE(first);
    // 1 s of 10 s on 1000 pixels: the flag's centre at 100.
    EXPECT_EQ(first->frame(), QRectF(96.5, 0, 7, 12));

    // A second marker gets its own flag; moving the segment moves the flags.
    const auto second = segment->addSegmentMarkerAtTargetTime(MediaTime::make(3, 1));
    ASSERT_TRUE(second);
    ASSERT_EQ(layer->markersLayer()->sublayers().size(), 2u);
    LayerNoAnimation::beginNoAnimation();
    layer->setFrame(QRectF(50, 10, 400, 32), RedrawReasonPtr());
    LayerNoAnimation::endNoAnimation();
    EXPECT_EQ(first->frame(), QRectF(46.5, 0, 7, 12));
    const auto secondFlag = layer->markerLayerFor(second.get());
    ASSERT_TRUE(secondFlag);
    EXPECT_EQ(secondFlag->frame(), QRectF(246.5, 0, 7, 12));

    // Clicking selects one flag alone.
    layer->segmentMarkerClicked(*first);
    EXPECT_TRUE(first->selected());
    EXPECT_TRUE(first->marker()->selected());
    EXPECT_TRUE(layer->isSegmentMarkerSelected());
    layer->segmentMarkerClicked(*secondFlag);
    EXPECT_FALSE(first->selected());
    EXPECT_FALSE(first->marker()->selected());
    EXPECT_TRUE(secondFlag->selected());

    // A removed marker loses its flag.
    segment->setMarkers({plat::variantFromObject(second)});
    ASSERT_EQ(layer->markersLayer()->sublayers().size(), 1u);
    EXPECT_EQ(layer->markersLayer()->sublayers().front(), secondFlag);
    EXPECT_EQ(SegmentMarkerLayer::createMarkerPath(QSizeF(7, 12)).elementCount(), 6);
}

TEST_F(SegmentLayerTest, TheGradientLookPaintsCentreAndGripsWithThePainter)
{
    group->thumbnails = false;
    const auto segment = shapeSegment(2);
    const SegmentColorPtr colours = segment->color();
    auto layer = SegmentLayer::layerOfClassWithSegment<GradientSegmentLayer>(segment, group);
    stage.groupLayer->addSublayer(layer);
    LayerNoAnimation::beginNoAnimation();
    layer->setFrame(QRectF(10, 10, 100, 32), RedrawReasonPtr());
    LayerNoAnimation::endNoAnimation();
    ASSERT_EQ(layer->outlineLayers().size(), 3u);
    stage.root->layoutIfNeeded();
    const plat::LayerPtr centre = LayerAdditions::sublayerWithName(*layer->trackLayer(), QStringLiteral("center"));
    const plat::LayerPtr right = LayerAdditions::sublayerWithName(*layer->trackLayer(), QStringLiteral("right"));
    ASSERT_TRUE(centre && right);
    EXPECT_EQ(centre->frame(), QRectF(8, 0, 84, 32));
    EXPECT_EQ(right->frame(), QRectF(92, 0, 8, 32));
    // No track-layer fill of its own: the parts paint the face's gradient.
    EXPECT_FALSE(layer->trackLayer()->backgroundColor().isValid());
    const QImage image = stage.render();
    const QColor middle = pixelAt(image, 60, 26);
    EXPECT_TRUE(colourNear(
        middle,
        QColor::fromRgbF(
            colours->innerTop().redF() + (colours->innerColour().redF() - colours->innerTop().redF()) * 15.5 / 30,
            colours->innerTop().greenF() + (colours->innerColour().greenF() - colours->innerTop().greenF()) * 15.5 / 30,
            colours->innerTop().blueF() + (colours->innerColour().blueF() - colours->innerTop().blueF()) * 15.5 / 30),
        6));
    // The grips paint the same face inside the track layer's border (the
    // gradient look leaves the border colour to the layer's default).
    EXPECT_TRUE(colourNear(pixelAt(image, 14, 26), middle, 2));
    EXPECT_TRUE(colourNear(pixelAt(image, 105, 26), middle, 2));
    EXPECT_EQ(pixelAt(image, 109, 26), QColor(Qt::black));
}

TEST(SegmentLayoutManagerTest, GradientPartsAndContainersFollowTheBlock)
{
    struct Case
    {
        QRectF bounds;
        float handleWidth;
        QRectF center, left, right;
    };
    const Case cases[] = {
        {QRectF(0, 0, 10, 32), 8, QRectF(), QRectF(0, 0, 5, 32), QRectF(5, 0, 5, 32)},
        {QRectF(0, 0, 2, 32), 8, QRectF(0, 0, 2, 32), QRectF(), QRectF()},
        {QRectF(0, 0, 100, 32), 8, QRectF(8, 0, 84, 32), QRectF(0, 0, 8, 32), QRectF(92, 0, 8, 32)},
        {QRectF(0, 0, 0.5, 32), 8, QRectF(0, 0, 1, 32), QRectF(), QRectF()},
    };
    for (const Case &c : cases) {
        const auto frames = SegmentLayoutManager::gradientFramesFor(c.bounds, c.handleWidth);
        EXPECT_EQ(frames.center, c.center) << c.bounds.width();
        EXPECT_EQ(frames.left, c.left) << c.bounds.width();
        EXPECT_EQ(frames.right, c.right) << c.bounds.width();
    }

    // The waveform and marker containers keep one device pixel clear at each
    // side: half a point at double density.
    auto track = plat::Layer::layer();
    track->setLayoutManager(std::make_shared<SegmentLayoutManager>());
    auto waveform = plat::Layer::layer();
    waveform->setName(QStringLiteral("waveform"));
    auto markers = plat::Layer::layer();
    markers->setName(QStringLiteral("markers"));
    track->addSublayer(waveform);
    track->addSublayer(markers);
    track->setContentsScale(2.0);
    track->setFrame(QRectF(0, 0, 100, 32));
    track->layoutIfNeeded();
    EXPECT_EQ(waveform->frame(), QRectF(0.5, 0, 99, 32));
    EXPECT_EQ(markers->frame(), QRectF(0.5, 0, 99, 32));

    EXPECT_TRUE(SegmentLayoutManager::heightsForSegment(nullptr).tracks.empty());
    EXPECT_DOUBLE_EQ(SegmentLayoutManager::heightsForSegment(nullptr).total, 0.0);
    const auto text = SegmentLayoutManager::heightsForSegment(BasicSegment::segment<TextSegment>().get());
    ASSERT_EQ(text.tracks.size(), 1u);
    EXPECT_EQ(text.tracks[0].height, QPointF(0, 32));
    EXPECT_FALSE(text.tracks[0].track);
    EXPECT_DOUBLE_EQ(text.total, 32.0);
}
