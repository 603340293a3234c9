#include "QLXShared/Source/Custom Views/QLXImageView.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

QLXImageView::QLXImageView(QWidget *parent)
    : QWidget(parent)
{}

QLXImageView::~QLXImageView() = default;

void QLXImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

QRectF QLXImageView::imageRect() const
{
    if (m_image.isNull())
        return QRectF();
    const QSizeF imageSize = m_image.deviceIndependentSize();
    QSizeF shown = imageSize;
    if (imageSize.width() > width() || imageSize.height() > height())
        shown = imageSize.scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void QLXImageView::drawRim(QPainter &painter) const
{
    const QRectF bounds = rect();
    const double r = std::max(0.0, double(m_radius) - 0.5);
    QPainterPath outer;
    outer.addRoundedRect(bounds, r, r);
    QPainterPath inner;
    inner.addRoundedRect(bounds.adjusted(1, 1, -1, -1), r, r);
    painter.setClipPath(outer.subtracted(inner), Qt::IntersectClip);

    const double h = std::max(1.0, bounds.height());
    QLinearGradient rim(bounds.topLeft(), bounds.bottomLeft());
    rim.setColorAt(0.0, Qt::white);
    rim.setColorAt(std::min(1.0, 1.0 / h), Qt::white);
    rim.setColorAt(std::min(1.0, 5.0 / h), QColor(255, 255, 255, 0));
    rim.setColorAt(1.0, Qt::black);
    painter.fillRect(bounds, rim);
}

void QLXImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.save();
    painter.setClipPath(rounded);
    painter.fillPath(rounded, Qt::black);
    if (!m_image.isNull())
        painter.drawImage(imageRect(), m_image);
    painter.restore();

    painter.save();
    drawRim(painter);
    painter.restore();
}
