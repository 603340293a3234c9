#include "Platform/Layers/MonochromeTintEffect.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace plat {

MonochromeTintEffect::MonochromeTintEffect(QObject *parent)
    : QGraphicsEffect(parent)
{}

void MonochromeTintEffect::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void MonochromeTintEffect::setIntensity(double intensity)
{
    intensity = std::clamp(intensity, 0.0, 1.0);
    if (m_intensity == intensity)
        return;
    m_intensity = intensity;
    update();
}

QImage MonochromeTintEffect::tinted(const QImage &image, const QColor &color, double intensity)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double tone[3] = {color.redF(), color.greenF(), color.blueF()};
    const double mix = std::clamp(intensity, 0.0, 1.0);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            const double a = alpha / 255.0;
            const double in[3] = {qRed(pixel) / 255.0 / a, qGreen(pixel) / 255.0 / a, qBlue(pixel) / 255.0 / a};
            const double luminance = 0.2126 * in[0] + 0.7152 * in[1] + 0.0722 * in[2];
            int channel[3];
            for (int i = 0; i < 3; ++i) {
                const double toned = luminance < 0.5 ? 2.0 * luminance * tone[i]
                                                     : 1.0 - 2.0 * (1.0 - luminance) * (1.0 - tone[i]);
                const double value = std::clamp(in[i] + (toned - in[i]) * mix, 0.0, 1.0);
                channel[i] = int(std::lround(value * a * 255.0));
            }
            line[x] = qRgba(channel[0], channel[1], channel[2], alpha);
        }
    }
    return out;
}

void MonochromeTintEffect::draw(QPainter *painter)
{
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    QImage image = tinted(source.toImage(), m_color, m_intensity);
    image.setDevicePixelRatio(source.devicePixelRatio());
    const QTransform saved = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, image);
    painter->setWorldTransform(saved);
}

} // namespace plat
