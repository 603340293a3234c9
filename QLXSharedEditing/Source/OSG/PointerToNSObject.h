#pragma once
// A scene-graph user-data object that refers to one of our objects weakly,
// so that code finding a node gets back to the object without keeping it
// alive. The object's type is recorded; object<T>() answers null for another
// type or once the object is gone.
//
// Threads: the reference is set at construction and cleared only by the
// destructor; object<T>() may be called from any thread.
#include "QLXSharedEditingExport.h"

#include <osg/Referenced>

#include <memory>
#include <typeindex>
#include <typeinfo>

class QLXSHAREDEDITING_EXPORT PointerToNSObject : public osg::Referenced
{
public:
    template <typename T>
    explicit PointerToNSObject(const std::shared_ptr<T> &object)
        : m_object(std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(object)))
        , m_type(typeid(T))
    {}

    template <typename T> std::shared_ptr<T> object() const
    {
        if (m_type != std::type_index(typeid(T)))
            return nullptr;
        return std::static_pointer_cast<T>(m_object.lock());
    }

protected:
    ~PointerToNSObject() override;

private:
    std::weak_ptr<void> m_object;
    std::type_index m_type;
};
