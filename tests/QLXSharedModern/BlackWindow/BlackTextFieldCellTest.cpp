// The dark text field cell: outline, focus and icon layout as tables; labels
// and line edits drawn into images with pixel samples; the editor's colours
// (text, selection, placeholder, background while editing) taken from the
// theme at each drawing.
#include "QLXSharedModern/BlackWindow/Cells/BlackTextFieldCell.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "tests/QLXSharedModern/BlackWindow/BlackWindowTestEvents.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace black_text_field_geometry;

namespace {

QImage blackTextFieldRender(QWidget *widget, double ratio)
{
    QImage image(int(widget->width() * ratio), int(widget->height() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool blackTextFieldHasColour(const QImage &image, const QColor &colour, int tolerance = 40)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - colour.red()) <= tolerance
                && std::abs(c.green() - colour.green()) <= tolerance && std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

class IconAndText : public TableCellValue
{
public:
    QString stringValue() const override { return QStringLiteral("Server"); }
    QIcon iconValue() const override
    {
        QPixmap pixmap(10, 10);
        pixmap.fill(Qt::green);
        return QIcon(pixmap);
    }
};

} // namespace

TEST(BlackTextFieldCellGeometry, OutlineFocusAndLayout)
{
    const QRectF frame(10, 20, 100, 22);
    const QRectF capsule = outlinePath(frame, kRoundedBezel, 4).boundingRect();
    EXPECT_NEAR(capsule.left(), 10, 1e-9);
    EXPECT_NEAR(capsule.top(), 20, 1e-9);
    EXPECT_NEAR(capsule.bottom(), 42, 1e-9);
    EXPECT_FALSE(outlinePath(frame, kRoundedBezel, 4).contains(QPointF(11, 21)));
    const QRectF square = outlinePath(frame, kSquareBezel, 4).boundingRect();
    EXPECT_EQ(square, QRectF(10.5, 20.5, 99, 21));

    struct Row
    {
        bool focus;
        bool key;
        int ring;
        bool shows;
    };
    for (const Row &r : {Row {true, true, kFocusRingDefault, true}, Row {true, true, kFocusRingExterior, true},
                         Row {true, true, kFocusRingNone, false}, Row {true, false, kFocusRingDefault, false},
                         Row {false, true, kFocusRingDefault, false}})
        EXPECT_EQ(showsFocusShadow(r.focus, r.key, r.ring), r.shows) << r.focus << r.key << r.ring;

    EXPECT_EQ(interiorFrame(frame, true), QRectF(13, 23, 100, 22));
    EXPECT_EQ(interiorFrame(frame, false), frame);

    const IconValueLayout layout = iconValueLayout(QRectF(0, 10, 200, 30), QSizeF(17, 11), 14);
    EXPECT_EQ(layout.iconOrigin, QPointF(8, 19)); // 10 + whole part of 9.5
    EXPECT_EQ(layout.textOrigin, QPointF(33, 18)); // whole part of 17 + 16; 10 + 8
}

TEST(BlackTextFieldCellDrawing, LabelTextBackgroundAndPlaceholder)
{
    auto theme = QLXWindowTheme::theme();
    for (const double ratio : {1.0, 2.0}) {
        QLabel label(QStringLiteral("MMMM"));
        label.resize(120, 24);
        label.setAutoFillBackground(true);
        auto *cell = new BlackTextFieldCell(&label);
        // The text is kept; background drawing moved into the cell.
        EXPECT_EQ(label.text(), "MMMM");
        EXPECT_TRUE(cell->fillsBackground());
        EXPECT_FALSE(label.autoFillBackground());
        QImage image = blackTextFieldRender(&label, ratio);
        const QColor fill = image.pixelColor(int(60 * ratio), int(2 * ratio));
        const QColor surface = theme->windowGradientTopColour();
        EXPECT_NEAR(fill.redF(), surface.redF(), 0.02) << ratio;
        EXPECT_NEAR(fill.alphaF(), surface.alphaF(), 0.02) << ratio;
        EXPECT_TRUE(blackTextFieldHasColour(image, theme->textColor())) << ratio;
        EXPECT_EQ(cell->textColor(), theme->textColor());

        label.setText(QString());
        cell->setPlaceholderString(QStringLiteral("MMMM"));
        image = blackTextFieldRender(&label, ratio);
        EXPECT_TRUE(blackTextFieldHasColour(image, theme->placeholderTextColor(), 20)) << ratio;
    }
}

TEST(BlackTextFieldCellDrawing, IconValueRowAndHighlight)
{
    auto theme = QLXWindowTheme::theme();
    QLabel label;
    label.resize(200, 30);
    auto *cell = new BlackTextFieldCell(&label);
    cell->setTableCellValue(std::make_shared<IconAndText>());
    QImage image = blackTextFieldRender(&label, 1);
    // Icon 10 x 10 at (8, 10).
    EXPECT_EQ(image.pixelColor(13, 15), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(4, 15).alpha(), 0);
    // Highlighted: the row is filled with the table highlight gradient.
    cell->setHighlighted(true);
    image = blackTextFieldRender(&label, 1);
    EXPECT_GT(image.pixelColor(4, 15).alpha(), 0);
    EXPECT_EQ(image.pixelColor(13, 15), QColor(Qt::green));
}

TEST(BlackTextFieldCellBehaviour, LineEditGetsTheThemeColours)
{
    auto theme = QLXWindowTheme::theme();
    QWidget window;
    window.resize(300, 80);
    auto *field = new QLineEdit(QStringLiteral("editable text"), &window);
    field->setGeometry(10, 10, 200, 24);
    field->setPlaceholderText(QStringLiteral("Name"));
    auto *cell = new BlackTextFieldCell(field);
    window.show();
    ASSERT_TRUE(blackwindowtest::waitForExposed(&window));
    blackTextFieldRender(field, 1);
    EXPECT_TRUE(cell->isEditable());
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), theme->textColor());
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::PlaceholderText), theme->placeholderTextColor());
    // A colour set from outside is replaced at the next drawing.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, Qt::red);
    field->setPalette(palette);
    blackTextFieldRender(field, 1);
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), theme->textColor());

    // A selection takes the selection colours of the window's state.
    field->selectAll();
    blackTextFieldRender(field, 1);
    const QColor expected = field->isActiveWindow() ? theme->selectionHighlightActiveColor()
                                                    : theme->selectionHighlightInActiveColor();
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Highlight), expected);
    const QColor expectedText = field->isActiveWindow() ? theme->textColor() : theme->disabledTextColor();
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::HighlightedText), expectedText);

    // Read-only: not editable.
    field->setReadOnly(true);
    blackTextFieldRender(field, 1);
    EXPECT_FALSE(cell->isEditable());

    // Editing: the editor's insertion point and background colours.
    field->setReadOnly(false);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(field, &focusIn);
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Base), theme->texturedButtonHighlightedBorderColor());
}

TEST(BlackTextFieldCellDrawing, OutlineStrokeAndNoPlatformBackground)
{
    auto theme = QLXWindowTheme::theme();
    QLineEdit field;
    field.resize(160, 24);
    new BlackTextFieldCell(&field);
    const QImage image = blackTextFieldRender(&field, 2);
    // The middle of the left edge is the stroke; inside it nothing was filled.
    const QColor edge = image.pixelColor(1, 24);
    EXPECT_GT(edge.alpha(), 0);
    EXPECT_EQ(image.pixelColor(6, 4).alpha(), 0);
    field.setEnabled(false);
    const QImage disabled = blackTextFieldRender(&field, 2);
    EXPECT_NE(disabled.pixelColor(1, 24), edge);
}
