#pragma once
// How a rectangle is made integral: for each edge and each extent, whether it
// moves inward, outward or to the nearest whole number. Used by
// ZephroRect::integralize() (the scene's encoding rectangle is made with all
// four edges aligned outward).
//
// Per axis, two of {minimum edge, maximum edge, extent} say where the result
// lies: both edges; or the minimum edge and the extent (the maximum follows);
// or the maximum edge and the extent (the minimum follows). When all three are
// given, the two edges win; a value no option names stays as it is.
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QFlags>
#include <QtCore/QRectF>

enum class AlignmentOption : quint32 {
    MinXInward = 1u << 0,
    MinYInward = 1u << 1,
    MaxXInward = 1u << 2,
    MaxYInward = 1u << 3,
    WidthInward = 1u << 4,
    HeightInward = 1u << 5,

    MinXOutward = 1u << 8,
    MinYOutward = 1u << 9,
    MaxXOutward = 1u << 10,
    MaxYOutward = 1u << 11,
    WidthOutward = 1u << 12,
    HeightOutward = 1u << 13,

    MinXNearest = 1u << 16,
    MinYNearest = 1u << 17,
    MaxXNearest = 1u << 18,
    MaxYNearest = 1u << 19,
    WidthNearest = 1u << 20,
    HeightNearest = 1u << 21,

    AllEdgesInward = MinXInward | MaxXInward | MinYInward | MaxYInward,
    AllEdgesOutward = MinXOutward | MaxXOutward | MinYOutward | MaxYOutward,
    AllEdgesNearest = MinXNearest | MaxXNearest | MinYNearest | MaxYNearest,
};
Q_DECLARE_FLAGS(AlignmentOptions, AlignmentOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(AlignmentOptions)

// The rectangle with the edges and extents the options name moved to whole
// numbers. Inward moves a minimum edge up and a maximum edge down (an extent
// down); outward the other way; nearest rounds halves up. A result whose
// extent would be negative gets extent 0 at its minimum edge.
QLXSHAREDMODERN_EXPORT QRectF integralRectWithOptions(const QRectF &rect, AlignmentOptions options);
