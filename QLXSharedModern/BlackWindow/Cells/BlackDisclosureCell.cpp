#include "QLXSharedModern/BlackWindow/Cells/BlackDisclosureCell.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QStyleOptionButton>

namespace black_disclosure_geometry {

QRectF triangleRect(const QRectF &frame, bool open)
{
    const double dx = open ? 3 : 4;
    return frame.adjusted(dx, 4, -dx, -4);
}

QPolygonF triangle(const QSizeF &size)
{
    const double w = size.width(), h = size.height();
    return QPolygonF() << QPointF(-w / 2, -h / 2) << QPointF(w / 2, 0) << QPointF(-w / 2, h / 2);
}

QTransform triangleTransform(const QSizeF &frameSize, double rotationDegrees)
{
    QTransform transform;
    transform.translate(frameSize.width() / 2, frameSize.height() / 2);
    // The rotation turns like on a y-up plane: -90 points the triangle down.
    transform.rotate(-rotationDegrees);
    return transform;
}

} // namespace black_disclosure_geometry

using namespace black_disclosure_geometry;

BlackDisclosureCell::BlackDisclosureCell(QAbstractButton *control)
    : QLXDarkCell(control)
{}

BlackDisclosureCell::~BlackDisclosureCell() = default;

QSizeF BlackDisclosureCell::cellSizeForBounds(const QRectF &) { return QSizeF(15, 20); }

bool BlackDisclosureCell::drawsControlElement(QStyle::ControlElement element) const
{
    return element == QStyle::CE_PushButton;
}

bool BlackDisclosureCell::drawsComplexControl(QStyle::ComplexControl control) const
{
    return control == QStyle::CC_ToolButton;
}

void BlackDisclosureCell::drawWithFrame(QPainter &painter, const QRectF &frame)
{
    const auto theme = QLXWindowTheme::theme();
    const QRectF r = triangleRect(frame, isOpen());
    painter.save();
    // Set, not combined: the middle of the frame's size whatever its origin.
    painter.setWorldTransform(triangleTransform(frame.size(), m_rotation), false);
    QPainterPath path;
    path.addPolygon(triangle(r.size()));
    path.closeSubpath();
    const QColor colour = QLXWindowTheme::disabled() ? theme->disabledStrokeColor() : theme->textColor();
    painter.fillPath(path, colour.isValid() ? colour : QColor(Qt::transparent));
    painter.restore();
}

BlackDisclosureButton::BlackDisclosureButton(QWidget *parent)
    : QAbstractButton(parent)
{}

BlackDisclosureButton::~BlackDisclosureButton() = default;

BlackDisclosureCell *BlackDisclosureButton::blackCell() const
{
    return qobject_cast<BlackDisclosureCell *>(QLXControlCell::cellOf(this));
}

double BlackDisclosureButton::disclosureRotation() const
{
    const BlackDisclosureCell *cell = blackCell();
    return cell ? cell->disclosureRotation() : 0;
}

void BlackDisclosureButton::setDisclosureRotation(double degrees)
{
    if (BlackDisclosureCell *cell = blackCell())
        cell->setDisclosureRotation(degrees);
    update();
}

QPropertyAnimation *BlackDisclosureButton::defaultAnimationForKey(const QString &key)
{
    if (key != QLatin1String("disclosureRotation"))
        return nullptr;
    return new QPropertyAnimation(this, "disclosureRotation", this);
}

QSize BlackDisclosureButton::sizeHint() const { return BlackDisclosureCell::cellSizeForBounds(QRectF()).toSize(); }

void BlackDisclosureButton::paintEvent(QPaintEvent *)
{
    // Drawn as a push button through the style, so a cell's style draws it.
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    if (isDown())
        option.state |= QStyle::State_Sunken;
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
}
