#include "QLXSharedModern/Publication/End Points/OAuthEndPoint.h"

#include "Platform/Bundle/Bundle.h"

#include <QtCore/QByteArray>

const QByteArray OAuthEndPoint::kUserAgent = "Vortiq Zephro";
const QString OAuthEndPoint::kSecretGroup = QStringLiteral("Vortiq Kelvane");

OAuthEndPoint::OAuthEndPoint() = default;
OAuthEndPoint::~OAuthEndPoint() = default;

OAuthServiceDescriptionPtr OAuthEndPoint::oAuthServiceDescription() const
{
    return std::dynamic_pointer_cast<OAuthServiceDescription>(serviceDescription());
}

QUrl OAuthEndPoint::callbackURLWithDefaultDefinedScheme() const
{
    QString scheme = QStringLiteral("qlx");
    const QVariantList types =
        plat::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleURLTypes")).toList();
    for (const QVariant &entry : types) {
        const QVariantMap type = entry.toMap();
        const QVariantList schemes = type.value(QStringLiteral("CFBundleURLSchemes")).toList();
        if (type.value(QStringLiteral("CFBundleURLName")).toString() == QLatin1String("com.qlx.oauth")
            && !schemes.isEmpty() && !schemes.first().toString().isEmpty())
            scheme = schemes.first().toString();
    }
    return QUrl(QStringLiteral("%1://vortiq-zephro-auth").arg(scheme));
}

QVariantMap OAuthEndPoint::parseResponse(const QString &response)
{
    QVariantMap result;
    for (const QString &part : response.split(QLatin1Char('&'))) {
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() != 2)
            continue;
        QByteArray value = pieces[1].toUtf8();
        value.replace('+', ' ');
        result.insert(pieces[0], QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return result;
}

void OAuthEndPoint::setRequestUserAgent(QList<QPair<QByteArray, QByteArray>> &headers)
{
    headers.append({"User-Agent", kUserAgent});
}
