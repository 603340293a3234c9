#pragma once
// The drawing of the text buttons of the editor's palettes ("Encode",
// "Close"): a cell attached to a plain push button that draws it, in place
// of the style, as a rounded label filled and outlined in colours of its own.
// The bezel is the button's rectangle inset 7.5 points at each side and 4.5
// points from the top (5 from the bottom), with corners of 3 points, filled
// with the current fill colour and stroked with the border colour; the title
// is drawn over it in the button's font and the cell's alignment, on the
// fill colour, in the text colour of the state (highlighted: pressed).
//
// Setting one of the four state colours redraws the button; setting the
// border colour does not (it shows at the next redraw).
//
//   auto *button = new QPushButton(title);
//   auto *cell = new EditingViewButtonCell(button);   // owned by the button
//   cell->setHighlightBackgroundColor(Qt::red);
//
// Threads: main thread (widgets).
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QColor>

class QPainter;
class QPushButton;

class VORTIQKELVANEAPP_EXPORT EditingViewButtonCell : public QObject
{
public:
    // Draws the button from now on; the button owns the cell.
    explicit EditingViewButtonCell(QPushButton *button);

    QPushButton *controlView() const { return m_button.data(); }
    QColor normalTextColor() const { return m_normalTextColor; }
    void setNormalTextColor(const QColor &color);
    QColor highlightTextColor() const { return m_highlightTextColor; }
    void setHighlightTextColor(const QColor &color);
    QColor normalBackgroundColor() const { return m_normalBackgroundColor; }
    void setNormalBackgroundColor(const QColor &color);
    QColor highlightBackgroundColor() const { return m_highlightBackgroundColor; }
    void setHighlightBackgroundColor(const QColor &color);
    QColor borderColour() const { return m_borderColour; }
    void setBorderColour(const QColor &color) { m_borderColour = color; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

    bool isHighlighted() const;
    QColor currentFillColourBasedOnState() const;
    QColor currentTextColourBasedOnState() const;
    // The bezel's rounded rectangle for a button frame.
    static QRectF bezelRectForFrame(const QRectF &frame);
    static constexpr double kBezelCornerRadius = 3.0;
    // Paints the bezel and the title of the button into the painter.
    void drawInto(QPainter &painter) const;
    // Paints happen while the button is repainted (tests).
    int paintCount() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redisplay();

    QPointer<QPushButton> m_button;
    QColor m_normalTextColor;
    QColor m_highlightTextColor;
    QColor m_normalBackgroundColor = Qt::transparent;
    QColor m_highlightBackgroundColor = Qt::transparent;
    QColor m_borderColour;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    int m_paints = 0;
};
