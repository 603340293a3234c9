#include "Utilities/Views/BasicPresetLabel.h"

#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetrics>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace {

constexpr int kTagWidthPadding = 5;
constexpr qreal kTagTextOffset = 5.0;

} // namespace

BasicPresetLabel::BasicPresetLabel(QWidget *parent)
    : QLabel(parent)
{
    awakeFromNib();
}

void BasicPresetLabel::awakeFromNib()
{
    setText(QCoreApplication::translate("BasicPresetLabel", "BASIC"));
    QFont small = QApplication::font();
    small.setPointSizeF(std::max<qreal>(1.0, small.pointSizeF() - 2.0));
    setFont(small);
}

void BasicPresetLabel::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QColor BasicPresetLabel::fillColor() const
{
    const SegmentColorPtr colour = SegmentColor::colorForBaseColor(QColor::fromRgbF(0, 1, 0), m_selected ? 0.6f : 0.5f,
                                                                   0.8f);
    return colour ? colour->innerColour() : QColor();
}

QSize BasicPresetLabel::intrinsicContentSize() const
{
    const QSize textSize = QFontMetrics(font()).size(Qt::TextSingleLine, text());
    return QSize(textSize.height() + kTagWidthPadding, textSize.width());
}

QSize BasicPresetLabel::sizeHint() const { return intrinsicContentSize(); }

QSize BasicPresetLabel::minimumSizeHint() const { return intrinsicContentSize(); }

void BasicPresetLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), fillColor());
    painter.save();
    // The word runs along the label's height, read from bottom to top.
    const qreal h = height();
    painter.translate(-1, 0);
    painter.rotate(-90);
    painter.translate(-h, 0);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, kTagTextOffset, h, width()), Qt::AlignHCenter | Qt::AlignTop, text());
    painter.restore();
}
