#pragma once
// The item of the crop-area segment while the user edits a project's crop:
// at every update traversal its position and scale become a crop rectangle
// (the project's crop size times the item's scale, at the item's
// translation), which is stored in the segment and handed to the scene when
// it changed.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"

class QLXSHAREDEDITING_EXPORT OSGSetCropAreaItem : public BaseOSGMediaItem
{
public:
    explicit OSGSetCropAreaItem(ConstructionKey key);
    ~OSGSetCropAreaItem() override;

    void updateTraversalCallback(osg::NodeVisitor *visitor) override;
};
