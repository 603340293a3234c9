#pragma once
// The position pad: a small rectangle with a cross-hair and a knob that
// edits a two-dimensional offset (a shadow offset, a transition's
// position). Each axis spans -scale/2 to +scale/2, y growing upwards. Its
// "position" property is what a binding reads and writes; a drag writes it
// continuously and reports its start and end to the tracking target, so the
// whole drag is one undo step.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>

class QLXSHAREDEDITING_EXPORT PositionEditorView : public QWidget, public ZephroCustomUndoTracking
{
    Q_OBJECT
    Q_PROPERTY(QSizeF position READ position WRITE setPosition NOTIFY positionChanged USER true)

public:
    explicit PositionEditorView(QWidget *parent = nullptr);
    ~PositionEditorView() override;

    QSizeF position() const { return m_position; }
    // Shows the offset; does not write back.
    void setPosition(const QSizeF &position);
    // Shows the offset and hands it to the binding.
    void setPositionAndNotifyBindObservers(const QSizeF &position);
    double scale() const { return m_scale; }
    void setScale(double scale);
    float knobRadius() const { return m_knobRadius; }
    void setKnobRadius(float radius);
    bool isMouseDown() const { return m_mouseDown; }

    void setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                     const QString &keyPath) override;

    // Widget point (y down) to offset, and offset to the knob's centre.
    QSizeF offsetForPoint(const QPointF &point) const;
    QPointF currentScaledToFramePoint() const;
    QSize sizeHint() const override { return {60, 60}; }

signals:
    void positionChanged(const QSizeF &position);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void drawKnobAt(QPainter &painter, const QPointF &point);
    void updateCursor(const QPointF &pointer);

    QSizeF m_position {0, 0};
    double m_scale = 1.0;
    float m_knobRadius = 6.0f;
    bool m_mouseDown = false;
    ZephroCustomUndoTrackingState m_tracking;
};
