#include "Utilities/Views/LiberatedPixelJail.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>

LiberatedPixelJail::LiberatedPixelJail(QWidget *parent)
    : LiberatedView(parent)
{
    commonInit();
}

void LiberatedPixelJail::commonInit()
{
    m_thickness = 1.0f;
    // The desktop's darkest shadow of controls.
    m_borderColor = palette().color(QPalette::Shadow);
    m_borders = 0;
}

void LiberatedPixelJail::setBordersToBeDrawn(qint32 borders)
{
    m_borders = borders;
    update();
}

void LiberatedPixelJail::setBorderColor(const QColor &colour)
{
    m_borderColor = colour;
    update();
}

void LiberatedPixelJail::setBorderThickness(float thickness)
{
    m_thickness = thickness;
    update();
}

float LiberatedPixelJail::insetFor(qint32 border) const { return (m_borders & border) ? m_thickness : 0.0f; }

float LiberatedPixelJail::leftInset() const { return insetFor(kLeftBorder); }

float LiberatedPixelJail::rightInset() const { return insetFor(kRightBorder); }

float LiberatedPixelJail::topInset() const { return insetFor(kTopBorder); }

float LiberatedPixelJail::bottomInset() const { return insetFor(kBottomBorder); }

void LiberatedPixelJail::paintEvent(QPaintEvent *event)
{
    LiberatedView::paintEvent(event);
    if (m_borders == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Worked out bottom-up (origin bottom-left), in the order bottom, right,
    // top, left, each side shrinking the rectangle for the next; drawn in
    // the widget's top-down coordinates.
    const qreal viewHeight = height();
    qreal x = 0, y = 0, w = width(), h = height();
    const qreal t = m_thickness / 2.0;
    auto at = [viewHeight](qreal px, qreal py) { return QPointF(px, viewHeight - py); };
    QPainterPath path;
    if (m_borders & kBottomBorder) {
        y += t;
        h -= t;
        path.moveTo(at(x, y));
        path.lineTo(at(x + w, y));
    }
    if (m_borders & kRightBorder) {
        w -= t;
        path.moveTo(at(x + w, y));
        path.lineTo(at(x + w, y + h));
    }
    if (m_borders & kTopBorder) {
        h -= t;
        path.moveTo(at(x, y + h));
        path.lineTo(at(x + w, y + h));
    }
    if (m_borders & kLeftBorder) {
        x += t;
        w -= t;
        path.moveTo(at(x, y));
        path.lineTo(at(x, y + h));
    }
    painter.setPen(QPen(m_borderColor, t, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}
