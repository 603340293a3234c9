#include "QLXSharedModern/Publication/Services/PublishingServiceSettings.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

const QString PublishingServiceSettings::kVimeoWebAddressKey = QStringLiteral("PublishingVimeoWebAddress");
const QString PublishingServiceSettings::kVimeoAPIAddressKey = QStringLiteral("PublishingVimeoAPIAddress");
const QString PublishingServiceSettings::kVimeoSiteAddressKey = QStringLiteral("PublishingVimeoSiteAddress");
const QString PublishingServiceSettings::kVimeoClientIdentifierKey = QStringLiteral("PublishingVimeoClientIdentifier");
const QString PublishingServiceSettings::kVimeoClientSecretKey = QStringLiteral("PublishingVimeoClientSecret");
const QString PublishingServiceSettings::kYouTubeClientIdentifierKey = QStringLiteral(
    "PublishingYouTubeClientIdentifier");
const QString PublishingServiceSettings::kYouTubeClientSecretKey = QStringLiteral("PublishingYouTubeClientSecret");
const QString PublishingServiceSettings::kYouTubeAuthorizationAddressKey = QStringLiteral(
    "PublishingYouTubeAuthorizationAddress");
const QString PublishingServiceSettings::kYouTubeTokenAddressKey = QStringLiteral("PublishingYouTubeTokenAddress");
const QString PublishingServiceSettings::kYouTubeUserInfoAddressKey = QStringLiteral(
    "PublishingYouTubeUserInfoAddress");
const QString PublishingServiceSettings::kYouTubeTokenInfoAddressKey = QStringLiteral(
    "PublishingYouTubeTokenInfoAddress");
const QString PublishingServiceSettings::kYouTubeDataAPIAddressKey = QStringLiteral("PublishingYouTubeDataAPIAddress");
const QString PublishingServiceSettings::kYouTubeUploadAddressKey = QStringLiteral("PublishingYouTubeUploadAddress");
const QString PublishingServiceSettings::kYouTubeUploadHostsKey = QStringLiteral("PublishingYouTubeUploadHosts");
const QString PublishingServiceSettings::kYouTubeWatchAddressKey = QStringLiteral("PublishingYouTubeWatchAddress");
const QString PublishingServiceSettings::kYouTubeCategoryDocumentAddressKey = QStringLiteral(
    "PublishingYouTubeCategoryDocumentAddress");

namespace {

const QHash<QString, QString> &builtIn()
{
    static const QHash<QString, QString> addresses {
        {PublishingServiceSettings::kVimeoWebAddressKey, QStringLiteral("https://vimeo.com")},
        {PublishingServiceSettings::kVimeoAPIAddressKey, QStringLiteral("https://api.vimeo.com")},
        {PublishingServiceSettings::kVimeoSiteAddressKey, QStringLiteral("https://vimeo.com")},
        {PublishingServiceSettings::kYouTubeAuthorizationAddressKey,
         QStringLiteral("https://accounts.google.com/o/oauth2/auth")},
        {PublishingServiceSettings::kYouTubeTokenAddressKey,
         QStringLiteral("https://accounts.google.com/o/oauth2/token")},
        {PublishingServiceSettings::kYouTubeUserInfoAddressKey,
         QStringLiteral("https://www.googleapis.com/oauth2/v1/userinfo")},
        {PublishingServiceSettings::kYouTubeTokenInfoAddressKey, QStringLiteral("https://www.googleapis.com")},
        {PublishingServiceSettings::kYouTubeDataAPIAddressKey, QStringLiteral("https://www.googleapis.com/youtube/v3")},
        {PublishingServiceSettings::kYouTubeUploadAddressKey,
         QStringLiteral("https://www.googleapis.com/upload/youtube/v3")},
        {PublishingServiceSettings::kYouTubeUploadHostsKey, QStringLiteral("www.googleapis.com")},
        {PublishingServiceSettings::kYouTubeWatchAddressKey, QStringLiteral("https://www.youtube.com")},
        {PublishingServiceSettings::kYouTubeCategoryDocumentAddressKey,
         QStringLiteral("https://gdata.youtube.com/schemas/2007/categories.cat")},
    };
    return addresses;
}

} // namespace

QString PublishingServiceSettings::text(const QString &key)
{
    return plat::UserDefaults::standardUserDefaults().stringForKey(key);
}

QUrl PublishingServiceSettings::address(const QString &key)
{
    const QUrl configured(text(key), QUrl::StrictMode);
    if (configured.isValid() && configured.scheme() == QLatin1String("https") && !configured.host().isEmpty())
        return configured;
    return QUrl(builtIn().value(key));
}

QList<QUrl> PublishingServiceSettings::hosts(const QString &key)
{
    const auto parse = [](const QString &text) {
        QList<QUrl> parsed;
        static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
        for (const QString &entry : text.split(separators, Qt::SkipEmptyParts)) {
            const QUrl host(QStringLiteral("https://") + entry, QUrl::StrictMode);
            if (!host.isValid() || host.host().isEmpty() || !host.path().isEmpty() || host.hasQuery()
                || !host.userInfo().isEmpty())
                return QList<QUrl>();
            parsed.append(host);
        }
        return parsed;
    };
    const QList<QUrl> configured = parse(text(key));
    return configured.isEmpty() ? parse(builtIn().value(key)) : configured;
}

QUrl PublishingServiceSettings::join(const QUrl &base, const QString &path)
{
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    QString tail = path;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    return QUrl(text + QLatin1Char('/') + tail, QUrl::TolerantMode);
}
