#include "QLXShared/Source/Logging/Defaults/QLXPersistentDefaults.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Logging/QLXLog.h"

namespace {

plat::UserDefaults &standard() { return plat::UserDefaults::standardUserDefaults(); }

} // namespace

bool QLXPersistentDefaults::registerDefaults(const QVariantMap &defaults, plat::ErrorPtr *error)
{
    return standard().registerDefaults(defaults, error);
}

QVariantMap QLXPersistentDefaults::dictionaryRepresentation() const { return standard().dictionaryRepresentation(); }

qint64 QLXPersistentDefaults::integerForKey(const QString &key) const { return standard().integerForKey(key); }

bool QLXPersistentDefaults::boolForKey(const QString &key) const { return standard().boolForKey(key); }

QVariant QLXPersistentDefaults::objectForKey(const QString &key) const { return standard().objectForKey(key); }

bool QLXPersistentDefaults::setObject(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    return standard().setObject(value, key, error);
}

void QLXPersistentDefaults::setInteger(qint64 value, const QString &key) { standard().setInteger(value, key); }

void QLXPersistentDefaults::synchronize()
{
    // A file that cannot be written keeps the changes pending for the next
    // attempt.
    plat::ErrorPtr error;
    if (!standard().synchronize(&error))
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot synchronise the settings: %@", error);
}

plat::Observable &QLXPersistentDefaults::observableObject() { return standard(); }

QString QLXPersistentDefaults::description() const
{
    return plat::format("<QLXPersistentDefaults: %p>", static_cast<const void *>(this));
}
