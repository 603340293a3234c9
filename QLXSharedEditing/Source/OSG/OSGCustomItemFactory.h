#pragma once
// A scene's registry of item factories for segment classes: the owner of a
// scene registers a factory for its own segment classes before the first
// synchronisation; the scene asks it first when a segment needs an item.
// A factory registered for a class also serves the class's subclasses, and
// the factory of the most derived registered class wins, whatever the order
// of registration. One class has at most one factory.
//
// Threads: registration runs on the scene owner's thread before the scene is
// synchronised; look-ups run on the scene's segment-map queue. The registry
// has no lock of its own: registering while the scene synchronises is a
// programming error.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <vector>

class BasicSegment;
class OSGBasicScene;
class OSGMediaItem;
class OSGOpenGLContextMaster;

class QLXSHAREDEDITING_EXPORT OSGCustomItemFactory
{
public:
    using Factory = std::function<std::shared_ptr<OSGMediaItem>(
        const std::shared_ptr<BasicSegment> &segment, const std::shared_ptr<OSGBasicScene> &scene,
        const std::shared_ptr<OSGBasicScene> &undo, const std::shared_ptr<OSGOpenGLContextMaster> &master)>;

    static std::shared_ptr<OSGCustomItemFactory> factory();

    // Segment: BasicSegment or a class derived from it. False with "Cannot
    // add a factory of type %@, we already have a handler registered for
    // that" when the class has a factory (which stays).
    template <class Segment> bool registerOSGItemFactoryFor(plat::ErrorPtr *error, Factory factory)
    {
        Entry entry;
        entry.type = std::type_index(typeid(Segment));
        entry.className = QString::fromLatin1(typeid(Segment).name());
        entry.matches = [](const BasicSegment &segment) {
            if constexpr (std::is_same_v<Segment, BasicSegment>)
                return true;
            else
                return dynamic_cast<const Segment *>(&segment) != nullptr;
        };
        entry.throwAsPointer = [] { throw static_cast<Segment *>(nullptr); };
        entry.catchesPointerOf = [](const std::function<void()> &thrower) {
            try {
                thrower();
            } catch (Segment *) {
                return true;
            } catch (...) {
                return false;
            }
            return false;
        };
        entry.factory = std::move(factory);
        return registerEntry(std::move(entry), error);
    }

    // The factory of the most derived registered class the segment belongs
    // to; empty when none.
    Factory findMostSpecificFactoryFor(const BasicSegment &segment) const;
    std::shared_ptr<OSGMediaItem> instantiateItemFor(const std::shared_ptr<BasicSegment> &segment,
                                                     const std::shared_ptr<OSGBasicScene> &scene,
                                                     const std::shared_ptr<OSGBasicScene> &undo,
                                                     const std::shared_ptr<OSGOpenGLContextMaster> &master) const;
    std::size_t numberOfFactories() const { return m_itemFactories.size(); }

private:
    struct Entry
    {
        std::type_index type = std::type_index(typeid(void));
        QString className;
        std::function<bool(const BasicSegment &)> matches;
        // Whether one registered class derives from another is answered by
        // the language's handler matching: a pointer to the derived class is
        // caught by a handler for a pointer to its base.
        std::function<void()> throwAsPointer;
        std::function<bool(const std::function<void()> &)> catchesPointerOf;
        Factory factory;
    };

    bool registerEntry(Entry entry, plat::ErrorPtr *error);
    static bool derivesFrom(const Entry &derived, const Entry &base);

    std::vector<Entry> m_itemFactories;
};
