#include "QLXSharedModern/BlackWindow/Cells/BlackTextFieldCell.h"

#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtGui/QFontMetricsF>
#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <cmath>
#include <exception>

namespace black_text_field_geometry {

QPainterPath outlinePath(const QRectF &frame, int bezelStyle, double radius)
{
    if (bezelStyle == kRoundedBezel)
        return qlx_dark_drawing::capsulePath(frame, 0);
    QPainterPath path;
    path.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return path;
}

bool showsFocusShadow(bool hasFocus, bool windowIsKey, int focusRingType)
{
    return hasFocus && windowIsKey && (focusRingType == kFocusRingDefault || focusRingType == kFocusRingExterior);
}

QRectF interiorFrame(const QRectF &frame, bool editable) { return editable ? frame.translated(3, 3) : frame; }

IconValueLayout iconValueLayout(const QRectF &frame, const QSizeF &iconSize, double textHeight)
{
    const double v = std::trunc((frame.height() - iconSize.height()) / 2);
    const double n = std::trunc(iconSize.width() + 16);
    return IconValueLayout {QPointF(frame.x() + 8, frame.y() + v),
                            QPointF(frame.x() + n, frame.y() + (frame.height() - textHeight) / 2)};
}

} // namespace black_text_field_geometry

using namespace black_text_field_geometry;

namespace {

QColor blackTextFieldValid(const QColor &colour) { return colour.isValid() ? colour : QColor(Qt::transparent); }

// Sets a palette role in every group; answers whether anything changed.
bool blackTextFieldSetRole(QPalette &palette, QPalette::ColorRole role, const QColor &colour)
{
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (palette.color(group, role) != colour) {
            palette.setColor(group, role, colour);
            changed = true;
        }
    }
    return changed;
}

} // namespace

BlackTextFieldCell::BlackTextFieldCell(QLabel *label)
    : QLXDarkCell(label)
{
    commonInit();
}

BlackTextFieldCell::BlackTextFieldCell(QLineEdit *field)
    : QLXDarkCell(field)
{
    commonInit();
}

BlackTextFieldCell::~BlackTextFieldCell() = default;

void BlackTextFieldCell::commonInit()
{
    m_textColor = QLXWindowTheme::theme()->labelColour();
    QWidget *control = controlView();
    if (!control)
        return;
    if (control->autoFillBackground())
        m_fillsBackground = true;
    control->setAutoFillBackground(false);
    // The text is the control's own: it stays (the cell keeps no copy).
}

void BlackTextFieldCell::setFillsBackground(bool fills)
{
    m_fillsBackground = fills;
    if (controlView())
        controlView()->update();
}

void BlackTextFieldCell::setBezelStyle(int style)
{
    m_bezelStyle = style;
    if (controlView())
        controlView()->update();
}

void BlackTextFieldCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    if (controlView())
        controlView()->update();
}

void BlackTextFieldCell::setPlaceholderString(const QString &placeholder)
{
    m_placeholder = placeholder;
    if (controlView())
        controlView()->update();
}

void BlackTextFieldCell::setTableCellValue(const std::shared_ptr<const TableCellValue> &value)
{
    m_tableValue = value;
    if (controlView())
        controlView()->update();
}

bool BlackTextFieldCell::drawsPrimitive(QStyle::PrimitiveElement element) const
{
    return element == QStyle::PE_PanelLineEdit;
}

void BlackTextFieldCell::setUpFieldEditorAttributes()
{
    auto *field = qobject_cast<QLineEdit *>(controlView());
    if (!field)
        return;
    const auto theme = QLXWindowTheme::theme();
    QPalette palette = field->palette();
    bool changed = blackTextFieldSetRole(palette, QPalette::Text, blackTextFieldValid(theme->labelColour()));
    changed |= blackTextFieldSetRole(palette, QPalette::Base,
                                     blackTextFieldValid(theme->texturedButtonHighlightedBorderColor()));
    if (changed)
        field->setPalette(palette);
    // A line edit is single-line: the small size insets the text by 2 points.
    if (ControlSize::controlSize(field) == ControlSize::kSmall)
        field->setTextMargins(0, 2, 0, 2);
}

bool BlackTextFieldCell::controlIsBezeledOrBordered() const
{
    if (const auto *field = qobject_cast<const QLineEdit *>(controlView()))
        return field->hasFrame();
    if (const auto *label = qobject_cast<const QLabel *>(controlView()))
        return label->frameShape() != QFrame::NoFrame;
    return false;
}

bool BlackTextFieldCell::controlIsHidden() const
{
    for (const QWidget *w = controlView(); w; w = w->parentWidget()) {
        // Hidden on purpose (a window not shown yet still draws offscreen).
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

void BlackTextFieldCell::applyEditorColours()
{
    auto *field = qobject_cast<QLineEdit *>(controlView());
    if (!field)
        return;
    const auto theme = QLXWindowTheme::theme();
    const bool key = field->isActiveWindow();
    QPalette palette = field->palette();
    bool changed = false;
    if (field->hasSelectedText()) {
        changed |= blackTextFieldSetRole(palette, QPalette::Highlight,
                                         blackTextFieldValid(key ? theme->selectionHighlightActiveColor()
                                                                 : theme->selectionHighlightInActiveColor()));
        changed |= blackTextFieldSetRole(palette, QPalette::HighlightedText,
                                         blackTextFieldValid(key ? theme->textColor() : theme->disabledTextColor()));
    }
    changed |= blackTextFieldSetRole(palette, QPalette::Text, blackTextFieldValid(theme->textColor()));
    changed |= blackTextFieldSetRole(palette, QPalette::PlaceholderText,
                                     blackTextFieldValid(theme->placeholderTextColor()));
    if (field->hasFocus())
        changed |= blackTextFieldSetRole(palette, QPalette::Base,
                                         blackTextFieldValid(theme->texturedButtonHighlightedBorderColor()));
    if (changed)
        field->setPalette(palette);
    m_textColor = theme->textColor();
}

bool BlackTextFieldCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == controlView() && !m_painting) {
        if (event->type() == QEvent::FocusIn) {
            setUpFieldEditorAttributes();
        } else if (event->type() == QEvent::Paint) {
            if (qobject_cast<QLineEdit *>(controlView())) {
                // The editor's colours before it draws its text.
                applyEditorColours();
            } else if (qobject_cast<QLabel *>(controlView())) {
                m_painting = true;
                {
                    QPainter painter(controlView());
                    painter.setRenderHint(QPainter::Antialiasing);
                    drawWithFrame(painter, QRectF(controlView()->rect()));
                }
                m_painting = false;
                return true;
            }
        }
    }
    return QLXDarkCell::eventFilter(watched, event);
}

void BlackTextFieldCell::drawWithFrame(QPainter &painter, const QRectF &frame)
{
    const auto theme = QLXWindowTheme::theme();
    QWidget *control = controlView();
    const bool enabled = control && control->isEnabled();
    const QPainterPath path = outlinePath(frame, m_bezelStyle, theme->smallButtonRadius());
    auto *field = qobject_cast<QLineEdit *>(control);
    if (m_fillsBackground)
        painter.fillPath(path, blackTextFieldValid(theme->windowGradientTopColour()));
    // The editor's background while editing.
    if (field && field->hasFocus())
        painter.fillPath(path, field->palette().color(QPalette::Base));
    if (controlIsBezeledOrBordered()) {
        painter.save();
        const bool focus = control && showsFocusShadow(control->hasFocus(), control->isActiveWindow(), m_focusRingType);
        QPen pen(blackTextFieldValid(enabled ? theme->strokeColor() : theme->disabledStrokeColor()));
        pen.setWidthF(1);
        qlx_dark_drawing::strokePathWithShadow(painter, path, pen, focus ? theme->focusRing() : QLXShadowRef());
        painter.restore();
    }
    m_isEditable = field && !field->isReadOnly();
    if (m_highlighted) {
        const bool key = control && control->isActiveWindow();
        m_textColor = enabled && key ? theme->textColor() : theme->disabledTextColor();
    } else if (field) {
        applyEditorColours();
    } else {
        m_textColor = theme->textColor();
    }
    drawInteriorWithFrame(painter, interiorFrame(frame, m_isEditable));
}

void BlackTextFieldCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame)
{
    QWidget *control = controlView();
    if (!control || controlIsHidden())
        return;
    try {
        const auto theme = QLXWindowTheme::theme();
        const bool enabled = control->isEnabled();
        if (enabled && m_highlighted) {
            QPainterPath area;
            area.addRect(frame);
            qlx_dark_drawing::fillPathWithGradient(painter, area, theme->tableTextFieldHighlightedFillGradient(), 90);
        }
        if (m_tableValue) {
            QFont font = control->font();
            font.setPointSizeF(14);
            const QIcon icon = m_tableValue->iconValue();
            const QSizeF iconSize = icon.isNull() ? QSizeF() : QSizeF(icon.actualSize(QSize(32, 32)));
            const QString text = m_tableValue->stringValue();
            const QFontMetricsF metrics(font);
            const IconValueLayout layout = iconValueLayout(frame, iconSize, metrics.height());
            if (!icon.isNull()) {
                painter.save();
                icon.paint(&painter, QRectF(layout.iconOrigin, iconSize).toRect());
                painter.restore();
            }
            painter.save();
            painter.setFont(font);
            painter.setPen(blackTextFieldValid(theme->textColor()));
            painter.drawText(QRectF(layout.textOrigin, QSizeF(frame.right() - layout.textOrigin.x(), metrics.height())),
                             Qt::AlignLeft | Qt::AlignVCenter, text);
            painter.restore();
            return;
        }
        // A line edit is its own field editor: it draws its text.
        if (qobject_cast<QLineEdit *>(control))
            return;
        const auto *label = qobject_cast<QLabel *>(control);
        const QString text = label ? label->text() : QString();
        const Qt::Alignment alignment = label ? label->alignment() : Qt::AlignLeft | Qt::AlignVCenter;
        QFont font = control->font();
        font.setPointSizeF(12);
        painter.save();
        painter.setFont(font);
        if (!text.isEmpty()) {
            painter.setPen(blackTextFieldValid(m_textColor));
            painter.drawText(frame, int(alignment) | (label && label->wordWrap() ? int(Qt::TextWordWrap) : 0), text);
        } else if (!m_placeholder.isEmpty()) {
            painter.setPen(blackTextFieldValid(theme->placeholderTextColor()));
            painter.drawText(frame, int(alignment), m_placeholder);
        }
        painter.restore();
    } catch (const std::exception &error) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Wasn't able to draw %@ - got error %@", control->objectName(),
               QString::fromUtf8(error.what()));
    }
}
