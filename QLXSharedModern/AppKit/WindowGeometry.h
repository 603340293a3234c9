#pragma once
// Single points between desktop coordinates (points, origin at the
// bottom-left of the primary screen, y up) and a window's own coordinates
// (points, origin at the bottom-left of the window's content, y up).
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtCore/QPointF>

class QWidget;

namespace WindowGeometry {

QLXSHAREDMODERN_EXPORT QPointF convertPointFromScreenToUs(const QWidget *window, QPointF screenPoint);
QLXSHAREDMODERN_EXPORT QPointF convertPointFromUsToScreen(const QWidget *window, QPointF windowPoint);

} // namespace WindowGeometry
