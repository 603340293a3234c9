#pragma once
// The class a keyframed value must have where a property expects one kind:
// numbers, plain values (numbers, media times, geometry), media times, media
// time ranges, or objects of an archivable class and its subclasses. Used
// by the interpolators to check their operands and by the animation proxy
// for the type its getters answer.
//
// Threads: immutable value; any thread.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Coding.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <typeinfo>

class QLXSHAREDMODERN_EXPORT KeyframeValueClass
{
public:
    // No class: matches nothing.
    KeyframeValueClass();

    static KeyframeValueClass number();
    // Any valid value that is not an object (numbers included).
    static KeyframeValueClass plainValue();
    static KeyframeValueClass mediaTime();
    static KeyframeValueClass mediaTimeRange();
    // Objects of class T or a subclass, named by T's archive class name.
    template <class T> static KeyframeValueClass objectOf()
    {
        QString name = plat::ArchiveClassRegistry::shared().classNameFor<T>();
        if (name.isEmpty())
            name = QString::fromLatin1(typeid(T).name());
        return KeyframeValueClass(name, [](const QVariant &value) {
            if (value.metaType() != QMetaType::fromType<plat::CodingPtr>())
                return false;
            return std::dynamic_pointer_cast<T>(value.value<plat::CodingPtr>()) != nullptr;
        });
    }

    bool isNull() const { return !m_test; }
    bool matches(const QVariant &value) const { return m_test && m_test(value); }
    const QString &name() const { return m_name; }
    QString description() const { return m_name; }

private:
    KeyframeValueClass(QString name, std::function<bool(const QVariant &)> test);

    QString m_name;
    std::function<bool(const QVariant &)> m_test;
};
