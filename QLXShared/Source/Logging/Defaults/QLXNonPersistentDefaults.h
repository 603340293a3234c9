#pragma once
// The in-memory settings store: a private dictionary that starts empty and
// is lost when the store goes. The store is its own observable object:
// setObject, setInteger, registerDefaults and setDict announce the keys
// whose values they change (old and new values), so logging observes it
// exactly as it observes the persistent store.
//
// Differences from the persistent store, as callers of this store expect:
// registering defaults replaces values already set for those keys; integers
// are kept as 32-bit signed numbers (setInteger keeps the low 32 bits);
// integerForKey and boolForKey read numbers only (a stored text reads 0 and
// false); any value may be stored.
//
// Threads: the dictionary is guarded by a mutex of the store, never held
// while observers run; observers run on the thread that made the change.
#include "QLXSharedExport.h"
#include "Platform/Foundation/Observable.h"
#include "QLXShared/Source/Logging/Defaults/QLXDefaults.h"

#include <functional>
#include <mutex>

class QLXSHARED_EXPORT QLXNonPersistentDefaults final : public QLXDefaults, public plat::Observable
{
public:
    // The kinds of stored value valueForKeyOfType() tells apart.
    enum class ValueClass { Number, String, Data, Date, Array, Dictionary };

    QLXNonPersistentDefaults();
    ~QLXNonPersistentDefaults() override;

    bool registerDefaults(const QVariantMap &defaults, plat::ErrorPtr *error = nullptr) override;
    // A copy of the dictionary.
    QVariantMap dictionaryRepresentation() const override;
    // The stored value when it is of the class, else an invalid QVariant.
    QVariant valueForKeyOfType(const QString &key, ValueClass valueClass) const;
    qint64 integerForKey(const QString &key) const override;
    bool boolForKey(const QString &key) const override;
    QVariant objectForKey(const QString &key) const override;
    bool setObject(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;
    void setInteger(qint64 value, const QString &key) override;
    void synchronize() override;
    plat::Observable &observableObject() override;
    QString description() const override;

    QVariantMap dict() const;
    void setDict(const QVariantMap &dict);

    // Key-value access to the stored values (plat::Observable).
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;

private:
    // Replaces the dictionary with `next`, announcing every key whose value changes.
    void replaceAnnouncing(const std::function<QVariantMap(const QVariantMap &current)> &next);

    mutable std::mutex m_mutex;
    QVariantMap m_dict; // guarded by m_mutex
};
