#include "QLXShared/Source/Custom Views/QLXHiddenButton.h"

#include "QLXShared/Source/Custom Views/QLXHiddenButtonRequired.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

QLXHiddenButton::QLXHiddenButton(QWidget *parent)
    : QLXRoundToggleButton(parent)
{}

QLXHiddenButton::~QLXHiddenButton() = default;

QStringList QLXHiddenButton::exposedBindings() const
{
    return {QStringLiteral("mediaHidden"), QStringLiteral("representedObject"), QStringLiteral("enabled")};
}

void QLXHiddenButton::drawGlyph(QPainter &painter)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    QPainterPath ring;
    ring.addRoundedRect(QRectF(6, 7, 4, 4), 2, 2);
    painter.drawPath(ring);
    painter.restore();
}

void QLXHiddenButton::toggleRepresentedObject(QObject *object)
{
    auto *required = dynamic_cast<QLXHiddenButtonRequired *>(object);
    if (!required) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "representedObject doesn't respond to setHidden: or hidden");
        return;
    }
    required->setHiddenAsNumber(!required->hiddenAsNumber());
}
