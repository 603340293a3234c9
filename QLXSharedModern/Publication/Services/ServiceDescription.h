#pragma once
// What an end point knows of its service: an icon and, for services that sign
// in with OAuth, the client's key and secret, the names of the Secret Service
// item of the sign-in, the registered application's icon and further values.
//
// The client secret and the data API key are never archived: an archive holds
// them empty, and the end point fills them in again from the factory's
// registrations when it is decoded.
//
// Threads: the key and secret are read and written under a lock (any thread);
// the other fields belong to the main thread.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QIcon>

#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT ServiceDescription : public plat::Coding
{
public:
    static const QString kClassName; // "ServiceDescription"

    ServiceDescription() = default;
    ~ServiceDescription() override = default;

    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon) { m_icon = icon; }

    virtual std::shared_ptr<ServiceDescription> copy() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    ServiceDescription(const ServiceDescription &other)
        : plat::Coding()
        , m_icon(other.m_icon)
    {}

private:
    QIcon m_icon;
};
using ServiceDescriptionPtr = std::shared_ptr<ServiceDescription>;

class QLXSHAREDMODERN_EXPORT OAuthServiceDescription : public ServiceDescription
{
public:
    static const QString kClassName; // "OAuthServiceDescription"
    // Values of otherValues that are secrets: never archived.
    static const QStringList kSecretCustomValueKeys; // {"apiKey"}

    OAuthServiceDescription() = default;

    QString consumerKey() const;
    void setConsumerKey(const QString &key);
    QString consumerSecret() const;
    void setConsumerSecret(const QString &secret);
    QString keychainAccountName() const;
    void setKeychainAccountName(const QString &name);
    QString keychainServiceName() const;
    void setKeychainServiceName(const QString &name);
    QIcon appIcon() const { return m_appIcon; }
    void setAppIcon(const QIcon &icon) { m_appIcon = icon; }
    QVariantMap otherValues() const { return m_otherValues; }

    void setCustomValue(const QVariant &value, const QString &key) { m_otherValues.insert(key, value); }
    QVariant customValue(const QString &key) const { return m_otherValues.value(key); }

    std::shared_ptr<ServiceDescription> copy() const override;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    mutable std::mutex m_lock;
    QString m_consumerKey; // guarded by m_lock
    QString m_consumerSecret; // guarded by m_lock
    QString m_keychainAccountName; // guarded by m_lock
    QString m_keychainServiceName; // guarded by m_lock
    QIcon m_appIcon;
    QVariantMap m_otherValues;
};
using OAuthServiceDescriptionPtr = std::shared_ptr<OAuthServiceDescription>;
