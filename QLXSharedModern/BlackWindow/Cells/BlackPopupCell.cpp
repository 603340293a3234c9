#include "QLXSharedModern/BlackWindow/Cells/BlackPopupCell.h"
#include "QLXSharedModern/BlackWindow/PopupListWindowWatch.h"

#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackButtonCell.h"
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"
#include "QLXSharedModern/BlackWindow/QLXHUDThemeManager.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>

namespace black_popup_geometry {

QRectF bezelRect(const QRectF &frame, double naturalHeight, quint64 controlSize)
{
    const QRectF f(frame.x() + 0.5, frame.y() + 0.5, frame.width(), naturalHeight);
    switch (controlSize) {
    case ControlSize::kSmall: return QRectF(f.x() + 3, f.y() + 1, frame.width() - 7, f.height() - 5);
    case ControlSize::kMini: return QRectF(f.x() + 1, f.y(), frame.width() - 4, f.height() - 2);
    default: return QRectF(f.x() + 3, f.y() + 2, frame.width() - 7, f.height() - 6);
    }
}

double arrowAreaWidth(quint64 controlSize, bool bordered)
{
    switch (controlSize) {
    case ControlSize::kSmall: return bordered ? 18 : 8;
    case ControlSize::kMini: return bordered ? 15 : 5;
    default: return bordered ? 21 : 11;
    }
}

QList<QPolygonF> arrows(const QRectF &rect, quint64 controlSize, bool bordered, bool pullsDown)
{
    const double a = arrowAreaWidth(controlSize, bordered);
    const QRectF area(rect.x() + rect.width() - a, rect.y(), a, rect.height());
    const double cx = area.center().x(), cy = area.center().y();
    const bool mini = controlSize == ControlSize::kMini;
    QList<QPolygonF> result;
    if (pullsDown) {
        const double s = mini ? 2.5 : 3.5, t = mini ? 1.5 : 2.5;
        result << (QPolygonF() << QPointF(cx - s, cy - t) << QPointF(cx + s, cy - t) << QPointF(cx, cy + t));
        return result;
    }
    const double s = mini ? 2.0 : 2.5, t = mini ? 1.5 : 2.0;
    result << (QPolygonF() << QPointF(cx - s, cy - t) << QPointF(cx + s, cy - t) << QPointF(cx, cy - 2 * t - 2));
    result << (QPolygonF() << QPointF(cx - s, cy + t) << QPointF(cx + s, cy + t) << QPointF(cx, cy + 2 * t + 2));
    return result;
}

TitleLayout titleLayout(const QRectF &frame, quint64 controlSize, bool bordered, double titleHeight, bool hasImage,
                        double imageWidth, int imagePosition)
{
    double x = frame.x(), y = frame.y();
    const double w = frame.width();
    const double h = frame.height() - 2;
    if (bordered)
        x += 5;
    if (controlSize == ControlSize::kRegular) {
        x += 1;
        y -= 1;
    } else if (controlSize == ControlSize::kSmall) {
        x += 1;
    }
    double a = 0;
    if (controlSize == ControlSize::kRegular)
        a = 21;
    else if (controlSize == ControlSize::kSmall)
        a = 18;
    else if (controlSize == ControlSize::kMini)
        a = 15;
    QRectF title(x + 5, y + h / 2 - titleHeight / 2, w - a, titleHeight);
    const QRectF image(x, y, w - a, h);
    if (hasImage) {
        if (imagePosition == black_button_geometry::kNoImage || imagePosition == black_button_geometry::kImageLeft)
            title.moveLeft(title.x() + 6 + imageWidth);
        else if (imagePosition == black_button_geometry::kImageOnly)
            title.setWidth(0);
    }
    return TitleLayout {title, image};
}

QRectF imageRect(const QRectF &frame, const QSizeF &imageSize, int imagePosition)
{
    using namespace black_button_geometry;
    const double y = frame.y() + frame.height() / 2 - imageSize.height() / 2;
    double x = frame.x() + 5;
    switch (imagePosition) {
    case kNoImage:
    case kImageLeft: x = frame.x() + 6; break;
    case kImageOnly: x = frame.x() + frame.width() / 2 - imageSize.width() / 2; break;
    case kImageRight: x = frame.x() + frame.width() - imageSize.width() - 8; break;
    case kImageBelow:
    case kImageAbove:
    case kImageOverlaps: x = frame.x(); break;
    default: break;
    }
    return qlx_dark_drawing::integralRectNearest(QRectF(QPointF(x, y), imageSize));
}

} // namespace black_popup_geometry

using namespace black_popup_geometry;

namespace {

QColor blackPopupValid(const QColor &colour) { return colour.isValid() ? colour : QColor(Qt::transparent); }

} // namespace

const QString BlackPopupCell::kThemeKeyArchiveKey = QStringLiteral("themeKey");

BlackPopupCell::BlackPopupCell(QComboBox *control)
    : QLXDarkCell(control)
    , m_themeKey(QLXHUDThemeManager::kDefaultThemeKey)
{
    if (!control)
        return;
    // Connected now so the end message precedes connections made later.
    connect(control, &QComboBox::activated, this, &BlackPopupCell::menuItemWasSelected);
}

BlackPopupCell::~BlackPopupCell()
{
    if (m_menuContainer)
        m_menuContainer->removeEventFilter(this);
}

QComboBox *BlackPopupCell::popUp() const { return qobject_cast<QComboBox *>(controlView()); }

void BlackPopupCell::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeString(m_themeKey, kThemeKeyArchiveKey);
}

void BlackPopupCell::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_themeKey = QLXHUDThemeManager::kDefaultThemeKey;
    if (coder.containsValueForKey(kThemeKeyArchiveKey)) {
        const QVariant value = coder.decodeVariant(kThemeKeyArchiveKey);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            m_themeKey = value.toString();
    }
}

BlackPopupCell *BlackPopupCell::copyForControl(QComboBox *control) const
{
    auto *copy = new BlackPopupCell(control);
    copy->m_themeKey = m_themeKey;
    copy->m_pullsDown = m_pullsDown;
    copy->m_imagePosition = m_imagePosition;
    return copy;
}

void BlackPopupCell::setPullsDown(bool pullsDown)
{
    m_pullsDown = pullsDown;
    if (controlView())
        controlView()->update();
}

void BlackPopupCell::setImagePosition(int position)
{
    m_imagePosition = position;
    if (controlView())
        controlView()->update();
}

void BlackPopupCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    if (controlView())
        controlView()->update();
}

void BlackPopupCell::setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                                 const QString &keyPath)
{
    m_tracking.setTrackingTarget(target);
    m_tracking.setKeyPath(keyPath);
    QComboBox *combo = popUp();
    if (!combo)
        return;
    popup_list_window::watch(combo, m_menuContainer, this);
    m_followsMenu = true;
}

bool BlackPopupCell::validateMenuItem(int) const { return true; }

void BlackPopupCell::menuWillOpen() { m_tracking.sendUndoEventStarted(); }

void BlackPopupCell::menuItemWasSelected(int)
{
    if (m_followsMenu)
        m_tracking.sendUndoEventCompleted();
}

bool BlackPopupCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_menuContainer && event->type() == QEvent::Show && m_followsMenu)
        menuWillOpen();
    return QLXDarkCell::eventFilter(watched, event);
}

bool BlackPopupCell::drawsComplexControl(QStyle::ComplexControl control) const
{
    return control == QStyle::CC_ComboBox;
}

bool BlackPopupCell::drawsControlElement(QStyle::ControlElement element) const
{
    // The label is drawn with the bezel; the platform's is left out.
    return element == QStyle::CE_ComboBoxLabel;
}

void BlackPopupCell::drawControlElement(QPainter &, const QRectF &, QStyle::ControlElement) {}

bool BlackPopupCell::isBordered() const
{
    const QComboBox *combo = popUp();
    return combo && combo->hasFrame();
}

QColor BlackPopupCell::titleColour() const
{
    const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
    const QWidget *control = controlView();
    const bool enabled = control && control->isEnabled();
    if (enabled && m_highlighted)
        return control->isActiveWindow() ? hud->selectionTextActiveColor() : hud->selectionTextInActiveColor();
    return enabled ? hud->textColor() : hud->disabledTextColor();
}

void BlackPopupCell::drawWithFrame(QPainter &painter, const QRectF &frame)
{
    QComboBox *combo = popUp();
    if (!combo)
        return;
    const quint64 size = ControlSize::controlSize(combo);
    const double natural = qMin(frame.height(), double(combo->sizeHint().height()));
    const QRectF f = bezelRect(frame, natural, size);
    if (f.isEmpty())
        return;
    const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
    const bool enabled = combo->isEnabled();
    const bool bordered = isBordered();
    if (bordered) {
        const double radius = QLXWindowTheme::theme()->smallButtonRadius();
        QPainterPath path;
        path.addRoundedRect(f, radius, radius);
        if (enabled) {
            QPen dark(blackPopupValid(hud->darkStrokeColor()));
            dark.setWidthF(0.8);
            qlx_dark_drawing::strokePathWithShadow(painter, path, dark, hud->dropShadow());
        }
        qlx_dark_drawing::fillPathWithGradient(painter, path,
                                               enabled ? hud->normalGradient() : hud->disabledNormalGradient(), 90);
        QPen pen(blackPopupValid(enabled ? hud->strokeColor() : hud->disabledStrokeColor()));
        pen.setWidthF(0.8);
        painter.strokePath(path, pen);
    }
    drawArrowsInRect(painter, f);

    const QString title = combo->currentText();
    const QIcon icon = combo->itemIcon(combo->currentIndex());
    const QSize iconSize = icon.isNull() ? QSize() : icon.actualSize(combo->iconSize());
    const QFontMetricsF metrics(combo->font());
    const TitleLayout layout = titleLayout(frame, size, bordered, metrics.height(), !icon.isNull(), iconSize.width(),
                                           m_imagePosition);
    if (m_imagePosition != black_button_geometry::kImageOnly && !title.isEmpty()) {
        painter.save();
        painter.setFont(combo->font());
        painter.setPen(blackPopupValid(titleColour()));
        painter.drawText(layout.title, int(Qt::AlignLeft | Qt::AlignVCenter), title);
        painter.restore();
    }
    if (m_imagePosition != black_button_geometry::kNoImage)
        drawImage(painter, icon, layout.image);
}

void BlackPopupCell::drawImage(QPainter &painter, const QIcon &image, const QRectF &frame)
{
    QComboBox *combo = popUp();
    if (image.isNull() || !combo)
        return;
    const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
    const QSizeF size(image.actualSize(combo->iconSize()));
    const QRectF target = imageRect(frame, size, m_imagePosition);
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.setOpacity(combo->isEnabled() ? hud->alphaValue() : hud->disabledAlphaValue());
    painter.drawPixmap(target, image.pixmap(size.toSize(), ratio), QRectF());
    painter.restore();
}

void BlackPopupCell::drawArrowsInRect(QPainter &painter, const QRectF &rect)
{
    const quint64 size = ControlSize::controlSize(controlView());
    const QColor colour = blackPopupValid(titleColour());
    for (const QPolygonF &triangle : arrows(rect, size, isBordered(), m_pullsDown)) {
        QPainterPath path;
        path.addPolygon(triangle);
        path.closeSubpath();
        painter.fillPath(path, colour);
    }
}
