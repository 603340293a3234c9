#pragma once
// A colour well of the inspector: its "color" property is what bindings and
// sections observe; a click opens the one shared colour panel, whose
// choices go to the well that opened it last. It takes an undo-tracking
// target like the other inspector controls.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"
#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

class QColorDialog;

class QLXSHAREDEDITING_EXPORT CustomUndoColorWell : public BlackColorWell, public ZephroCustomUndoTracking
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE showColor NOTIFY colorChanged USER true)

public:
    explicit CustomUndoColorWell(QWidget *parent = nullptr);
    ~CustomUndoColorWell() override;

    // The user's choice: sets the colour and tells observers (old and new)
    // when it changed; colorChangedFrom() makes it an edit.
    void setColorValue(const QColor &colour);
    // What a binding shows (the model's colour): not an edit of the user's.
    void showColor(const QColor &colour);

    void setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                     const QString &keyPath) override;
    std::shared_ptr<ZephroCustomUndoTrackingTarget> trackingTarget() const { return m_tracking.trackingTarget(); }

    // The application's one colour panel, made on first use, not modal.
    static QColorDialog *sharedColorPanel();

signals:
    void colorChanged(const QColor &colour);
    void colorChangedFrom(const QColor &oldColour, const QColor &newColour);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ZephroCustomUndoTrackingState m_tracking;
};
