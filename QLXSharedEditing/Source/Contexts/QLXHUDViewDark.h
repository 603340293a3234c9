#pragma once
// The dark background of editing-context panels: drawn like QLXHUDView; its
// buttons take the cells of a new window theme and its text fields the
// theme's text colour (becomeDarkRecursively). Clicks on the background go
// no further.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include <QtWidgets/QWidget>

class QLXSHAREDEDITING_EXPORT QLXHUDViewDark : public QWidget
{
    Q_OBJECT

public:
    explicit QLXHUDViewDark(QWidget *parent = nullptr);
    ~QLXHUDViewDark() override;

    void awakeFromNib() { becomeDarkRecursively(this); }
    // Buttons get the theme's cells, text fields and labels its text colour;
    // then the same for every child, depth first.
    void becomeDarkRecursively(QWidget *view);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
