#include "QLXShared/Source/Logging/Logging.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DistributedNotificationCenter.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/VariantNumber.h"
#include "QLXShared/Source/Categories/DictionaryAdditions.h"
#include "QLXShared/Source/Logging/ConsoleLog.h"
#include "QLXShared/Source/Logging/Defaults/QLXDefaults.h"
#include "QLXShared/Source/Logging/Defaults/QLXDefaultsFactory.h"
#include "QLXShared/Source/Logging/Defaults/QLXNonPersistentDefaults.h"
#include "QLXShared/Source/Logging/LogEngine.h"
#include "QLXShared/Source/Logging/LoggingAreaTable.h"
#include "QLXShared/Source/Logging/LoggingChangeHandler.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Logging/ThreadLogger.h"

#include <QtCore/QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr auto kBroadcastDelay = std::chrono::milliseconds(250);
constexpr qint64 kDefaultPreferencesLevel = 2;

// --- State owned by qlx_loggingLock -------------------------------------
// Kept on the heap and never destroyed: log calls and notifications may
// still arrive while the process exits.

std::shared_ptr<Logging> &defaultLoggerSlot()
{
    static auto *slot = new std::shared_ptr<Logging>();
    return *slot;
}

// Observation tokens and stores given up while the lock was held; ended
// once the outermost holder releases it.
std::vector<std::shared_ptr<void>> &retiredObjects()
{
    static auto *retired = new std::vector<std::shared_ptr<void>>();
    return *retired;
}

constinit bool initialized = false;
constinit bool classAndMethodLogging = false;

// The latest scheduled broadcast; earlier ones find themselves outdated.
constinit std::atomic<quint64> broadcastGeneration {0};

void retire(std::shared_ptr<void> object) { retiredObjects().push_back(std::move(object)); }

void disposeRetired()
{
    std::vector<std::shared_ptr<void>> dying;
    {
        std::lock_guard lock(qlx_loggingLock);
        dying.swap(retiredObjects());
    }
    // `dying` ends here, without the lock.
}

// Stores asked to save while the lock was held: synchronize() waits for the
// settings file queue (disk), so it is made once the outermost holder has
// released the lock.
std::vector<QLXDefaultsPtr> &storesToSynchronize()
{
    static auto *stores = new std::vector<QLXDefaultsPtr>();
    return *stores;
}

void synchronizeAfterUnlocking(const QLXDefaultsPtr &store)
{
    std::vector<QLXDefaultsPtr> &stores = storesToSynchronize();
    if (store && std::find(stores.begin(), stores.end(), store) == stores.end())
        stores.push_back(store);
}

void synchronizePendingStores()
{
    std::vector<QLXDefaultsPtr> pending;
    {
        std::lock_guard lock(qlx_loggingLock);
        pending.swap(storesToSynchronize());
    }
    // Without the lock: the saves wait for the disk.
    for (const QLXDefaultsPtr &store : pending)
        store->synchronize();
}

// qlx_loggingLock for one operation; when the outermost hold ends, what was
// retired meanwhile is ended and the stores asked to save are synchronised.
class LockScope
{
public:
    LockScope() { qlx_loggingLock.lock(); }
    ~LockScope()
    {
        qlx_loggingLock.unlock();
        if (!qlx_loggingLock.isHeldByCurrentThread()) {
            disposeRetired();
            synchronizePendingStores();
        }
    }
    LockScope(const LockScope &) = delete;
    LockScope &operator=(const LockScope &) = delete;
};

QString translated(const char *text) { return QCoreApplication::translate("Logging", text); }

const char *const kLevelNames[] = {"None", "Errors", "Warnings", "Info", "Verbose"};
constexpr qint32 kLevelMasks[] = {kQLXLogLevelOff, kQLXLogLevelErrors, kQLXLogLevelWarnings, kQLXLogLevelInfo,
                                  kQLXLogLevelVerbose};

bool isLevelKey(const QString &key) { return key == kQLXSharedLoggingLevel || key == kQLXApplicationLoggingLevel; }

bool isAreaKey(const QString &key)
{
    for (const LoggingAreaTable::Entry &entry : LoggingAreaTable::entries()) {
        if (key == QLatin1String(entry.key))
            return true;
    }
    return false;
}

// The logging keys of a settings dictionary: the switch, the two levels and
// the area keys that are present. Nothing else leaves or enters this
// process through the broadcast.
QVariantMap loggingSettingsOf(const QVariantMap &settings)
{
    QVariantMap logging;
    const auto take = [&](const QString &key) {
        const auto it = settings.constFind(key);
        if (it != settings.constEnd())
            logging.insert(key, *it);
    };
    take(kQLXLoggingEnabled);
    take(kQLXSharedLoggingLevel);
    take(kQLXApplicationLoggingLevel);
    for (const LoggingAreaTable::Entry &entry : LoggingAreaTable::entries())
        take(QString::fromLatin1(entry.key));
    return logging;
}

// The settings domain named for logging, with the console line saying where
// the name came from; empty without one.
QString alternateSuiteName()
{
    const QVariant fromArguments =
        plat::UserDefaults::parseArguments(plat::UserDefaults::processArguments()).value(kQLXLoggingDomain);
    if (!fromArguments.toString().isEmpty()) {
        ConsoleLog::write(plat::format("Making app use logging domain %@ (from args)", fromArguments.toString()));
        return fromArguments.toString();
    }
    const QVariant fromInfo = plat::Bundle::main().infoDictionary().value(kQLXLoggingDomain);
    if (!fromInfo.toString().isEmpty()) {
        ConsoleLog::write(plat::format("Making app use logging domain %@ (from info.plist)", fromInfo.toString()));
        return fromInfo.toString();
    }
    return QString();
}

} // namespace

struct Logging::Private
{
    struct HandlerEntry
    {
        quint64 id;
        std::weak_ptr<LoggingChangeHandler> handler;
        std::shared_ptr<plat::ObservationToken> registration; // null once removed
    };

    bool observersAdded = false;
    bool performingRemoteUpdate = false;
    QVariantMap appLogLevelUserDefaults;
    std::map<quint64, QString> appLogLevelDefaultsMapping;
    std::vector<HandlerEntry> notificationRegister;
    quint64 nextHandlerId = 0;

    // The observed store and its observation; callbacks of an older
    // observation (still ending) see another generation and do nothing.
    QLXDefaultsPtr observedStore;
    std::vector<std::shared_ptr<plat::ObservationToken>> storeObservation;
    quint64 observationGeneration = 0;

    plat::ObservationToken storeSwitchObservation;
};

// --- Loggers ----------------------------------------------------------------

void Logging::removeAllLoggers() { LogEngine::shared().removeAllLoggers(); }

void Logging::resetLoggingFormatters()
{
    LockScope lock;
    removeAllLoggers();
    LogEngine &engine = LogEngine::shared();
    engine.addConsoleLogger(std::make_shared<ThreadLogger>(true, classAndMethodLogging));
    engine.addSystemLogger(std::make_shared<ThreadLogger>(false, classAndMethodLogging));
}

void Logging::setupLoggersFromScratch()
{
    LockScope lock;
    additionalApplicationLogLevel.store(0);
    resetLoggingFormatters();
    std::shared_ptr<Logging> &logger = defaultLoggerSlot();
    if (logger) {
        logger->removeDefaultsObservers();
    } else {
        logger = std::make_shared<Logging>();
        logger->attachNotifications();
    }
    logger->addDefaultsObservers();
    logger->pushPreferencesLoggingLevelsToLogger();
}

void Logging::flush() { LogEngine::shared().flush(); }

// --- Set-up -------------------------------------------------------------------

bool Logging::bundleSaysSetupAsNonPersistent()
{
    return plat::Bundle::main().infoDictionary().contains(kQLXNonPersistentLogging);
}

void Logging::registerAlternateSuites()
{
    const QString suite = alternateSuiteName();
    if (suite.isEmpty())
        return;
    const plat::UserDefaults suiteSettings(suite, plat::UserDefaults::Storage::Persistent);
    const QVariantMap settings = loggingSettingsOf(suiteSettings.dictionaryRepresentation());
    LockScope lock;
    const QLXDefaultsPtr store = QLXDefaultsFactory::shared();
    plat::ErrorPtr error;
    if (!store->registerDefaults(settings, &error))
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot use the logging domain %@: %@", suite, error);
    if (const std::shared_ptr<Logging> logger = defaultLogger()) {
        logger->pushPreferencesLoggingLevelsToLogger();
        setLoggingEnabled(store->boolForKey(kQLXLoggingEnabled));
    }
}

void Logging::initialize()
{
    LockScope lock;
    if (initialized)
        return;
    initialized = true;
    loggingSharedDefaults = QVariantMap {{kQLXSharedLoggingLevel, kDefaultPreferencesLevel},
                                         {kQLXApplicationLoggingLevel, kDefaultPreferencesLevel}};
    if (bundleSaysSetupAsNonPersistent()) {
        ConsoleLog::write(QStringLiteral("Using non-persistent logging"));
        QLXDefaultsFactory::useNonPersistentDefaults();
        QLXDefaultsFactory::shared();
    }
    setupLoggersFromScratch();
}

std::shared_ptr<Logging> Logging::defaultLogger()
{
    LockScope lock;
    return defaultLoggerSlot();
}

// --- Broadcast ------------------------------------------------------------------

void Logging::kick()
{
    QVariantMap userInfo;
    QString sender;
    {
        LockScope lock;
        const std::shared_ptr<Logging> logger = defaultLoggerSlot();
        if (!logger)
            return;
        userInfo = loggingSettingsOf(QLXDefaultsFactory::shared()->dictionaryRepresentation());
        userInfo.insert(kLoggingOptionsReceiveCount, 0);
        userInfo.insert(kLoggingDistributedNotification, true);
        sender = logger->description();
    }
    // Without an application there is no bus connection to send on.
    if (!QCoreApplication::instance())
        return;
    plat::ErrorPtr error;
    if (!plat::DistributedNotificationCenter::defaultCenter().post(kLoggingOptionsChanged, sender, userInfo, &error))
        QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Logging settings not broadcast: %@", error);
}

void Logging::registerLoggingChangeHandler(const std::shared_ptr<LoggingChangeHandler> &handler)
{
    LockScope lock;
    if (const std::shared_ptr<Logging> logger = defaultLoggerSlot())
        logger->addObserver(handler);
}

// --- Levels ---------------------------------------------------------------------

qint32 Logging::sharedLoggingLevel()
{
    LockScope lock;
    return sharedLogLevel.load();
}

void Logging::setSharedLoggingLevel(qint32 mask)
{
    LockScope lock;
    if (sharedLogLevel.load() == mask)
        return;
    sharedLogLevel.store(mask);
    const QLXDefaultsPtr store = QLXDefaultsFactory::shared();
    store->setInteger(preferencesLevelForLogLevel(mask), kQLXSharedLoggingLevel);
    synchronizeAfterUnlocking(store);
}

qint32 Logging::applicationLoggingLevel()
{
    LockScope lock;
    return applicationLogLevel.load();
}

void Logging::setApplicationLoggingLevel(qint32 mask)
{
    LockScope lock;
    if (applicationLogLevel.load() == mask)
        return;
    applicationLogLevel.store(mask);
    QLXDefaultsFactory::shared()->setInteger(preferencesLevelForLogLevel(mask), kQLXApplicationLoggingLevel);
}

bool Logging::loggingEnabled()
{
    LockScope lock;
    return qlx_loggingEnabled.load();
}

void Logging::setLoggingEnabled(bool enabled)
{
    LockScope lock;
    if (qlx_loggingEnabled.load() == enabled)
        return;
    qlx_loggingEnabled.store(enabled);
    ConsoleLog::write(plat::format("Logging now: %@", enabled ? "Enabled" : "Disabled"));
}

QString Logging::descriptionForLoggingLevel(qint32 mask)
{
    for (size_t level = 0; level < std::size(kLevelMasks); ++level) {
        if (kLevelMasks[level] == mask)
            return translated(kLevelNames[level]);
    }
    return translated("Unknown");
}

QString Logging::descriptionForPreferencesLoggingLevel(qint64 level)
{
    if (level >= 0 && level < qint64(std::size(kLevelNames)))
        return translated(kLevelNames[level]);
    ConsoleLog::write(plat::format("Don't know how to describe preferences level %d - returning unknown", level));
    return translated("Unknown");
}

qint64 Logging::preferencesLevelForLogLevel(qint32 mask)
{
    for (size_t level = 0; level < std::size(kLevelMasks); ++level) {
        if (kLevelMasks[level] == mask)
            return qint64(level);
    }
    return 0;
}

qint32 Logging::logLevelForPreferencesLevel(qint64 level)
{
    if (level >= 0 && level < qint64(std::size(kLevelMasks)))
        return kLevelMasks[level];
    return kQLXLogLevelOff;
}

// --- Areas ----------------------------------------------------------------------

void Logging::enableApplicationContext(quint64 mask)
{
    LockScope lock;
    additionalApplicationLogLevel.fetch_or(mask);
}

bool Logging::isCategoryEnabled(quint64 mask)
{
    LockScope lock;
    return (additionalApplicationLogLevel.load() & mask) == mask;
}

void Logging::disableApplicationContext(quint64 mask)
{
    LockScope lock;
    if (isCategoryEnabled(mask))
        additionalApplicationLogLevel.fetch_and(~mask);
}

void Logging::setEnableClassAndMethodLogging(bool enabled)
{
    LockScope lock;
    if (classAndMethodLogging == enabled)
        return;
    classAndMethodLogging = enabled;
    resetLoggingFormatters();
}

void Logging::setAutomaticallySynchronizeUserDefaults(bool automatically)
{
    LockScope lock;
    const std::shared_ptr<Logging> logger = defaultLoggerSlot();
    if (logger)
        logger->removeDefaultsObservers();
    qlx_autoSyncDefaults.store(automatically);
    if (automatically)
        QLXDefaultsFactory::usePersistentDefaults();
    else
        QLXDefaultsFactory::useNonPersistentDefaults();
    QLXDefaultsFactory::shared();
    if (logger)
        logger->addDefaultsObservers();
}

// --- The default logger -----------------------------------------------------------

Logging::Logging()
    : d(std::make_unique<Private>())
{
    d->appLogLevelUserDefaults.insert(kQLXSharedLoggingLevel, kDefaultPreferencesLevel);
    d->appLogLevelUserDefaults.insert(kQLXApplicationLoggingLevel, kDefaultPreferencesLevel);
    for (const LoggingAreaTable::Entry &entry : LoggingAreaTable::entries()) {
        d->appLogLevelDefaultsMapping.emplace(entry.bit, QString::fromLatin1(entry.key));
        d->appLogLevelUserDefaults.insert(QString::fromLatin1(entry.key), false);
    }
}

Logging::~Logging() = default;

void Logging::attachNotifications()
{
    const std::weak_ptr<Logging> weakSelf = weak_from_this();
    d->storeSwitchObservation = plat::NotificationCenter::defaultCenter().addObserver(
        QLXDefaultsBeingDeallocated, {}, [weakSelf](const plat::Notification &notification) {
            if (const std::shared_ptr<Logging> self = weakSelf.lock())
                self->removeObservers(notification);
        });
    // Called when the application object goes, at the end of the program.
    qAddPostRoutine(&Logging::applicationWillTerminate);
}

void Logging::applicationWillTerminate()
{
    if (const std::shared_ptr<Logging> logger = defaultLogger())
        logger->removeObservers(plat::Notification(QStringLiteral("QCoreApplicationWillTerminate")));
}

QString Logging::integerToBinary(qint64 value) const
{
    return QString::number(quint32(quint64(value) & 0xffffffffu), 2).rightJustified(32, QLatin1Char('0'));
}

QString Logging::defaultsKeyForLoggingInteger(quint64 bit) const
{
    LockScope lock;
    const auto it = d->appLogLevelDefaultsMapping.find(bit);
    return it == d->appLogLevelDefaultsMapping.end() ? QString() : it->second;
}

void Logging::pushPreferencesLoggingLevelsToLoggerUsing(const QVariantMap &settings)
{
    LockScope lock;
    using DictionaryAdditions::boolValueForKey;
    using DictionaryAdditions::integerValueForKey;
    setSharedLoggingLevel(logLevelForPreferencesLevel(integerValueForKey(settings, kQLXSharedLoggingLevel)));
    setApplicationLoggingLevel(logLevelForPreferencesLevel(integerValueForKey(settings, kQLXApplicationLoggingLevel)));
    // A copy: the pushes above may change settings, but never the mapping.
    const std::map<quint64, QString> mapping = d->appLogLevelDefaultsMapping;
    for (const auto &[bit, key] : mapping) {
        if (boolValueForKey(settings, key))
            enableApplicationContext(bit);
        else
            disableApplicationContext(bit);
    }
}

void Logging::pushPreferencesLoggingLevelsToLogger()
{
    LockScope lock;
    pushPreferencesLoggingLevelsToLoggerUsing(QLXDefaultsFactory::shared()->dictionaryRepresentation());
}

void Logging::updateLoggingPreferencesBecauseOfNotification(const plat::Notification &notification)
{
    LockScope lock;
    const QVariantMap settings = loggingSettingsOf(notification.userInfo());
    const bool wasPerforming = d->performingRemoteUpdate;
    d->performingRemoteUpdate = true;
    struct Restore
    {
        Private &d;
        bool value;
        ~Restore() { d.performingRemoteUpdate = value; }
    } restore {*d, wasPerforming};
    pushPreferencesLoggingLevelsToLoggerUsing(settings);
    const QVariant enabled = settings.value(kQLXLoggingEnabled);
    if (plat::variantIsNumber(enabled))
        setLoggingEnabled(enabled.toBool());
}

void Logging::observeSettingsChange(const QString &key)
{
    LockScope lock;
    const QLXDefaultsPtr store = d->observedStore ? d->observedStore : QLXDefaultsFactory::shared();
    if (isLevelKey(key)) {
        store->setObject(descriptionForPreferencesLoggingLevel(store->integerForKey(key)),
                         key + QStringLiteral("Text"));
        pushPreferencesLoggingLevelsToLoggerUsing(store->dictionaryRepresentation());
    } else if (key == kQLXLoggingEnabled) {
        setLoggingEnabled(store->boolForKey(key));
    } else if (isAreaKey(key)) {
        pushPreferencesLoggingLevelsToLoggerUsing(store->dictionaryRepresentation());
    } else {
        return;
    }
    if (!d->performingRemoteUpdate)
        schedulePropagation();
}

void Logging::schedulePropagation()
{
    // Without an application nothing could be sent.
    if (!QCoreApplication::instance())
        return;
    const quint64 generation = ++broadcastGeneration;
    const std::weak_ptr<Logging> weakSelf = weak_from_this();
    try {
        plat::DispatchQueue::main()->after(kBroadcastDelay, [weakSelf, generation] {
            if (generation != broadcastGeneration.load())
                return;
            if (const std::shared_ptr<Logging> self = weakSelf.lock())
                self->propagateChanges();
        });
    } catch (const std::exception &exception) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Logging settings not broadcast: %s", exception.what());
    }
}

void Logging::propagateChanges() { kick(); }

void Logging::removeDefaultsObservers()
{
    LockScope lock;
    if (!d->observersAdded)
        return;
    const QLXDefaultsPtr store = d->observedStore ? d->observedStore : QLXDefaultsFactory::shared();
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Removing logging change observers from %@", store);
    retireStoreObservation();
    synchronizeAfterUnlocking(store);
    d->observersAdded = false;
}

void Logging::addDefaultsObservers()
{
    LockScope lock;
    const QLXDefaultsPtr store = QLXDefaultsFactory::shared();
    plat::ErrorPtr error;
    if (!store->registerDefaults(d->appLogLevelUserDefaults, &error))
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot register the logging defaults: %@", error);
    if (!d->observersAdded) {
        QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Adding logging change observers to %@", store);
        observeStore(store);
        d->observersAdded = true;
    }
    setLoggingEnabled(store->boolForKey(kQLXLoggingEnabled));
}

void Logging::observeStore(const QLXDefaultsPtr &store)
{
    const quint64 generation = ++d->observationGeneration;
    const std::weak_ptr<Logging> weakSelf = weak_from_this();
    const auto reportTo = [weakSelf, generation](const plat::KeyValueChange &change) {
        if (const std::shared_ptr<Logging> self = weakSelf.lock())
            self->storeReportedChange(generation, change.keyPath);
    };
    plat::Observable &observable = store->observableObject();
    const auto observe = [&](const QString &key, plat::ObservingOptions options) {
        d->storeObservation.push_back(
            std::make_shared<plat::ObservationToken>(observable.observe(key, options, reportTo)));
    };
    const plat::ObservingOptions values = plat::ObservingOption::New | plat::ObservingOption::Old;
    observe(kQLXSharedLoggingLevel, values);
    observe(kQLXApplicationLoggingLevel, values);
    for (const LoggingAreaTable::Entry &entry : LoggingAreaTable::entries())
        observe(QString::fromLatin1(entry.key), values);
    observe(kQLXLoggingEnabled, {});
    d->observedStore = store;
}

void Logging::retireStoreObservation()
{
    ++d->observationGeneration;
    for (std::shared_ptr<plat::ObservationToken> &token : d->storeObservation)
        retire(std::move(token));
    d->storeObservation.clear();
    retire(std::move(d->observedStore));
    d->observedStore.reset();
}

void Logging::storeReportedChange(quint64 generation, const QString &key)
{
    LockScope lock;
    if (generation != d->observationGeneration || !d->observersAdded)
        return;
    observeSettingsChange(key);
}

void Logging::removeObservers(const plat::Notification &)
{
    LockScope lock;
    if (!d->observersAdded)
        return;
    for (Private::HandlerEntry &entry : d->notificationRegister) {
        if (entry.registration)
            retire(std::move(entry.registration));
        entry.registration.reset();
    }
    retireStoreObservation();
    d->observersAdded = false;
}

void Logging::addObserver(const std::shared_ptr<LoggingChangeHandler> &handler)
{
    if (!handler)
        return;
    LockScope lock;
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Added %@ as an observer", handler);
    const quint64 handlerId = ++d->nextHandlerId;
    const std::weak_ptr<LoggingChangeHandler> weakHandler = handler;
    const std::weak_ptr<Logging> weakSelf = weak_from_this();
    plat::ErrorPtr error;
    plat::ObservationToken registration = plat::DistributedNotificationCenter::defaultCenter().addObserver(
        kLoggingOptionsChanged, {},
        [weakSelf, weakHandler, handlerId](const plat::Notification &notification) {
            const std::shared_ptr<Logging> self = weakSelf.lock();
            if (!self || !self->handlerIsRegistered(handlerId))
                return;
            if (const std::shared_ptr<LoggingChangeHandler> receiver = weakHandler.lock())
                receiver->loggingOptionsChanged(notification);
        },
        &error);
    if (!registration.isActive())
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Logging changes of other processes will not arrive: %@", error);
    d->notificationRegister.push_back(
        {handlerId, weakHandler, std::make_shared<plat::ObservationToken>(std::move(registration))});
}

bool Logging::handlerIsRegistered(quint64 handlerId) const
{
    LockScope lock;
    for (const Private::HandlerEntry &entry : d->notificationRegister) {
        if (entry.id == handlerId)
            return entry.registration != nullptr;
    }
    return false;
}

bool Logging::observersAdded() const
{
    LockScope lock;
    return d->observersAdded;
}

void Logging::setObserversAdded(bool added)
{
    LockScope lock;
    d->observersAdded = added;
}

bool Logging::performingRemoteUpdate() const
{
    LockScope lock;
    return d->performingRemoteUpdate;
}

void Logging::setPerformingRemoteUpdate(bool performing)
{
    LockScope lock;
    d->performingRemoteUpdate = performing;
}

QVariantMap Logging::appLogLevelUserDefaults() const
{
    LockScope lock;
    return d->appLogLevelUserDefaults;
}

void Logging::setAppLogLevelUserDefaults(const QVariantMap &defaults)
{
    LockScope lock;
    d->appLogLevelUserDefaults = defaults;
}

std::map<quint64, QString> Logging::appLogLevelDefaultsMapping() const
{
    LockScope lock;
    return d->appLogLevelDefaultsMapping;
}

void Logging::setAppLogLevelDefaultsMapping(const std::map<quint64, QString> &mapping)
{
    LockScope lock;
    d->appLogLevelDefaultsMapping = mapping;
}

std::vector<std::shared_ptr<LoggingChangeHandler>> Logging::notificationRegister() const
{
    LockScope lock;
    std::vector<std::shared_ptr<LoggingChangeHandler>> handlers;
    for (const Private::HandlerEntry &entry : d->notificationRegister) {
        if (std::shared_ptr<LoggingChangeHandler> handler = entry.handler.lock())
            handlers.push_back(std::move(handler));
    }
    return handlers;
}

QString Logging::description() const
{
    return plat::format("<Logging: %p pid %d>", static_cast<const void *>(this), int(::getpid()));
}
