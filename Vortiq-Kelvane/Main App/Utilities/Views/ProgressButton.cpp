#include "Utilities/Views/ProgressButton.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kBarInset = 4.0;
constexpr qreal kBarBottomOffset = 7.0;
constexpr qreal kBarThickness = 3.0;
constexpr qreal kBarRadius = 2.0;

} // namespace

ProgressButton::ProgressButton(QWidget *parent)
    : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void ProgressButton::awakeFromNib()
{
    m_originalImage = icon();
    m_originalIconSize = iconSize();
    m_usingSmallImage = false;
}

void ProgressButton::setShowProgress(bool show)
{
    m_showProgress = show;
    setToolButtonStyle(show ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    setUsingSmallImage(show);
    update();
}

void ProgressButton::setUsingSmallImage(bool small)
{
    if (small && !m_usingSmallImage) {
        m_originalImage = icon();
        m_originalIconSize = iconSize();
        const QSize smallSize(int(std::lround(m_originalIconSize.width() / kSmallImageDivisor)),
                              int(std::lround(m_originalIconSize.height() / kSmallImageDivisor)));
        const QPixmap full = m_originalImage.pixmap(m_originalIconSize);
        setIcon(QIcon(full.scaled(smallSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        setIconSize(smallSize);
    } else if (!small && m_usingSmallImage) {
        setIcon(m_originalImage);
        setIconSize(m_originalIconSize);
    }
    m_usingSmallImage = small;
}

void ProgressButton::setProgress(double fraction)
{
    m_progress = fraction;
    update();
}

QRectF ProgressButton::trackRect() const
{
    return QRectF(kBarInset, height() - kBarBottomOffset, width() - 2 * kBarInset, kBarThickness);
}

QRectF ProgressButton::barRect() const
{
    QRectF bar = trackRect();
    bar.setWidth(bar.width() * std::clamp(m_progress, 0.0, 1.0));
    return bar;
}

void ProgressButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!m_showProgress)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Mid));
    painter.drawRoundedRect(trackRect(), kBarRadius, kBarRadius);
    const QRectF bar = barRect();
    if (bar.width() > 0) {
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRoundedRect(bar, kBarRadius, kBarRadius);
    }
}
