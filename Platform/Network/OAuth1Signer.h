#pragma once
// OAuth 1.0a request signing with HMAC-SHA1, the protocol parameters carried
// in the query (not in an Authorization header).
//
// The signature base string is the method, the address without query, and
// every query and form parameter with the oauth_ parameters, each part
// percent-encoded with the unreserved set and the parameters sorted by name,
// then value; the key is the encoded consumer secret and token secret joined
// by "&".
//
// Threads: a value type; use one signer per thread.
#include "PlatformNetworkExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace plat {

struct PLAT_NETWORK_EXPORT OAuth1Signer
{
    using Parameters = QList<QPair<QString, QString>>;

    QString consumerKey;
    QString consumerSecret;
    QString token;
    QString tokenSecret;
    QString callback; // sent with a request-token request when set
    QString verifier; // sent with an access-token request when set

    // The oauth_ parameters for one request (nonce and timestamp fresh unless given).
    Parameters protocolParameters(const QString &nonce = {}, const QString &timestamp = {}) const;

    // The address with the protocol parameters and the signature added to its
    // query. `formParameters` are the body's parameters (they are signed, not added).
    QUrl signedUrl(const QByteArray &method, const QUrl &url, const Parameters &formParameters = {},
                   const QString &nonce = {}, const QString &timestamp = {}) const;

    static QByteArray signatureBaseString(const QByteArray &method, const QUrl &url, const Parameters &parameters);
    static QString signature(const QByteArray &baseString, const QString &consumerSecret, const QString &tokenSecret);
    // Checks the oauth_signature of a received address (the server's side).
    static bool verify(const QByteArray &method, const QUrl &receivedUrl, const Parameters &formParameters,
                       const QString &consumerSecret, const QString &tokenSecret);
};

} // namespace plat
