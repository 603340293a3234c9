#include "QLXSharedEditing/Source/Track View/Selection/RippleDeleteRangeViewController.h"

#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

RippleDeleteRangeViewController::RippleDeleteRangeViewController() { setColourInsideOfSelection(true); }

QColor RippleDeleteRangeViewController::lightBorderColor() const
{
    return SegmentColor::rippleDeleteRed()->outerHighlightColour();
}

QColor RippleDeleteRangeViewController::darkBorderColor() const
{
    return SegmentColor::rippleDeleteRed()->outerDarknessColour();
}

QColor RippleDeleteRangeViewController::darkShadowColor() const { return QColor::fromRgbF(0.4f, 0.3f, 0.18f, 0.4f); }

QColor RippleDeleteRangeViewController::selectionBackgroundColor() const { return QColor::fromRgbF(1, 0, 0, 0.15f); }
