#include "QLXSharedModern/UI/ImageQLXZephro.h"

#include <cmath>

namespace ImageQLXZephro {

namespace {

constexpr double kThumbWidth = 128.0;

// Ends the painter whatever happens while it draws.
struct PainterScope
{
    explicit PainterScope(QImage &image)
        : painter(&image)
    {}
    ~PainterScope()
    {
        if (painter.isActive())
            painter.end();
    }
    QPainter painter;
};

} // namespace

void setFlippedAffineTransform(QPainter &painter, double height, const std::function<void()> &drawingBlock)
{
    painter.save();
    painter.translate(0.0, height);
    painter.scale(1.0, -1.0);
    if (drawingBlock)
        drawingBlock();
    painter.restore();
}

QImage drawImageIntoSmallerThumb(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return QImage();
    const float ratio = float(image.width()) / float(image.height());
    const int height = std::max(1, int(std::lround(kThumbWidth / double(ratio))));
    QImage thumb(int(kThumbWidth), height, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::transparent);
    PainterScope scope(thumb);
    scope.painter.setRenderHint(QPainter::SmoothPixmapTransform);
    scope.painter.setCompositionMode(QPainter::CompositionMode_Source);
    scope.painter.drawImage(QRectF(0, 0, kThumbWidth, height), image);
    return thumb;
}

QImage imageWithAlpha(const QImage &image, float alpha, std::int32_t composeMode)
{
    QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    if (image.isNull())
        return faded;
    PainterScope scope(faded);
    scope.painter.setRenderHint(QPainter::Antialiasing);
    scope.painter.setCompositionMode(compositionModeFor(composeMode));
    scope.painter.setOpacity(double(alpha));
    scope.painter.drawImage(QPointF(0, 0), image);
    return faded;
}

QPainter::CompositionMode compositionModeFor(std::int32_t composeMode)
{
    switch (composeMode) {
    case 0: return QPainter::CompositionMode_Clear;
    case 1: return QPainter::CompositionMode_Source;
    case 2: return QPainter::CompositionMode_SourceOver;
    case 3: return QPainter::CompositionMode_SourceIn;
    case 4: return QPainter::CompositionMode_SourceOut;
    case 5: return QPainter::CompositionMode_SourceAtop;
    case 6: return QPainter::CompositionMode_DestinationOver;
    case 7: return QPainter::CompositionMode_DestinationIn;
    case 8: return QPainter::CompositionMode_DestinationOut;
    case 9: return QPainter::CompositionMode_DestinationAtop;
    case 10: return QPainter::CompositionMode_Xor;
    case 11: return QPainter::CompositionMode_Darken;
    case 13: return QPainter::CompositionMode_Plus;
    case 14: return QPainter::CompositionMode_Multiply;
    case 15: return QPainter::CompositionMode_Screen;
    case 16: return QPainter::CompositionMode_Overlay;
    case 17: return QPainter::CompositionMode_Darken;
    case 18: return QPainter::CompositionMode_Lighten;
    case 19: return QPainter::CompositionMode_ColorDodge;
    case 20: return QPainter::CompositionMode_ColorBurn;
    case 21: return QPainter::CompositionMode_SoftLight;
    case 22: return QPainter::CompositionMode_HardLight;
    case 23: return QPainter::CompositionMode_Difference;
    case 24: return QPainter::CompositionMode_Exclusion;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

} // namespace ImageQLXZephro
