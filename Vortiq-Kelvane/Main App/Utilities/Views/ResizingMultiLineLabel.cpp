#include "Utilities/Views/ResizingMultiLineLabel.h"

#include <QtGui/QFontMetricsF>

#include <cmath>
#include <limits>

namespace {

constexpr qreal kLabelPadding = 8.0;

} // namespace

ResizingMultiLineLabel::ResizingMultiLineLabel(QWidget *parent)
    : QLabel(parent)
{
    setWordWrap(true);
}

int ResizingMultiLineLabel::heightForWidth(int width) const
{
    const qreal layoutWidth = std::max<qreal>(1.0, width - kLabelPadding);
    const QRectF needed = QFontMetricsF(font()).boundingRect(
        QRectF(0, 0, layoutWidth, std::numeric_limits<int>::max() / 2), int(Qt::TextWordWrap | alignment()), text());
    return int(std::ceil(needed.height() + kLabelPadding));
}

QSize ResizingMultiLineLabel::intrinsicContentSize() const { return QSize(width(), heightForWidth(width())); }

QSize ResizingMultiLineLabel::sizeHint() const { return intrinsicContentSize(); }

void ResizingMultiLineLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateGeometry();
}
