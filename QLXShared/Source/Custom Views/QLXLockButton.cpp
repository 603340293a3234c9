#include "QLXShared/Source/Custom Views/QLXLockButton.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QMetaProperty>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace {

constexpr char kLockedProperty[] = "locked";

bool answersLocked(const QObject *object)
{
    const int index = object->metaObject()->indexOfProperty(kLockedProperty);
    if (index < 0)
        return false;
    const QMetaProperty property = object->metaObject()->property(index);
    return property.isReadable() && property.isWritable();
}

} // namespace

QLXLockButton::QLXLockButton(QWidget *parent)
    : QLXRoundToggleButton(parent)
{}

QLXLockButton::~QLXLockButton() = default;

QStringList QLXLockButton::exposedBindings() const
{
    return {QStringLiteral("locked"), QStringLiteral("representedObject"), QStringLiteral("enabled")};
}

void QLXLockButton::drawGlyph(QPainter &painter)
{
    // Shackle: a stroked ring (the radii are limited to half the side).
    painter.save();
    painter.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.addRoundedRect(QRectF(6, 7, 4, 4), 2, 2);
    painter.drawPath(shackle);
    painter.restore();
    // Body.
    painter.save();
    painter.setPen(Qt::NoPen);
    const QPointF body[] = {{5.5, 5}, {5.5, 8}, {10.5, 8}, {10.5, 5}};
    painter.drawPolygon(body, 4);
    painter.restore();
}

void QLXLockButton::toggleRepresentedObject(QObject *object)
{
    if (!answersLocked(object)) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "representedObject doesn't respond to setLocked: or locked");
        return;
    }
    object->setProperty(kLockedProperty, !object->property(kLockedProperty).toBool());
}
