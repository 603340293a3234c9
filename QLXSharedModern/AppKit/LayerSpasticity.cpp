#include "QLXSharedModern/AppKit/LayerSpasticity.h"

#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

namespace LayerSpasticity {

void qlx_setupLayerAndBackgroundDebuggingColor(QWidget *view, const QColor &colour)
{
    if (!view)
        return;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
}

} // namespace LayerSpasticity
