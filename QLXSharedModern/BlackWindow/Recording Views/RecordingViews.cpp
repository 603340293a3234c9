#include "QLXSharedModern/BlackWindow/Recording Views/RecordingViews.h"

#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include <QtGui/QPainter>

RecordingSettingsBottomBarView::RecordingSettingsBottomBarView(QWidget *parent)
    : BlackBoxView(parent)
{}

RecordingSettingsBottomBarView::~RecordingSettingsBottomBarView() = default;

void RecordingSettingsBottomBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterPath path;
    path.addRect(QRectF(rect()));
    // Angle 90 on a y-up view: first colour at the bottom.
    qlx_dark_drawing::fillPathWithGradient(painter, path, QLXWindowTheme::theme()->sliderOuterTrackStrokeGradient(),
                                           270);
    drawBox(painter);
}

RecordingTimerSurroundView::RecordingTimerSurroundView(QWidget *parent)
    : QWidget(parent)
{}

RecordingTimerSurroundView::~RecordingTimerSurroundView() = default;

void RecordingTimerSurroundView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor stroke = QLXWindowTheme::theme()->strokeColor();
    painter.setPen(QPen(stroke.isValid() ? stroke : QColor(Qt::transparent), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}
