#pragma once
// A background of editing-context panels: a rounded rectangle (corner
// radius twice the theme's small button radius) filled with the window
// gradient and stroked with the theme's stroke colour. Its controls are
// converted to the dark heads-up controls once made (awakeFromNib). Clicks
// on the background go no further.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include <QtWidgets/QWidget>

class QLXSHAREDEDITING_EXPORT QLXHUDView : public QWidget
{
    Q_OBJECT

public:
    explicit QLXHUDView(QWidget *parent = nullptr);
    ~QLXHUDView() override;

    // Converts the controls inside to the dark heads-up look.
    void awakeFromNib();

    // The panel background (shared by the dark variant).
    static void drawPanelBackground(QWidget &view, QPainter &painter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
