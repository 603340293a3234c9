#include "QLXSharedEditing/Source/OSG/Media Items/PointerToMediaItem.h"

PointerToMediaItem::PointerToMediaItem(const std::shared_ptr<BaseOSGMediaItem> &item)
    : m_item(item)
{}

PointerToMediaItem::~PointerToMediaItem() { m_item.reset(); }
