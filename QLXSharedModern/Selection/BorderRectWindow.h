#pragma once
// A coloured outline around an area of a screen, above ordinary windows and
// on every workspace: the window's frame is the area grown by the border
// width on every side, so the outline lies just outside the area and the
// area stays uncovered. Used to show the area a preset records and as the
// guide around the area being recorded.
//
// Geometry is in desktop points (origin at the bottom-left of the primary
// screen, y up): `area` relative to its screen's origin, `origin` that
// screen's origin.
//
// The window lets every click through (it never takes input, so the area
// and the outline stay usable underneath) and is shaped to the outline, so
// it needs no compositor for its transparent middle.
//
// Main thread only (a widget).
#include "QLXSharedModernExport.h"

#include "Platform/Display/Screen.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class BorderRectView;

class QLXSHAREDMODERN_EXPORT BorderRectWindow : public QWidget
{
public:
    // Made hidden.
    BorderRectWindow(const plat::ScreenPtr &screen, const QRectF &borderRect, const QColor &borderColor,
                     unsigned borderWidth);
    ~BorderRectWindow() override;

    QRectF area() const { return m_area; }
    QPointF origin() const { return m_origin; }
    unsigned borderWidth() const { return m_borderWidth; }
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    void setBorderWidth(unsigned width);

    // Moves the outline to the area of that screen (origin zero without one).
    void updateForScreen(const plat::ScreenPtr &screen, const QRectF &borderRect);
    // Applies colour, width, area and origin to the view and the window.
    void updateBorder();
    // The window's frame in desktop points.
    QRectF frameInDesktop() const;
    BorderRectView *borderView() const { return m_view; }

    // Shows the outline in front of everything and takes it away 1.0 s later.
    void flashBorder();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyShape();

    QRectF m_area;
    QPointF m_origin;
    unsigned m_borderWidth = 0;
    QColor m_borderColor;
    BorderRectView *m_view = nullptr; // owned by this widget
};
