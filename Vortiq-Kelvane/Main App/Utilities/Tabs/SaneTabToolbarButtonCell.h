#pragma once
// A button of the application's own tab bar drawn like a toolbar item: no
// bezel, the icon above the title, both dimmed while the button's window is
// not the active window (the icon under white at alpha 0.4, the title in a
// lighter grey). The title's grey: 0.2 (active window) or 0.6 when the
// button is checked; 0.27 or 0.67 when it is unchecked and enabled;
// otherwise the button's own text colour.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QToolButton>

class VORTIQKELVANEAPP_EXPORT SaneTabToolbarButtonCell : public QToolButton
{
public:
    explicit SaneTabToolbarButtonCell(QWidget *parent = nullptr);

    // Whether the button's window is the active one.
    bool isInMainWindow() const;
    // The title colour for the state (ownColour: the title's own colour).
    static QColor titleColor(Qt::CheckState state, bool enabled, bool mainWindow, const QColor &ownColour);
    // The icon as drawn.
    static QImage imageForDrawing(const QImage &image, bool mainWindow);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
};
