#pragma once
// The user data of a scene item's root node: a weak reference back to the
// item, so that code finding the node (picking) reaches the item without the
// graph keeping it alive.
//
// Threads: set at construction, cleared by the destructor; item() may be
// called from any thread.
#include "QLXSharedEditingExport.h"

#include <osg/Referenced>

#include <memory>

class BaseOSGMediaItem;

class QLXSHAREDEDITING_EXPORT PointerToMediaItem : public osg::Referenced
{
public:
    explicit PointerToMediaItem(const std::shared_ptr<BaseOSGMediaItem> &item);

    // Null once the item is gone.
    std::shared_ptr<BaseOSGMediaItem> item() const { return m_item.lock(); }

protected:
    ~PointerToMediaItem() override;

private:
    std::weak_ptr<BaseOSGMediaItem> m_item;
};
