#include "QLXSharedEditing/Source/Track View/Selection/ExportRangeViewController.h"

#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

ExportRangeViewController::ExportRangeViewController() { setColourInsideOfSelection(true); }

QColor ExportRangeViewController::lightBorderColor() const
{
    return SegmentColor::exportRangeYellow()->outerHighlightColour();
}

QColor ExportRangeViewController::darkBorderColor() const
{
    return SegmentColor::exportRangeYellow()->outerDarknessColour();
}

QColor ExportRangeViewController::darkShadowColor() const { return QColor::fromRgbF(0.4f, 0.4f, 0.18f, 0.4f); }

QColor ExportRangeViewController::selectionBackgroundColor() const { return QColor::fromRgbF(1, 1, 0, 0.15f); }
