#include "QLXSharedEditing/Source/OSG/Media Items/OSGShapeMediaItem.h"

#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

OSGShapeMediaItem::OSGShapeMediaItem(ConstructionKey key)
    : OSGBitmapImageMediaItem(key)
{}

OSGShapeMediaItem::~OSGShapeMediaItem() = default;

std::shared_ptr<ShapeSegment> OSGShapeMediaItem::shapeSegment() const
{
    return std::dynamic_pointer_cast<ShapeSegment>(segment());
}

QSizeF OSGShapeMediaItem::visibleTextureSize() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const std::shared_ptr<ZephroSize> size = owner ? owner->size() : nullptr;
    if (!size)
        return QSizeF();
    const std::shared_ptr<QLXVector3> scale = owner->scale();
    const QSizeF pixels = size->sizeForTextureUse();
    return scale ? QSizeF(pixels.width() * scale->x(), pixels.height() * scale->z()) : pixels;
}

void OSGShapeMediaItem::observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                               const plat::KeyValueChange &change)
{
    if (!ignorePropertiesUpdate() && object && object->observablePropertiesIndicatingNeedsRedraw().contains(keyPath)) {
        setRepaintRequired();
        updateShadow(true);
    }
    OSGBitmapImageMediaItem::observeValueForKeyPath(keyPath, object, change);
}

bool OSGShapeMediaItem::initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                               plat::ErrorPtr *error)
{
    const bool answer = OSGBitmapImageMediaItem::initializeOSGNodeGraph(scene, targetDisplay, error);
    // Lines and arrows switch to their line-and-arrow handles here once the
    // handle dragger exists.
    conformDraggerToObject();
    return answer;
}
