#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextMediaItem.h"

#include "QLXSharedEditing/Source/Model/TextSegment.h"

#include "QLXSharedModern/CoreText/CoreTextFrame.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

OSGTextMediaItem::OSGTextMediaItem(ConstructionKey key)
    : OSGBitmapImageMediaItem(key)
{}

OSGTextMediaItem::~OSGTextMediaItem() = default;

std::shared_ptr<TextSegment> OSGTextMediaItem::textSegment() const
{
    return std::dynamic_pointer_cast<TextSegment>(segment());
}

std::optional<QString> OSGTextMediaItem::textForCurrentTime() const
{
    const std::shared_ptr<TextSegment> text = textSegment();
    if (!text)
        return std::nullopt;
    return text->text();
}

std::optional<QString> OSGTextMediaItem::limitTextToCoreTextFrame(const std::optional<QString> &string) const
{
    const std::shared_ptr<TextSegment> text = textSegment();
    if (!text)
        return string;
    CoreTextFrame &frame = text->coreTextFrame();
    frame.setAttributes(text->textAttributes());
    return frame.rightmostOfStringThatFitsInLayoutRectangle(string);
}

QSizeF OSGTextMediaItem::visibleTextureSize() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const std::shared_ptr<ZephroSize> size = owner ? owner->size() : nullptr;
    if (!size)
        return QSizeF();
    const std::shared_ptr<QLXVector3> scale = owner->scale();
    const QSizeF pixels = size->sizeForTextureUse();
    return scale ? QSizeF(pixels.width() * scale->x(), pixels.height() * scale->z()) : pixels;
}

void OSGTextMediaItem::observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                              const plat::KeyValueChange &change)
{
    if (!ignorePropertiesUpdate() && object && object->observablePropertiesIndicatingNeedsRedraw().contains(keyPath)) {
        updateSizeWithScale();
        conformDraggerToObject();
        updateShadow(false);
    }
    OSGBitmapImageMediaItem::observeValueForKeyPath(keyPath, object, change);
}
