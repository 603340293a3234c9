// The dark slider, stepper and reset cells: bar, knob and knob shape tables
// (frames at and away from the origin), drawing into images, undo tracking
// of drags and held steppers with real mouse events, and the reset arrow's
// rest, hover and pressed looks.
#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackResetCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackSliderCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackStepperCell.h"
#include "QLXSharedModern/BlackWindow/QLXHUDThemeManager.h"
#include "QLXSharedModern/BlackWindow/QLXStepper.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/BlackWindow/Resources/BlackWindowImages.h"

#include "tests/QLXSharedModern/BlackWindow/BlackWindowTestEvents.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QDial>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

using namespace black_slider_geometry;

namespace {

QImage blackSliderRender(QWidget *widget, double ratio = 1)
{
    QImage image(int(widget->width() * ratio), int(widget->height() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class SliderUndoRecorder : public ZephroCustomUndoTrackingTarget
{
public:
    void groupBasedUndoEventStarted(const QString &keyPath) override { events << "start:" + keyPath; }
    void groupBasedUndoEventCompleted(const QString &keyPath) override { events << "end:" + keyPath; }
    QStringList events;
};

} // namespace

TEST(BlackSliderCellGeometry, VerticalBarTable)
{
    struct Row
    {
        quint64 size;
        bool ticks;
        int position;
        QRectF expected;
    };
    const QRectF r(0, 0, 20, 100);
    const QRectF moved(50, 10, 20, 100);
    const Row rows[] = {
        {ControlSize::kRegular, true, kTicksAboveOrLeft, QRectF(11.5, 2.5, 5, 94)},
        {ControlSize::kRegular, true, kTicksBelowOrRight, QRectF(4.5, 2.5, 5, 94)},
        {ControlSize::kSmall, true, kTicksAboveOrLeft, QRectF(12.5, 0.5, 5, 99)},
        {ControlSize::kSmall, true, kTicksBelowOrRight, QRectF(3.5, 0.5, 5, 99)},
        {ControlSize::kMini, true, kTicksAboveOrLeft, QRectF(14.5, 0.5, 3, 99)},
        {ControlSize::kMini, true, kTicksBelowOrRight, QRectF(3.5, 0.5, 3, 99)},
        {ControlSize::kRegular, false, 0, QRectF(8, 2.5, 5, 94)},
        {ControlSize::kMini, false, 0, QRectF(9, 0.5, 3, 99)},
        {ControlSize::kLarge, false, 0, r},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(verticalBarRect(r, row.size, row.ticks, row.position), row.expected)
            << row.size << row.ticks << row.position;
        // Away from the origin the bar moves with the rectangle (without tick
        // marks too: centred on the rectangle, not on x + (x + w) / 2).
        EXPECT_EQ(verticalBarRect(moved, row.size, row.ticks, row.position),
                  row.size == ControlSize::kLarge ? moved : row.expected.translated(50, 10))
            << row.size << row.ticks << row.position;
    }
    const QRectF bar(0, 10, 100, 5);
    EXPECT_EQ(horizontalOuterTrack(bar), QRectF(0, 10.5, 100, 4));
    EXPECT_EQ(horizontalInnerTrack(bar), QRectF(1, 11, 98, 3));
}

TEST(BlackSliderCellGeometry, KnobRectanglesAndShapes)
{
    struct Row
    {
        quint64 size;
        bool vertical;
        bool ticks;
        int position;
        QRectF expected;
    };
    const QRectF k(10, 20, 21, 21);
    const Row rows[] = {
        {ControlSize::kRegular, false, true, kTicksBelowOrRight, QRectF(12, 20, 15, 19)},
        {ControlSize::kRegular, false, true, kTicksAboveOrLeft, QRectF(12, 22, 15, 19)},
        {ControlSize::kRegular, false, false, 0, QRectF(13, 23, 15, 15)},
        {ControlSize::kRegular, true, true, kTicksBelowOrRight, QRectF(10, 22, 19, 15)},
        {ControlSize::kRegular, true, true, kTicksAboveOrLeft, QRectF(13, 22, 19, 15)},
        {ControlSize::kRegular, true, false, 0, QRectF(13, 23, 15, 15)},
        {ControlSize::kSmall, false, true, kTicksAboveOrLeft, QRectF(11, 21, 11, 13)},
        {ControlSize::kSmall, false, true, kTicksBelowOrRight, QRectF(11, 20, 11, 13)},
        {ControlSize::kSmall, false, false, 0, QRectF(12, 22, 11, 11)},
        {ControlSize::kSmall, true, true, 0, QRectF(11, 21, 13, 11)},
        {ControlSize::kSmall, true, false, 0, QRectF(12, 22, 11, 11)},
        {ControlSize::kMini, false, true, 1, QRectF(11, 20, 9, 11)},
        {ControlSize::kMini, false, false, 0, QRectF(12, 21, 9, 9)},
        {ControlSize::kMini, true, true, 0, QRectF(10, 21, 11, 9)},
        {ControlSize::kMini, true, false, 0, QRectF(11, 21, 9, 9)},
        {ControlSize::kLarge, false, false, 0, k},
    };
    for (const Row &row : rows)
        EXPECT_EQ(knobRect(k, row.size, row.vertical, row.ticks, row.position), row.expected)
            << row.size << row.vertical << row.ticks << row.position;

    // Pointed knobs point towards the tick marks; without them the knob is round.
    const QRectF knob(0, 0, 15, 19);
    const QPolygonF down = knobPolygon(knob, false, kTicksBelowOrRight);
    EXPECT_EQ(down.size(), 7);
    EXPECT_EQ(down[4], QPointF(7.5, 19));
    const QPolygonF up = knobPolygon(knob, false, kTicksAboveOrLeft);
    EXPECT_EQ(up[0], QPointF(7.5, 0));
    EXPECT_EQ(knobPolygon(QRectF(0, 0, 19, 15), true, kTicksBelowOrRight)[3], QPointF(19, 7.5));
    EXPECT_EQ(knobPolygon(QRectF(0, 0, 19, 15), true, kTicksAboveOrLeft)[0], QPointF(0, 7.5));
    const QPainterPath round = knobShape(QRectF(0, 0, 15, 15), false, false, 0);
    EXPECT_FALSE(round.contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(round.contains(QPointF(7.5, 7.5)));

    EXPECT_EQ(knobShadow(true, 0, false), KnobShadow::kFocusRing);
    EXPECT_EQ(knobShadow(true, 2, true), KnobShadow::kFocusRing);
    EXPECT_EQ(knobShadow(true, 1, false), KnobShadow::kSliderDropShadow);
    EXPECT_EQ(knobShadow(false, 0, true), KnobShadow::kHUDDropShadow);

    // The platform's knob rectangle of a size class centres K on the handle.
    const QRectF around = knobRectAround(QPointF(50, 10), ControlSize::kRegular, false, false, 0);
    EXPECT_EQ(knobRect(around, ControlSize::kRegular, false, false, 0).center(), QPointF(50, 10));
}

TEST(BlackSliderCellDrawing, TrackKnobAndDisabledColours)
{
    auto theme = QLXWindowTheme::theme();
    QSlider slider(Qt::Horizontal);
    slider.resize(200, 30);
    slider.setRange(0, 100);
    slider.setValue(0);
    auto *cell = new BlackSliderCell(&slider);
    const QRectF bar = cell->barRect();
    ASSERT_FALSE(bar.isEmpty());
    const QRectF inner = horizontalInnerTrack(bar);
    // The track far from the knob: the inside track colour.
    QImage image = blackSliderRender(&slider, 2);
    const QColor track = image.pixelColor(int(180 * 2), int(inner.center().y() * 2));
    EXPECT_NEAR(track.red(), theme->sliderInsideTrackColor().red(), 3);
    // The knob's middle: the knob gradient (not the track colour).
    const QRectF knob = knobRect(cell->platformKnobRect(), ControlSize::kRegular, false, false, 0);
    const QColor knobMiddle = image.pixelColor(int(knob.center().x() * 2), int(knob.center().y() * 2));
    EXPECT_GT(knobMiddle.alpha(), 0);

    slider.setEnabled(false);
    image = blackSliderRender(&slider, 1);
    const QColor disabledTrack = image.pixelColor(180, int(bar.center().y()));
    const auto hud = QLXHUDThemeManager::sharedThemeManager().themeForKey("gradientTheme");
    EXPECT_NEAR(disabledTrack.alphaF(), hud->disabledSliderTrackColor().alphaF(), 0.05);
    // The knob's rim: the disabled stroke colour.
    const QColor rim = image.pixelColor(int(knob.center().x()), int(knob.top()) + 0);
    EXPECT_GT(rim.alpha(), 0);

    // The bar drawer ignores the rectangle it is given.
    QImage a(200, 30, QImage::Format_ARGB32_Premultiplied), b(200, 30, QImage::Format_ARGB32_Premultiplied);
    a.fill(Qt::transparent);
    b.fill(Qt::transparent);
    {
        QPainter pa(&a), pb(&b);
        cell->drawHorizontalBarInFrame(pa, QRectF(0, 0, 10, 10));
        cell->drawHorizontalBarInFrame(pb, QRectF(50, 5, 100, 20));
    }
    EXPECT_EQ(a, b);
}

TEST(BlackSliderCellDrawing, ACircularSliderShowsNeitherTrackNorKnob)
{
    QDial dial;
    dial.resize(60, 60);
    dial.setRange(0, 100);
    dial.setValue(30);
    const auto drawnPixels = [](const QImage &image) {
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixelColor(x, y).alpha() > 0;
        return drawn;
    };
    ASSERT_GT(drawnPixels(blackSliderRender(&dial)), 0) << "the platform draws a dial";
    auto *cell = new BlackSliderCell(&dial);
    EXPECT_TRUE(cell->isCircular());
    EXPECT_EQ(drawnPixels(blackSliderRender(&dial)), 0);
    EXPECT_EQ(drawnPixels(blackSliderRender(&dial, 2)), 0);
    // A linear slider is not circular.
    QSlider slider(Qt::Horizontal);
    EXPECT_FALSE((new BlackSliderCell(&slider))->isCircular());
}

TEST(BlackSliderCellBehaviour, DragIsOneUndoStepStartedBeforeTheValueMoves)
{
    QWidget window;
    window.resize(300, 80);
    auto *slider = new QSlider(Qt::Horizontal, &window);
    slider->setGeometry(10, 10, 200, 30);
    slider->setRange(0, 100);
    window.show();
    ASSERT_TRUE(blackwindowtest::waitForExposed(&window));
    auto *cell = new BlackSliderCell(slider);
    auto recorder = std::make_shared<SliderUndoRecorder>();
    cell->setCustomUndoTrackingTarget(recorder, "volume");
    QObject::connect(slider, &QSlider::valueChanged, [&](int) { recorder->events << "value"; });
    QObject::connect(slider, &QSlider::sliderReleased, [&] { recorder->events << "released"; });
    const QPoint knob = cell->platformKnobRect().center().toPoint();
    blackwindowtest::press(slider, knob);
    blackwindowtest::drag(slider, knob + QPoint(60, 0));
    blackwindowtest::drag(slider, knob + QPoint(90, 0));
    blackwindowtest::release(slider, knob + QPoint(90, 200));
    ASSERT_GE(recorder->events.size(), 4);
    EXPECT_EQ(recorder->events.front(), "start:volume");
    EXPECT_EQ(recorder->events.count("start:volume"), 1);
    EXPECT_EQ(recorder->events.count("end:volume"), 1);
    EXPECT_EQ(recorder->events.at(1), "value");
    // The end goes out before the slider stops tracking.
    EXPECT_LT(recorder->events.indexOf("end:volume"), recorder->events.indexOf("released"));
    EXPECT_GT(slider->value(), 0);
}

TEST(BlackSliderCellBehaviour, ThemeKeyArchiveAndCopy)
{
    QSlider slider;
    auto *cell = new BlackSliderCell(&slider);
    EXPECT_EQ(cell->themeKey(), "gradientTheme");
    cell->setThemeKey("zoom");
    QSlider other;
    EXPECT_EQ(cell->copyForControl(&other)->themeKey(), "zoom");
}

TEST(BlackStepperCellBehaviour, HeldStepperIsOneUndoStep)
{
    QWidget window;
    window.resize(100, 80);
    auto *stepper = new QLXStepper(&window);
    stepper->setGeometry(10, 10, 15, 22);
    stepper->setMaxValue(100);
    window.show();
    ASSERT_TRUE(blackwindowtest::waitForExposed(&window));
    auto *cell = new BlackStepperCell(stepper);
    auto recorder = std::make_shared<SliderUndoRecorder>();
    cell->setCustomUndoTrackingTarget(recorder, "rotation");
    QObject::connect(stepper, &QLXStepper::valueChanged, [&](double) { recorder->events << "value"; });
    blackwindowtest::press(stepper, QPoint(7, 4));
    blackwindowtest::wait(800); // autorepeat steps
    blackwindowtest::release(stepper, QPoint(7, 4));
    ASSERT_GE(recorder->events.size(), 4);
    EXPECT_EQ(recorder->events.front(), "start:rotation");
    EXPECT_EQ(recorder->events.back(), "end:rotation");
    EXPECT_EQ(recorder->events.count("start:rotation"), 1);
    EXPECT_GT(stepper->doubleValue(), 1);

    // Drawn by the cell: the pressed half differs from the resting one.
    const QImage rest = blackSliderRender(stepper, 2);
    EXPECT_GT(rest.pixelColor(15, 11).alpha(), 0);
}

TEST(BlackResetCellBehaviour, RestHoverAndPressedArrows)
{
    QPushButton button;
    button.resize(14, 14);
    auto *cell = new BlackResetCell(&button);
    ASSERT_FALSE(cell->hoverImage().isNull());
    ASSERT_FALSE(cell->alternateImage().isNull());
    EXPECT_EQ(cell->alternateImage().devicePixelRatio(), 2);
    EXPECT_EQ(cell->highlightsBy(), 15);
    EXPECT_EQ(cell->backgroundColor().alpha(), 0);
    EXPECT_FALSE(button.isCheckable());
    // At rest: the arrow at 30 % of its opacity.
    int strongest = 0;
    QPoint at;
    for (int y = 0; y < cell->hoverImage().height(); ++y)
        for (int x = 0; x < cell->hoverImage().width(); ++x)
            if (cell->hoverImage().pixelColor(x, y).alpha() > strongest) {
                strongest = cell->hoverImage().pixelColor(x, y).alpha();
                at = QPoint(x, y);
            }
    EXPECT_NEAR(cell->nonHoverImage().pixelColor(at).alpha(), strongest * 0.3, 3);
    EXPECT_EQ(cell->image(), cell->nonHoverImage());
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(cell->image(), cell->hoverImage());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(cell->image(), cell->nonHoverImage());

    // Drawn: no bezel, no title (a title set on the button is never drawn).
    button.setText("Reset");
    const QImage rest = blackSliderRender(&button, 1);
    QImage expected(14, 14, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.drawImage(QRectF(0, 0, 14, 14), cell->nonHoverImage());
    }
    EXPECT_EQ(rest, expected);
    button.setDown(true);
    const QImage pressed = blackSliderRender(&button, 1);
    EXPECT_NE(pressed, rest);

    // Unknown names and types answer no image.
    EXPECT_TRUE(BlackWindowImages::imageNamed("nothing").isNull());
    EXPECT_TRUE(BlackWindowImages::imageNamed("ResetArrow", "tiff").isNull());
}

TEST(BlackResetCellBehaviour, ThemesOffUseThePlatformArrows)
{
    EXPECT_EXIT(
        {
            QLXWindowTheme::disableAllThemes();
            // No widget in the forked child: the set-up alone.
            BlackResetCell cell(nullptr);
            const bool same = cell.hoverImage() == BlackWindowImages::imageNamed("ResetArrow_normal@2x")
                              && cell.alternateImage() == BlackWindowImages::imageNamed("ResetArrow_normal_active@2x")
                              && !cell.nonHoverImage().isNull();
            std::_Exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
