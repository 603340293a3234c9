// The trust checks: the permission to watch input, the record of the system
// version and the upgrade check, and the help pages, opened only as https web
// pages or mail links.
#include "QLXShared/Source/Trust/HelpPageOpener.h"
#include "QLXShared/Source/Trust/TrustController.h"
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Foundation/UserDefaults.h"

#include "tests/support/VkTest.h"

#include <QtCore/QObject>
#include <QtGui/QDesktopServices>

#include <gtest/gtest.h>

#include <vector>

namespace {

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.push_back(url); }
};

class TrustControllerTest : public ::testing::Test
{
protected:
    plat::UserDefaults m_settings {QStringLiteral("TrustControllerTest"), plat::UserDefaults::Storage::InMemory};
    TrustController m_controller {m_settings};
};

struct UpgradeCall
{
    std::shared_ptr<const Version> lastRun;
    std::shared_ptr<const Version> current;
    plat::UserDefaults *settings = nullptr;
    int calls = 0;
};

TEST_F(TrustControllerTest, TheProcessIsTrusted)
{
    EXPECT_TRUE(TrustController::isProcessTrusted());
    EXPECT_TRUE(m_controller.isTrusted());
}

TEST_F(TrustControllerTest, TheFirstRunCallsTheHandlerWithoutALastVersionAndRecordsTheCurrentOne)
{
    m_settings.setBool(true, TrustController::kNeverWantToSeeAssistiveQuestionAgainKey);
    UpgradeCall call;
    m_controller.handleOSUpgrades([&](TrustController &, std::shared_ptr<const Version> lastRun,
                                      std::shared_ptr<const Version> current, plat::UserDefaults &settings) {
        call = {lastRun, current, &settings, call.calls + 1};
        EXPECT_FALSE(settings.objectForKey(TrustController::kLastRunVersionKey).isValid());
    });
    EXPECT_EQ(call.calls, 1);
    EXPECT_FALSE(call.lastRun);
    EXPECT_EQ(call.current, Utils::systemVersion());
    EXPECT_EQ(call.settings, &m_settings);
    EXPECT_EQ(m_settings.stringForKey(TrustController::kLastRunVersionKey), Utils::systemVersion()->description());
    // The permission is there, so the application has no reason to ask again.
    EXPECT_TRUE(m_settings.boolForKey(TrustController::kNeverWantToSeeAssistiveQuestionAgainKey));
}

TEST_F(TrustControllerTest, ALaterRunHandsOverTheRecordedVersion)
{
    m_settings.setObject(QStringLiteral("10.9.5"), TrustController::kLastRunVersionKey);
    std::shared_ptr<const Version> lastRun;
    m_controller.handleOSUpgrades([&](TrustController &, std::shared_ptr<const Version> last,
                                      std::shared_ptr<const Version>, plat::UserDefaults &) { lastRun = last; });
    ASSERT_TRUE(lastRun);
    EXPECT_EQ(*lastRun, Version(10, 9, 5));
    EXPECT_EQ(m_settings.stringForKey(TrustController::kLastRunVersionKey), QStringLiteral("10.15.0"));

    // Without a handler the version is still recorded.
    m_settings.setObject(QStringLiteral("10.9.5"), TrustController::kLastRunVersionKey);
    m_controller.handleOSUpgrades(nullptr);
    EXPECT_EQ(m_settings.stringForKey(TrustController::kLastRunVersionKey), QStringLiteral("10.15.0"));
}

TEST_F(TrustControllerTest, HelpPagesAreHttpsPagesOfTheMakersSite)
{
    const QString base = QStringLiteral("https://") + TrustController::kHelpWebSiteHost;
    EXPECT_EQ(TrustController::mavericksPrivacyHelpURL().toString(),
              base + QStringLiteral("/all-troubleshooting/enabling-assistive-devices-mavericks"));
    EXPECT_EQ(TrustController::preMavericksPrivacyHelpURL().toString(),
              base + QStringLiteral("/all-troubleshooting/enabling-assistive-devices"));
    EXPECT_EQ(TrustController::correctPrivacyURLForPlatform(), TrustController::mavericksPrivacyHelpURL());
}

class HelpPageOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *scheme : {"https", "http", "mailto", "file", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_recorder, "open");
    }
    void TearDown() override
    {
        for (const char *scheme : {"https", "http", "mailto", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    UrlRecorder m_recorder;
};

TEST_F(HelpPageOpenerTest, OpenPreferencesOpensTheHelpPageAndThePrivacySettingsOpenNothing)
{
    plat::UserDefaults settings(QStringLiteral("TrustControllerTest"), plat::UserDefaults::Storage::InMemory);
    TrustController controller(settings);
    controller.openPreferences();
    controller.openMicrophonePrivacySettings();
    controller.openCameraPrivacySettings();
    ASSERT_EQ(m_recorder.opened.size(), 1u);
    EXPECT_EQ(m_recorder.opened[0], TrustController::correctPrivacyURLForPlatform());
}

struct AddressCase
{
    const char *address;
    const char *opened; // nullptr: refused
};

TEST_F(HelpPageOpenerTest, OnlyWebPagesOverHttpsAndMailLinksAreOpened)
{
    const AddressCase cases[] = {
        {"https://example.org/help?page=1#top", "https://example.org/help?page=1#top"},
        {"HTTPS://example.org/a", "https://example.org/a"},
        {"http://example.org/a", "https://example.org/a"},
        {"http://example.org:80/a", "https://example.org/a"},
        {"http://example.org:8080/a", "https://example.org:8080/a"},
        {"mailto:support@example.org?subject=Help", "mailto:support@example.org?subject=Help"},
        {"mailto:", nullptr},
        {"https:///no-host", nullptr},
        {"https://user:secret@example.org/", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"settings-pane:privacy?accessibility", nullptr},
        {"ftp://example.org/file", nullptr},
        {"/relative/path", nullptr},
        {"", nullptr},
    };
    for (const AddressCase &c : cases) {
        SCOPED_TRACE(c.address);
        m_recorder.opened.clear();
        plat::ErrorPtr error;
        const bool opened = HelpPageOpener::openURL(QUrl(QString::fromUtf8(c.address)), &error);
        if (c.opened) {
            EXPECT_TRUE(opened);
            ASSERT_EQ(m_recorder.opened.size(), 1u);
            EXPECT_EQ(m_recorder.opened[0].toString(), QString::fromUtf8(c.opened));
        } else {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(m_recorder.opened.empty());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), HelpPageOpener::kErrorDomain);
            EXPECT_EQ(error->code(), HelpPageOpener::kRefusedAddressError);
        }
    }
}

} // namespace

#include "TrustControllerTest.moc"
