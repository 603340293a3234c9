#include "Platform/Layers/LayerDrawing.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace plat {

namespace {

// Turns the painter over inside rect (y -> top + bottom - y).
void flipWithin(QPainter &painter, const QRectF &rect)
{
    painter.translate(0, rect.top() + rect.bottom());
    painter.scale(1, -1);
}

} // namespace

bool LayerDrawing::isYAxisUp(const QPainter &painter) { return painter.combinedTransform().determinant() < 0; }

void LayerDrawing::drawImageUpright(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source)
{
    if (image.isNull())
        return;
    const QRectF from = source.isNull() ? QRectF(image.rect()) : source;
    if (!isYAxisUp(painter)) {
        painter.drawImage(target, image, from);
        return;
    }
    painter.save();
    flipWithin(painter, target);
    painter.drawImage(target, image, from);
    painter.restore();
}

void LayerDrawing::drawTextUpright(QPainter &painter, const QRectF &rect, int flags, const QString &text,
                                   QRectF *boundingRect)
{
    if (!isYAxisUp(painter)) {
        painter.drawText(rect, flags, text, boundingRect);
        return;
    }
    painter.save();
    flipWithin(painter, rect);
    QRectF drawn;
    painter.drawText(rect, flags, text, &drawn);
    painter.restore();
    if (boundingRect)
        // Back into the unflipped coordinates.
        *boundingRect = QRectF(drawn.x(), rect.top() + rect.bottom() - drawn.bottom(), drawn.width(), drawn.height());
}

QPainterPath LayerDrawing::roundedRectPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    const double limit = std::min(r.width(), r.height()) / 2;
    const double rr = std::clamp(radius, 0.0, limit);
    if (rr > 0)
        path.addRoundedRect(r, rr, rr);
    else
        path.addRect(r);
    return path;
}

} // namespace plat
