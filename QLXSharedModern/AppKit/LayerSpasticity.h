#pragma once
// A debugging aid: paints a view's background in a colour so its frame shows.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtGui/QColor>

class QWidget;

namespace LayerSpasticity {

// The view paints its own background (as a layer-backed view does) in the colour.
QLXSHAREDMODERN_EXPORT void qlx_setupLayerAndBackgroundDebuggingColor(QWidget *view, const QColor &colour);

} // namespace LayerSpasticity
