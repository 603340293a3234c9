#include "QLXShared/Source/Categories/ObjectAdditions.h"

#include "Platform/Foundation/Demangle.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QByteArray>
#include <QtCore/QSequentialIterable>

#include <cstdlib>
#include <memory>

namespace ObjectAdditions {

void changedValueForKeyOnMainThread(const std::shared_ptr<plat::Observable> &object, const QString &key)
{
    if (!object)
        return;
    plat::DispatchQueue::main()->async([object, key] { changedValueForKey(*object, key); });
}

void changedValueForKey(plat::Observable &object, const QString &key)
{
    object.willChange(key);
    object.didChange(key);
}

void willChangeValueForKeys(plat::Observable &object, const QStringList &keys)
{
    for (const QString &key : keys)
        object.willChange(key);
}

void didChangeValueForKeys(plat::Observable &object, const QStringList &keys)
{
    for (const QString &key : keys)
        object.didChange(key);
}

QVariant firstObjectFromPossibleArray(const QVariant &value)
{
    const QMetaType type = value.metaType();
    const bool isText = type == QMetaType::fromType<QString>() || type == QMetaType::fromType<QByteArray>();
    if (isText || !value.canConvert<QSequentialIterable>())
        return value;
    const QSequentialIterable list = value.value<QSequentialIterable>();
    return list.begin() == list.end() ? QVariant() : *list.begin();
}

void reportReleaseThatWillNotFree(const QString &objectText, long referenceCount)
{
    QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                 " *** BAD *** Object %@ release called, but won't because retain count is %d", objectText,
                 referenceCount);
}

namespace detail {

QString describeUntypedObject(const std::type_info &type, const void *address)
{
    return plat::format("<%@: %p>", plat::demangledName(type), address);
}

} // namespace detail

} // namespace ObjectAdditions
