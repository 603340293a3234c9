#pragma once
// The style of one dark control: asks the control's dark cell to draw the
// elements it claims and passes everything else to the platform's style.
// Focus rectangles of a dark control are never drawn (dark cells draw
// their own focus look).
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtWidgets/QProxyStyle>

class QLXSHAREDMODERN_EXPORT QLXDarkStyle : public QProxyStyle
{
    Q_OBJECT

public:
    QLXDarkStyle();
    ~QLXDarkStyle() override;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
};
