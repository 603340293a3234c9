#pragma once
// Shortcuts that give a layer layout constraints relative to its superlayer
// (the source named "superlayer") or to a named sibling. The superlayer's
// layout manager must be a plat::ConstraintLayoutManager for them to take
// effect. Attributes are numbered MinX 0, MidX 1, MaxX 2, Width 3, MinY 4,
// MidY 5, MaxY 6, Height 7; an int that names none is ignored. Everything
// adds to the layer's constraints except constrainToSuperlayerWithInset
// (and constrainToSuperlayer) and
// constrainToSameWidthHeightWithCenterAtVerticalOffset, which replace them.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include "Platform/Layers/Layer.h"

namespace LayerConstraintsHelper {

// Replaces the constraints: MinY = super MinY + inset, MinX = super MinX +
// inset, Width = super Width - 2 inset, Height = super Height - 2 inset.
QLXSHARED_EXPORT void constrainToSuperlayerWithInset(plat::Layer &layer, int inset);
QLXSHARED_EXPORT void constrainToSuperlayer(plat::Layer &layer);
QLXSHARED_EXPORT void constrainToCenter(plat::Layer &layer);
QLXSHARED_EXPORT void constrainToCenterWithOffsetInPixels(plat::Layer &layer, int offset);
QLXSHARED_EXPORT void constrainToCenterWithVerticalOffset(plat::Layer &layer, int vertical, int horizontal);
QLXSHARED_EXPORT void constrainToSuperHeightWidth(plat::Layer &layer);
QLXSHARED_EXPORT void constrainToSuperHeightWidth(plat::Layer &layer, int offset);
QLXSHARED_EXPORT void constrainToSameWidthHeightWithCenterAtVerticalOffset(plat::Layer &layer, int vertical,
                                                                           int horizontal);
// attribute = the superlayer's same attribute + offset.
QLXSHARED_EXPORT void constraintAttributeToSupelayer(plat::Layer &layer, int attribute, double offset);
QLXSHARED_EXPORT void constrainToSuperMinY(plat::Layer &layer);
QLXSHARED_EXPORT void constrainToSuperMinY(plat::Layer &layer, int offset);
QLXSHARED_EXPORT void constrainToSuperMaxX(plat::Layer &layer);
QLXSHARED_EXPORT void constrainToSuperMaxX(plat::Layer &layer, int offset);
QLXSHARED_EXPORT void constrainToSuperMidY(plat::Layer &layer);
QLXSHARED_EXPORT void constrainToSuperMidY(plat::Layer &layer, int offset);
QLXSHARED_EXPORT void constrainToSuperMaxY(plat::Layer &layer);
QLXSHARED_EXPORT void constrainToSuperMaxY(plat::Layer &layer, int offset);
QLXSHARED_EXPORT void constrainToSuperMinYWithOffset(plat::Layer &layer, int offset);
QLXSHARED_EXPORT void constrainToSuperMinX(plat::Layer &layer);
QLXSHARED_EXPORT void constrainToSuperMinX(plat::Layer &layer, int offset);
QLXSHARED_EXPORT void constrainToSuperMidX(plat::Layer &layer);
QLXSHARED_EXPORT void constrainToSuperMidX(plat::Layer &layer, int offset);
QLXSHARED_EXPORT void constrainToSuperHeight(plat::Layer &layer);
QLXSHARED_EXPORT void constrainToSuperHeight(plat::Layer &layer, int offset);
QLXSHARED_EXPORT void constrainToSuperWidth(plat::Layer &layer);
QLXSHARED_EXPORT void constrainToSuperWidth(plat::Layer &layer, int offset);
// attribute a = (the layer named by other's name) attribute b + offset.
QLXSHARED_EXPORT void constrainAttribute(plat::Layer &layer, int a, int b, const plat::Layer &other);
QLXSHARED_EXPORT void constrainAttribute(plat::Layer &layer, int a, int b, const plat::Layer &other, int offset);
// attribute = super Height x fraction (resp. Width).
QLXSHARED_EXPORT void setYPosition(plat::Layer &layer, int attribute, float fractionOfHeight);
QLXSHARED_EXPORT void setXPosition(plat::Layer &layer, int attribute, float fractionOfWidth);
// …then Height = super Height x heightFraction (resp. Width).
QLXSHARED_EXPORT void setYPosition(plat::Layer &layer, int attribute, float fractionOfHeight, float heightFraction);
QLXSHARED_EXPORT void setXPosition(plat::Layer &layer, int attribute, float fractionOfWidth, float widthFraction);

} // namespace LayerConstraintsHelper
