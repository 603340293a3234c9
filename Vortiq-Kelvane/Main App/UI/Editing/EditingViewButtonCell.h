#pragma once
// The text buttons of the editor's palettes ("Encode", "Close"): a rounded
// label, filled and outlined in colours of its own, drawn in place of the
// style's button. The bezel is the button's rectangle inset 7.5 points at
// each side and 4.5 points from the top (5 from the bottom), with corners of
// 3 points, filled with the current fill colour and stroked with the border
// colour; the title is drawn over it in the cell's font and alignment, on
// the fill colour, in the text colour of the state.
//
// Setting one of the four state colours redraws the button; setting the
// border colour does not (it shows at the next redraw).
//
// Threads: main thread (a widget).
#include "VortiqKelvaneAppExport.h"

#include <QtGui/QColor>
#include <QtWidgets/QPushButton>

class VORTIQKELVANEAPP_EXPORT EditingViewButtonCell : public QPushButton
{
public:
    explicit EditingViewButtonCell(const QString &title = {}, QWidget *parent = nullptr);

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

    // Highlighted: pressed (the cell's highlight).
    bool isHighlighted() const { return isDown(); }
    QColor currentFillColourBasedOnState() const;
    QColor currentTextColourBasedOnState() const;
    // The bezel's rounded rectangle for a button frame.
    static QRectF bezelRectForFrame(const QRectF &frame);
    static constexpr double kBezelCornerRadius = 3.0;
    // Paints the bezel and the title into the painter (paintEvent uses it).
    void drawInto(QPainter &painter) const;
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_normalTextColor;
    QColor m_highlightTextColor;
    QColor m_normalBackgroundColor = Qt::transparent;
    QColor m_highlightBackgroundColor = Qt::transparent;
    QColor m_borderColour;
    Qt::Alignment m_alignment = Qt::AlignCenter;
};
