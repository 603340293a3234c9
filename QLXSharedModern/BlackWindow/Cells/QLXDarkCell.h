#pragma once
// A dark cell: a control cell that draws its control. Attaching one gives
// the control its own dark style (a QProxyStyle on that widget only, never
// application-wide), which hands the control's bezel, check box and
// interior drawing to the cell; everything else the control draws keeps
// the platform's look. Taking the cell off (QLXControlCell::removeCell, or
// a new cell) gives the control its old style back.
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/QLXControlCell.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

class QPainter;
class QLXDarkStyle;

class QLXSHAREDMODERN_EXPORT QLXDarkCell : public QLXControlCell
{
    Q_OBJECT

public:
    explicit QLXDarkCell(QWidget *control);
    ~QLXDarkCell() override;

    // Draws the whole control into its frame (the control's coordinates,
    // y growing downwards).
    virtual void drawWithFrame(QPainter &painter, const QRectF &frame) = 0;

    // A claimed control element: drawWithFrame unless a cell draws it
    // differently (or not at all, when the bezel drawing covered it).
    virtual void drawControlElement(QPainter &painter, const QRectF &frame, QStyle::ControlElement element);

    // Which of the control's style elements the cell draws in place of the
    // platform (the others pass through).
    virtual bool drawsControlElement(QStyle::ControlElement element) const;
    virtual bool drawsComplexControl(QStyle::ComplexControl control) const;
    // Primitives the cell draws with drawWithFrame (the others pass through).
    virtual bool drawsPrimitive(QStyle::PrimitiveElement element) const;

    // While the style hands the cell a drawing: the platform's option for it
    // (state, sub-controls, geometry), null otherwise.
    const QStyleOption *currentStyleOption() const { return m_currentOption; }
    void setCurrentStyleOption(const QStyleOption *option) { m_currentOption = option; }

    // The style installed on the control.
    QStyle *darkStyle() const;

    // The control's bounds scaled to device pixels: 2 / devicePixelRatio is
    // "two device pixels" in points.
    double devicePixelRatio() const;

protected:
    void willDetachFromControl() override;

private:
    QPointer<QLXDarkStyle> m_style;
    QPointer<QStyle> m_previousStyle;
    const QStyleOption *m_currentOption = nullptr;
};
