#pragma once
// Base of the end points that sign in with OAuth: its service description is
// an OAuthServiceDescription; it knows the application's callback address and
// reads the form-encoded answers of OAuth 1 services.
//
// Threads: main thread.
#include "QLXSharedModern/Publication/End Points/PublishingEndPoint.h"

#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

class QLXSHAREDMODERN_EXPORT OAuthEndPoint : public PublishingEndPoint
{
public:
    OAuthEndPoint();
    ~OAuthEndPoint() override;

    OAuthServiceDescriptionPtr oAuthServiceDescription() const;
    // "<scheme>://vortiq-zephro-auth"; the scheme is "qlx" unless the bundle's
    // URL types name another for "com.qlx.oauth".
    virtual QUrl callbackURLWithDefaultDefinedScheme() const;
    // Pairs split at "&" and "="; "+" becomes a space, then percent escapes
    // are decoded as UTF-8; later keys replace earlier ones.
    static QVariantMap parseResponse(const QString &response);
    static void setRequestUserAgent(QList<QPair<QByteArray, QByteArray>> &headers);
    static const QByteArray kUserAgent; // "Vortiq Zephro"
    // The secret store's group holding the sign-ins of every OAuth service.
    static const QString kSecretGroup; // "Vortiq Kelvane"
};
