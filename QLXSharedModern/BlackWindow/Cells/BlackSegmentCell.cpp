#include "QLXSharedModern/BlackWindow/Cells/BlackSegmentCell.h"

#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"
#include "QLXSharedModern/BlackWindow/QLXHUDThemeManager.h"
#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>

#include <cmath>

namespace black_segment_geometry {

QRectF outlineRect(const QRectF &frame, int style)
{
    const double h = style == QLXSegmentedControl::kRounded ? frame.height() - 2 : frame.height() - 3;
    return QRectF(frame.x() + 1.5, frame.y() + 0.5, frame.width() - 3, h);
}

QRectF drawnSegmentRect(const QRectF &platformRect, int index, int count, int, bool anyText)
{
    QRectF s = platformRect;
    if (index == count - 1 && index > 0 && !anyText)
        s.setWidth(s.width() - 3);
    return s;
}

QPainterPath segmentPath(const QRectF &s, int index, int count, int style)
{
    QPainterPath path;
    if (style != QLXSegmentedControl::kRounded) {
        path.addRect(s);
        return path;
    }
    if (index == 0 && count > 1) {
        path.addRoundedRect(s, 3, 3);
        path.addRect(QRectF(s.x() + 4, s.y(), s.width() - 4, s.height()));
    } else if (index == count - 1 && index > 0) {
        path.addRoundedRect(s, 3, 3);
        path.addRect(QRectF(s.x(), s.y(), s.width() - 4, s.height()));
    } else if (count == 1) {
        path.addRoundedRect(s, 3, 3);
    } else {
        path.addRect(s);
    }
    path.setFillRule(Qt::WindingFill);
    return path.simplified();
}

QRectF textRect(const QRectF &segment, const QSizeF &textSize)
{
    QRectF r(segment.x() + segment.width() / 2 - textSize.width() / 2,
             segment.y() + segment.height() / 2 - textSize.height() / 2, textSize.width(), textSize.height());
    if (r.x() < 3)
        r.moveLeft(3);
    return r;
}

QSizeF scaledImageSize(const QSizeF &imageSize, double segmentHeight, int scaling)
{
    if (scaling != QLXSegmentedControl::kProportionallyDown || imageSize.height() <= 0)
        return imageSize;
    const double h = segmentHeight - 4;
    return QSizeF(h / imageSize.height() * imageSize.width(), h);
}

SegmentContent imageAndTextRects(const QRectF &s, const QSizeF &image, const QSizeF &text, bool hasLabel)
{
    const double iy = s.y() + s.height() / 2 - image.height() / 2;
    if (hasLabel) {
        const double ix = s.x() + s.width() / 2 - (image.width() + text.width() + 5) / 2;
        return SegmentContent {
            QRectF(ix, iy, image.width(), image.height()),
            QRectF(ix + image.width() + 5, s.y() + s.height() / 2 - text.height() / 2, text.width(), text.height())};
    }
    return SegmentContent {QRectF(s.x() + s.width() / 2 - image.width() / 2, iy, image.width(), image.height()),
                           QRectF()};
}

} // namespace black_segment_geometry

using namespace black_segment_geometry;

namespace {

QColor blackSegmentValid(const QColor &colour) { return colour.isValid() ? colour : QColor(Qt::transparent); }

} // namespace

BlackSegmentCell::BlackSegmentCell(QLXSegmentedControl *control)
    : QLXDarkCell(control)
    , m_themeKey(QLXHUDThemeManager::kDefaultThemeKey)
{}

BlackSegmentCell::~BlackSegmentCell() = default;

QLXSegmentedControl *BlackSegmentCell::segmentedControl() const
{
    return qobject_cast<QLXSegmentedControl *>(controlView());
}

BlackSegmentCell *BlackSegmentCell::copyForControl(QLXSegmentedControl *control) const
{
    auto *copy = new BlackSegmentCell(control);
    copy->m_themeKey = m_themeKey;
    return copy;
}

void BlackSegmentCell::setSegmentStyle(int style)
{
    if (style != QLXSegmentedControl::kRounded && style != QLXSegmentedControl::kSmallSquare)
        return;
    if (QLXSegmentedControl *control = segmentedControl())
        control->setSegmentStyle(style);
}

bool BlackSegmentCell::hasText() const
{
    const QLXSegmentedControl *control = segmentedControl();
    if (!control)
        return false;
    for (int i = 0; i < control->segmentCount(); ++i)
        if (!control->label(i).isEmpty())
            return true;
    return false;
}

void BlackSegmentCell::setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                                   const QString &keyPath)
{
    m_tracking.setTrackingTarget(target);
    m_tracking.setKeyPath(keyPath);
}

void BlackSegmentCell::afterControlTracking(TrackingPhase phase)
{
    if (phase == TrackingPhase::kPress)
        m_tracking.sendUndoEventStarted();
    else
        m_tracking.sendUndoEventCompleted();
}

bool BlackSegmentCell::drawsControlElement(QStyle::ControlElement element) const
{
    // With themes off the platform draws the segments.
    return element == QStyle::CE_PushButton && QLXWindowTheme::enabled();
}

void BlackSegmentCell::drawControlElement(QPainter &painter, const QRectF &frame, QStyle::ControlElement)
{
    // The control asks once per segment; the whole control is drawn with
    // the first one.
    const QLXSegmentedControl *control = segmentedControl();
    const QStyleOption *option = currentStyleOption();
    if (!control || !option)
        return;
    const QRectF first = QLXSegmentedControl::segmentRect(QRectF(control->rect()), 0, control->segmentCount());
    if (QRectF(option->rect) != first.toRect().toRectF())
        return;
    drawWithFrame(painter, frame);
}

void BlackSegmentCell::drawWithFrame(QPainter &painter, const QRectF &frame)
{
    const QLXSegmentedControl *control = segmentedControl();
    if (!control)
        return;
    const auto theme = QLXWindowTheme::theme();
    const int style = control->segmentStyle();
    const QRectF f = outlineRect(frame, style);
    QPainterPath path;
    if (style == QLXSegmentedControl::kRounded)
        path.addRoundedRect(f, 4, 4);
    else
        path.addRect(f);
    QPen pen(blackSegmentValid(theme->strokeColor()));
    pen.setWidthF(1);
    qlx_dark_drawing::strokePathWithShadow(painter, path, pen,
                                           control->isEnabled() ? theme->buttonDropShadow() : QLXShadowRef());
    for (int i = 0; i < control->segmentCount(); ++i)
        drawSegment(painter, i, f);
}

void BlackSegmentCell::drawSegment(QPainter &painter, int index, const QRectF &outline)
{
    const QLXSegmentedControl *control = segmentedControl();
    if (!control)
        return;
    const auto theme = QLXWindowTheme::theme();
    const int count = control->segmentCount();
    const QRectF s = drawnSegmentRect(QLXSegmentedControl::segmentRect(outline, index, count), index, count,
                                      control->segmentStyle(), hasText());
    const QPainterPath path = segmentPath(s, index, count, control->segmentStyle());
    auto gradient = theme->texturedButtonDisabledGradient();
    if (control->isEnabled())
        gradient = index == control->selectedSegment() ? theme->texturedButtonHighlightedGradient()
                                                       : theme->texturedButtonGradient();
    qlx_dark_drawing::fillPathWithGradient(painter, path, gradient, 90);
    if (index < count - 1) {
        painter.save();
        painter.setPen(QPen(blackSegmentValid(theme->strokeColor()), 1));
        painter.drawLine(QPointF(s.x() + s.width(), s.y()), QPointF(s.x() + s.width(), s.y() + s.height()));
        painter.restore();
    }
    drawInteriorForSegment(painter, index, s);
}

void BlackSegmentCell::drawInteriorForSegment(QPainter &painter, int index, const QRectF &rect)
{
    const QLXSegmentedControl *control = segmentedControl();
    if (!control)
        return;
    const auto theme = QLXWindowTheme::theme();
    const QString label = control->label(index);
    QFont font = control->font();
    const quint64 size = ControlSize::controlSize(control);
    if (size == ControlSize::kSmall)
        font.setPointSizeF(qMax(6.0, font.pointSizeF() - 2));
    else if (size == ControlSize::kMini)
        font.setPointSizeF(qMax(6.0, font.pointSizeF() - 4));
    const QFontMetricsF metrics(font);
    const QSizeF textSize(metrics.horizontalAdvance(label), metrics.height());
    painter.save();
    painter.setFont(font);
    painter.setPen(blackSegmentValid(control->isEnabled() ? theme->textColor() : theme->disabledTextColor()));
    const QIcon icon = control->image(index);
    if (icon.isNull()) {
        painter.drawText(textRect(rect, textSize), int(Qt::AlignLeft | Qt::AlignVCenter), label);
    } else {
        const QSizeF natural(icon.actualSize(QSize(64, 64)));
        const QSizeF imageSize = scaledImageSize(natural, rect.height(), control->imageScaling(index));
        const SegmentContent content = imageAndTextRects(rect, imageSize, textSize, !label.isEmpty());
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.drawPixmap(content.image, icon.pixmap(imageSize.toSize(), ratio), QRectF());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!label.isEmpty())
            painter.drawText(content.text, int(Qt::AlignLeft | Qt::AlignVCenter), label);
    }
    painter.restore();
}
