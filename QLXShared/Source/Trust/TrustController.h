#pragma once
// Whether this process may watch the user's input (needed for recording
// clicks and keys), the help pages that explain the permission, and the
// check after a major system upgrade, after which the application asks the
// user about the permission again.
//
// On this desktop every program may watch input, so the answer is always
// yes, and there are no privacy settings for the microphone or the camera
// to open: devices that cannot be opened are reported by the capture.
//
// Settings read and written (in the settings store given, the standard one
// otherwise): "lastRunVersion", the text of the system version at the last
// run; "neverWantToSeeAssistiveQuestionAgain", the application's switch
// that silences its question, which this class only removes.
//
// Threads: no state of its own. Members may be called from any thread, except
// openPreferences() (main thread).
#include "QLXSharedExport.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

class Version;

namespace plat {
class UserDefaults;
}

class QLXSHARED_EXPORT TrustController
{
public:
    static const QString kLastRunVersionKey; // "lastRunVersion"
    static const QString kNeverWantToSeeAssistiveQuestionAgainKey; // "neverWantToSeeAssistiveQuestionAgain"
    // The maker's web site, home of the help pages: the registered default of
    // the host setting the support request also reads (SupportWebSite::host()).
    static const QString kHelpWebSiteHost;

    // Called by handleOSUpgrades(): the controller, the system version of the
    // last run (null on the first run), the current one and the settings.
    using UpgradeHandler = std::function<void(TrustController &controller, std::shared_ptr<const Version> lastRun,
                                              std::shared_ptr<const Version> current, plat::UserDefaults &settings)>;

    // The standard settings store.
    TrustController();
    // Another settings store, which must outlive the controller.
    explicit TrustController(plat::UserDefaults &settings);

    bool isTrusted() const;

    // After a major upgrade since the last run, and without the permission,
    // removes "neverWantToSeeAssistiveQuestionAgain"; then calls the handler
    // (when given) and records the current version.
    void handleOSUpgrades(const UpgradeHandler &handler);
    // Stores the current system version's text under "lastRunVersion" and
    // saves the settings.
    void recordOSVersion();

    // Opens the help page about the permission in the web browser.
    void openPreferences();
    // Nothing to open on this desktop (see above).
    void openMicrophonePrivacySettings();
    void openCameraPrivacySettings();

    // Whether the process may watch the user's input, asked without ever
    // prompting the user.
    static bool isProcessTrusted();
    // https://<kHelpWebSiteHost>/all-troubleshooting/enabling-assistive-devices-mavericks
    static QUrl mavericksPrivacyHelpURL();
    // https://<kHelpWebSiteHost>/all-troubleshooting/enabling-assistive-devices
    static QUrl preMavericksPrivacyHelpURL();
    // The first for the system versions of the permission pane as it is now
    // (every version here), the second before.
    static QUrl correctPrivacyURLForPlatform();

private:
    plat::UserDefaults &m_settings;
};
