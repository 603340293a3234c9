#pragma once
// Secrets (sign-in tokens) in the desktop's Secret Service, through libsecret.
// An item is found by its service, account and group; the secret is bytes.
// When no Secret Service answers, every call fails with an error: secrets
// are never written anywhere else.
//
// Threads: every call is a blocking D-Bus round trip; call it on the main
// thread or a worker, never while holding a lock.
#include "PlatformSecurityExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace plat {

PLAT_SECURITY_EXPORT extern const QString kSecretStoreErrorDomain; // "plat.SecretStore"
enum SecretStoreError : qint64 {
    kSecretServiceUnavailableError = 1, // no Secret Service answered, or it refused
    kSecretBadArgumentError = 2,
};

struct PLAT_SECURITY_EXPORT SecretItemKey
{
    QString service;
    QString account;
    QString group;
};

struct PLAT_SECURITY_EXPORT StoredSecret
{
    SecretItemKey key;
    QString created; // the order of creation, as stored
    QByteArray secret;
};

class PLAT_SECURITY_EXPORT SecretStore
{
public:
    SecretStore() = delete;

    // Adds or replaces the item.
    static bool store(const SecretItemKey &key, const QByteArray &secret, const QString &label,
                      ErrorPtr *error = nullptr);
    // The secret; nullopt when there is none (error unset) or on failure (error set).
    static std::optional<QByteArray> lookup(const SecretItemKey &key, ErrorPtr *error = nullptr);
    // True when removed or not there.
    static bool remove(const SecretItemKey &key, ErrorPtr *error = nullptr);
    // Every item of the group (and service, when given), oldest first, secrets loaded.
    static std::optional<QList<StoredSecret>> items(const QString &group, const QString &service = {},
                                                    ErrorPtr *error = nullptr);
};

} // namespace plat
