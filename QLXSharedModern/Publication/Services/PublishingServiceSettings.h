#pragma once
// Addresses of the video services and the application's registration with
// them, read from the settings so that a build, a test or an administrator can
// point them elsewhere. Each address must be https; a setting that is not
// falls back to the built-in address. The client identifiers and secrets have
// no built-in value: the application's registration fills them in.
//
// Threads: reads the standard settings; any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QLXSHAREDMODERN_EXPORT PublishingServiceSettings
{
public:
    // Setting keys.
    static const QString kVimeoWebAddressKey; // "PublishingVimeoWebAddress": REST v2 and OAuth 1 host
    static const QString kVimeoAPIAddressKey; // "PublishingVimeoAPIAddress": API v3 base address
    static const QString kVimeoSiteAddressKey; // "PublishingVimeoSiteAddress": public video pages
    static const QString kVimeoClientIdentifierKey; // "PublishingVimeoClientIdentifier"
    static const QString kVimeoClientSecretKey; // "PublishingVimeoClientSecret"
    static const QString kYouTubeClientIdentifierKey; // "PublishingYouTubeClientIdentifier"
    static const QString kYouTubeClientSecretKey; // "PublishingYouTubeClientSecret"
    static const QString kYouTubeAuthorizationAddressKey; // "PublishingYouTubeAuthorizationAddress"
    static const QString kYouTubeTokenAddressKey; // "PublishingYouTubeTokenAddress"
    static const QString kYouTubeUserInfoAddressKey; // "PublishingYouTubeUserInfoAddress"
    static const QString
        kYouTubeTokenInfoAddressKey; // "PublishingYouTubeTokenInfoAddress" (host of /oauth2/v1/tokeninfo)
    static const QString kYouTubeDataAPIAddressKey; // "PublishingYouTubeDataAPIAddress"
    static const QString kYouTubeUploadAddressKey; // "PublishingYouTubeUploadAddress"
    // "PublishingYouTubeUploadHosts": where the service may place an upload
    // session, "host" or "host:port" separated by commas or spaces.
    static const QString kYouTubeUploadHostsKey;
    static const QString kYouTubeWatchAddressKey; // "PublishingYouTubeWatchAddress"
    static const QString kYouTubeCategoryDocumentAddressKey; // "PublishingYouTubeCategoryDocumentAddress"

    PublishingServiceSettings() = delete;

    // The https address under the key, or the built-in one.
    static QUrl address(const QString &key);
    static QString text(const QString &key);
    // The hosts under the key ("host" or "host:port", separated by commas or
    // spaces) as https addresses without a path, or the built-in ones.
    static QList<QUrl> hosts(const QString &key);
    // base + "/" + path, with exactly one slash between them.
    static QUrl join(const QUrl &base, const QString &path);
};
