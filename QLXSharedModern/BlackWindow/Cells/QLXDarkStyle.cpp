#include "QLXSharedModern/BlackWindow/Cells/QLXDarkStyle.h"

#include "QLXSharedModern/BlackWindow/Cells/QLXDarkCell.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QWidget>

namespace {

QLXDarkCell *darkStyleCellOf(const QWidget *widget)
{
    return qobject_cast<QLXDarkCell *>(QLXControlCell::cellOf(widget));
}

} // namespace

QLXDarkStyle::QLXDarkStyle() = default;
QLXDarkStyle::~QLXDarkStyle() = default;

void QLXDarkStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    QLXDarkCell *cell = darkStyleCellOf(widget);
    if (cell && painter && cell->drawsControlElement(element)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        cell->setCurrentStyleOption(option);
        cell->drawControlElement(*painter, QRectF(widget->rect()), element);
        cell->setCurrentStyleOption(nullptr);
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void QLXDarkStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                      const QWidget *widget) const
{
    QLXDarkCell *cell = darkStyleCellOf(widget);
    if (cell && painter && cell->drawsComplexControl(control)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        cell->setCurrentStyleOption(option);
        cell->drawWithFrame(*painter, QRectF(widget->rect()));
        cell->setCurrentStyleOption(nullptr);
        painter->restore();
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void QLXDarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    QLXDarkCell *cell = darkStyleCellOf(widget);
    if (cell && element == PE_FrameFocusRect)
        return;
    if (cell && painter && cell->drawsPrimitive(element)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        cell->setCurrentStyleOption(option);
        cell->drawWithFrame(*painter, QRectF(widget->rect()));
        cell->setCurrentStyleOption(nullptr);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
