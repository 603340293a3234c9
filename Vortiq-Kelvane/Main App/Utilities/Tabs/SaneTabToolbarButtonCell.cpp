#include "Utilities/Tabs/SaneTabToolbarButtonCell.h"

#include "Utilities/Categories/Colorising.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace {

constexpr int kTabIconSize = 24;
constexpr int kTabSpacing = 2;
constexpr int kTabPadding = 4;

QColor greyLevel(double white) { return QColor::fromRgbF(float(white), float(white), float(white), 1.0f); }

} // namespace

SaneTabToolbarButtonCell::SaneTabToolbarButtonCell(QWidget *parent)
    : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setCheckable(true);
    setAutoRaise(true);
    setIconSize(QSize(kTabIconSize, kTabIconSize));
    setFocusPolicy(Qt::NoFocus);
}

bool SaneTabToolbarButtonCell::isInMainWindow() const { return window() && window()->isActiveWindow(); }

QColor SaneTabToolbarButtonCell::titleColor(Qt::CheckState state, bool enabled, bool mainWindow,
                                            const QColor &ownColour)
{
    if (state == Qt::Checked)
        return greyLevel(mainWindow ? 0.2 : 0.6);
    if (state == Qt::Unchecked && enabled)
        return greyLevel(mainWindow ? 0.27 : 0.67);
    return ownColour;
}

QImage SaneTabToolbarButtonCell::imageForDrawing(const QImage &image, bool mainWindow)
{
    if (mainWindow)
        return image;
    return Colorising::coloredWith(image, QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.4f));
}

QSize SaneTabToolbarButtonCell::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = std::max(iconSize().width(), metrics.horizontalAdvance(text())) + 2 * kTabPadding;
    const int height = iconSize().height() + kTabSpacing + metrics.height() + 2 * kTabPadding;
    return QSize(width, height);
}

void SaneTabToolbarButtonCell::paintEvent(QPaintEvent *)
{
    // No bezel: only the icon and the title.
    QPainter painter(this);
    const bool mainWindow = isInMainWindow();
    const QFontMetrics metrics(font());
    const int contentHeight = iconSize().height() + kTabSpacing + metrics.height();
    const int top = std::max(0, (height() - contentHeight) / 2);
    if (!icon().isNull()) {
        const QImage image = icon().pixmap(iconSize(), devicePixelRatioF()).toImage();
        const QImage drawn = imageForDrawing(image, mainWindow);
        const QRect target(QPoint((width() - iconSize().width()) / 2, top), iconSize());
        painter.drawImage(target, drawn);
    }
    const Qt::CheckState state = isChecked() ? Qt::Checked : Qt::Unchecked;
    painter.setPen(titleColor(state, isEnabled(), mainWindow, palette().color(QPalette::ButtonText)));
    const QRect titleRect(0, top + iconSize().height() + kTabSpacing, width(), metrics.height());
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, text());
}

void SaneTabToolbarButtonCell::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange)
        update();
}

bool SaneTabToolbarButtonCell::event(QEvent *event)
{
    const bool handled = QToolButton::event(event);
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return handled;
}
