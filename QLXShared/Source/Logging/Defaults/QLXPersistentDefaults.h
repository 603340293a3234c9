#pragma once
// The settings store over the application's own settings
// (plat::UserDefaults::standardUserDefaults()): every operation forwards to
// them, and their object is the observable one. Registered defaults stay
// below values that were set, as settings do.
//
// Threads: holds no state; thread safety is that of plat::UserDefaults.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Logging/Defaults/QLXDefaults.h"

class QLXSHARED_EXPORT QLXPersistentDefaults final : public QLXDefaults
{
public:
    bool registerDefaults(const QVariantMap &defaults, plat::ErrorPtr *error = nullptr) override;
    QVariantMap dictionaryRepresentation() const override;
    qint64 integerForKey(const QString &key) const override;
    bool boolForKey(const QString &key) const override;
    QVariant objectForKey(const QString &key) const override;
    bool setObject(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;
    void setInteger(qint64 value, const QString &key) override;
    void synchronize() override;
    plat::Observable &observableObject() override;
    QString description() const override;
};
