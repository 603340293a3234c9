#include "QLXShared/Source/Custom Views/QLXRoundToggleButton.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QMetaProperty>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

QLXRoundToggleButton::QLXRoundToggleButton(QWidget *parent)
    : QWidget(parent)
{}

QLXRoundToggleButton::~QLXRoundToggleButton() = default;

QMetaType QLXRoundToggleButton::valueClassForBinding(const QString &binding) const
{
    const int index = metaObject()->indexOfProperty(binding.toUtf8().constData());
    return index < 0 ? QMetaType() : metaObject()->property(index).metaType();
}

QColor QLXRoundToggleButton::buttonColor() const
{
    const float white = !isEnabled() ? 0.7f : (m_highlighted ? 0.4f : 0.6f);
    return QColor::fromRgbF(white, white, white, 1.0f);
}

QColor QLXRoundToggleButton::glyphColor() const
{
    if (isInActiveState())
        return QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.55f);
    const float white = isEnabled() ? 0.15f : 0.5f;
    return QColor::fromRgbF(white, white, white, 1.0f);
}

void QLXRoundToggleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Points from the bottom-left corner, y up.
    painter.translate(0, height());
    painter.scale(1, -1);
    const double w = width(), h = height();
    QPainterPath circle;
    circle.addRoundedRect(QRectF(1, 1, w - 2, h - 2), (w - 2) / 2, (w - 2) / 2);
    painter.fillPath(circle, buttonColor());

    // A white shadow one point below the glyph.
    painter.save();
    painter.translate(0, -1);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
    painter.setBrush(QColor(255, 255, 255, 200));
    drawGlyph(painter);
    painter.restore();

    painter.setPen(QPen(glyphColor(), 1.0));
    painter.setBrush(glyphColor());
    drawGlyph(painter);
}

void QLXRoundToggleButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_representedObject)
        return;
    m_highlighted = true;
    update();
}

void QLXRoundToggleButton::mouseReleaseEvent(QMouseEvent *event)
{
    m_highlighted = false;
    if (event->button() != Qt::LeftButton)
        return;
    if (rect().contains(event->position().toPoint())) {
        if (QObject *object = m_representedObject.data())
            toggleRepresentedObject(object);
        else
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "representedObject cannot be nil: check your bindings");
    }
    update();
}
