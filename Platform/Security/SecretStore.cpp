#include "Platform/Security/SecretStore.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QDateTime>

#include <algorithm>

// libsecret's headers use "signals" as a name; Qt's keyword macro must not see them.
#undef signals
#include <libsecret/secret.h>

namespace plat {

const QString kSecretStoreErrorDomain = QStringLiteral("plat.SecretStore");

namespace {

const SecretSchema *schema()
{
    static const SecretSchema shared = {"com.quillobrantex.VortiqKelvane.Secret",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"group", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"created", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &shared;
}

struct Attributes
{
    GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    ~Attributes() { g_hash_table_unref(table); }
    void set(const char *name, const QString &value)
    {
        g_hash_table_insert(table, g_strdup(name), g_strdup(value.toUtf8().constData()));
    }
};

bool fail(ErrorPtr *error, GError *gerror, const char *what)
{
    if (error)
        *error = Error::make(
            kSecretStoreErrorDomain, kSecretServiceUnavailableError,
            plat::format("The Secret Service could not %s: %s", what, gerror ? gerror->message : "no answer"));
    if (gerror)
        g_error_free(gerror);
    return false;
}

bool checkKey(const SecretItemKey &key, ErrorPtr *error)
{
    if (key.service.isEmpty() || key.account.isEmpty()) {
        if (error)
            *error = Error::make(kSecretStoreErrorDomain, kSecretBadArgumentError,
                                 QStringLiteral("A secret needs a service and an account"));
        return false;
    }
    return true;
}

} // namespace

bool SecretStore::store(const SecretItemKey &key, const QByteArray &secret, const QString &label, ErrorPtr *error)
{
    if (!checkKey(key, error))
        return false;
    // Keep the creation stamp of an item being replaced, so order stays stable.
    QString created;
    if (auto existing = items(key.group, key.service, nullptr)) {
        for (const auto &item : *existing)
            if (item.key.account == key.account)
                created = item.created;
    }
    if (created.isEmpty())
        created = QStringLiteral("%1").arg(QDateTime::currentMSecsSinceEpoch(), 16, 10, QLatin1Char('0'));
    Attributes attributes;
    attributes.set("service", key.service);
    attributes.set("account", key.account);
    attributes.set("group", key.group);
    attributes.set("created", created);
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    GError *gerror = nullptr;
    const gboolean ok = secret_service_store_sync(nullptr, schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                  label.toUtf8().constData(), value, nullptr, &gerror);
    secret_value_unref(value);
    if (!ok || gerror)
        return fail(error, gerror, "store the secret");
    return true;
}

std::optional<QByteArray> SecretStore::lookup(const SecretItemKey &key, ErrorPtr *error)
{
    if (!checkKey(key, error))
        return std::nullopt;
    Attributes attributes;
    attributes.set("service", key.service);
    attributes.set("account", key.account);
    attributes.set("group", key.group);
    GError *gerror = nullptr;
    SecretValue *value = secret_service_lookup_sync(nullptr, schema(), attributes.table, nullptr, &gerror);
    if (gerror) {
        fail(error, gerror, "look the secret up");
        return std::nullopt;
    }
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QByteArray result(bytes, qsizetype(length));
    secret_value_unref(value);
    return result;
}

bool SecretStore::remove(const SecretItemKey &key, ErrorPtr *error)
{
    if (!checkKey(key, error))
        return false;
    Attributes attributes;
    attributes.set("service", key.service);
    attributes.set("account", key.account);
    attributes.set("group", key.group);
    GError *gerror = nullptr;
    secret_service_clear_sync(nullptr, schema(), attributes.table, nullptr, &gerror);
    if (gerror)
        return fail(error, gerror, "remove the secret");
    return true;
}

std::optional<QList<StoredSecret>> SecretStore::items(const QString &group, const QString &service, ErrorPtr *error)
{
    Attributes attributes;
    attributes.set("group", group);
    if (!service.isEmpty())
        attributes.set("service", service);
    GError *gerror = nullptr;
    GList *found = secret_service_search_sync(
        nullptr, schema(), attributes.table,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &gerror);
    if (gerror) {
        fail(error, gerror, "list the secrets");
        return std::nullopt;
    }
    QList<StoredSecret> result;
    for (GList *node = found; node; node = node->next) {
        auto *secretItem = static_cast<::SecretItem *>(node->data);
        GHashTable *itemAttributes = secret_item_get_attributes(secretItem);
        auto text = [itemAttributes](const char *name) {
            const auto *value = static_cast<const char *>(g_hash_table_lookup(itemAttributes, name));
            return value ? QString::fromUtf8(value) : QString();
        };
        StoredSecret entry;
        entry.key = {text("service"), text("account"), text("group")};
        entry.created = text("created");
        if (SecretValue *value = secret_item_get_secret(secretItem)) {
            gsize length = 0;
            const gchar *bytes = secret_value_get(value, &length);
            entry.secret = QByteArray(bytes, qsizetype(length));
            secret_value_unref(value);
        }
        g_hash_table_unref(itemAttributes);
        result.append(entry);
    }
    g_list_free_full(found, g_object_unref);
    std::stable_sort(result.begin(), result.end(), [](const StoredSecret &a, const StoredSecret &b) {
        return a.created != b.created ? a.created < b.created : a.key.account < b.key.account;
    });
    return result;
}

} // namespace plat
