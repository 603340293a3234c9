#include "QLXSharedEditing/Source/OSG/OSGCustomItemFactory.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGMediaItem.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

std::shared_ptr<OSGCustomItemFactory> OSGCustomItemFactory::factory()
{
    return std::make_shared<OSGCustomItemFactory>();
}

bool OSGCustomItemFactory::registerEntry(Entry entry, plat::ErrorPtr *error)
{
    for (const Entry &existing : m_itemFactories) {
        if (existing.type == entry.type) {
            ErrorDomain::setError(error,
                                  "Cannot add a factory of type %@, we already have a handler registered for that",
                                  entry.className);
            return false;
        }
    }
    m_itemFactories.push_back(std::move(entry));
    return true;
}

bool OSGCustomItemFactory::derivesFrom(const Entry &derived, const Entry &base)
{
    return base.catchesPointerOf(derived.throwAsPointer);
}

OSGCustomItemFactory::Factory OSGCustomItemFactory::findMostSpecificFactoryFor(const BasicSegment &segment) const
{
    const Entry *kept = nullptr;
    for (const Entry &entry : m_itemFactories) {
        if (!entry.matches(segment))
            continue;
        if (!kept || derivesFrom(entry, *kept))
            kept = &entry;
    }
    return kept ? kept->factory : Factory();
}

std::shared_ptr<OSGMediaItem> OSGCustomItemFactory::instantiateItemFor(
    const std::shared_ptr<BasicSegment> &segment, const std::shared_ptr<OSGBasicScene> &scene,
    const std::shared_ptr<OSGBasicScene> &undo, const std::shared_ptr<OSGOpenGLContextMaster> &master) const
{
    if (!segment)
        return nullptr;
    const Factory factory = findMostSpecificFactoryFor(*segment);
    return factory ? factory(segment, scene, undo, master) : nullptr;
}
