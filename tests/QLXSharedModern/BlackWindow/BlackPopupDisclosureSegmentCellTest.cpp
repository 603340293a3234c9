// The dark pop-up, disclosure and segmented cells: arrow areas, triangles,
// title and image places, segment rectangles and content as tables;
// drawing into images; the pop-up's undo messages around a real choice and
// a dismissal; segment clicks; the disclosure rotation.
#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackButtonCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackDisclosureCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackPopupCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackSegmentCell.h"
#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include "tests/QLXSharedModern/BlackWindow/BlackWindowTestEvents.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

QImage blackPopupRender(QWidget *widget, double ratio = 1)
{
    QImage image(int(widget->width() * ratio), int(widget->height() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class PopupUndoRecorder : public ZephroCustomUndoTrackingTarget
{
public:
    void groupBasedUndoEventStarted(const QString &keyPath) override { events << "start:" + keyPath; }
    void groupBasedUndoEventCompleted(const QString &keyPath) override { events << "end:" + keyPath; }
    QStringList events;
};

} // namespace

TEST(BlackPopupCellGeometry, BezelArrowsAndTitleTable)
{
    using namespace black_popup_geometry;
    const QRectF frame(0, 0, 100, 26);
    EXPECT_EQ(bezelRect(frame, 26, ControlSize::kRegular), QRectF(3.5, 2.5, 93, 20));
    EXPECT_EQ(bezelRect(frame, 22, ControlSize::kSmall), QRectF(3.5, 1.5, 93, 17));
    EXPECT_EQ(bezelRect(frame, 16, ControlSize::kMini), QRectF(1.5, 0.5, 96, 14));
    struct Row
    {
        quint64 size;
        bool bordered;
        double width;
    };
    for (const Row &r : {Row {ControlSize::kRegular, true, 21}, Row {ControlSize::kRegular, false, 11},
                         Row {ControlSize::kSmall, true, 18}, Row {ControlSize::kSmall, false, 8},
                         Row {ControlSize::kMini, true, 15}, Row {ControlSize::kMini, false, 5}})
        EXPECT_EQ(arrowAreaWidth(r.size, r.bordered), r.width) << r.size << r.bordered;

    // A regular bordered pop-up of width 100: arrows centred in the rightmost 21 points.
    const QRectF inner(0, 0, 100, 20);
    const QList<QPolygonF> popUp = arrows(inner, ControlSize::kRegular, true, false);
    ASSERT_EQ(popUp.size(), 2);
    EXPECT_EQ(popUp[0][0], QPointF(89.5 - 2.5, 8));
    EXPECT_EQ(popUp[0][2], QPointF(89.5, 4));
    EXPECT_EQ(popUp[1][2], QPointF(89.5, 16));
    EXPECT_EQ(popUp[1][0].y() - popUp[0][0].y(), 4); // 2·t apart
    const QList<QPolygonF> unbordered = arrows(inner, ControlSize::kRegular, false, false);
    EXPECT_EQ(unbordered[0][2].x(), 94.5);
    const QList<QPolygonF> pullDown = arrows(inner, ControlSize::kRegular, true, true);
    ASSERT_EQ(pullDown.size(), 1);
    EXPECT_EQ(pullDown[0][2], QPointF(89.5, 12.5));

    // Title: bordered regular x + 5 + 1 + 5; an image at position none or left moves it by width + 6.
    const TitleLayout plain = titleLayout(frame, ControlSize::kRegular, true, 14, false, 0, 2);
    EXPECT_EQ(plain.title, QRectF(11, 4, 79, 14));
    EXPECT_EQ(plain.image, QRectF(6, -1, 79, 24));
    EXPECT_EQ(titleLayout(frame, ControlSize::kRegular, true, 14, true, 16, 0).title.x(), 33);
    EXPECT_EQ(titleLayout(frame, ControlSize::kRegular, true, 14, true, 16, 1).title.width(), 0);
    EXPECT_EQ(titleLayout(QRectF(50, 10, 100, 26), ControlSize::kMini, false, 14, false, 0, 2).title,
              QRectF(55, 15, 85, 14));

    const QSizeF icon(16, 10);
    EXPECT_EQ(imageRect(QRectF(0, 0, 100, 20), icon, 0), QRectF(6, 5, 16, 10));
    EXPECT_EQ(imageRect(QRectF(0, 0, 100, 20), icon, 1), QRectF(42, 5, 16, 10));
    EXPECT_EQ(imageRect(QRectF(0, 0, 100, 20), icon, 3), QRectF(76, 5, 16, 10));
}

TEST(BlackPopupCellBehaviour, ChoiceAndDismissalSendTheUndoMessages)
{
    QWidget window;
    window.resize(300, 200);
    auto *combo = new QComboBox(&window);
    combo->addItems({"One", "Two", "Three"});
    combo->setGeometry(10, 10, 150, 26);
    auto *cell = new BlackPopupCell(combo);
    auto recorder = std::make_shared<PopupUndoRecorder>();
    QObject::connect(combo, &QComboBox::activated,
                     [&](int index) { recorder->events << QString("action:%1").arg(index); });
    cell->setCustomUndoTrackingTarget(recorder, "preset");
    window.show();
    ASSERT_TRUE(blackwindowtest::waitForExposed(&window));

    combo->showPopup();
    blackwindowtest::wait(50);
    // A choice: the end message first, then the pop-up's own action.
    emit combo->activated(2);
    combo->hidePopup();
    EXPECT_EQ(recorder->events, QStringList({"start:preset", "end:preset", "action:2"}));

    // Dismissed: only the start.
    recorder->events.clear();
    combo->showPopup();
    blackwindowtest::wait(50);
    blackwindowtest::key(combo->view(), Qt::Key_Escape);
    combo->hidePopup();
    EXPECT_EQ(recorder->events, QStringList({"start:preset"}));
    // Set twice: still one start per opening.
    cell->setCustomUndoTrackingTarget(recorder, "preset");
    recorder->events.clear();
    combo->showPopup();
    blackwindowtest::wait(50);
    combo->hidePopup();
    EXPECT_EQ(recorder->events, QStringList({"start:preset"}));
    EXPECT_TRUE(cell->validateMenuItem(1));
}

TEST(BlackPopupCellDrawing, EnabledAndDisabledLooks)
{
    QComboBox combo;
    combo.addItem("Choice");
    combo.resize(120, 26);
    auto *cell = new BlackPopupCell(&combo);
    const QImage enabled = blackPopupRender(&combo, 2);
    // The bezel's middle is filled; the outside corner is clear.
    EXPECT_GT(enabled.pixelColor(2 * 50, 2 * 12).alpha(), 0);
    EXPECT_EQ(enabled.pixelColor(0, 0).alpha(), 0);
    combo.setEnabled(false);
    const QImage disabled = blackPopupRender(&combo, 2);
    EXPECT_NE(enabled, disabled);
    // The theme key travels in the archive and copies.
    cell->setThemeKey("custom");
    plat::KeyedArchiver archiver;
    cell->encodeWithCoder(archiver);
    plat::KeyedUnarchiver unarchiver(archiver.finishEncoding());
    QComboBox other;
    auto *decoded = new BlackPopupCell(&other);
    decoded->initWithCoder(unarchiver);
    EXPECT_EQ(decoded->themeKey(), "custom");
    QComboBox third;
    EXPECT_EQ(cell->copyForControl(&third)->themeKey(), "custom");
}

TEST(BlackDisclosureCellBehaviour, RotationSizeAndDrawing)
{
    using namespace black_disclosure_geometry;
    EXPECT_EQ(BlackDisclosureCell::cellSizeForBounds(QRectF(0, 0, 500, 3)), QSizeF(15, 20));
    EXPECT_EQ(triangleRect(QRectF(0, 0, 15, 20), true), QRectF(3, 4, 9, 12));
    EXPECT_EQ(triangleRect(QRectF(0, 0, 15, 20), false), QRectF(4, 4, 7, 12));
    // Open points down, closed points right; the frame's origin does not move it.
    const QPolygonF t = triangle(QSizeF(9, 12));
    EXPECT_EQ(triangleTransform(QSizeF(15, 20), 0).map(t[1]), QPointF(12, 10));
    const QPointF down = triangleTransform(QSizeF(15, 20), -90).map(t[1]);
    EXPECT_NEAR(down.x(), 7.5, 1e-9);
    EXPECT_NEAR(down.y(), 14.5, 1e-9);

    BlackDisclosureButton button;
    EXPECT_EQ(button.disclosureRotation(), 0); // no disclosure cell
    button.setDisclosureRotation(-90);
    EXPECT_EQ(button.blackCell(), nullptr);
    auto *cell = new BlackDisclosureCell(&button);
    EXPECT_TRUE(cell->isOpen());
    button.setDisclosureRotation(-89.9);
    EXPECT_FALSE(cell->isOpen());
    EXPECT_EQ(button.disclosureRotation(), -89.9);
    button.resize(15, 20);
    button.setDisclosureRotation(-90);
    const QImage open = blackPopupRender(&button, 2);
    EXPECT_GT(open.pixelColor(int(7.5 * 2), int(13 * 2)).alpha(), 0); // the point below the middle
    EXPECT_EQ(open.pixelColor(int(12 * 2), int(10 * 2)).alpha(), 0); // nothing to the right
    button.setDisclosureRotation(0);
    const QImage closed = blackPopupRender(&button, 2);
    EXPECT_GT(closed.pixelColor(int(10.5 * 2), int(10 * 2)).alpha(), 0);

    QPropertyAnimation *animation = button.defaultAnimationForKey("disclosureRotation");
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->propertyName(), "disclosureRotation");
    EXPECT_EQ(button.defaultAnimationForKey("opacity"), nullptr);
}

TEST(BlackSegmentCellGeometry, SegmentRectanglesAndContent)
{
    using namespace black_segment_geometry;
    EXPECT_EQ(outlineRect(QRectF(0, 0, 93, 24), QLXSegmentedControl::kRounded), QRectF(1.5, 0.5, 90, 22));
    EXPECT_EQ(outlineRect(QRectF(0, 0, 93, 24), QLXSegmentedControl::kSmallSquare), QRectF(1.5, 0.5, 90, 21));
    const QRectF f(0, 0, 90, 22);
    // Three text-less segments: the last is 3 narrower.
    const QRectF last = QLXSegmentedControl::segmentRect(f, 2, 3);
    EXPECT_EQ(drawnSegmentRect(last, 2, 3, 1, false).width(), last.width() - 3);
    EXPECT_EQ(drawnSegmentRect(last, 2, 3, 1, true), last);
    EXPECT_EQ(drawnSegmentRect(QLXSegmentedControl::segmentRect(f, 1, 3), 1, 3, 1, false).width(), 30);
    // Rounded outer ends, square inner sides.
    const QPainterPath first = segmentPath(QRectF(0, 0, 30, 22), 0, 3, QLXSegmentedControl::kRounded);
    EXPECT_FALSE(first.contains(QPointF(0.2, 0.2)));
    EXPECT_TRUE(first.contains(QPointF(29.8, 0.2)));
    const QPainterPath end = segmentPath(QRectF(60, 0, 27, 22), 2, 3, QLXSegmentedControl::kRounded);
    EXPECT_TRUE(end.contains(QPointF(60.2, 0.2)));
    EXPECT_FALSE(end.contains(QPointF(86.8, 0.2)));
    // A label wider than its segment starts at 3.
    EXPECT_EQ(textRect(QRectF(0, 0, 30, 22), QSizeF(50, 14)).x(), 3);
    EXPECT_EQ(textRect(QRectF(30, 0, 30, 22), QSizeF(10, 14)), QRectF(40, 4, 10, 14));
    EXPECT_EQ(scaledImageSize(QSizeF(32, 16), 22, QLXSegmentedControl::kProportionallyDown), QSizeF(36, 18));
    EXPECT_EQ(scaledImageSize(QSizeF(32, 16), 22, QLXSegmentedControl::kNone), QSizeF(32, 16));
    const SegmentContent both = imageAndTextRects(QRectF(0, 0, 100, 22), QSizeF(16, 16), QSizeF(30, 14), true);
    EXPECT_EQ(both.image, QRectF(24.5, 3, 16, 16));
    EXPECT_EQ(both.text, QRectF(45.5, 4, 30, 14));
}

TEST(BlackSegmentCellBehaviour, StylesClicksAndSelectedFill)
{
    auto theme = std::make_shared<QLXWindowTheme>();
    QWidget window;
    window.resize(200, 60);
    auto *control = new QLXSegmentedControl(&window);
    control->setSegmentCount(3);
    control->setGeometry(10, 10, 93, 24);
    auto *cell = new BlackSegmentCell(control);
    EXPECT_FALSE(cell->hasText());
    control->setLabel(1, "");
    EXPECT_FALSE(cell->hasText());
    control->setLabel(1, "B");
    EXPECT_TRUE(cell->hasText());
    cell->setSegmentStyle(QLXSegmentedControl::kSmallSquare);
    EXPECT_EQ(control->segmentStyle(), QLXSegmentedControl::kSmallSquare);
    cell->setSegmentStyle(3);
    EXPECT_EQ(control->segmentStyle(), QLXSegmentedControl::kSmallSquare);
    cell->setSegmentStyle(QLXSegmentedControl::kRounded);

    window.show();
    ASSERT_TRUE(blackwindowtest::waitForExposed(&window));
    auto recorder = std::make_shared<PopupUndoRecorder>();
    cell->setCustomUndoTrackingTarget(recorder, "mode");
    QObject::connect(control, &QLXSegmentedControl::segmentClicked,
                     [&](int segment) { recorder->events << QString("clicked:%1").arg(segment); });
    blackwindowtest::click(control, QPoint(80, 12));
    EXPECT_EQ(control->selectedSegment(), 2);
    EXPECT_EQ(recorder->events, QStringList({"start:mode", "clicked:2", "end:mode"}));

    // The selected segment is filled with the highlighted gradient.
    const QImage image = blackPopupRender(control, 1);
    const QColor selected = image.pixelColor(75, 12);
    const QColor other = image.pixelColor(45, 12);
    EXPECT_GT(selected.alpha(), 0);
    EXPECT_NE(selected, other);
}

TEST(BlackSegmentCellBehaviour, ThemesOffLeaveThePlatformDrawing)
{
    EXPECT_EXIT(
        {
            QLXWindowTheme::disableAllThemes();
            BlackSegmentCell cell(nullptr);
            std::_Exit(!cell.drawsControlElement(QStyle::CE_PushButton) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
