#include "QLXShared/Source/Custom Views/EtchedText/EtchedTextCell.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>

void EtchedTextCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame, const QLabel &view) const
{
    painter.save();
    const int flags = int(view.alignment()) | (view.wordWrap() ? Qt::TextWordWrap : 0);
    painter.setFont(view.font());
    if (mShadowColor.isValid()) {
        painter.setPen(mShadowColor);
        painter.drawText(frame.translated(0, kShadowOffsetPoints), flags, view.text());
    }
    const QPalette::ColorRole role = view.foregroundRole();
    painter.setPen(view.palette().color(view.isEnabled() ? QPalette::Active : QPalette::Disabled, role));
    painter.drawText(frame, flags, view.text());
    painter.restore();
}
