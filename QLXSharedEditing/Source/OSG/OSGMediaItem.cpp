#include "QLXSharedEditing/Source/OSG/OSGMediaItem.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "Platform/Foundation/Format.h"

const QString kOSGMediaItemRequiresRepaint = QStringLiteral("requiresRepaint");
const QString kOSGMediaItemRequestingSceneRedisplay = QStringLiteral("requiresRedisplayScene");

OSGMediaItem::~OSGMediaItem() = default;

QString OSGMediaItem::description() const
{
    const std::shared_ptr<BasicSegment> item = segment();
    return plat::format("<OSGMediaItem %p: %@>", static_cast<const void *>(this),
                        item ? item->readableUID() : QStringLiteral("no segment"));
}
