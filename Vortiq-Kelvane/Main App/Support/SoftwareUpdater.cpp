#include "Support/SoftwareUpdater.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Custom Views/SafeLinkOpener.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/ModalAlert.h"
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"

#include <QtCore/QUrlQuery>
#include <QtCore/QXmlStreamReader>

const QString kSoftwareUpdaterDidFinishUpdateCycle = QStringLiteral("SoftwareUpdaterDidFinishUpdateCycle");

const QString SoftwareUpdater::kFeedURLKey = QStringLiteral("SUFeedURL");
const QString SoftwareUpdater::kAutomaticChecksKey = QStringLiteral("SUEnableAutomaticChecks");
const QString SoftwareUpdater::kSendProfileInfoKey = QStringLiteral("SUSendProfileInfo");
const QString SoftwareUpdater::kLastCheckTimeKey = QStringLiteral("SULastCheckTime");
const QString QLXUpdateControllerClassic::kCheckForBetaUpdatesKey = QStringLiteral("checkForBetaUpdates");

namespace {

plat::UserDefaults &updaterSettings()
{
    plat::UserDefaults &settings = plat::UserDefaults::standardUserDefaults();
    static const bool registered = [&settings] {
        settings.registerDefaults(
            {{SoftwareUpdater::kFeedURLKey, QStringLiteral("https://updates.vortiq-kelvane.example/kelvane/feed.xml")},
             {SoftwareUpdater::kAutomaticChecksKey, false},
             {SoftwareUpdater::kSendProfileInfoKey, false}});
        return true;
    }();
    (void)registered;
    return settings;
}

// The numbers of a dotted version ("2.10.1" -> 2, 10, 1).
QList<qint64> versionPieces(const QString &text)
{
    QList<qint64> pieces;
    for (const QString &piece : text.split(QLatin1Char('.'))) {
        qsizetype digits = 0;
        while (digits < piece.size() && piece.at(digits).isDigit())
            ++digits;
        pieces << piece.left(digits).toLongLong();
    }
    return pieces;
}

int compareDotted(const QString &a, const QString &b)
{
    const QList<qint64> left = versionPieces(a);
    const QList<qint64> right = versionPieces(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 l = left.value(i);
        const qint64 r = right.value(i);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

} // namespace

SoftwareUpdaterDelegate::~SoftwareUpdaterDelegate() = default;
QLXUpdateControllerDelegate::~QLXUpdateControllerDelegate() = default;
QLXUpdateController::~QLXUpdateController() = default;

// --- The updater -------------------------------------------------------------------

SoftwareUpdater &SoftwareUpdater::sharedUpdater()
{
    static SoftwareUpdater *updater = new SoftwareUpdater;
    return *updater;
}

SoftwareUpdater::SoftwareUpdater()
{
    if (const std::shared_ptr<Version> version = Version::applicationVersion()) {
        m_currentVersion = QString::number(version->version());
        m_currentShortVersion = version->description();
    }
    m_dailyTimer.setInterval(kCheckIntervalSeconds * 1000);
    QObject::connect(&m_dailyTimer, &QTimer::timeout, [this] { checkForUpdatesInBackground(); });
    scheduleAutomaticChecks();
}

SoftwareUpdater::~SoftwareUpdater()
{
    if (m_operation)
        m_operation->cancel();
}

void SoftwareUpdater::setCurrentVersion(QString version, QString shortVersion)
{
    m_currentVersion = std::move(version);
    m_currentShortVersion = std::move(shortVersion);
}

QUrl SoftwareUpdater::feedURL() const { return QUrl(updaterSettings().stringForKey(kFeedURLKey), QUrl::StrictMode); }

bool SoftwareUpdater::automaticallyChecksForUpdates() const
{
    return updaterSettings().boolForKey(kAutomaticChecksKey);
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    updaterSettings().setBool(on, kAutomaticChecksKey);
    scheduleAutomaticChecks();
}

bool SoftwareUpdater::sendsSystemProfile() const { return updaterSettings().boolForKey(kSendProfileInfoKey); }
void SoftwareUpdater::setSendsSystemProfile(bool on) { updaterSettings().setBool(on, kSendProfileInfoKey); }

std::optional<QDateTime> SoftwareUpdater::lastUpdateCheckDate() const
{
    const QVariant stored = updaterSettings().objectForKey(kLastCheckTimeKey);
    if (!stored.canConvert<QDateTime>() || !stored.toDateTime().isValid())
        return std::nullopt;
    return stored.toDateTime();
}

void SoftwareUpdater::scheduleAutomaticChecks()
{
    if (automaticallyChecksForUpdates())
        m_dailyTimer.start();
    else
        m_dailyTimer.stop();
}

void SoftwareUpdater::checkForUpdates() { check(true); }
void SoftwareUpdater::checkForUpdatesInBackground() { check(false); }

int SoftwareUpdater::prompt(const QString &message, const QString &text, const QStringList &buttons)
{
    if (m_delegate)
        m_delegate->updaterWillShowModalAlert(*this);
    int chosen = -1;
    if (m_prompt) {
        chosen = m_prompt(message, text, buttons);
    } else {
        ModalAlert alert;
        alert.setMessageText(message);
        alert.setInformativeTextPlain(text);
        for (const QString &button : buttons)
            alert.addButtonWithTitle(button);
        chosen = alert.runModal() - ModalAlert::kFirstButtonReturn;
    }
    if (m_delegate)
        m_delegate->updaterDidShowModalAlert(*this);
    return chosen;
}

void SoftwareUpdater::check(bool interactive)
{
    if (m_operation)
        return; // one check at a time
    QUrl url = feedURL();
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        m_lastMessage = QObject::tr("The update feed's address is not a secure web address.");
        if (interactive)
            prompt(QObject::tr("Could not check for updates."), m_lastMessage, {QObject::tr("OK")});
        return;
    }
    QUrlQuery query(url);
    if (m_delegate)
        for (const QVariant &parameter : m_delegate->feedParametersForUpdater(*this, sendsSystemProfile())) {
            const QVariantMap map = parameter.toMap();
            query.addQueryItem(map.value(QStringLiteral("key")).toString(),
                               map.value(QStringLiteral("value")).toString());
        }
    url.setQuery(query);
    plat::HttpRequest request;
    request.url = url;
    m_operation = plat::HttpClient::start(
        std::move(request), {},
        [this, interactive](const plat::HttpResponse &response) { finished(response, interactive); });
}

void SoftwareUpdater::finished(const plat::HttpResponse &response, bool interactive)
{
    m_operation.reset();
    if (response.cancelled)
        return;
    updaterSettings().setObject(QDateTime::currentDateTimeUtc(), kLastCheckTimeKey);
    std::optional<std::vector<SoftwareUpdateItem>> items;
    plat::ErrorPtr error;
    if (!response.isSuccess()) {
        m_lastMessage = response.isHttp && response.status >= 300 && response.status < 400
                            ? QObject::tr("The update feed moved; the check was stopped.")
                            : QObject::tr("The update feed could not be read.");
    } else if (response.body.size() > kMaximumFeedBytes) {
        m_lastMessage = QObject::tr("The update feed is too large.");
    } else if (!(items = itemsOfFeed(response.body, &error))) {
        m_lastMessage = QObject::tr("The update feed could not be understood.");
    }
    if (!items) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Update check failed: %@", m_lastMessage);
        if (interactive)
            prompt(QObject::tr("Could not check for updates."), m_lastMessage, {QObject::tr("OK")});
    } else {
        if (m_delegate)
            m_delegate->updaterDidFinishLoadingAppcast(*this, *items);
        const SoftwareUpdateItem *newest = nullptr;
        for (const SoftwareUpdateItem &item : *items)
            if (isNewer(item, m_currentVersion, m_currentShortVersion)
                && (!newest || isNewer(item, newest->version, newest->shortVersion)))
                newest = &item;
        if (!newest) {
            m_lastMessage = QObject::tr("You're up to date.");
            if (m_delegate)
                m_delegate->updaterDidNotFindUpdate(*this);
            if (interactive)
                prompt(QObject::tr("You're up to date!"),
                       QObject::tr("Vortiq Kelvane %1 is the newest version available.").arg(m_currentShortVersion),
                       {QObject::tr("OK")});
        } else {
            const SoftwareUpdateItem found = *newest;
            m_lastMessage = QObject::tr("Version %1 is available.").arg(found.shortVersion);
            if (m_delegate)
                m_delegate->updaterDidFindValidUpdate(*this, found);
            const int chosen = prompt(QObject::tr("A new version of Vortiq Kelvane is available!"),
                                      QObject::tr("Vortiq Kelvane %1 is now available; you have %2.")
                                          .arg(found.shortVersion, m_currentShortVersion),
                                      {QObject::tr("View Release"), QObject::tr("Later")});
            if (chosen == 0 && found.page.isValid())
                SafeLinkOpener::openLink(found.page);
        }
    }
    plat::NotificationCenter::defaultCenter().post(kSoftwareUpdaterDidFinishUpdateCycle);
}

std::optional<std::vector<SoftwareUpdateItem>> SoftwareUpdater::itemsOfFeed(const QByteArray &feed,
                                                                            plat::ErrorPtr *error)
{
    QXmlStreamReader xml(feed);
    std::vector<SoftwareUpdateItem> items;
    bool sawRss = false;
    std::optional<SoftwareUpdateItem> item;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == QLatin1String("rss"))
                sawRss = true;
            else if (name == QLatin1String("item"))
                item = SoftwareUpdateItem {};
            else if (item && name == QLatin1String("title"))
                item->title = xml.readElementText().trimmed();
            else if (item && name == QLatin1String("version"))
                item->version = xml.readElementText().trimmed();
            else if (item && name == QLatin1String("shortVersionString"))
                item->shortVersion = xml.readElementText().trimmed();
            else if (item && name == QLatin1String("pubDate"))
                item->date = QDateTime::fromString(xml.readElementText().trimmed(), Qt::RFC2822Date);
            else if (item && name == QLatin1String("link")) {
                const QUrl page(xml.readElementText().trimmed(), QUrl::StrictMode);
                if (page.scheme() == QLatin1String("https") && !page.host().isEmpty())
                    item->page = page;
            } else if (item && name == QLatin1String("enclosure")) {
                for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                    if (attribute.name() == QLatin1String("version") && item->version.isEmpty())
                        item->version = attribute.value().toString();
                    if (attribute.name() == QLatin1String("shortVersionString") && item->shortVersion.isEmpty())
                        item->shortVersion = attribute.value().toString();
                }
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item") && item) {
            if (!item->version.isEmpty() || !item->shortVersion.isEmpty())
                items.push_back(*item);
            item.reset();
        }
    }
    if (xml.hasError() || !sawRss) {
        plat::fail(error, plat::Error::make(QStringLiteral("SoftwareUpdater"), 1,
                                            xml.hasError() ? xml.errorString()
                                                           : QStringLiteral("The document is not an update feed")));
        return std::nullopt;
    }
    return items;
}

bool SoftwareUpdater::isNewer(const SoftwareUpdateItem &candidate, const QString &currentVersion,
                              const QString &currentShortVersion)
{
    bool candidateIsNumber = false;
    bool currentIsNumber = false;
    const qint64 candidateBuild = candidate.version.toLongLong(&candidateIsNumber);
    const qint64 currentBuild = currentVersion.toLongLong(&currentIsNumber);
    if (!candidate.shortVersion.isEmpty() && !currentShortVersion.isEmpty()) {
        const int order = compareDotted(candidate.shortVersion, currentShortVersion);
        if (order != 0)
            return order > 0;
    }
    if (candidateIsNumber && currentIsNumber)
        return candidateBuild > currentBuild;
    return compareDotted(candidate.version, currentVersion) > 0;
}

// --- The application's front ---------------------------------------------------------

QLXUpdateController &QLXUpdateController::updateController()
{
    static QLXUpdateControllerClassic *controller = new QLXUpdateControllerClassic;
    return *controller;
}

QLXUpdateControllerClassic::QLXUpdateControllerClassic(SoftwareUpdater *updater)
    : m_attachTo(updater)
{}

QLXUpdateControllerClassic::~QLXUpdateControllerClassic()
{
    plat::NotificationCenter::removeObserver(m_finishedToken);
    if (m_updater && m_updater->delegate() == this)
        m_updater->setDelegate(nullptr);
}

void QLXUpdateControllerClassic::awakeFromNib()
{
    if (m_updater)
        return;
    m_updater = m_attachTo ? m_attachTo : &SoftwareUpdater::sharedUpdater();
    m_updater->setDelegate(this);
    m_finishedToken = plat::NotificationCenter::defaultCenter().addObserver(
        kSoftwareUpdaterDidFinishUpdateCycle, {}, [this](const plat::Notification &) {
            if (m_delegate)
                m_delegate->updaterWillCloseDialog();
        });
}

bool QLXUpdateControllerClassic::checkForUpdatesAtAll() const
{
    return m_updater && m_updater->automaticallyChecksForUpdates();
}

bool QLXUpdateControllerClassic::checkForBetaUpdates() const
{
    const bool beta = plat::UserDefaults::standardUserDefaults().boolForKey(kCheckForBetaUpdatesKey);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Do we check for beta updates : %@",
           beta ? QStringLiteral("Yes") : QStringLiteral("No"));
    return beta;
}

void QLXUpdateControllerClassic::visualCheckForUpdates()
{
    if (m_updater)
        m_updater->checkForUpdates();
}

void QLXUpdateControllerClassic::checkForUpdate()
{
    if (m_updater && allowSoftwareUpdates() && checkForUpdatesAtAll())
        m_updater->checkForUpdatesInBackground();
}

bool QLXUpdateControllerClassic::updateInProgress() const { return m_updater && m_updater->updateInProgress(); }

void QLXUpdateControllerClassic::addParameter(const QString &key, const QString &value, QVariantList &parameters)
{
    if (key.isEmpty() || value.isEmpty())
        return;
    parameters << QVariantMap {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
}

QString QLXUpdateControllerClassic::systemVersionString()
{
    const auto version = Utils::systemVersion();
    return version ? version->description() : QString();
}

bool QLXUpdateControllerClassic::updaterShouldPromptForPermissionToCheckForUpdates(SoftwareUpdater &)
{
    return allowSoftwareUpdates();
}

QVariantList QLXUpdateControllerClassic::feedParametersForUpdater(SoftwareUpdater &updater, bool sendingSystemProfile)
{
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Adding parameters for feel URL: %@", updater.feedURL().toString());
    const bool beta = checkForBetaUpdates();
    // The feed is only ever read over https, so "secure" is always true.
    QVariantList parameters {
        QVariantMap {{QStringLiteral("key"), QStringLiteral("checkbeta")},
                     {QStringLiteral("value"), beta ? QStringLiteral("1") : QStringLiteral("0")},
                     {QStringLiteral("displayKey"), QStringLiteral("Running Beta")},
                     {QStringLiteral("displayValue"), beta ? QStringLiteral("Yes") : QStringLiteral("No")}},
        QVariantMap {{QStringLiteral("key"), QStringLiteral("secure")},
                     {QStringLiteral("value"), QStringLiteral("1")},
                     {QStringLiteral("displayKey"), QStringLiteral("Update over HTTPS")},
                     {QStringLiteral("displayValue"), QStringLiteral("Yes")}},
    };
    if (!sendingSystemProfile) {
        const std::shared_ptr<Version> version = Version::applicationVersion();
        addParameter(QStringLiteral("osVersion"), systemVersionString(), parameters);
        addParameter(QStringLiteral("appVersion"), version ? QString::number(version->version()) : QString(),
                     parameters);
        addParameter(QStringLiteral("appShortVersion"), version ? version->description() : QString(), parameters);
    }
    return parameters;
}

void QLXUpdateControllerClassic::updaterDidFinishLoadingAppcast(SoftwareUpdater &,
                                                                const std::vector<SoftwareUpdateItem> &items)
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Finished loading %@", QStringLiteral("%1 items").arg(items.size()));
    for (const SoftwareUpdateItem &item : items)
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, " - %@, disp Ver String: %@, versionString: %@, %@", item.title,
               item.shortVersion, item.version, item.date.toString(Qt::ISODate));
}

void QLXUpdateControllerClassic::updaterDidNotFindUpdate(SoftwareUpdater &)
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Didn't find update? %@", QStringLiteral("SoftwareUpdater"));
}

void QLXUpdateControllerClassic::updaterDidFindValidUpdate(SoftwareUpdater &, const SoftwareUpdateItem &)
{
    if (m_delegate)
        m_delegate->updaterWillShowDialog();
}

bool QLXUpdateControllerClassic::updaterShouldPostponeRelaunch(SoftwareUpdater &)
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Postponing...");
    return false;
}

void QLXUpdateControllerClassic::updaterWillShowModalAlert(SoftwareUpdater &)
{
    if (m_delegate)
        m_delegate->updaterWillShowDialog();
}

void QLXUpdateControllerClassic::updaterDidShowModalAlert(SoftwareUpdater &)
{
    if (m_delegate)
        m_delegate->updaterWillCloseDialog();
}
