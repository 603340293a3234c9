#pragma once
// An empty stretch on a track, inserted by the group's gap edit: it draws
// nothing, is not shown on the timeline and counts as a special segment.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

class QLXSHAREDEDITING_EXPORT GapSegment : public BasicSegment
{
public:
    static const QString kClassName; // "GapSegment"

    bool hasVisualRepresentation() const override { return false; }
    bool isInvisibleInTrackView() const override { return true; }
    bool isSpecial() const override { return true; }
};
