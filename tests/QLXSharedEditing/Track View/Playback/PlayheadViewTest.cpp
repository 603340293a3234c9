// The playhead read-out's fields, layout and drawing, and the diagnostic
// marker layers.
#include "QLXSharedEditing/Source/Track View/Playback/PlayheadView.h"
#include "QLXSharedEditing/Source/Track View/Playback/TimeLayer.h"
#include "QLXSharedEditing/Source/Track View/Top Level/Markers/RangeMarkerLayer.h"
#include "QLXSharedEditing/Source/Track View/Top Level/Markers/TrackMarkerLayer.h"

#include "tests/QLXSharedEditing/Track View/BackingScale.h"

#include "Platform/Layers/ConstraintLayoutManager.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

plat::MediaTime readOutSeconds(double value) { return plat::MediaTime::makeWithSeconds(value, 600); }

// A read-out of 130 x 26 points in a window of its own, shown, at 30 frames
// a second, reading `seconds`; null when the window was never shown.
PlayheadView *shownReadOut(QWidget &window, double seconds)
{
    window.resize(130, 26);
    auto *view = new PlayheadView(&window);
    view->setGeometry(0, 0, 130, 26);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return nullptr;
    view->setProjectFPS(plat::MediaTime::make(1, 30));
    view->setPlayheadTime(readOutSeconds(seconds));
    return view;
}

QString readOut(const PlayheadView &view)
{
    return QStringList(
               {view.textForField(QStringLiteral("time.hour")), view.textForField(QStringLiteral("time.minute")),
                view.textForField(QStringLiteral("time.second")), view.textForField(QStringLiteral("time.frame"))})
        .join(QLatin1Char(':'));
}

} // namespace

TEST(PlayheadViewTest, FieldsTable)
{
    PlayheadView view;
    struct Case
    {
        plat::MediaTime time;
        plat::MediaTime frameDuration;
        const char *expected;
    } cases[] = {
        {readOutSeconds(75.5), plat::MediaTime::make(1, 30), "00:01:15:15"},
        {readOutSeconds(25 * 3600 + 2), plat::MediaTime::make(1, 30), "01:00:02:00"},
        {readOutSeconds(1.5), plat::MediaTime::zero(), "00:00:01:00"},
        {readOutSeconds(1.5), plat::MediaTime::invalid(), "00:00:01:00"},
        {plat::MediaTime::invalid(), plat::MediaTime::make(1, 25), "00:00:00:00"},
    };
    for (const Case &c : cases) {
        view.setProjectFPS(c.frameDuration);
        view.setPlayheadTime(c.time);
        EXPECT_EQ(readOut(view), QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(view.textForField(QStringLiteral("label.minute")), QStringLiteral("MIN"));
    EXPECT_EQ(view.textForField(QStringLiteral("label.frame")), QStringLiteral("FR"));
    EXPECT_EQ(view.textForField(QStringLiteral("separator.hour")), QStringLiteral(":"));
}

TEST(PlayheadViewTest, LayoutCaptionsAndDrawnDigits)
{
    QWidget window;
    PlayheadView *view = shownReadOut(window, 15);
    ASSERT_TRUE(view) << "the window was never shown";
    view->flushPendingChanges();
    auto time = view->timeLayer();
    const QRectF minuteSeparator = view->fieldLayer(QStringLiteral("separator.minute"))->frame();
    EXPECT_NEAR(minuteSeparator.center().x(), time->bounds().width() / 2.0, 0.51);
    const QRectF second = view->fieldLayer(QStringLiteral("time.second"))->frame();
    EXPECT_NEAR(second.left(), minuteSeparator.right() + 1, 1e-6);
    const QRectF caption = view->fieldLayer(QStringLiteral("label.second"))->frame();
    EXPECT_NEAR(caption.y(), 0, 1e-6); // scale 1: on the bottom (y grows upwards)
    EXPECT_NEAR(caption.width(), second.width(), 1e-6);

    // At scale 2 the captions end two points up; passes repeat exactly.
    time->setContentsScale(2.0);
    time->layoutSublayers();
    EXPECT_NEAR(view->fieldLayer(QStringLiteral("label.second"))->frame().top(), 2, 1e-6);
    const QRectF once = view->fieldLayer(QStringLiteral("label.hour"))->frame();
    time->layoutSublayers();
    EXPECT_EQ(view->fieldLayer(QStringLiteral("label.hour"))->frame(), once);
    time->setContentsScale(1.0);
    time->layoutSublayers();

    // The seconds field shows its digits: the picture changes with them and
    // the minutes field stays.
    const auto grabField = [&](const QString &name) {
        view->flushPendingChanges();
        const QRectF frame = view->fieldLayer(name)->frame();
        const QPointF topLeft = view->widgetPointFromLayerPoint(QPointF(frame.left(), frame.bottom()), time.get());
        // The whole tree as the view draws it, cut to the field.
        return view->rootLayer()->renderToImage(1.0).copy(QRect(topLeft.toPoint(), frame.size().toSize()));
    };
    const QImage secondsAt15 = grabField(QStringLiteral("time.second"));
    const QImage minutesAt15 = grabField(QStringLiteral("time.minute"));
    view->setPlayheadTime(readOutSeconds(48));
    const QImage secondsAt48 = grabField(QStringLiteral("time.second"));
    EXPECT_NE(secondsAt48, secondsAt15);
    EXPECT_EQ(grabField(QStringLiteral("time.minute")), minutesAt15);
}

// The digits on a screen of scale 1 and then of scale 2, as the view's host
// hands its layers the scale: at 2 each field is drawn for two pixels a
// point, so its digits cover twice the width and height at twice the place
// (drawn at 1 and not stretched they would be half the size; stretched, they
// would be blurred: few pixels at full strength).
TEST(PlayheadViewTest, DigitsAreDrawnAtScalesOneAndTwo)
{
    QWidget window;
    PlayheadView *view = shownReadOut(window, 75.5); // 00:01:15:15
    ASSERT_TRUE(view) << "the window was never shown";
    auto root = view->rootLayer();
    auto time = view->timeLayer();
    // The pixels of a field's digits (where the picture differs from the one
    // without the field by a quarter of the most): their box in the view's
    // pixels, their number and how many differ at least nine tenths as much
    // as the most.
    struct Ink
    {
        QRect box;
        int inked = 0;
        int strong = 0;
    };
    auto inkOf = [&](const QString &name, int scale) {
        vktest::offerBackingScale(*root, scale, view);
        view->flushPendingChanges();
        const auto field = view->fieldLayer(name);
        EXPECT_EQ(field->mask()->contents().width(), int(std::ceil(field->bounds().width() * scale)))
            << "drawn for the scale";
        const QImage shown = root->renderToImage(scale);
        field->setHidden(true);
        const QImage without = root->renderToImage(scale);
        field->setHidden(false);
        const QRectF frame = field->frame();
        const QPointF topLeft = view->widgetPointFromLayerPoint(QPointF(frame.left(), frame.bottom()), time.get());
        const QRect pixels = QRectF(topLeft * scale, frame.size() * scale).toAlignedRect().intersected(shown.rect());
        std::vector<std::pair<QPoint, int>> differing;
        int strongest = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const int d = vktest::colourDistance(shown.pixelColor(x, y), without.pixelColor(x, y));
                if (d > 0) {
                    differing.emplace_back(QPoint(x, y), d);
                    strongest = std::max(strongest, d);
                }
            }
        Ink ink;
        for (const auto &[point, d] : differing) {
            if (d * 4 < strongest)
                continue;
            ink.box |= QRect(point, QSize(1, 1));
            ++ink.inked;
            if (d * 10 >= strongest * 9)
                ++ink.strong;
        }
        return ink;
    };
    for (const char *name : {"time.minute", "time.second", "time.frame"}) {
        SCOPED_TRACE(name);
        const Ink one = inkOf(QString::fromLatin1(name), 1);
        const Ink two = inkOf(QString::fromLatin1(name), 2);
        ASSERT_GE(one.box.width(), 5);
        ASSERT_GE(one.box.height(), 5);
        EXPECT_NEAR(two.box.left(), 2 * one.box.left(), 2);
        EXPECT_NEAR(two.box.top(), 2 * one.box.top(), 2);
        EXPECT_NEAR(two.box.width(), 2 * one.box.width(), 3);
        EXPECT_NEAR(two.box.height(), 2 * one.box.height(), 3);
        // Drawn for scale 2, over a third of the digits' pixels are at full
        // strength; stretched from scale 1, about a tenth.
        EXPECT_GE(two.strong * 4, two.inked) << two.strong << " of " << two.inked << " at full strength";
    }
    vktest::offerBackingScale(*root, 1, view);
}

TEST(MarkerLayersTest, RangeMarkerOffsetsAndBar)
{
    auto first = RangeMarkerLayer::layerRepresenting(100, 10, 60, 0, QStringLiteral("drag"));
    EXPECT_EQ(first->ourOffset(), 30);
    EXPECT_EQ(first->name(), QStringLiteral("drag"));
    auto third = RangeMarkerLayer::layerRepresenting(100, 10, 60, 2, QStringLiteral("intersection"));
    EXPECT_EQ(third->ourOffset(), 110);
    EXPECT_EQ(third->sublayerNamed(QStringLiteral("range"))->frame().width(), 50);
    third->setMin(40, 40);
    EXPECT_EQ(third->sublayerNamed(QStringLiteral("range"))->frame().width(), 0);

    // Laid out in a superlayer: the plate reaches ourOffset above its top.
    auto super = plat::Layer::layer();
    super->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    super->setFrame(QRectF(0, 0, 400, 100));
    super->addSublayer(third);
    super->layoutIfNeeded();
    third->layoutIfNeeded();
    EXPECT_NEAR(third->markerLayer()->frame().height(), 100 + 110, 1e-6);
}

TEST(MarkerLayersTest, TrackMarkerTakesTheScaleOnceThereIsAMainWindow)
{
    QWidget *mainWindow = nullptr;
    TrackMarkerLayer::setMainWindowProvider([&mainWindow] { return mainWindow; });
    auto marker = TrackMarkerLayer::trackMarkerWithName(QStringLiteral("track 3"));
    EXPECT_FALSE(marker->scaleTakenFromWindow());
    QWidget window;
    window.show();
    mainWindow = &window;
    EXPECT_TRUE(QTest::qWaitFor([&] { return marker->scaleTakenFromWindow(); }, 3000));
    TrackMarkerLayer::setMainWindowProvider({});
    marker->setText(QStringLiteral("3"));
    EXPECT_EQ(marker->text(), QStringLiteral("3"));
}
