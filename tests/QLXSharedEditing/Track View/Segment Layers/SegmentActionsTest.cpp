// The action buttons of a screen recording's segment on the test X server:
// the row and its buttons, their hit areas under real mouse events, what the
// toggles change, the row's place in the actions container, and the
// buttons' press, hover and tooltip behaviour, and the event layers'
// location, hit test and tooltips beside the base library's.
#include "tests/QLXSharedEditing/Track View/Segment Layers/SegmentLayerFixture.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Layer Buttons/ButtonLayer.h"
#include "QLXSharedEditing/Source/Layer Buttons/LayerWithEvents.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Track View/ActionsLayer.h"
#include "QLXSharedEditing/Source/Track View/ActionsLayoutManager.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "QLXShared/Source/Layers/CALayerWithEvents.h"
#include "QLXShared/Source/Layers/EventAwareLayer.h"
#include "QLXShared/Source/Layers/LayerAdditions.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Layers/QLXTextLayer.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

namespace {

using namespace assetfixtures;
using plat::MediaTime;

struct ActionsRecording
{
    QTemporaryDir folder;
    QString movie = makeRecording(folder.filePath(QStringLiteral("recording.mov")));
    std::shared_ptr<MetadataRecorder> recorder = makeRecorder();
    std::shared_ptr<ScreencastAsset> asset = ScreencastAsset::assetWithAVAsset(plat::MediaAsset::assetWithPath(movie),
                                                                               recorder);

    static std::shared_ptr<MetadataRecorder> makeRecorder()
    {
        auto recorder = std::make_shared<MetadataRecorder>();
        recorder->clearRecording();
        recorder->storeScreenEvent(0.0, QRectF(0, 0, 1920, 1080), 1.0, 1.0, QRectF(100, 200, 640, 480), false);
        return recorder;
    }
    std::shared_ptr<ScreencastSegment> screenSegment() const
    {
        return std::dynamic_pointer_cast<ScreencastSegment>(MultipleTrackSegment::segmentWithAssetTrackNames(
            asset, {QStringLiteral("screen"), QStringLiteral("applicationAudio")}));
    }
};

class SegmentActionsTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        group->thumbnails = false;
        container->setName(QStringLiteral("actionsContainer"));
        container->setLayoutManager(layout);
        container->setFrame(QRectF(0, 0, 400, 120));
        container->setZPosition(20);
        stage.root->addSublayer(container);
    }

    std::shared_ptr<SegmentLayer> place(const std::shared_ptr<BasicSegment> &segment, const QRectF &frame)
    {
        auto layer = SegmentLayer::layerWithSegment(segment, group);
        stage.groupLayer->addSublayer(layer);
        layer->addSegmentActions(container);
        LayerNoAnimation::beginNoAnimation();
        layer->setFrame(frame, RedrawReasonPtr());
        LayerNoAnimation::endNoAnimation();
        container->setNeedsLayout();
        stage.root->layoutIfNeeded();
        return layer;
    }

    ButtonLayer *button(const SegmentLayer &layer, const QString &name)
    {
        return dynamic_cast<ButtonLayer *>(LayerAdditions::sublayerWithName(*layer.actionsLayer(), name).get());
    }

    // The widget point of a point of a layer.
    QPointF widgetPoint(const plat::Layer &layer, const QPointF &point)
    {
        return stage.host.widgetPointFromLayerPoint(point, &layer);
    }

    bool press(const QPointF &at)
    {
        QMouseEvent event(QEvent::MouseButtonPress, at, at, stage.host.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        return LayerAdditions::propagateToLayer(*stage.root, EventAwareLayer::mouseDownSelector(), event);
    }
    void drag(const QPointF &at)
    {
        QMouseEvent event(QEvent::MouseMove, at, at, stage.host.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&stage.host, &event);
    }
    void release(const QPointF &at)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, at, at, stage.host.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&stage.host, &event);
    }
    bool hover(const QPointF &at)
    {
        QMouseEvent event(QEvent::MouseMove, at, at, stage.host.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        return LayerAdditions::propagateToLayer(*stage.root, EventAwareLayer::mouseMovedSelector(), event);
    }
    QPointF centreOf(const plat::Layer &layer) { return widgetPoint(layer, layer.bounds().center()); }

    ActionsRecording recording;
    std::shared_ptr<TestTrackGroup> group = std::make_shared<TestTrackGroup>();
    LayerStage stage;
    plat::LayerPtr container = plat::Layer::layer();
    std::shared_ptr<ActionsLayoutManager> layout = std::make_shared<ActionsLayoutManager>();
};

} // namespace

TEST_F(SegmentActionsTest, ScreenRecordingsGetARowOfTogglesOthersNone)
{
    const auto segment = recording.screenSegment();
    ASSERT_TRUE(segment && segment->hasScreenVideoTrack());
    const auto layer = place(segment, QRectF(10, 20, 300, 32));
    ASSERT_TRUE(layer->actionsLayer());
    EXPECT_EQ(layer->actionsLayer()->superlayer(), container);
    EXPECT_FLOAT_EQ(layer->actionsLayer()->opacity(), 0.5f);
    EXPECT_DOUBLE_EQ(layer->actionsLayer()->zPosition(), 17.0);
    QStringList expected;
    if (segment->supportsShowHideMouseCursor())
        expected << QStringLiteral("pointerToggle");
    expected << QStringLiteral("mouseToggle") << QStringLiteral("keypressToggle");
    QStringList names;
    double nextX = 0;
    for (const plat::LayerPtr &sublayer : layer->actionsLayer()->sublayers()) {
        names << sublayer->name();
        EXPECT_DOUBLE_EQ(sublayer->frame().x(), nextX) << sublayer->name().toStdString();
        EXPECT_DOUBLE_EQ(sublayer->frame().width(), 12.0);
        nextX = sublayer->frame().x() + sublayer->frame().width() + 1.0;
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(button(*layer, QStringLiteral("mouseToggle"))->text(), QStringLiteral("M"));
    EXPECT_EQ(button(*layer, QStringLiteral("keypressToggle"))->tooltip(),
              QStringLiteral("Toggle keypress animations"));
    EXPECT_EQ(button(*layer, QStringLiteral("mouseToggle"))->selected(), segment->mouseClicksEnabled());

    // Without thumbnails the row sits at the segment's origin, in the
    // container's coordinates.
    EXPECT_EQ(layer->actionsLayer()->frame().topLeft(), QPointF(10, 20));
    EXPECT_DOUBLE_EQ(layer->actionsLayer()->frame().width(), 20.0 * names.size());

    // Removing the segment layer takes its row out of the container.
    layer->removeFromSuperlayer();
    EXPECT_FALSE(layer->actionsLayer()->superlayer());

    // Shapes have no row; a missing container shows nothing.
    const auto shape = place(ShapeSegment::shapeSegmentOfType(2, MediaTime::zero(), MediaTime::make(4, 1)),
                             QRectF(0, 0, 100, 32));
    EXPECT_FALSE(shape->actionsLayer());
    auto orphan = SegmentLayer::layerWithSegment(recording.screenSegment(), group);
    orphan->addSegmentActions(nullptr);
    ASSERT_TRUE(orphan->actionsLayer());
    EXPECT_FALSE(orphan->actionsLayer()->superlayer());
    EXPECT_EQ(orphan->actionsLayer()->sublayers().size(), std::size_t(names.size()));
}

TEST_F(SegmentActionsTest, ButtonsTakeClicksInsideTheirAreaOnly)
{
    const auto project = Project::project();
    const auto segment = recording.screenSegment();
    ASSERT_TRUE(project->addSegment(segment));
    const auto other = ShapeSegment::shapeSegmentOfType(2, MediaTime::zero(), MediaTime::make(4, 1));
    ASSERT_TRUE(project->addSegment(other));
    const auto layer = place(segment, QRectF(10, 20, 300, 32));
    ButtonLayer *mouse = button(*layer, QStringLiteral("mouseToggle"));
    ASSERT_TRUE(mouse);
    const bool before = segment->mouseClicksEnabled();

    // A click in the middle of "M" toggles the mouse animations.
    ASSERT_TRUE(press(centreOf(*mouse)));
    EXPECT_EQ(mouse->state(), 2);
    EXPECT_TRUE(mouse->isTrackingPress());
    release(centreOf(*mouse));
    EXPECT_EQ(segment->mouseClicksEnabled(), !before);
    EXPECT_EQ(mouse->selected(), !before);
    EXPECT_EQ(mouse->state(), 0);
    EXPECT_FALSE(mouse->isTrackingPress());

    // Just outside its area (below the row, and right of the last button)
    // nothing takes the press.
    EXPECT_FALSE(press(widgetPoint(*mouse, QPointF(6, -1))));
    const plat::LayerPtr last = layer->actionsLayer()->sublayers().back();
    EXPECT_FALSE(press(widgetPoint(*last, QPointF(12.5, 6))));
    const QPointF lastInside = widgetPoint(*last, QPointF(11.5, 6));
    EXPECT_TRUE(press(lastInside));
    release(widgetPoint(*last, QPointF(40, 40)));

    // Dragged out and released outside: no action.
    ASSERT_TRUE(press(centreOf(*mouse)));
    drag(widgetPoint(*mouse, QPointF(30, 30)));
    EXPECT_EQ(mouse->state(), 0);
    drag(centreOf(*mouse));
    EXPECT_EQ(mouse->state(), 2);
    drag(widgetPoint(*mouse, QPointF(30, 30)));
    release(widgetPoint(*mouse, QPointF(30, 30)));
    EXPECT_EQ(segment->mouseClicksEnabled(), !before);
    EXPECT_FALSE(mouse->isTrackingPress());

    // Escape ends a press without the action.
    ASSERT_TRUE(press(centreOf(*mouse)));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&stage.host, &escape);
    EXPECT_FALSE(mouse->isTrackingPress());
    release(centreOf(*mouse));
    EXPECT_EQ(segment->mouseClicksEnabled(), !before);
    EXPECT_EQ(mouse->state(), 2);

    // "K" switches key presses on and selects the key-press segment alone.
    other->select();
    ButtonLayer *keys = button(*layer, QStringLiteral("keypressToggle"));
    ASSERT_TRUE(press(centreOf(*keys)));
    release(centreOf(*keys));
    EXPECT_TRUE(segment->keypressesEnabled());
    EXPECT_TRUE(keys->selected());
    ASSERT_TRUE(segment->keypressSegment());
    EXPECT_TRUE(segment->keypressSegment()->selected());
    EXPECT_FALSE(other->selected());
    // Off again: the row selects nothing else.
    ASSERT_TRUE(press(centreOf(*keys)));
    release(centreOf(*keys));
    EXPECT_FALSE(segment->keypressesEnabled());
    EXPECT_FALSE(keys->selected());
    EXPECT_FALSE(other->selected());

    // A change made elsewhere reaches the button on the main queue.
    segment->setMouseClicksEnabled(before);
    EXPECT_TRUE(spinUntil([&] { return mouse->selected() == before; }));
}

TEST_F(SegmentActionsTest, TheRowFollowsTheThumbnailHidesWithoutRoomAndMovesWithADrag)
{
    group->thumbnails = true;
    const auto segment = recording.screenSegment();
    const auto layer = place(segment, QRectF(10, 20, 300, 32));
    // Wait for the movie's still (placed at its own size once it arrives),
    // then lay out again.
    ASSERT_TRUE(spinUntil([&] { return !segment->thumbnailImage().isNull(); }, 30000));
    const plat::LayerPtr still = LayerAdditions::sublayerWithName(*layer->trackLayer(),
                                                                  QStringLiteral("videoThumbIcon"));
    ASSERT_TRUE(still);
    ASSERT_TRUE(spinUntil([&] { return !still->contents().isNull(); }));
    QCoreApplication::processEvents();
    LayerNoAnimation::beginNoAnimation();
    layer->setFrame(QRectF(10, 20, 300, 32), RedrawReasonPtr());
    LayerNoAnimation::endNoAnimation();
    ASSERT_GT(layer->thumbnailEndsAt(), 0);
    container->setNeedsLayout();
    stage.root->layoutIfNeeded();
    const QRectF row = layer->actionsLayer()->frame();
    EXPECT_DOUBLE_EQ(row.x(), 10 + layer->thumbnailEndsAt() + 4.0);
    EXPECT_DOUBLE_EQ(row.y(), 20 + 32 - 16.0);
    EXPECT_FLOAT_EQ(layer->actionsLayer()->opacity(), 0.5f);

    // Highlighted rows stay highlighted through layouts.
    layer->highlightActions();
    container->setNeedsLayout();
    stage.root->layoutIfNeeded();
    EXPECT_FLOAT_EQ(layer->actionsLayer()->opacity(), 1.0f);
    layer->toneDownActions();

    // No room after the thumbnail: hidden; room again: shown.
    group->thumbnails = false;
    LayerNoAnimation::beginNoAnimation();
    layer->setFrame(QRectF(10, 20, layer->thumbnailEndsAt() + 5, 32), RedrawReasonPtr());
    LayerNoAnimation::endNoAnimation();
    container->setNeedsLayout();
    stage.root->layoutIfNeeded();
    EXPECT_FLOAT_EQ(layer->actionsLayer()->opacity(), 0.0f);
    LayerNoAnimation::beginNoAnimation();
    layer->setFrame(QRectF(10, 20, 300, 32), RedrawReasonPtr());
    LayerNoAnimation::endNoAnimation();
    container->setNeedsLayout();
    stage.root->layoutIfNeeded();
    EXPECT_FLOAT_EQ(layer->actionsLayer()->opacity(), 0.5f);

    // While dragged the row moves against the drag offset, like the block.
    segment->setSegmentIsBeingDragged(true);
    segment->dragState()->setDraggingOffsetInPixels(QSizeF(-30, 0));
    EXPECT_DOUBLE_EQ(
        ActionsLayoutManager::frameForActionsLayer(*std::dynamic_pointer_cast<ActionsLayer>(layer->actionsLayer())).x(),
        layer->thumbnailEndsAt() + 4.0 + 30.0);
    EXPECT_DOUBLE_EQ(layer->actionsLayer()->zPosition(), 19.0);
    segment->setSegmentIsBeingDragged(false);
    EXPECT_DOUBLE_EQ(layer->actionsLayer()->zPosition(), 17.0);

    // A divider drag of a splitter stops the animation until that splitter
    // resizes without one.
    int splitter = 0;
    int otherSplitter = 0;
    auto &centre = plat::NotificationCenter::defaultCenter();
    centre.post(kSplitViewDidResizeSubviewsNotification, &splitter, {{kSplitViewDividerIndexKey, 0}});
    EXPECT_FALSE(layout->animateMovement());
    centre.post(kSplitViewDidResizeSubviewsNotification, &otherSplitter);
    EXPECT_FALSE(layout->animateMovement());
    centre.post(kSplitViewDidResizeSubviewsNotification, &splitter);
    EXPECT_TRUE(layout->animateMovement());
}

// A real splitter announced once (asked twice): the user's divider drag
// stops the rows' animation, the splitter's own resize brings it back.
TEST_F(SegmentActionsTest, ADividerDraggedByTheUserStopsTheRowsAnimationUntilItsSplitterResizes)
{
    QSplitter splitter(Qt::Vertical);
    splitter.setOpaqueResize(true);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.resize(200, 300);
    ActionsLayoutManager::announceResizesOfSplitter(&splitter);
    ActionsLayoutManager::announceResizesOfSplitter(&splitter);
    int dividerPosts = 0;
    int resizePosts = 0;
    const auto token = plat::NotificationCenter::defaultCenter().addObserver(
        kSplitViewDidResizeSubviewsNotification, &splitter, [&](const plat::Notification &notification) {
            ++(notification.userInfo().contains(kSplitViewDividerIndexKey) ? dividerPosts : resizePosts);
        });
    splitter.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(resizePosts, 1);
    EXPECT_TRUE(layout->animateMovement());

    QSplitterHandle *handle = splitter.handle(1);
    const int topBefore = splitter.sizes().at(0);
    const QPointF down = handle->rect().center();
    const QPointF moved = down + QPointF(0, 40);
    auto send = [&](QEvent::Type type, const QPointF &at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, down, Qt::LeftButton);
    send(QEvent::MouseMove, moved, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, moved, Qt::NoButton);
    EXPECT_EQ(splitter.sizes().at(0), topBefore + 40);
    EXPECT_EQ(dividerPosts, 1);
    EXPECT_FALSE(layout->animateMovement());
    EXPECT_EQ(layout->splitDoingTheMovement(), static_cast<const void *>(&splitter));

    splitter.resize(240, 320);
    EXPECT_EQ(resizePosts, 2);
    EXPECT_TRUE(layout->animateMovement());
    EXPECT_EQ(layout->splitDoingTheMovement(), nullptr);
}

TEST_F(SegmentActionsTest, ButtonsHoverPressAndShowTooltipsAsTheirStateAllows)
{
    bool acted = false;
    auto target = std::make_shared<int>(0);
    auto button = ButtonLayer::layerWithSelector([&](ButtonLayer &) { acted = true; }, target);
    button->makeUsSizeOfSmallButton();
    EXPECT_EQ(button->frame(), QRectF(0, 0, 12, 12));
    button->setPosition(QPointF(56, 56));
    button->setTooltip(QStringLiteral("A tip"));
    // The tooltip goes to a "toolTipTarget" above the direct superlayer.
    auto holder = plat::Layer::layer();
    holder->setName(QStringLiteral("toolTipTarget"));
    holder->setFrame(QRectF(0, 0, 200, 100));
    stage.groupLayer->addSublayer(holder);
    holder->addSublayer(button);
    EXPECT_EQ(button->findTargetTooltipLayer(), stage.root);

    // Hover: rollover and a pending tooltip; off again: normal, no tooltip.
    EXPECT_TRUE(hover(centreOf(*button)));
    EXPECT_EQ(button->state(), 1);
    ASSERT_TRUE(button->tooltipLayer());
    EXPECT_EQ(button->tooltipLayer()->superlayer(), stage.root);
    EXPECT_FLOAT_EQ(button->tooltipLayer()->opacity(), 0.0f);
    const auto pending = button->tooltipLayer();
    EXPECT_TRUE(hover(widgetPoint(*button, QPointF(40, 40))));
    EXPECT_EQ(button->state(), 0);
    EXPECT_FALSE(button->tooltipLayer());
    // The cancelled tooltip never shows.
    QElapsedTimer waited;
    waited.start();
    spinUntil([&] { return waited.elapsed() > 1500; }, 2000);
    EXPECT_FLOAT_EQ(pending->opacity(), 0.0f);
    EXPECT_FALSE(pending->superlayer());

    // Left alone, it fades in after the delay.
    hover(centreOf(*button));
    const auto shown = button->tooltipLayer();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(spinUntil([&] { return shown->opacity() == 1.0f; }, 5000));

    // Disabled: no rollover, no press.
    button->setEnabled(false);
    EXPECT_FALSE(hover(centreOf(*button)) && button->state() == 1);
    EXPECT_FALSE(press(centreOf(*button)));
    button->setEnabled(true);

    // Without a target: no state change and no press.
    auto orphan = ButtonLayer::layerWithSelector([&](ButtonLayer &) { acted = true; }, std::weak_ptr<void>());
    orphan->makeUsSizeOfSmallButton();
    orphan->setPosition(QPointF(100, 56));
    holder->addSublayer(orphan);
    EXPECT_FALSE(hover(centreOf(*orphan)) && orphan->state() != 0);
    EXPECT_FALSE(press(centreOf(*orphan)));
    EXPECT_FALSE(acted);

    // Selected buttons swap their fills and show the full label colour.
    EXPECT_EQ(button->attributedTextColour(),
              QColor::fromRgbF((button->textColour().redF()) / 2, button->textColour().greenF() / 2,
                               button->textColour().blueF() / 2, (button->textColour().alphaF() + 1) / 2));
    button->setSelected(true);
    EXPECT_EQ(button->attributedTextColour(), button->textColour());
    button->setState(0);
    button->setSelected(true);
    const QImage selectedImage = button->renderToImage(1.0);
    EXPECT_EQ(selectedImage.pixelColor(6, 6).rgb(), button->selectedFill().rgb());
}

// A button that no widget shows has every event outside it: the handlers
// neither throw nor act.
TEST_F(SegmentActionsTest, AButtonNoWidgetShowsTakesNoEvents)
{
    bool acted = false;
    auto target = std::make_shared<int>(0);
    auto button = ButtonLayer::layerWithSelector([&](ButtonLayer &) { acted = true; }, target);
    button->makeUsSizeOfSmallButton();
    const QPointF inside(6, 6);
    QMouseEvent move(QEvent::MouseMove, inside, inside, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent down(QEvent::MouseButtonPress, inside, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_THROW(button->eventWithinLayerFrame(move), plat::Exception);
    button->setState(1);
    EXPECT_NO_THROW(button->mouseMoved(move));
    EXPECT_EQ(button->state(), 0);
    EXPECT_FALSE(button->tooltipLayer());
    EXPECT_NO_THROW(EXPECT_FALSE(button->mouseDown(down)));
    EXPECT_NO_THROW(button->mouseDragged(move));
    EXPECT_EQ(button->state(), 0);
    EXPECT_FALSE(button->isTrackingPress());
    EXPECT_FALSE(acted);
}

// The timeline's event layers answer the mouse location, the hit test and
// the tooltip for a point exactly as the base library's event layers do:
// "NoView" without a widget, minimum edges inside and maximum edges outside,
// and only the base library's event layers among the sublayers give a
// tooltip (one without a tooltip gives none rather than the parent's).
TEST_F(SegmentActionsTest, TimelineEventLayersAnswerAsTheBaseLibrarysEventLayers)
{
    const auto check = [](const auto &parent, const char *kind) {
        SCOPED_TRACE(kind);
        LayerNoAnimation::beginNoAnimation();
        auto root = plat::Layer::layer();
        parent->setFrame(QRectF(10, 10, 60, 60));
        parent->setTooltip(QStringLiteral("parent"));
        auto talking = CALayerWithEvents::layer();
        talking->setFrame(QRectF(0, 0, 20, 20));
        talking->setTooltip(QStringLiteral("talking"));
        auto timelineLayer = std::make_shared<LayerWithEvents>();
        timelineLayer->setFrame(QRectF(20, 0, 20, 20));
        timelineLayer->setTooltip(QStringLiteral("timeline"));
        auto silent = CALayerWithEvents::layer();
        silent->setFrame(QRectF(40, 0, 20, 20));
        root->addSublayer(parent);
        parent->addSublayer(talking);
        parent->addSublayer(timelineLayer);
        parent->addSublayer(silent);
        LayerNoAnimation::endNoAnimation();

        const struct
        {
            QPointF point;
            QString tooltip;
        } tooltips[] = {
            {{0, 0}, QStringLiteral("talking")},
            {{19.5, 10}, QStringLiteral("talking")},
            {{20, 10}, QStringLiteral("parent")},
            {{30, 10}, QStringLiteral("parent")},
            {{45, 10}, QString()},
            {{60, 10}, QStringLiteral("parent")},
            {{10, 20}, QStringLiteral("parent")},
        };
        for (const auto &c : tooltips) {
            const QString answer = parent->toolTipForPoint(c.point);
            EXPECT_EQ(answer, c.tooltip) << c.point.x() << "," << c.point.y();
            EXPECT_EQ(answer.isNull(), c.tooltip.isNull()) << c.point.x() << "," << c.point.y();
        }

        // The host is 100 points high and y-up: widget (x, 70) is tree
        // (x, 30), the parent's (x - 10, 20).
        const auto eventAt = [](double x) {
            return QMouseEvent(QEvent::MouseMove, QPointF(x, 70), QPointF(x, 70), Qt::NoButton, Qt::NoButton,
                               Qt::NoModifier);
        };
        try {
            parent->mouseLocationInLayerCoords(eventAt(20));
            ADD_FAILURE() << "no exception without a host";
        } catch (const plat::Exception &e) {
            EXPECT_EQ(e.name(), CALayerWithEvents::kNoViewExceptionName);
            EXPECT_EQ(e.reason(),
                      QStringLiteral("Can't find the location of the mouse - the layer is not hosted in a view"));
        }
        plat::LayerHostWidget host;
        host.resize(100, 100);
        host.setRootLayer(root);
        EXPECT_EQ(parent->mouseLocationInLayerCoords(eventAt(20)), QPointF(10, 20));
        const struct
        {
            double x;
            bool within;
        } hits[] = {{9.5, false}, {10, true}, {69.5, true}, {70, false}};
        for (const auto &c : hits)
            EXPECT_EQ(parent->eventWithinLayerFrame(eventAt(c.x)), c.within) << c.x;
    };
    check(CALayerWithEvents::layer(), "base library");
    check(std::make_shared<LayerWithEvents>(), "timeline");
}
