#pragma once
// The settings store the base library reaches its own settings through, so
// that the same code runs against the user's persistent settings
// (QLXPersistentDefaults) or a private in-memory dictionary
// (QLXNonPersistentDefaults). QLXDefaultsFactory owns the process's store.
//
// Reads of absent keys give an invalid QVariant, 0 or false. Observers of
// the store's keys register on observableObject() (plat::Observable; keys
// are the settings keys) and are told on the thread that made the change.
//
// Threads: every operation may be called from any thread; implementations
// never hold their own lock while observers run, and never log while
// holding it.
#include "QLXSharedExport.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>

namespace plat {
class Observable;
}

class QLXSHARED_EXPORT QLXDefaults
{
public:
    virtual ~QLXDefaults();

    // Adds defaults for the keys. False with *error for values the store
    // cannot keep; nothing is registered then.
    virtual bool registerDefaults(const QVariantMap &defaults, plat::ErrorPtr *error = nullptr) = 0;
    // Every key with its value.
    virtual QVariantMap dictionaryRepresentation() const = 0;
    virtual qint64 integerForKey(const QString &key) const = 0;
    virtual bool boolForKey(const QString &key) const = 0;
    virtual QVariant objectForKey(const QString &key) const = 0;
    // Stores the value; an invalid QVariant removes the key. False with
    // *error for a value the store cannot keep.
    virtual bool setObject(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) = 0;
    virtual void setInteger(qint64 value, const QString &key) = 0;
    virtual void synchronize() = 0;
    // The object key-value observers of the store's keys register on.
    virtual plat::Observable &observableObject() = 0;

    // "<ClassName: 0x…>", for log lines.
    virtual QString description() const = 0;
};

using QLXDefaultsPtr = std::shared_ptr<QLXDefaults>;
