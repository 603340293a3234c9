#pragma once
// The segment that carries a project's pan-and-zoom camera animation. It
// always lives on the special track 12500 and is extended with freeze frames.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

class QLXSHAREDEDITING_EXPORT PanZoomSegment : public BasicSegment
{
public:
    static const QString kClassName; // "PanZoomSegment"

    // Track 12500, whatever the bag holds.
    int zOrder() const override { return kSpecialSegmentIDStart; }
    bool isSpecial() const override { return true; }
    bool isExtendedInFreezeFrame() const override { return true; }
};
