#include "QLXShared/Source/Graphics/ColorAdditions.h"

#include <QtGui/QPainter>

namespace ColorAdditions {

QColor allocColorRef(const QColor &color)
{
    if (!color.isValid())
        return QColor(0, 0, 0, 0);
    const QColor rgb = color.toRgb();
    QColor out;
    out.setRgbF(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
    return out;
}

void setStrokeColorForContext(const QColor &color, QPainter &painter)
{
    QPen pen = painter.pen();
    pen.setColor(allocColorRef(color));
    painter.setPen(pen);
}

void setFillColorForContext(const QColor &color, QPainter &painter) { painter.setBrush(QBrush(allocColorRef(color))); }

} // namespace ColorAdditions
