#include "QLXShared/Source/Trust/TrustController.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Support/SupportWebSite.h"
#include "QLXShared/Source/Trust/HelpPageOpener.h"
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/AccessibilityTrust.h"

const QString TrustController::kLastRunVersionKey = QStringLiteral("lastRunVersion");
const QString TrustController::kNeverWantToSeeAssistiveQuestionAgainKey = QStringLiteral(
    "neverWantToSeeAssistiveQuestionAgain");
const QString TrustController::kHelpWebSiteHost = QStringLiteral("www.vortiq-kelvane.example");

namespace {

QUrl helpPage(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // The maker's host is a setting shared with the support request.
    url.setHost(SupportWebSite::host());
    url.setPath(path);
    return url;
}

} // namespace

TrustController::TrustController()
    : TrustController(plat::UserDefaults::standardUserDefaults())
{}

TrustController::TrustController(plat::UserDefaults &settings)
    : m_settings(settings)
{}

bool TrustController::isTrusted() const { return isProcessTrusted(); }

void TrustController::handleOSUpgrades(const UpgradeHandler &handler)
{
    std::shared_ptr<const Version> lastRun;
    if (m_settings.objectForKey(kLastRunVersionKey).isValid())
        lastRun = Version::versionWithString(m_settings.stringForKey(kLastRunVersionKey));
    const std::shared_ptr<const Version> current = Utils::systemVersion();
    if (current->isMajorOSUpgradeFrom(lastRun.get()) && !isTrusted())
        m_settings.removeObjectForKey(kNeverWantToSeeAssistiveQuestionAgainKey);
    if (handler)
        handler(*this, lastRun, current, m_settings);
    recordOSVersion();
}

void TrustController::recordOSVersion()
{
    m_settings.setObject(Utils::systemVersion()->description(), kLastRunVersionKey);
    m_settings.synchronize();
}

void TrustController::openPreferences()
{
    plat::ErrorPtr error;
    if (!HelpPageOpener::openURL(correctPrivacyURLForPlatform(), &error))
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot open the help page: %@", error);
}

void TrustController::openMicrophonePrivacySettings()
{
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "The desktop has no privacy settings for the microphone");
}

void TrustController::openCameraPrivacySettings()
{
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "The desktop has no privacy settings for the camera");
}

bool TrustController::isProcessTrusted() { return plat::AccessibilityTrust::isProcessTrusted(); }

QUrl TrustController::mavericksPrivacyHelpURL()
{
    return helpPage(QStringLiteral("/all-troubleshooting/enabling-assistive-devices-mavericks"));
}

QUrl TrustController::preMavericksPrivacyHelpURL()
{
    return helpPage(QStringLiteral("/all-troubleshooting/enabling-assistive-devices"));
}

QUrl TrustController::correctPrivacyURLForPlatform()
{
    return Utils::systemVersion()->isMavericksOrAbove() ? mavericksPrivacyHelpURL() : preMavericksPrivacyHelpURL();
}
