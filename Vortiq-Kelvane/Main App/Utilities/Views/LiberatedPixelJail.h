#pragma once
// A container that draws thin borders on chosen sides: a bit mask of 2
// (left), 4 (right), 8 (top) and 16 (bottom). Each border is a line of half
// the thickness, drawn without antialiasing half a thickness inside its edge.
// The insets tell how far content keeps off each side.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/AppKit/LiberatedView.h"

#include <QtGui/QColor>

class VORTIQKELVANEAPP_EXPORT LiberatedPixelJail : public LiberatedView
{
public:
    enum Border : qint32 { kLeftBorder = 2, kRightBorder = 4, kTopBorder = 8, kBottomBorder = 16 };

    explicit LiberatedPixelJail(QWidget *parent = nullptr);

    qint32 bordersToBeDrawn() const { return m_borders; }
    void setBordersToBeDrawn(qint32 borders);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &colour);
    float borderThickness() const { return m_thickness; }
    void setBorderThickness(float thickness);

    float leftInset() const;
    float rightInset() const;
    float topInset() const;
    float bottomInset() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void commonInit();
    float insetFor(qint32 border) const;

    qint32 m_borders = 0;
    QColor m_borderColor;
    float m_thickness = 1.0f;
};
