#include "QLXSharedModern/Publication/Services/ServiceDescription.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

const QString ServiceDescription::kClassName = QStringLiteral("ServiceDescription");
const QString OAuthServiceDescription::kClassName = QStringLiteral("OAuthServiceDescription");
const QStringList OAuthServiceDescription::kSecretCustomValueKeys {QStringLiteral("apiKey")};

namespace {

[[maybe_unused]] const bool kServiceDescriptionRegistered = plat::registerArchiveClassWhenLoaded<ServiceDescription>(
    ServiceDescription::kClassName);
[[maybe_unused]] const bool kOAuthServiceDescriptionRegistered =
    plat::registerArchiveClassWhenLoaded<OAuthServiceDescription>(OAuthServiceDescription::kClassName,
                                                                  ServiceDescription::kClassName);

// Icons travel in archives as PNG data of their largest picture.
QByteArray pngOf(const QIcon &icon)
{
    if (icon.isNull())
        return {};
    const QList<QSize> sizes = icon.availableSizes();
    const QSize size = sizes.isEmpty() ? QSize(128, 128) : sizes.last();
    const QImage image = icon.pixmap(size).toImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QIcon iconOf(const QByteArray &png)
{
    if (png.isEmpty())
        return {};
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        return {};
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

std::shared_ptr<ServiceDescription> ServiceDescription::copy() const
{
    return std::shared_ptr<ServiceDescription>(new ServiceDescription(*this));
}

void ServiceDescription::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeData(pngOf(m_icon), QStringLiteral("self.icon"));
}

bool ServiceDescription::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_icon = iconOf(coder.decodeData(QStringLiteral("self.icon")));
    return true;
}

QString OAuthServiceDescription::consumerKey() const
{
    std::lock_guard guard(m_lock);
    return m_consumerKey;
}

void OAuthServiceDescription::setConsumerKey(const QString &key)
{
    std::lock_guard guard(m_lock);
    m_consumerKey = key;
}

QString OAuthServiceDescription::consumerSecret() const
{
    std::lock_guard guard(m_lock);
    return m_consumerSecret;
}

void OAuthServiceDescription::setConsumerSecret(const QString &secret)
{
    std::lock_guard guard(m_lock);
    m_consumerSecret = secret;
}

QString OAuthServiceDescription::keychainAccountName() const
{
    std::lock_guard guard(m_lock);
    return m_keychainAccountName;
}

void OAuthServiceDescription::setKeychainAccountName(const QString &name)
{
    std::lock_guard guard(m_lock);
    m_keychainAccountName = name;
}

QString OAuthServiceDescription::keychainServiceName() const
{
    std::lock_guard guard(m_lock);
    return m_keychainServiceName;
}

void OAuthServiceDescription::setKeychainServiceName(const QString &name)
{
    std::lock_guard guard(m_lock);
    m_keychainServiceName = name;
}

std::shared_ptr<ServiceDescription> OAuthServiceDescription::copy() const
{
    auto made = std::make_shared<OAuthServiceDescription>();
    made->setIcon(icon());
    made->setConsumerKey(consumerKey());
    made->setConsumerSecret(consumerSecret());
    made->setKeychainAccountName(keychainAccountName());
    made->setKeychainServiceName(keychainServiceName());
    made->m_appIcon = m_appIcon;
    made->m_otherValues = m_otherValues;
    return made;
}

void OAuthServiceDescription::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    ServiceDescription::encodeWithCoder(coder);
    coder.encodeString(consumerKey(), QStringLiteral("key"));
    // The secret stays out of archives; the factory refills it on decoding.
    coder.encodeString(QString(), QStringLiteral("secret"));
    coder.encodeString(keychainAccountName(), QStringLiteral("keychainAccount"));
    coder.encodeString(keychainServiceName(), QStringLiteral("keychainService"));
    coder.encodeData(pngOf(m_appIcon), QStringLiteral("icon"));
    QVariantMap archived;
    for (auto it = m_otherValues.cbegin(); it != m_otherValues.cend(); ++it)
        if (!kSecretCustomValueKeys.contains(it.key()))
            archived.insert(it.key(), it.value());
    coder.encodeVariantMap(archived, QStringLiteral("otherValues"));
}

bool OAuthServiceDescription::initWithCoder(plat::KeyedUnarchiver &coder)
{
    ServiceDescription::initWithCoder(coder);
    setConsumerKey(coder.decodeString(QStringLiteral("key")));
    setConsumerSecret(coder.decodeString(QStringLiteral("secret")));
    setKeychainAccountName(coder.decodeString(QStringLiteral("keychainAccount")));
    setKeychainServiceName(coder.decodeString(QStringLiteral("keychainService")));
    m_appIcon = iconOf(coder.decodeData(QStringLiteral("icon")));
    m_otherValues = coder.decodeVariantMap(QStringLiteral("otherValues"));
    for (const auto &key : kSecretCustomValueKeys)
        m_otherValues.remove(key);
    return true;
}
