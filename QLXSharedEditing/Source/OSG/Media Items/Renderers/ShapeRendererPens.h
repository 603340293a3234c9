#pragma once
// The shape segments' stored line cap and join styles (0 butt, 1 round,
// 2 square; 0 miter, 1 round, 2 bevel) as the painter's.
#include <QtCore/Qt>

namespace ShapeRendererPens {

inline Qt::PenCapStyle capStyle(unsigned style)
{
    switch (style) {
    case 1: return Qt::RoundCap;
    case 2: return Qt::SquareCap;
    default: return Qt::FlatCap;
    }
}

inline Qt::PenJoinStyle joinStyle(unsigned style)
{
    switch (style) {
    case 1: return Qt::RoundJoin;
    case 2: return Qt::BevelJoin;
    default: return Qt::MiterJoin;
    }
}

} // namespace ShapeRendererPens
