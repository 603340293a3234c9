#pragma once
// Checking for new versions of the application. SoftwareUpdater reads the
// maker's update feed (an RSS document whose items carry a version, a short
// version, a title, a date and the page of the release) with a GET through
// plat::HttpClient: https only, a redirect fails the check, the answer is
// capped at 1 MB. The newest item whose version is above the running one is
// offered: its page opens in the browser when the user asks. Nothing is
// downloaded, installed or relaunched here.
//
// Automatic checks are off until the user turns them on ("SUEnableAutomatic
// Checks"); then the feed is read once a day. The feed address is a setting
// ("SUFeedURL"), sent with the parameters the delegate adds as the query.
//
// QLXUpdateController is the application's front to it (one shared
// instance); QLXUpdateControllerClassic attaches to the updater as its
// delegate, adds the application's feed parameters (whether betas are
// wanted, and the versions unless the system profile is sent), logs the
// updater's findings and tells its own delegate when a dialog shows and
// closes.
//
// Threads: the main thread; the client's answers arrive there.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Network/HttpClient.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Posted (object: the updater) when a check has finished.
VORTIQKELVANEAPP_EXPORT extern const QString kSoftwareUpdaterDidFinishUpdateCycle;

struct VORTIQKELVANEAPP_EXPORT SoftwareUpdateItem
{
    QString title;
    QString version; // the build number
    QString shortVersion; // "2.3.1"
    QDateTime date;
    QUrl page; // https only; empty otherwise
};

class SoftwareUpdater;

class VORTIQKELVANEAPP_EXPORT SoftwareUpdaterDelegate
{
public:
    virtual ~SoftwareUpdaterDelegate();
    virtual bool updaterShouldPromptForPermissionToCheckForUpdates(SoftwareUpdater &) { return true; }
    // Parameters {"key", "value"[, "displayKey", "displayValue"]} of a feed request.
    virtual QVariantList feedParametersForUpdater(SoftwareUpdater &, bool sendingSystemProfile)
    {
        (void)sendingSystemProfile;
        return {};
    }
    virtual void updaterDidFinishLoadingAppcast(SoftwareUpdater &, const std::vector<SoftwareUpdateItem> &) {}
    virtual void updaterDidNotFindUpdate(SoftwareUpdater &) {}
    virtual void updaterDidFindValidUpdate(SoftwareUpdater &, const SoftwareUpdateItem &) {}
    virtual bool updaterShouldPostponeRelaunch(SoftwareUpdater &) { return false; }
    virtual void updaterWillShowModalAlert(SoftwareUpdater &) {}
    virtual void updaterDidShowModalAlert(SoftwareUpdater &) {}
};

class VORTIQKELVANEAPP_EXPORT SoftwareUpdater
{
public:
    static const QString kFeedURLKey; // "SUFeedURL"
    static const QString kAutomaticChecksKey; // "SUEnableAutomaticChecks"
    static const QString kSendProfileInfoKey; // "SUSendProfileInfo"
    static const QString kLastCheckTimeKey; // "SULastCheckTime"
    static constexpr qint64 kMaximumFeedBytes = 1024 * 1024;
    static constexpr int kCheckIntervalSeconds = 24 * 60 * 60;

    // What an interactive check asks the user: the message, the text and the
    // buttons; answers the index of the button chosen. Tests answer here.
    using Prompt = std::function<int(const QString &message, const QString &text, const QStringList &buttons)>;

    static SoftwareUpdater &sharedUpdater();
    SoftwareUpdater();
    ~SoftwareUpdater();

    void setDelegate(SoftwareUpdaterDelegate *delegate) { m_delegate = delegate; }
    SoftwareUpdaterDelegate *delegate() const { return m_delegate; }
    void setPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
    // The running version (default: the application's bundle version).
    void setCurrentVersion(QString version, QString shortVersion);

    QUrl feedURL() const;
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    bool sendsSystemProfile() const;
    void setSendsSystemProfile(bool on);
    std::optional<QDateTime> lastUpdateCheckDate() const;
    // The result of the last check ("You're up to date." and so on).
    QString lastCheckMessage() const { return m_lastMessage; }

    bool updateInProgress() const { return m_operation != nullptr; }
    // With the user: a newer version is offered (or "up to date" said).
    void checkForUpdates();
    // Quietly: a newer version is offered, nothing else is said.
    void checkForUpdatesInBackground();

    // The feed's items, or nullopt with *error for a document that is not
    // an RSS feed.
    static std::optional<std::vector<SoftwareUpdateItem>> itemsOfFeed(const QByteArray &feed,
                                                                      plat::ErrorPtr *error = nullptr);
    // Whether `candidate` is newer than `current` (builds compared as
    // numbers, else short versions piece by piece).
    static bool isNewer(const SoftwareUpdateItem &candidate, const QString &currentVersion,
                        const QString &currentShortVersion);

private:
    void check(bool interactive);
    void finished(const plat::HttpResponse &response, bool interactive);
    int prompt(const QString &message, const QString &text, const QStringList &buttons);
    void scheduleAutomaticChecks();

    SoftwareUpdaterDelegate *m_delegate = nullptr;
    Prompt m_prompt;
    QString m_currentVersion;
    QString m_currentShortVersion;
    plat::HttpOperationPtr m_operation;
    QString m_lastMessage;
    QTimer m_dailyTimer;
};

class VORTIQKELVANEAPP_EXPORT QLXUpdateControllerDelegate
{
public:
    virtual ~QLXUpdateControllerDelegate();
    virtual void updaterWillShowDialog() {}
    virtual void updaterWillCloseDialog() {}
};

class VORTIQKELVANEAPP_EXPORT QLXUpdateController
{
public:
    virtual ~QLXUpdateController();
    // The one controller (the classic one: this system has no other).
    static QLXUpdateController &updateController();

    virtual bool allowSoftwareUpdates() const = 0;
    virtual void visualCheckForUpdates() = 0;
    virtual void checkForUpdate() = 0;
    virtual bool updateInProgress() const = 0;
    virtual QLXUpdateControllerDelegate *delegate() const = 0;
    virtual void setDelegate(QLXUpdateControllerDelegate *delegate) = 0;
};

class VORTIQKELVANEAPP_EXPORT QLXUpdateControllerClassic : public QLXUpdateController, public SoftwareUpdaterDelegate
{
public:
    static const QString kCheckForBetaUpdatesKey; // "checkForBetaUpdates"

    // Attaches to `updater` (the shared one when null) at awakeFromNib().
    explicit QLXUpdateControllerClassic(SoftwareUpdater *updater = nullptr);
    ~QLXUpdateControllerClassic() override;

    void awakeFromNib();
    SoftwareUpdater *updater() const { return m_updater; }

    bool allowSoftwareUpdates() const override { return true; }
    bool checkForUpdatesAtAll() const;
    bool checkForBetaUpdates() const;
    void visualCheckForUpdates() override;
    void checkForUpdate() override;
    bool updateInProgress() const override;
    QLXUpdateControllerDelegate *delegate() const override { return m_delegate; }
    void setDelegate(QLXUpdateControllerDelegate *delegate) override { m_delegate = delegate; }

    static void addParameter(const QString &key, const QString &value, QVariantList &parameters);
    static QString systemVersionString();

    // SoftwareUpdaterDelegate
    bool updaterShouldPromptForPermissionToCheckForUpdates(SoftwareUpdater &) override;
    QVariantList feedParametersForUpdater(SoftwareUpdater &updater, bool sendingSystemProfile) override;
    void updaterDidFinishLoadingAppcast(SoftwareUpdater &, const std::vector<SoftwareUpdateItem> &items) override;
    void updaterDidNotFindUpdate(SoftwareUpdater &) override;
    void updaterDidFindValidUpdate(SoftwareUpdater &, const SoftwareUpdateItem &item) override;
    bool updaterShouldPostponeRelaunch(SoftwareUpdater &) override;
    void updaterWillShowModalAlert(SoftwareUpdater &) override;
    void updaterDidShowModalAlert(SoftwareUpdater &) override;

private:
    SoftwareUpdater *m_updater = nullptr;
    SoftwareUpdater *m_attachTo = nullptr;
    QLXUpdateControllerDelegate *m_delegate = nullptr;
    plat::ObservationToken m_finishedToken;
};
