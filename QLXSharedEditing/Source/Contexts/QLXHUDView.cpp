#include "QLXSharedEditing/Source/Contexts/QLXHUDView.h"

#include "QLXSharedModern/BlackWindow/BlackWindow.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "QLXShared/Source/Graphics/QLXGradient.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

QLXHUDView::QLXHUDView(QWidget *parent)
    : QWidget(parent)
{}

QLXHUDView::~QLXHUDView() = default;

void QLXHUDView::awakeFromNib() { BlackWindow::convertControlsToDarkHUD(this); }

void QLXHUDView::drawPanelBackground(QWidget &view, QPainter &painter)
{
    const auto theme = QLXWindowTheme::theme();
    const double radius = 2 * theme->smallButtonRadius();
    const QRectF bounds = view.rect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(bounds, radius, radius);
    painter.setClipPath(outline);
    painter.fillRect(bounds, QLXGradient::linearGradient(theme->windowGradient()->gradient(), bounds, 270, false));
    painter.setPen(theme->strokeColor());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

void QLXHUDView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawPanelBackground(*this, painter);
}

void QLXHUDView::mousePressEvent(QMouseEvent *event) { event->accept(); }
