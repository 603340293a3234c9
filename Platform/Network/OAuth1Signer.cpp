#include "Platform/Network/OAuth1Signer.h"

#include "Platform/Network/HttpClient.h"

#include <QtCore/QDateTime>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrlQuery>

#include <algorithm>

namespace plat {

namespace {

QByteArray enc(const QString &text) { return HttpClient::percentEncodeUnreserved(text); }

QUrl withoutQuery(const QUrl &url)
{
    QUrl base = url;
    base.setQuery(QString());
    base.setFragment(QString());
    base.setScheme(base.scheme().toLower());
    base.setHost(base.host().toLower());
    if ((base.scheme() == QLatin1String("https") && base.port() == 443)
        || (base.scheme() == QLatin1String("http") && base.port() == 80))
        base.setPort(-1);
    return base;
}

OAuth1Signer::Parameters queryParameters(const QUrl &url)
{
    OAuth1Signer::Parameters parameters;
    const QUrlQuery query(url);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        parameters.append({item.first, item.second});
    return parameters;
}

} // namespace

OAuth1Signer::Parameters OAuth1Signer::protocolParameters(const QString &nonce, const QString &timestamp) const
{
    Parameters parameters;
    if (!callback.isEmpty())
        parameters.append({QStringLiteral("oauth_callback"), callback});
    parameters.append({QStringLiteral("oauth_consumer_key"), consumerKey});
    parameters.append({QStringLiteral("oauth_nonce"),
                       nonce.isEmpty() ? QString::number(QRandomGenerator::system()->generate64(), 36) : nonce});
    parameters.append({QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")});
    parameters.append({QStringLiteral("oauth_timestamp"),
                       timestamp.isEmpty() ? QString::number(QDateTime::currentSecsSinceEpoch()) : timestamp});
    if (!token.isEmpty())
        parameters.append({QStringLiteral("oauth_token"), token});
    if (!verifier.isEmpty())
        parameters.append({QStringLiteral("oauth_verifier"), verifier});
    parameters.append({QStringLiteral("oauth_version"), QStringLiteral("1.0")});
    return parameters;
}

QByteArray OAuth1Signer::signatureBaseString(const QByteArray &method, const QUrl &url, const Parameters &parameters)
{
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto &pair : queryParameters(url))
        encoded.append({enc(pair.first), enc(pair.second)});
    for (const auto &pair : parameters)
        encoded.append({enc(pair.first), enc(pair.second)});
    std::sort(encoded.begin(), encoded.end());
    QByteArray normalized;
    for (const auto &pair : encoded) {
        if (!normalized.isEmpty())
            normalized += '&';
        normalized += pair.first + '=' + pair.second;
    }
    return method.toUpper() + '&' + enc(withoutQuery(url).toString(QUrl::FullyEncoded)) + '&'
           + enc(QString::fromLatin1(normalized));
}

QString OAuth1Signer::signature(const QByteArray &baseString, const QString &consumerSecret, const QString &tokenSecret)
{
    const QByteArray key = enc(consumerSecret) + '&' + enc(tokenSecret);
    return QString::fromLatin1(QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64());
}

QUrl OAuth1Signer::signedUrl(const QByteArray &method, const QUrl &url, const Parameters &formParameters,
                             const QString &nonce, const QString &timestamp) const
{
    const Parameters protocol = protocolParameters(nonce, timestamp);
    const QByteArray base = signatureBaseString(method, url, protocol + formParameters);
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const auto &pair :
         protocol + Parameters {{QStringLiteral("oauth_signature"), signature(base, consumerSecret, tokenSecret)}}) {
        if (!query.isEmpty())
            query += '&';
        query += enc(pair.first) + '=' + enc(pair.second);
    }
    QUrl signedAddress = url;
    signedAddress.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return signedAddress;
}

bool OAuth1Signer::verify(const QByteArray &method, const QUrl &receivedUrl, const Parameters &formParameters,
                          const QString &consumerSecret, const QString &tokenSecret)
{
    QUrlQuery query(receivedUrl);
    const QString given = query.queryItemValue(QStringLiteral("oauth_signature"), QUrl::FullyDecoded);
    if (given.isEmpty())
        return false;
    query.removeAllQueryItems(QStringLiteral("oauth_signature"));
    QUrl unsignedUrl = receivedUrl;
    unsignedUrl.setQuery(query);
    const QString expected = signature(signatureBaseString(method, unsignedUrl, formParameters), consumerSecret,
                                       tokenSecret);
    return given == expected;
}

} // namespace plat
