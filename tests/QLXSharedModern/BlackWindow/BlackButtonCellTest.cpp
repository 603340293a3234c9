// The dark button cell: geometry of every bezel and of check boxes and
// radio buttons as tables (frames at and away from the origin), the choice
// of fills and borders, drawing into images at pixel ratios 1 and 2 with
// pixel samples, hover, undo tracking through real presses, key-value
// setting and the cell's archive keys.
#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackButtonCell.h"
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"
#include "QLXSharedModern/BlackWindow/QLXHUDThemeManager.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include "tests/QLXSharedModern/BlackWindow/BlackWindowTestEvents.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

using namespace black_button_geometry;

namespace {

std::shared_ptr<const QLXGradient> blackButtonTestSolid(const QColor &top, const QColor &bottom)
{
    auto gradient = std::make_shared<QLXGradient>();
    gradient->addColor(top, 0);
    gradient->addColor(bottom, 1);
    return gradient;
}

// A table whose textured fills and borders are plain, telling colours.
std::shared_ptr<QLXWindowTheme> blackButtonTestTheme()
{
    auto theme = std::make_shared<QLXWindowTheme>();
    theme->setTexturedButtonGradient(blackButtonTestSolid(Qt::red, Qt::red));
    theme->setTexturedButtonHighlightedGradient(blackButtonTestSolid(Qt::green, Qt::blue));
    theme->setTexturedButtonDisabledGradient(blackButtonTestSolid(Qt::yellow, Qt::yellow));
    theme->setTexturedButtonBorderColor(Qt::white);
    theme->setTexturedButtonHighlightedBorderColor(Qt::white);
    theme->setCheckboxTickColour(Qt::magenta);
    theme->setButtonDropShadow(QLXShadowRef());
    return theme;
}

QImage blackButtonRender(QWidget *widget, double ratio)
{
    QImage image(int(widget->width() * ratio), int(widget->height() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor blackButtonPixel(const QImage &image, double x, double y)
{
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(int(x * ratio), int(y * ratio));
}

bool blackButtonNear(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

class RecordingUndoTarget : public ZephroCustomUndoTrackingTarget
{
public:
    void groupBasedUndoEventStarted(const QString &keyPath) override { events << "start:" + keyPath; }
    void groupBasedUndoEventCompleted(const QString &keyPath) override { events << "end:" + keyPath; }
    QStringList events;
};

} // namespace

TEST(BlackButtonCellGeometry, BezelRectanglesBySizeAndOrigin)
{
    struct Row
    {
        const char *name;
        ButtonRects rects;
        QRectF shape;
        QRectF title;
    };
    const QRectF f(0, 0, 100, 24);
    const QRectF g(40, 30, 100, 24);
    const Row rows[] = {
        // Textured: inset by 1, then aligned to whole points and grown by 0.5.
        {"textured regular", texturedRoundedRects(f, ControlSize::kRegular, 4, 3), QRectF(0.5, 1.5, 99, 21),
         QRectF(1, 2.5, 98, 20)},
        {"textured small", texturedRoundedRects(f, ControlSize::kSmall, 4, 3), QRectF(0.5, 1.5, 99, 22),
         QRectF(1, 3, 98, 21)},
        {"textured mini", texturedRoundedRects(f, ControlSize::kMini, 4, 3), QRectF(0.5, -0.5, 99, 25),
         QRectF(1, 0.5, 98, 24)},
        {"textured regular moved", texturedRoundedRects(g, ControlSize::kRegular, 4, 3), QRectF(40.5, 31.5, 99, 21),
         QRectF(41, 32.5, 98, 20)},
        {"round rect regular", roundRectRects(f, ControlSize::kRegular), QRectF(1.5, 0, 97, 21),
         QRectF(1.5, 1, 97, 21)},
        {"round rect mini", roundRectRects(f, ControlSize::kMini), QRectF(1.5, 1, 97, 19), QRectF(1.5, 2, 97, 19)},
        {"small square", smallSquareRects(f, 30), QRectF(1.5, 0.5, 97, 27), QRectF(1.5, 0.5, 97, 27)},
        {"rounded regular", roundedRects(f, ControlSize::kRegular), QRectF(4.5, 4, 91, 11), QRectF(4.5, 4, 91, 11)},
        {"rounded small", roundedRects(f, ControlSize::kSmall), QRectF(4.5, 5, 91, 12), QRectF(4.5, 6, 91, 12)},
        {"rounded mini", roundedRects(f, ControlSize::kMini), QRectF(0.5, -1, 99, 23), QRectF(0.5, 0, 99, 23)},
        {"recessed regular", recessedRects(f, ControlSize::kRegular), QRectF(1.5, 1.5, 97, 19),
         QRectF(1.5, 1.5, 97, 19)},
        {"recessed small", recessedRects(f, ControlSize::kSmall), QRectF(1.5, 1.5, 97, 20), QRectF(1.5, 2.5, 97, 20)},
        {"recessed moved", recessedRects(g, ControlSize::kRegular), QRectF(41.5, 31.5, 97, 19),
         QRectF(41.5, 31.5, 97, 19)},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.rects.shape, row.shape) << row.name;
        EXPECT_EQ(row.rects.title, row.title) << row.name;
    }
    EXPECT_EQ(texturedRoundedRects(f, ControlSize::kRegular, 4, 3).radius, 4);
    EXPECT_EQ(texturedRoundedRects(f, ControlSize::kSmall, 4, 3).radius, 3);

    EXPECT_EQ(titleRect(f, kMomentaryLightButton), QRectF(5, 0, 90, 22));
    EXPECT_EQ(titleRect(f, kSwitchButton), f);
    const QSizeF icon(16, 10);
    EXPECT_EQ(imageOrigin(g, icon, kImageOnly), QPointF(82, 37));
    EXPECT_EQ(imageOrigin(g, icon, kImageLeft), QPointF(45, 37));
    EXPECT_EQ(imageOrigin(g, icon, kImageRight), QPointF(119, 37));
    EXPECT_EQ(imageOrigin(g, icon, kImageAbove), QPointF(40, 37));
    EXPECT_EQ(imageOrigin(g, icon, kNoImage), QPointF(45, 37));
}

TEST(BlackButtonCellGeometry, CapsuleIsRoundAtBothEnds)
{
    const QPainterPath path = qlx_dark_drawing::capsulePath(QRectF(10, 0, 60, 20), 0.5);
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.left(), 10, 1e-9);
    EXPECT_NEAR(bounds.right(), 70, 1e-9);
    EXPECT_NEAR(bounds.top(), 0.5, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 20.5, 1e-9);
    EXPECT_TRUE(path.contains(QPointF(40, 10)));
    EXPECT_FALSE(path.contains(QPointF(10.5, 1))); // corners are cut
    EXPECT_FALSE(path.contains(QPointF(69.5, 20)));
}

TEST(BlackButtonCellGeometry, CheckBoxAndRadioLayoutTable)
{
    struct Row
    {
        const char *name;
        QRectF frame;
        quint64 size;
        int position;
        bool radio;
        QRectF box;
        QRectF title;
    };
    // Frames 18 high in a view 18 high: y' = y + 0.5.
    const Row rows[] = {
        {"regular left", QRectF(0, 0, 100, 18), ControlSize::kRegular, kImageLeft, false, QRectF(2.5, 2.5, 13, 12),
         QRectF(20.5, -1.5, 79.5, 18)},
        {"regular left radio", QRectF(0, 0, 100, 18), ControlSize::kRegular, kImageLeft, true, QRectF(2.5, 2.5, 13, 13),
         QRectF(20.5, -1.5, 79.5, 18)},
        {"small left", QRectF(0, 0, 100, 18), ControlSize::kSmall, kImageLeft, false, QRectF(0.5, 5, 11, 10),
         QRectF(13.5, 0.5, 86.5, 18)},
        {"mini left", QRectF(0, 0, 100, 18), ControlSize::kMini, kImageLeft, true, QRectF(4.5, 5.5, 9, 9),
         QRectF(17.5, 0.5, 82.5, 18)},
        {"regular image only", QRectF(0, 0, 100, 18), ControlSize::kRegular, kImageOnly, false,
         QRectF(43.5, 2.5, 13, 12), QRectF(0.5, 0.5, 100, 18)},
        {"mini image only", QRectF(0, 0, 100, 18), ControlSize::kMini, kImageOnly, false, QRectF(46.5, 5.5, 9, 8),
         QRectF(0.5, 0.5, 100, 18)},
        {"regular right", QRectF(0, 0, 100, 18), ControlSize::kRegular, kImageRight, false, QRectF(85.5, 2.5, 13, 12),
         QRectF(2.5, -1.5, 78, 18)},
        {"small right", QRectF(0, 0, 100, 18), ControlSize::kSmall, kImageRight, false, QRectF(87.5, 5, 11, 10),
         QRectF(2.5, -0.5, 80, 18)},
        {"other position", QRectF(0, 0, 100, 18), ControlSize::kRegular, kImageBelow, false, QRectF(0.5, 2.5, 13, 12),
         QRectF(0.5, 0.5, 100, 18)},
        // Frames away from the origin: the small box's y, the right box's x
        // and the left title's width keep the frame's origin.
        {"small left moved", QRectF(30, 40, 100, 18), ControlSize::kSmall, kImageLeft, false, QRectF(30.5, 45, 11, 10),
         QRectF(43.5, 40.5, 86.5, 18)},
        {"regular right moved", QRectF(30, 40, 100, 18), ControlSize::kRegular, kImageRight, false,
         QRectF(115.5, 42.5, 13, 12), QRectF(32.5, 38.5, 78, 18)},
    };
    for (const Row &row : rows) {
        // A view 18 high centres the frame: y' = y + 0.5.
        const CheckLayout layout = checkLayout(row.frame, row.size, row.position, row.radio, CheckHost::kPlain, 18);
        EXPECT_EQ(layout.box, row.box) << row.name;
        EXPECT_EQ(layout.title, row.title) << row.name;
    }
    // Inside a table the box is not centred in the view.
    const CheckLayout inTable = checkLayout(QRectF(0, 0, 100, 18), ControlSize::kRegular, kImageLeft, false,
                                            CheckHost::kTableOrOutline, 60);
    EXPECT_EQ(inTable.box.y(), 2.5);
    const CheckLayout plain = checkLayout(QRectF(0, 0, 100, 18), ControlSize::kRegular, kImageLeft, false,
                                          CheckHost::kPlain, 60);
    EXPECT_EQ(plain.box.y(), 23.5);
    const CheckLayout matrix = checkLayout(QRectF(0, 0, 100, 18), ControlSize::kRegular, kImageLeft, false,
                                           CheckHost::kMatrix, 60, 3);
    EXPECT_EQ(matrix.box.y(), 0.5 + 10 - 9 + 2);
}

TEST(BlackButtonCellGeometry, MarksOfTheBox)
{
    const QRectF box(2.5, 2.5, 13, 12);
    const QPolygonF tick = tickPoints(box);
    ASSERT_EQ(tick.size(), 4);
    EXPECT_EQ(tick[0], QPointF(5.5, 6.5));
    EXPECT_EQ(tick[1], QPointF(9, 10.5));
    EXPECT_EQ(tick[3], QPointF(14.5, 0.5)); // two points above the box
    EXPECT_EQ(mixedBar(box).length(), box.width() - 6);
    EXPECT_EQ(radioDot(QRectF(0, 0, 13, 13), ControlSize::kRegular), QRectF(4, 4, 5, 5));
    EXPECT_EQ(radioDot(QRectF(0, 0, 11, 11), ControlSize::kSmall), QRectF(3.5, 3.5, 4, 4));
    EXPECT_EQ(radioDot(QRectF(0, 0, 9, 9), ControlSize::kMini), QRectF(3, 3, 3, 3));
    EXPECT_EQ(tickWidth(ControlSize::kMini), 1.5);
    EXPECT_EQ(tickWidth(ControlSize::kRegular), 2);
}

TEST(BlackButtonCellGeometry, FillAndBorderChoices)
{
    // Textured: enabled / default / highlighted.
    EXPECT_EQ(texturedLook(false, true, true).gradient, TexturedGradient::kDisabled);
    EXPECT_EQ(texturedLook(false, true, true).border, TexturedBorder::kInactive);
    EXPECT_EQ(texturedLook(true, false, true).angle, 270);
    EXPECT_EQ(texturedLook(true, true, false).angle, 90);
    EXPECT_EQ(texturedLook(true, true, false).gradient, TexturedGradient::kHighlighted);
    EXPECT_EQ(texturedLook(true, false, false).gradient, TexturedGradient::kNormal);
    EXPECT_EQ(texturedLook(true, false, false).border, TexturedBorder::kNormal);

    struct HudRow
    {
        bool enabled;
        int ssb;
        int hb;
        int state;
        bool highlighted;
        HUDFill fill;
    };
    const HudRow hud[] = {
        {false, 0, 0, 1, true, HUDFill::kDisabled}, {true, 12, 14, 1, false, HUDFill::kHighlight},
        {true, 12, 12, 0, true, HUDFill::kNormal},  {true, 12, 6, 1, true, HUDFill::kPushed},
        {true, 0, 6, 0, true, HUDFill::kPushed},    {true, 0, 6, 1, false, HUDFill::kNormal},
    };
    for (const HudRow &r : hud)
        EXPECT_EQ(hudFillChoice(r.enabled, r.ssb, r.hb, r.state, r.highlighted), r.fill)
            << r.enabled << r.ssb << r.hb << r.state << r.highlighted;

    EXPECT_EQ(recessedFillChoice(false, 1, true), RecessedFill::kNone);
    EXPECT_EQ(recessedFillChoice(true, 1, true), RecessedFill::kPushed);
    EXPECT_EQ(recessedFillChoice(true, 0, true), RecessedFill::kHighlight);
    EXPECT_EQ(recessedFillChoice(true, 0, false), RecessedFill::kNormal);

    EXPECT_EQ(checkFill(false, true, 1), CheckFill::kDisabledAt90);
    EXPECT_EQ(checkFill(true, true, 0), CheckFill::kHighlightedAt270);
    EXPECT_EQ(checkFill(true, false, -1), CheckFill::kHighlightedAt90);
    EXPECT_EQ(checkFill(true, false, 0), CheckFill::kNone);
    EXPECT_EQ(checkBorder(false, true, 1), CheckBorder::kDisabledText);
    EXPECT_EQ(checkBorder(true, false, 1), CheckBorder::kHighlighted);
    EXPECT_EQ(checkBorder(true, false, 0), CheckBorder::kStroke);

    // Alternate content: momentary change while pressed, or on/off by contents when on.
    EXPECT_TRUE(showsAlternate(0, kContentsMask, true, 0));
    EXPECT_FALSE(showsAlternate(0, kContentsMask, false, 0));
    EXPECT_TRUE(showsAlternate(kContentsMask, kContentsMask | kPushInMask, false, 1));
    EXPECT_FALSE(showsAlternate(kContentsMask, kContentsMask | kPushInMask, false, 0));
}

TEST(BlackButtonCellDrawing, TexturedFillsAndBordersAtRatiosOneAndTwo)
{
    for (const double ratio : {1.0, 2.0}) {
        QPushButton button;
        button.resize(100, 30);
        auto *cell = new BlackButtonCell(&button, blackButtonTestTheme());
        cell->setBezelStyle(kBezelTexturedRounded);
        const double h = button.sizeHint().height();
        // Normal: the textured gradient.
        QImage image = blackButtonRender(&button, ratio);
        EXPECT_TRUE(blackButtonNear(blackButtonPixel(image, 50, h / 2), Qt::red)) << ratio;
        // Outside the rounded corner nothing is drawn.
        EXPECT_EQ(blackButtonPixel(image, 0.2, 0.2).alpha(), 0) << ratio;

        // Disabled: the disabled gradient.
        button.setEnabled(false);
        image = blackButtonRender(&button, ratio);
        EXPECT_TRUE(blackButtonNear(blackButtonPixel(image, 50, h / 2), Qt::yellow)) << ratio;
        button.setEnabled(true);

        // Default, not pressed: highlighted gradient at 90, first colour at the top.
        button.setDefault(true);
        image = blackButtonRender(&button, ratio);
        EXPECT_GT(blackButtonPixel(image, 50, 5).green(), blackButtonPixel(image, 50, h - 5).green()) << ratio;
        // Pressed: at 270, first colour at the bottom.
        button.setDown(true);
        image = blackButtonRender(&button, ratio);
        EXPECT_LT(blackButtonPixel(image, 50, 5).green(), blackButtonPixel(image, 50, h - 5).green()) << ratio;
    }
}

TEST(BlackButtonCellDrawing, EmptyOrFlatFrameDrawsNothing)
{
    QPushButton button;
    button.resize(80, 24);
    auto *cell = new BlackButtonCell(&button, blackButtonTestTheme());
    cell->setBezelStyle(kBezelTexturedRounded);
    for (const QRectF &frame : {QRectF(0, 0, 80, 1), QRectF(0, 0, 0, 24), QRectF(0, 0, 80, 0.5)}) {
        QImage image(80, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        cell->drawWithFrame(painter, frame);
        painter.end();
        QImage empty(80, 24, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        EXPECT_EQ(image, empty) << frame.width() << "x" << frame.height();
    }
}

TEST(BlackButtonCellDrawing, CheckBoxStatesAndRadioDot)
{
    QCheckBox box("Loop");
    box.resize(120, 18);
    box.setTristate(true);
    auto *cell = new BlackButtonCell(&box, blackButtonTestTheme());
    cell->setButtonType(kSwitchButton);
    const CheckLayout layout = checkLayout(QRectF(0, 0, 120, box.sizeHint().height()), ControlSize::kRegular,
                                           kImageLeft, false, CheckHost::kPlain, 18);
    // Off: no tick; on: the tick's middle point is the tick colour.
    const QPointF tickMiddle = tickPoints(layout.box)[1];
    QImage image = blackButtonRender(&box, 1);
    EXPECT_FALSE(blackButtonNear(blackButtonPixel(image, tickMiddle.x(), tickMiddle.y() - 0.5), Qt::magenta));
    box.setCheckState(Qt::Checked);
    image = blackButtonRender(&box, 2);
    EXPECT_TRUE(blackButtonNear(blackButtonPixel(image, tickMiddle.x(), tickMiddle.y() - 0.5), Qt::magenta, 60));
    // Mixed: the bar across the middle.
    box.setCheckState(Qt::PartiallyChecked);
    image = blackButtonRender(&box, 1);
    const QLineF bar = mixedBar(layout.box);
    EXPECT_TRUE(blackButtonNear(blackButtonPixel(image, bar.center().x(), bar.center().y()), Qt::magenta, 60));

    QRadioButton radio("One");
    radio.resize(120, 18);
    auto *radioCell = new BlackButtonCell(&radio, blackButtonTestTheme());
    radioCell->setIsRadioButton(true);
    EXPECT_TRUE(radioCell->isRadioButton());
    radioCell->setIsRadioButton(false); // changes nothing
    EXPECT_TRUE(radioCell->isRadioButton());
    radio.setChecked(true);
    const CheckLayout radioLayout = checkLayout(QRectF(0, 0, 120, radio.sizeHint().height()), ControlSize::kRegular,
                                                kImageLeft, true, CheckHost::kPlain, 18);
    EXPECT_EQ(radioLayout.box.width(), radioLayout.box.height());
    image = blackButtonRender(&radio, 1);
    EXPECT_TRUE(blackButtonNear(blackButtonPixel(image, radioLayout.box.center().x(), radioLayout.box.center().y()),
                                Qt::magenta, 60));
}

TEST(BlackButtonCellDrawing, RoundedAndRecessedDisabledShowNoBackground)
{
    for (const int bezel : {int(kBezelRounded), int(kBezelRecessed)}) {
        QPushButton button;
        button.resize(100, 30);
        auto *cell = new BlackButtonCell(&button);
        cell->setBezelStyle(bezel);
        const double h = button.sizeHint().height();
        QImage image = blackButtonRender(&button, 1);
        EXPECT_GT(blackButtonPixel(image, 50, h / 2 - 2).alpha(), 0) << bezel;
        button.setEnabled(false);
        image = blackButtonRender(&button, 1);
        EXPECT_EQ(blackButtonPixel(image, 50, h / 2 - 2).alpha(), 0) << bezel;
    }
}

TEST(BlackButtonCellBehaviour, RecessedHoverAndOnState)
{
    QPushButton button("Go");
    button.resize(100, 24);
    auto *cell = new BlackButtonCell(&button);
    cell->setBezelStyle(kBezelRecessed);
    cell->setShowsBorderOnlyWhileMouseInside(true);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(cell->isMouseIn());
    EXPECT_TRUE(cell->isHighlighted());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(cell->isMouseIn());
    EXPECT_FALSE(cell->isHighlighted());
    // On: the next drawing clears the hover flag.
    button.setCheckable(true);
    button.setChecked(true);
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(cell->isMouseIn());
    blackButtonRender(&button, 1);
    EXPECT_FALSE(cell->isMouseIn());
}

TEST(BlackButtonCellBehaviour, EveryPressIsOneUndoStep)
{
    QWidget window;
    window.resize(300, 100);
    auto *button = new QPushButton("Apply", &window);
    button->setGeometry(10, 10, 100, 24);
    window.show();
    ASSERT_TRUE(blackwindowtest::waitForExposed(&window));
    auto *cell = new BlackButtonCell(button);
    auto target = std::make_shared<RecordingUndoTarget>();
    cell->setCustomUndoTrackingTarget(target, "opacity");
    const auto onPressed = QObject::connect(button, &QPushButton::pressed, [&] { target->events << "pressed"; });
    const auto onClicked = QObject::connect(button, &QPushButton::clicked, [&] { target->events << "clicked"; });

    blackwindowtest::click(button, QPoint(50, 12));
    EXPECT_EQ(target->events, QStringList({"pressed", "start:opacity", "clicked", "end:opacity"}));
    target->events.clear();
    blackwindowtest::press(button, QPoint(50, 12));
    blackwindowtest::drag(button, QPoint(250, 80));
    blackwindowtest::release(button, QPoint(250, 80));
    EXPECT_EQ(target->events, QStringList({"pressed", "start:opacity", "end:opacity"}));
    // Without a target nothing is sent (and nothing breaks).
    QObject::disconnect(onPressed);
    QObject::disconnect(onClicked);
    target.reset();
    blackwindowtest::click(button, QPoint(50, 12));
}

TEST(BlackButtonCellBehaviour, InspectedTypeAndButtonTypes)
{
    QPushButton button;
    auto *cell = new BlackButtonCell(&button);
    EXPECT_EQ(cell->cellButtonType(), 0u);
    EXPECT_EQ(cell->themeKey(), "gradientTheme");
    EXPECT_EQ(cell->theme(), QLXWindowTheme::theme());
    struct Row
    {
        int value;
        quint64 type;
        bool checkable;
        bool exclusive;
    };
    for (const Row &row : {Row {2, kSwitchButton, true, false}, Row {3, kRadioButton, true, true},
                           Row {7, kMomentaryLightButton, false, false}}) {
        cell->setValueForKey(row.value, "inspectedType");
        EXPECT_EQ(cell->cellButtonType(), row.type) << row.value;
        EXPECT_EQ(button.isCheckable(), row.checkable) << row.value;
        EXPECT_EQ(button.autoExclusive(), row.exclusive) << row.value;
        EXPECT_EQ(button.property("inspectedType").toInt(), row.value);
    }
    cell->setValueForKey(QStringLiteral("Apply"), "text");
    EXPECT_EQ(button.text(), "Apply");

    // A copy carries key, table and type.
    cell->setThemeKey("other");
    cell->setButtonType(kSwitchButton);
    QPushButton second;
    BlackButtonCell *copy = cell->copyForControl(&second);
    EXPECT_EQ(copy->themeKey(), "other");
    EXPECT_EQ(copy->theme(), cell->theme());
    EXPECT_EQ(copy->cellButtonType(), kSwitchButton);
    EXPECT_EQ(QLXControlCell::cellOf(&second), copy);
}

TEST(BlackButtonCellBehaviour, ArchiveKeysAreReadTypeChecked)
{
    struct Row
    {
        QVariant stored;
        bool present;
        QString expected;
    };
    const Row rows[] = {
        {QStringLiteral("custom"), true, "custom"},
        {QVariant(qint64(5)), true, "gradientTheme"}, // not a text
        {QVariant(), false, "gradientTheme"}, // absent
    };
    for (const Row &row : rows) {
        plat::KeyedArchiver archiver;
        if (row.present)
            archiver.encodeVariant(row.stored, BlackButtonCell::kThemeKeyArchiveKey);
        archiver.encodeInt64(4, BlackButtonCell::kButtonTypeArchiveKey);
        const QByteArray data = archiver.finishEncoding();
        ASSERT_FALSE(data.isEmpty());
        plat::KeyedUnarchiver unarchiver(data);
        QPushButton button;
        auto *cell = new BlackButtonCell(&button, std::make_shared<QLXWindowTheme>());
        cell->setThemeKey("before");
        cell->initWithCoder(unarchiver);
        EXPECT_EQ(cell->themeKey(), row.expected);
        EXPECT_EQ(cell->theme(), QLXWindowTheme::theme()); // the shared table
        EXPECT_EQ(cell->cellButtonType(), 0u); // never read back
    }
    // Round trip through the cell's own writing.
    QPushButton button;
    auto *cell = new BlackButtonCell(&button);
    cell->setThemeKey("mine");
    plat::KeyedArchiver archiver;
    cell->encodeWithCoder(archiver);
    plat::KeyedUnarchiver unarchiver(archiver.finishEncoding());
    QPushButton other;
    auto *decoded = new BlackButtonCell(&other);
    decoded->initWithCoder(unarchiver);
    EXPECT_EQ(decoded->themeKey(), "mine");
    // An unknown key still draws with the default heads-up theme.
    decoded->setBezelStyle(kBezelRoundRect);
    EXPECT_TRUE(QLXHUDThemeManager::sharedThemeManager().themeForKey("mine") != nullptr);
    other.resize(100, 24);
    const QImage image = blackButtonRender(&other, 1);
    EXPECT_GT(blackButtonPixel(image, 50, 10).alpha(), 0);
}

TEST(BlackButtonCellBehaviour, RemovingTheCellGivesTheStyleBack)
{
    QPushButton button;
    QStyle *before = button.style();
    auto *cell = new BlackButtonCell(&button);
    EXPECT_EQ(button.style(), cell->darkStyle());
    // A second cell replaces the first and keeps one dark style.
    auto *second = new BlackButtonCell(&button);
    EXPECT_EQ(QLXControlCell::cellOf(&button), second);
    EXPECT_EQ(button.style(), second->darkStyle());
    QLXControlCell::removeCell(&button);
    EXPECT_EQ(QLXControlCell::cellOf(&button), nullptr);
    EXPECT_EQ(button.style(), before);
}
