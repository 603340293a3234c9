#include "QLXSharedEditing/Source/OSG/Media Items/OSGSetCropAreaItem.h"

#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

OSGSetCropAreaItem::OSGSetCropAreaItem(ConstructionKey key)
    : BaseOSGMediaItem(key)
{}

OSGSetCropAreaItem::~OSGSetCropAreaItem() = default;

void OSGSetCropAreaItem::updateTraversalCallback(osg::NodeVisitor *visitor)
{
    const std::shared_ptr<OSGBasicScene> owner = scene();
    const std::shared_ptr<Project> project = owner ? owner->project() : nullptr;
    const std::shared_ptr<ZephroRect> projectCrop = project ? project->absoluteCropRect() : nullptr;
    const auto crop = std::dynamic_pointer_cast<SetCropAreaSegment>(segment());
    if (owner && crop) {
        QRectF rect = projectCrop ? projectCrop->rectInPoints() : QRectF();
        const std::shared_ptr<QLXVector3> scale = crop->scale();
        const std::shared_ptr<QLXVector3> translation = crop->translation();
        if (scale)
            rect.setSize(QSizeF(rect.width() * scale->x(), rect.height() * scale->z()));
        rect.moveTo(translation ? translation->x() : 0.0, translation ? translation->z() : 0.0);
        const std::shared_ptr<ZephroRect> updated = ZephroRect::rectWithPoints(rect, 1.0, 1.0);
        const std::shared_ptr<ZephroRect> current = crop->realtimeRect();
        if (!current || !current->isEqualToRect(updated.get())) {
            owner->setOutsideOfCanvasUniform(updated);
            crop->setRealtimeRect(updated);
        }
    }
    BaseOSGMediaItem::updateTraversalCallback(visitor);
}
