#include "QLXSharedModern/BlackWindow/Resources/BlackWindowImages.h"

#include <QtCore/QHash>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace {

// A circular arrow turning anticlockwise, 14 points square.
QImage blackWindowResetArrow(const QColor &colour, double ratio)
{
    const double side = 14;
    QImage image(int(side * ratio), int(side * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF ring(2.5, 2.5, 9, 9);
    painter.drawArc(ring, 90 * 16, 270 * 16);
    // The head at the arc's open end, pointing along it.
    QPainterPath head;
    head.moveTo(7, 0.5);
    head.lineTo(10, 2.5);
    head.lineTo(7, 4.5);
    head.closeSubpath();
    painter.fillPath(head, colour);
    return image;
}

// The full-screen button: two diagonal arrows in a round button.
QImage blackWindowFullScreenButton(const QColor &fill, const QColor &arrows)
{
    const double side = 14;
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fill.darker(150), 0.5));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
    QPainterPath upper;
    upper.moveTo(4, 8);
    upper.lineTo(4, 4);
    upper.lineTo(8, 4);
    upper.closeSubpath();
    QPainterPath lower;
    lower.moveTo(10, 6);
    lower.lineTo(10, 10);
    lower.lineTo(6, 10);
    lower.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(upper, arrows);
    painter.fillPath(lower, arrows);
    return image;
}

QImage blackWindowDrawImage(const QString &name)
{
    if (name == QLatin1String("ResetArrow"))
        return blackWindowResetArrow(QColor(220, 220, 220), 1);
    if (name == QLatin1String("ResetArrow_active@2x"))
        return blackWindowResetArrow(QColor(255, 255, 255), 2);
    if (name == QLatin1String("ResetArrow_normal@2x"))
        return blackWindowResetArrow(QColor(90, 90, 90), 2);
    if (name == QLatin1String("ResetArrow_normal_active@2x"))
        return blackWindowResetArrow(QColor(20, 20, 20), 2);
    if (name == QLatin1String("fullscreen-active"))
        return blackWindowFullScreenButton(QColor(110, 110, 110), QColor(40, 40, 40));
    if (name == QLatin1String("fullscreen-rollover"))
        return blackWindowFullScreenButton(QColor(150, 150, 150), QColor(20, 20, 20));
    if (name == QLatin1String("fullscreen-pressed"))
        return blackWindowFullScreenButton(QColor(80, 80, 80), QColor(10, 10, 10));
    return QImage();
}

} // namespace

namespace BlackWindowImages {

QImage imageNamed(const QString &name, const QString &type)
{
    if (type != QLatin1String("png"))
        return QImage();
    static QHash<QString, QImage> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return found.value();
    const QImage image = blackWindowDrawImage(name);
    if (!image.isNull())
        cache.insert(name, image);
    return image;
}

} // namespace BlackWindowImages
