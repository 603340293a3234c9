// The web-page commands: the page each opens, its scheme, the campaign
// parameters, hosts from the settings (never a foreign address), and the
// support request's fallback page.
#include "Support/LinkController.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Support/SupportWebSite.h"

#include <QtCore/QUrlQuery>

#include <gtest/gtest.h>

namespace {

class LinkControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { plat::Opener::setShared(opener); }
    void TearDown() override { plat::Opener::setShared(nullptr); }

    QUrl opened(void (LinkController::*command)())
    {
        opener->clear();
        (links.*command)();
        const auto requests = opener->requests();
        return requests.size() == 1 ? requests[0].url : QUrl();
    }

    plat::UserDefaults settings {QStringLiteral("link-controller-test"), plat::UserDefaults::Storage::InMemory};
    LinkController links {&settings};
    std::shared_ptr<plat::RecordingOpener> opener = std::make_shared<plat::RecordingOpener>();
};

TEST_F(LinkControllerTest, EveryPageWithItsSchemePathAndCampaignWord)
{
    struct Row
    {
        void (LinkController::*command)();
        const char *scheme;
        const char *hostKey;
        const char *path;
        const char *content; // null: no query at all
    };
    const Row rows[] = {
        {&LinkController::showWebsite, "http", "KelvaneWebSiteHost", "", "website"},
        {&LinkController::showHelpSite, "http", "KelvaneSupportSiteHost", "", "help"},
        {&LinkController::showVortiqKelvaneFAQ, "http", "KelvaneHelpSiteHost", "/kelvane/faq", "faq"},
        {&LinkController::showVortiqKelvaneTips, "http", "KelvaneHelpSiteHost", "/kelvane/tips", "tips"},
        {&LinkController::showVortiqKelvaneVideos, "http", "KelvaneHelpSiteHost", "/kelvane/videos", "videos"},
        {&LinkController::showVortiqAudioCaptureInstallation, "https", "KelvaneHelpSiteHost",
         "/installing-vortiq-audio-capture", "driver"},
        {&LinkController::showVortiqAudioCaptureTroubleshooting, "https", "KelvaneHelpSiteHost",
         "/troubleshoot-vortiq-audio-capture", nullptr},
        {&LinkController::showVortiqAudioCaptureUninstallation, "https", "KelvaneHelpSiteHost",
         "/uninstalling-vortiq-audio-capture", nullptr},
        {&LinkController::showVortiqAudioCaptureDriver, "https", "KelvaneDownloadSiteHost", "/driver/latest/", nullptr},
        {&LinkController::showMacDeveloperBeta, "http", "KelvaneBetaProgrammeHost", "", nullptr},
    };
    for (const Row &row : rows) {
        const QUrl url = opened(row.command);
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_EQ(url.scheme(), row.scheme);
        EXPECT_EQ(url.host(), settings.stringForKey(QString::fromLatin1(row.hostKey)));
        EXPECT_EQ(url.path(), row.path);
        if (!row.content) {
            EXPECT_FALSE(url.hasQuery());
            continue;
        }
        const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems();
        const QList<std::pair<QString, QString>> expected {{"utm_source", "kelvane"},
                                                           {"utm_medium", "none"},
                                                           {"utm_campaign", "fromapp"},
                                                           {"utm_content", row.content}};
        EXPECT_EQ(items, expected);
    }
}

TEST_F(LinkControllerTest, HostsComeFromTheSettingsAndAForeignAddressIsNeverOpened)
{
    settings.setObject(QStringLiteral("help.mirror.example"), LinkController::kHelpSiteHostKey);
    EXPECT_EQ(opened(&LinkController::showVortiqKelvaneTips).host(), "help.mirror.example");
    // A setting that is not a plain host falls back to the maker's host.
    for (const char *bad : {"evil.example/@x", "user@evil.example", "evil.example:8080", "javascript:alert(1)", ""}) {
        settings.setObject(QString::fromLatin1(bad), LinkController::kHelpSiteHostKey);
        const QUrl url = opened(&LinkController::showVortiqKelvaneTips);
        EXPECT_EQ(url.host(), "help.vortiq-kelvane.example") << bad;
        EXPECT_EQ(url.path(), "/kelvane/tips") << bad;
    }
}

TEST_F(LinkControllerTest, ASupportRequestWithoutTheTicketProgramOpensTheNewRequestPage)
{
    // No ticket program beside the test binary, and the support information
    // cannot be fetched from the maker's site here.
    settings.setObject(QStringLiteral("support.example"), LinkController::kSupportSiteHostKey);
    plat::UserDefaults::standardUserDefaults().setObject(QStringLiteral("localhost.invalid"), SupportWebSite::kHostKey);
    const QUrl url = opened(&LinkController::showNewSupportRequest);
    plat::UserDefaults::standardUserDefaults().removeObjectForKey(SupportWebSite::kHostKey);
    EXPECT_EQ(url, QUrl(QStringLiteral("http://support.example/hc/en-us/requests/new")));
}

} // namespace
