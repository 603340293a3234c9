#pragma once
// The content of a BorderRectWindow: an outline of `borderWidth` points in
// `borderColor` along the inside of the view's edges; the rest stays
// transparent.
//
// Main thread only (a widget).
#include "QLXSharedModernExport.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QLXSHAREDMODERN_EXPORT BorderRectView : public QWidget
{
public:
    BorderRectView(const QRect &frame, const QColor &borderColor, unsigned borderWidth, QWidget *parent = nullptr);
    ~BorderRectView() override;

    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    unsigned borderWidth() const { return m_borderWidth; }
    void setBorderWidth(unsigned width);

    // The rectangle the outline's path follows for a view of `size`: inset
    // by width / 2 (whole points), and for odd widths moved by half a point
    // and shrunk by one, so the line falls on whole pixels.
    static QRectF outlinePathRect(QSizeF size, unsigned borderWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_borderColor;
    unsigned m_borderWidth = 0;
};
