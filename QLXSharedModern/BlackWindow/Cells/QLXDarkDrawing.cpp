#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qlx_dark_drawing {

QPainterPath capsulePath(const QRectF &rect, double centreOffsetY)
{
    const double r = rect.height() / 2;
    const double cy = rect.y() + r + centreOffsetY;
    QPainterPath path;
    // Left half circle: from the top point round the left side to the bottom.
    const QRectF left(rect.x(), cy - r, 2 * r, 2 * r);
    const QRectF right(rect.x() + rect.width() - 2 * r, cy - r, 2 * r, 2 * r);
    path.arcMoveTo(left, 90);
    path.arcTo(left, 90, 180);
    path.arcTo(right, 270, 180);
    path.closeSubpath();
    return path;
}

QRectF integralRectNearest(const QRectF &rect)
{
    const double left = std::round(rect.left());
    const double top = std::round(rect.top());
    const double right = std::round(rect.right());
    const double bottom = std::round(rect.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void fillPathWithGradient(QPainter &painter, const QPainterPath &path,
                          const std::shared_ptr<const QLXGradient> &gradient, double angleDegrees)
{
    if (!gradient || gradient->colors().isEmpty() || path.isEmpty())
        return;
    // Control views grow downwards like flipped views: angle 90 runs from
    // the top edge to the bottom one.
    const QLinearGradient fill = QLXGradient::linearGradient(gradient->gradient(), path.boundingRect(), angleDegrees,
                                                             true);
    painter.fillPath(path, QBrush(fill));
}

namespace {

void darkDrawingBoxBlurRows(std::vector<float> &values, int width, int height, int radius)
{
    std::vector<float> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        float *line = values.data() + size_t(y) * size_t(width);
        float sum = 0;
        for (int x = -radius; x <= radius; ++x)
            sum += line[std::clamp(x, 0, width - 1)];
        for (int x = 0; x < width; ++x) {
            row[size_t(x)] = sum / float(2 * radius + 1);
            sum += line[std::clamp(x + radius + 1, 0, width - 1)] - line[std::clamp(x - radius, 0, width - 1)];
        }
        std::copy(row.begin(), row.end(), line);
    }
}

void darkDrawingTranspose(std::vector<float> &values, int width, int height)
{
    std::vector<float> out(values.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[size_t(x) * size_t(height) + size_t(y)] = values[size_t(y) * size_t(width) + size_t(x)];
    values.swap(out);
}

} // namespace

void blurImage(QImage &image, int radiusPixels)
{
    if (radiusPixels <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    for (int channel = 0; channel < 4; ++channel) {
        std::vector<float> values(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x)
                values[size_t(y) * size_t(w) + size_t(x)] = float((line[x] >> (channel * 8)) & 0xff);
        }
        // Three box passes each way.
        for (int pass = 0; pass < 3; ++pass)
            darkDrawingBoxBlurRows(values, w, h, radiusPixels);
        darkDrawingTranspose(values, w, h);
        for (int pass = 0; pass < 3; ++pass)
            darkDrawingBoxBlurRows(values, h, w, radiusPixels);
        darkDrawingTranspose(values, h, w);
        for (int y = 0; y < h; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const quint32 v = quint32(std::clamp(std::lround(values[size_t(y) * size_t(w) + size_t(x)]), 0L, 255L));
                line[x] = (line[x] & ~(0xffu << (channel * 8))) | (v << (channel * 8));
            }
        }
    }
}

void strokePathWithShadow(QPainter &painter, const QPainterPath &path, const QPen &pen, const QLXShadowRef &shadow)
{
    if (shadow && shadow->shadowColor().alpha() > 0) {
        // Shadow offsets point upwards; controls grow downwards.
        const QPointF offset(shadow->shadowOffset().width(), -shadow->shadowOffset().height());
        const double blur = std::max(0.0, shadow->shadowBlurRadius());
        QPen shadowPen(pen);
        shadowPen.setColor(shadow->shadowColor());
        if (blur <= 0) {
            painter.save();
            painter.translate(offset);
            painter.strokePath(path, shadowPen);
            painter.restore();
        } else {
            const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            const double margin = blur * 2 + pen.widthF();
            const QRectF area = path.boundingRect().adjusted(-margin, -margin, margin, margin);
            QImage layer(qMax(1, int(std::ceil(area.width() * ratio))), qMax(1, int(std::ceil(area.height() * ratio))),
                         QImage::Format_ARGB32_Premultiplied);
            layer.setDevicePixelRatio(ratio);
            layer.fill(Qt::transparent);
            {
                QPainter layerPainter(&layer);
                layerPainter.setRenderHint(QPainter::Antialiasing);
                layerPainter.translate(-area.topLeft());
                layerPainter.strokePath(path, shadowPen);
            }
            blurImage(layer, int(std::lround(blur * ratio / 2)));
            painter.drawImage(area.topLeft() + offset, layer);
        }
    }
    painter.strokePath(path, pen);
}

} // namespace qlx_dark_drawing
