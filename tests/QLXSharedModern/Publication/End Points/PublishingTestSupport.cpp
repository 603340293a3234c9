#include "tests/QLXSharedModern/Publication/End Points/PublishingTestSupport.h"

#include "QLXSharedModern/Publication/Services/PublishingServiceSettings.h"

#include "QLXShared/Source/Logging/Defaults/QLXDefaultsFactory.h"
#include "QLXShared/Source/Logging/Logging.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/LoggingState.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Network/OAuth2CodeFlow.h"

#include <QtCore/QFile>
#include <QtGui/QDesktopServices>

#include <gtest/gtest.h>

#include <algorithm>

FakeBrowser::FakeBrowser() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }

FakeBrowser::~FakeBrowser() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

void FakeBrowser::open(const QUrl &url)
{
    opened.append(url);
    if (onOpen)
        onOpen(url);
}

namespace publishingtest {

void pointServicesAt(const vktest::TestHttpsServer &server)
{
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    const QString base = server.url().toString();
    defaults.setObject(base, PublishingServiceSettings::kVimeoWebAddressKey);
    defaults.setObject(base, PublishingServiceSettings::kVimeoAPIAddressKey);
    defaults.setObject(base + QStringLiteral("/site"), PublishingServiceSettings::kVimeoSiteAddressKey);
    defaults.setObject(QStringLiteral("vimeo-client"), PublishingServiceSettings::kVimeoClientIdentifierKey);
    defaults.setObject(QStringLiteral("vimeo-client-secret"), PublishingServiceSettings::kVimeoClientSecretKey);
    defaults.setObject(base + QStringLiteral("/o/oauth2/auth"),
                       PublishingServiceSettings::kYouTubeAuthorizationAddressKey);
    defaults.setObject(base + QStringLiteral("/o/oauth2/token"), PublishingServiceSettings::kYouTubeTokenAddressKey);
    defaults.setObject(base + QStringLiteral("/oauth2/v1/userinfo"),
                       PublishingServiceSettings::kYouTubeUserInfoAddressKey);
    defaults.setObject(base, PublishingServiceSettings::kYouTubeTokenInfoAddressKey);
    defaults.setObject(base + QStringLiteral("/youtube/v3"), PublishingServiceSettings::kYouTubeDataAPIAddressKey);
    defaults.setObject(base + QStringLiteral("/upload/youtube/v3"),
                       PublishingServiceSettings::kYouTubeUploadAddressKey);
    defaults.setObject(base + QStringLiteral("/watchsite"), PublishingServiceSettings::kYouTubeWatchAddressKey);
    defaults.setObject(base + QStringLiteral("/schemas/2007/categories.cat"),
                       PublishingServiceSettings::kYouTubeCategoryDocumentAddressKey);
}

void enableAllLogging()
{
    // Through the settings, which drive the log calls: every level, the
    // sharing area on.
    auto store = QLXDefaultsFactory::shared();
    store->setObject(true, QStringLiteral("qlxLoggingEnabled"));
    store->setObject(4, QStringLiteral("applicationLoggingLevel"));
    store->setObject(4, QStringLiteral("sharedLoggingLevel"));
    store->setObject(true, Logging::defaultLogger()->defaultsKeyForLoggingInteger(kLoggingSharing));
    Logging::defaultLogger()->pushPreferencesLoggingLevelsToLogger();
}

QByteArray settingsFileBytes()
{
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.synchronize();
    QFile file(defaults.filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void expectProofKey(const vktest::TestHttpsServer &server, const QString &tokenPath, const QUrl &page)
{
    const QUrlQuery items(page);
    EXPECT_EQ(items.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    const auto exchange = std::find_if(server.requests.begin(), server.requests.end(),
                                       [&](const vktest::TestRequest &r) { return r.path == tokenPath; });
    ASSERT_NE(exchange, server.requests.end());
    const QString verifier = exchange->form().queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded);
    EXPECT_GE(verifier.size(), 43);
    EXPECT_EQ(plat::OAuth2CodeFlow::codeChallenge(verifier), items.queryItemValue(QStringLiteral("code_challenge")));
}

} // namespace publishingtest
