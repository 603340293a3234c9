#pragma once
// The dark text field cell, for labels (QLabel) and editable fields
// (QLineEdit): a rounded-rectangle or capsule outline from the theme table,
// an optional fill in the window surface colour, the theme's focus shadow
// on the outline in place of a focus ring, and the theme's colours for
// text, selection and placeholder, read from the shared theme at every
// drawing. A value carrying an icon (TableCellValue) is drawn as icon and
// text, the way list rows show publishing end points.
//
// A line edit draws its own text (it is its own field editor): the cell
// draws the outline and, while drawing, gives the editor the theme's text,
// insertion point, background, selection and placeholder colours. A label's
// whole content is drawn by the cell.
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkCell.h"

#include <QtGui/QIcon>
#include <QtGui/QPainterPath>

#include <memory>

class QLabel;
class QLineEdit;

// An object value drawn as icon and text.
class QLXSHAREDMODERN_EXPORT TableCellValue
{
public:
    virtual ~TableCellValue() = default;
    virtual QString stringValue() const = 0;
    virtual QIcon iconValue() const = 0;
};

namespace black_text_field_geometry {

enum BezelStyle : int { kSquareBezel = 0, kRoundedBezel = 1 };
enum FocusRingType : int { kFocusRingDefault = 0, kFocusRingNone = 1, kFocusRingExterior = 2 };

// Rounded bezel: a capsule of the frame (r = h/2, centres at y + r); any
// other: the frame inset by 0.5 with corner radius `radius`.
QLXSHAREDMODERN_EXPORT QPainterPath outlinePath(const QRectF &frame, int bezelStyle, double radius);
// The focus shadow shows on a focused field of the key window unless its
// focus ring type is none.
QLXSHAREDMODERN_EXPORT bool showsFocusShadow(bool hasFocus, bool windowIsKey, int focusRingType);
// An editable field's content starts 3 points in on both axes.
QLXSHAREDMODERN_EXPORT QRectF interiorFrame(const QRectF &frame, bool editable);

// Icon and text of a TableCellValue: the icon 8 points in, the text the
// whole part of (icon width + 16) in, both centred vertically.
struct IconValueLayout
{
    QPointF iconOrigin;
    QPointF textOrigin;
};
QLXSHAREDMODERN_EXPORT IconValueLayout iconValueLayout(const QRectF &frame, const QSizeF &iconSize, double textHeight);

} // namespace black_text_field_geometry

class QLXSHAREDMODERN_EXPORT BlackTextFieldCell : public QLXDarkCell
{
    Q_OBJECT

public:
    // Common set-up: the control's background drawing moves into
    // fillsBackground and is switched off.
    explicit BlackTextFieldCell(QLabel *label);
    explicit BlackTextFieldCell(QLineEdit *field);
    ~BlackTextFieldCell() override;

    bool fillsBackground() const { return m_fillsBackground; }
    void setFillsBackground(bool fills);
    // The control is a line edit that is not read-only; refreshed at every drawing.
    bool isEditable() const { return m_isEditable; }

    int bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(int style);
    int focusRingType() const { return m_focusRingType; }
    void setFocusRingType(int type) { m_focusRingType = type; }
    // A list row's selection.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    // The label's placeholder (a line edit keeps its own).
    const QString &placeholderString() const { return m_placeholder; }
    void setPlaceholderString(const QString &placeholder);
    // A value drawn as icon and text in place of the control's text (null:
    // the control's text).
    const std::shared_ptr<const TableCellValue> &tableCellValue() const { return m_tableValue; }
    void setTableCellValue(const std::shared_ptr<const TableCellValue> &value);

    // Prepares the line edit as the field editor: insertion point and text
    // in labelColour, background texturedButtonHighlightedBorderColor; the
    // small size gets text margins (0, 2) in single-line mode.
    void setUpFieldEditorAttributes();

    void drawWithFrame(QPainter &painter, const QRectF &frame) override;
    void drawInteriorWithFrame(QPainter &painter, const QRectF &frame);

    // The colour the cell last gave the text.
    const QColor &textColor() const { return m_textColor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool drawsPrimitive(QStyle::PrimitiveElement element) const override;

private:
    void commonInit();
    void applyEditorColours();
    bool controlIsBezeledOrBordered() const;
    bool controlIsHidden() const;

    bool m_isEditable = false;
    bool m_fillsBackground = false;
    int m_bezelStyle = black_text_field_geometry::kSquareBezel;
    int m_focusRingType = black_text_field_geometry::kFocusRingDefault;
    bool m_highlighted = false;
    bool m_painting = false;
    QString m_placeholder;
    QColor m_textColor;
    std::shared_ptr<const TableCellValue> m_tableValue;
};
