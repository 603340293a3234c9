#include "QLXShared/Source/Video/DisplaysProvider.h"

#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/GeometryFunctions.h"
#include "QLXShared/Source/Video/SystemSleepWatcher.h"

#include "Platform/Display/DisplayRenderers.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <chrono>
#include <map>
#include <thread>

namespace {

constexpr int kCheckIntervalMs = 1000;
constexpr int kCaptureRefreshDelayMs = 200;
constexpr auto kShortLockWait = std::chrono::microseconds(1000000 / 30);
constexpr auto kWaitForDisplaysPause = std::chrono::milliseconds(500);
const QString kMonitoredDisplaysKey = QStringLiteral("monitoredDisplays");
const QString kMonitoringDisplayKey = QStringLiteral("monitoringDisplay");
const QString kProviderErrorDomain = QStringLiteral("DisplaysProvider");
const QString kOpenGLEngineSuffix = QStringLiteral(" OpenGL Engine");

std::recursive_mutex s_classMonitor; // the class-wide monitor: bounds and mask of detailFor

plat::DisplayConfigurationPtr screens() { return plat::ScreenList::shared().current(); }

QString rectText(const QRectF &r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QVariantMap rendererEntry(const plat::RendererFacts &facts)
{
    QVariantMap entry;
    entry.insert(kDPAccelerated, facts.accelerated);
    entry.insert(kDPOnline, facts.online);
    entry.insert(kDPRendererID, qint32(facts.rendererID));
    entry.insert(kDPSampleModes, qint32(facts.sampleModes));
    entry.insert(kDPSupportsAlphaSamples, qint32(facts.alphaSamples));
    entry.insert(QStringLiteral("video.memory"), qint32(facts.videoMemoryMegabytes));
    entry.insert(QStringLiteral("texture.memory"), qint32(facts.textureMemoryMegabytes));
    return entry;
}

DisplayRecord zeroRecord()
{
    DisplayRecord record;
    record.insert(kDPDisplayID, quint32(0));
    record.insert(kDPDisplayIsOnline, false);
    record.insert(kDPDisplayIsInMirrorSet, false);
    record.insert(kDPMatchedToScreen, false);
    record.insert(kDPFrame, QRectF());
    for (const char *key : {"displayMask", "width", "height", "origin.x", "origin.y", "size.width", "size.height"})
        record.insert(QString::fromLatin1(key), 0);
    return record;
}

std::optional<std::int32_t> firstRendererID(const DisplayRecord &record)
{
    const QVariantList renderers = record.value(kDPRenderers).toList();
    if (renderers.isEmpty())
        return std::nullopt;
    const QVariant id = renderers.front().toMap().value(kDPRendererID);
    return id.isValid() ? std::optional<std::int32_t>(id.toInt()) : std::nullopt;
}

QString describeRecords(const QList<DisplayRecord> &records)
{
    QStringList texts;
    for (const DisplayRecord &record : records) {
        QStringList pairs;
        for (auto it = record.cbegin(); it != record.cend(); ++it) {
            const QVariant &value = it.value();
            const QString text = value.canConvert<QRectF>() && value.typeId() == QMetaType::QRectF
                                     ? rectText(value.toRectF())
                                     : value.toString();
            pairs.append(QStringLiteral("%1 = %2").arg(it.key(), text));
        }
        texts.append(QStringLiteral("{ %1 }").arg(pairs.join(QStringLiteral("; "))));
    }
    return QStringLiteral("(%1)").arg(texts.join(QStringLiteral(", ")));
}

// Clears a refresh flag however the refresh ends, so a failed refresh
// never blocks every later one.
class RefreshFlagGuard
{
public:
    explicit RefreshFlagGuard(std::atomic<bool> &flag)
        : m_flag(flag)
    {}
    ~RefreshFlagGuard() { m_flag = false; }
    RefreshFlagGuard(const RefreshFlagGuard &) = delete;
    RefreshFlagGuard &operator=(const RefreshFlagGuard &) = delete;

private:
    std::atomic<bool> &m_flag;
};

} // namespace

// --- Creation and tear-down -------------------------------------------------

std::shared_ptr<DisplaysProvider> DisplaysProvider::defaultProvider()
{
    static const std::shared_ptr<DisplaysProvider> shared = [] {
        std::shared_ptr<DisplaysProvider> provider = create();
        provider->refreshCachedDisplays();
        return provider;
    }();
    return shared;
}

std::shared_ptr<DisplaysProvider> DisplaysProvider::create()
{
    auto provider = std::make_shared<DisplaysProvider>(ConstructionKey {});
    provider->start();
    return provider;
}

DisplaysProvider::DisplaysProvider(ConstructionKey) {}

DisplaysProvider::~DisplaysProvider() { cleanUp(); }

void DisplaysProvider::start()
{
    refreshCachedDisplays();
    observeScreensAndPower();
    m_previousCaptureState = captured();
    startCheckTimer();
}

void DisplaysProvider::observeScreensAndPower()
{
    std::weak_ptr<DisplaysProvider> weak = weak_from_this();
    auto &center = plat::NotificationCenter::defaultCenter();
    m_screenObservation = center.addObserver(plat::ScreenList::kScreenParametersDidChangeNotification, nullptr,
                                             [weak](const plat::Notification &n) {
                                                 if (auto self = weak.lock())
                                                     self->resetDisplays(&n);
                                             });
    m_sleepObservation = center.addObserver(kSystemWillSleepNotification, nullptr, [weak](const plat::Notification &n) {
        if (auto self = weak.lock())
            self->goingToSleep(&n);
    });
    m_wakeObservation = center.addObserver(kSystemDidWakeNotification, nullptr, [weak](const plat::Notification &n) {
        if (auto self = weak.lock())
            self->wakingUp(&n);
    });
    if (plat::DispatchQueue::isMainThread())
        SystemSleepWatcher::shared();
}

void DisplaysProvider::cleanUp()
{
    std::call_once(m_cleanUpOnce, [this] {
        stopCheckTimer();
        m_screenObservation.cancel();
        m_sleepObservation.cancel();
        m_wakeObservation.cancel();
        std::lock_guard lock(m_dataCacheLock);
        m_cards.reset();
    });
}

// --- The cache ----------------------------------------------------------------

QList<DisplayRecord> DisplaysProvider::buildCacheRecords()
{
    // Reading a display's record switches no graphics card here, so the
    // main display is only compared, not probed.
    const std::uint32_t before = screens()->mainDisplayID();
    const std::uint32_t after = screens()->mainDisplayID();
    if (before != after)
        QLXSharedLogInArea(kLoggingOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "Switched main from %ld to %ld", long(before),
                           long(after));
    return getInformationForDisplays(true, true);
}

std::optional<QList<DisplayRecord>> DisplaysProvider::cachedSnapshot(std::chrono::microseconds wait, bool *locked)
{
    std::unique_lock lock(m_dataCacheLock, std::defer_lock);
    *locked = wait.count() > 0 ? lock.try_lock_for(wait) : lock.try_lock();
    if (!*locked)
        return std::nullopt;
    return m_cards;
}

QList<DisplayRecord> DisplaysProvider::cachedRecords()
{
    {
        std::lock_guard lock(m_dataCacheLock);
        if (m_cards)
            return *m_cards;
    }
    // Building waits for the window system and the OpenGL driver: never
    // under the data lock.
    QList<DisplayRecord> built = buildCacheRecords();
    std::lock_guard lock(m_dataCacheLock);
    if (!m_cards) // else a refresh stored newer records meanwhile
        m_cards = std::move(built);
    return *m_cards;
}

QList<DisplayRecord> DisplaysProvider::metadataForAllConnectedDisplays() { return cachedRecords(); }

QList<DisplayRecord> DisplaysProvider::monitoredDisplays() { return metadataForAllConnectedDisplays(); }

std::uint64_t DisplaysProvider::displayCount()
{
    std::unique_lock lock(m_dataCacheLock, std::try_to_lock);
    if (!lock.owns_lock() || !m_cards)
        return 0;
    return std::uint64_t(m_cards->size());
}

QRectF DisplaysProvider::unionOfFrames(const QList<DisplayRecord> &records)
{
    QRectF frame;
    for (const DisplayRecord &record : records)
        frame = QLXUnionRect(frame, displayRectForDisplayMetadata(record));
    return frame;
}

void DisplaysProvider::refreshCachedDisplays()
{
    bool idle = false;
    if (!m_refreshInProgress.compare_exchange_strong(idle, true)) {
        // Asked while the running refresh reads the screens (on another
        // thread, or on this one while a card name is read): they may have
        // changed after it read them, so it reads them once more. Asked
        // later (by a listener to the list change it posts), it is ignored.
        if (m_readingScreens)
            m_readAgain = true;
        QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Refresh already in progress, ignoring...");
        return;
    }
    const RefreshFlagGuard clearFlag(m_refreshInProgress);
    do {
        m_readAgain = false;
        refreshCachedDisplaysOnce();
    } while (m_readAgain);
}

void DisplaysProvider::refreshCachedDisplaysOnce()
{
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Refreshing cached display information ...");
    {
        m_readingScreens = true;
        const RefreshFlagGuard readingEnds(m_readingScreens);
        // Built without the data lock (the card name may wait for the window
        // system or the main thread), then swapped in: lookups meanwhile
        // answer the previous records.
        const QList<DisplayRecord> records = buildCacheRecords();
        {
            std::lock_guard lock(m_dataCacheLock);
            m_cards = records;
        }
        monitorForCaptureResChange();
        m_onlineCountAtRefresh = screens()->onlineDisplayIDs().size();
        std::lock_guard frames(m_framesMutex);
        m_allScreensFrame = unionOfFrames(records);
        m_allScreensFrameCache.clear();
    }
    if (m_readAgain)
        return; // the records are read again before the change is posted
    plat::NotificationCenter::defaultCenter().post(kDPNDisplayListChanged, shared_from_this());
}

void DisplaysProvider::resetDisplays(const plat::Notification *)
{
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Received notification to refresh - refreshing cached displays");
    willChange(kMonitoredDisplaysKey);
    refreshCachedDisplays();
    didChange(kMonitoredDisplaysKey);
}

QList<DisplayRecord> DisplaysProvider::getInformationForDisplays(bool activeOnly, bool modifyLastCapturedRect)
{
    plat::DisplayConfigurationPtr configuration;
    std::vector<std::uint32_t> ids;
    {
        std::lock_guard lock(m_monitor);
        configuration = screens();
        ids = activeOnly ? configuration->activeDisplayIDs() : configuration->onlineDisplayIDs();
    }
    if (configuration->displays().empty()) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot get number of active displays - assuming zero");
        return {};
    }
    QList<DisplayRecord> result;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::uint32_t id = ids[i];
        {
            std::lock_guard lock(m_monitor);
            const QRectF bounds = displayBoundsInPixels(id);
            QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Bounds for display %d is %@", int(i), rectText(bounds));
        }
        if (modifyLastCapturedRect) {
            const bool isCaptured = captured();
            std::lock_guard frames(m_framesMutex);
            if (!isCaptured)
                m_lastCapturedRect = QRectF();
            else if (id == m_displayIDToBeMonitored)
                m_lastCapturedRect = displayBoundsInPixels(id);
        }
        DisplayRecord record = detailFor(id);
        record.insert(kDPCardName, cardName(id));
        record.insert(kDPCanCreateContextOnCard, true);
        const bool matched = record.value(kDPMatchedToScreen).toBool();
        if (record.contains(kDPRenderers) && (matched || !activeOnly))
            result.append(record);
        else if (activeOnly && !matched)
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                         "Error getting information for display %d, couldn't match it to a known screen device", id);
    }
    return result;
}

QList<QVariantMap> DisplaysProvider::displaysByDisplayID()
{
    QList<QVariantMap> entries;
    int counter = 1;
    for (const DisplayRecord &record : metadataForAllConnectedDisplays()) {
        const QRectF frame = displayRectForDisplayMetadata(record);
        QVariantMap entry;
        entry.insert(QStringLiteral("name"),
                     plat::format("Display %d, %ld x %ld", counter++, long(frame.width()), long(frame.height())));
        entry.insert(kDPDisplayID, record.value(kDPDisplayID));
        entries.append(entry);
    }
    return entries;
}

void DisplaysProvider::setCardNameReader(std::function<QString(std::uint32_t)> reader)
{
    std::lock_guard lock(m_monitor);
    m_cardNameReader = std::move(reader);
}

QString DisplaysProvider::cardName(std::uint32_t displayID)
{
    std::function<QString(std::uint32_t)> reader;
    {
        std::lock_guard lock(m_monitor);
        reader = m_cardNameReader;
    }
    return reader ? reader(displayID) : cardDescription(displayID);
}

QRectF DisplaysProvider::allScreensFrame() const
{
    std::lock_guard frames(m_framesMutex);
    return m_allScreensFrame;
}

// --- The periodic check -------------------------------------------------------

void DisplaysProvider::startCheckTimer()
{
    stopCheckTimer();
    std::lock_guard lock(m_monitor);
    m_timer = new QTimer;
    m_timer->setInterval(kCheckIntervalMs);
    std::weak_ptr<DisplaysProvider> weak = weak_from_this();
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [weak] {
        if (auto self = weak.lock())
            self->checkCaptureState();
    });
    // The check belongs to the main thread's event loop: a worker that asks
    // first may have no event loop, or end.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && m_timer->thread() != app->thread()) {
        m_timer->moveToThread(app->thread());
        QTimer *timer = m_timer;
        QMetaObject::invokeMethod(
            timer, [timer] { timer->start(); }, Qt::QueuedConnection);
    } else {
        m_timer->start();
    }
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Display provider checking turned on");
}

void DisplaysProvider::stopCheckTimer()
{
    std::lock_guard lock(m_monitor);
    if (!m_timer)
        return;
    // Deleted by its own thread's event loop: this may run inside its timeout.
    if (QThread::currentThread() == m_timer->thread())
        m_timer->stop();
    else
        QMetaObject::invokeMethod(m_timer, &QTimer::stop, Qt::QueuedConnection);
    m_timer->deleteLater();
    m_timer = nullptr;
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Display provider checking turned off");
}

bool DisplaysProvider::asleep() const
{
    std::lock_guard lock(m_monitor);
    return m_timer == nullptr;
}

void DisplaysProvider::goingToSleep(const plat::Notification *) { stopCheckTimer(); }

void DisplaysProvider::wakingUp(const plat::Notification *) { startCheckTimer(); }

// Compares the displays online now with those the last refresh saw (both
// online counts), so the cache is rebuilt once per change, not every second.
void DisplaysProvider::checkCaptureState()
{
    std::size_t onlineCount = 0;
    {
        std::lock_guard lock(m_monitor);
        onlineCount = screens()->onlineDisplayIDs().size();
    }
    monitorForCaptureResChange();
    const std::uint64_t cachedCount = displayCount();
    const bool captureChanged = captured() != m_previousCaptureState;
    QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync,
                       "Have %d current displays. Change in capture state this time : %@", int(cachedCount),
                       QString::fromLatin1(captureChanged ? "Yes" : "No"));
    const std::size_t seenAtRefresh = m_onlineCountAtRefresh;
    if (onlineCount != seenAtRefresh) {
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Screen count changed from %ld to %d, refreshing displays",
                     long(onlineCount), int(seenAtRefresh));
        refreshCachedDisplays();
    }
    if (captureChanged) {
        const bool now = captured();
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Capture state changed (was %d, now %d), refreshing displays",
                     int(m_previousCaptureState.load()), int(now));
        std::weak_ptr<DisplaysProvider> weak = weak_from_this();
        QTimer::singleShot(kCaptureRefreshDelayMs, [weak] {
            if (auto self = weak.lock())
                self->refreshCachedDisplays();
        });
        m_previousCaptureState = captured();
    }
}

// --- Lookups --------------------------------------------------------------------

std::optional<DisplayRecord> DisplaysProvider::stateForDisplayWithID(std::uint32_t displayID, plat::ErrorPtr *error)
{
    const QList<DisplayRecord> records = metadataForAllConnectedDisplays();
    for (const DisplayRecord &record : records) {
        if (record.value(kDPDisplayID).toUInt() == displayID && record.contains(kDPDisplayID))
            return record;
    }
    if (error)
        *error = ErrorQLXAdditions::errorWithDomain(kProviderErrorDomain,
                                                    "Cannot find display ID %@ in the metadata: %@",
                                                    QString::number(displayID), describeRecords(records));
    return std::nullopt;
}

std::optional<DisplayRecord> DisplaysProvider::stateForDisplayMask(std::int32_t displayMask)
{
    for (const DisplayRecord &record : metadataForAllConnectedDisplays()) {
        if (record.contains(kDPDisplayMask) && record.value(kDPDisplayMask).toInt() == displayMask)
            return record;
    }
    return std::nullopt;
}

std::optional<DisplayRecord> DisplaysProvider::detailForRendererID(std::int32_t rendererID)
{
    for (const DisplayRecord &record : metadataForAllConnectedDisplays()) {
        if (firstRendererID(record) == rendererID)
            return record;
    }
    return std::nullopt;
}

std::optional<std::int32_t> DisplaysProvider::renderIDForActiveDisplay(const DisplayRecord &record)
{
    return firstRendererID(record);
}

std::uint32_t DisplaysProvider::displayIDForMetadata(const DisplayRecord *record)
{
    if (!record || !record->contains(kDPDisplayID))
        return 0;
    return record->value(kDPDisplayID).toUInt();
}

QRectF DisplaysProvider::displayRectForDisplayMetadata(const DisplayRecord &record)
{
    if (!record.contains(kDPDisplayID) || !record.contains(kDPFrame))
        return {};
    return record.value(kDPFrame).toRectF();
}

std::uint32_t DisplaysProvider::primaryDisplay()
{
    const plat::DisplayConfigurationPtr configuration = screens();
    const std::uint32_t main = configuration->mainDisplayID();
    plat::ErrorPtr error;
    if (stateForDisplayWithID(main, &error))
        return main;
    QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Error calling stateForDisplayWithID during primaryDisplay: %@",
                 error);
    QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                 "Cannot find a display with id: %d. Going to search all displays for an online one...", main);
    const QList<DisplayRecord> online = getInformationForDisplays(false, false);
    for (const DisplayRecord &record : online) {
        if (displayIDForMetadata(&record) != main || !record.value(kDPDisplayIsInMirrorSet).toBool())
            continue;
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Display %d is in a mirror, finding mirror master.... Within: %@",
                     main, describeRecords(online));
        const std::uint32_t master = configuration->mirrorMaster(main);
        if (master == 0) {
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                         "While the supposed primary is a mirror, we can't find its master.");
            continue;
        }
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "MirrorMaster is %d", master);
        plat::ErrorPtr masterError;
        if (!stateForDisplayWithID(master, &masterError)) {
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                         "Found mirror master for originally requested display, but we don't have any render ID "
                         "detail for that either!");
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "stateForDisplayWithID error was: %@", masterError);
        }
        return master;
    }
    return main;
}

QRectF DisplaysProvider::mainDisplay() { return displayBoundsInPixels(primaryDisplay()); }

// --- Renderers and graphics cards ---------------------------------------------

QList<DisplayRecord> DisplaysProvider::tryActiveDisplaysOnRenderer(std::int32_t rendererID)
{
    bool locked = false;
    const std::optional<QList<DisplayRecord>> cached = cachedSnapshot(kShortLockWait, &locked);
    if (!locked)
        return {};
    QList<DisplayRecord> matching;
    for (const DisplayRecord &record : cached ? *cached : cachedRecords()) {
        if (firstRendererID(record) == rendererID)
            matching.append(record);
    }
    return matching;
}

QList<DisplayRecord> DisplaysProvider::activeDisplaysOnRenderer(std::int32_t rendererID)
{
    return tryActiveDisplaysOnRenderer(rendererID);
}

QList<DisplayRecord> DisplaysProvider::activeDisplaysOnRenderer(std::int32_t rendererID, float waitForSeconds)
{
    const auto started = std::chrono::steady_clock::now();
    const auto budget = std::chrono::duration<double>(double(waitForSeconds));
    QList<DisplayRecord> result = tryActiveDisplaysOnRenderer(rendererID);
    if (!result.isEmpty())
        return result;
    while (std::chrono::steady_clock::now() - started < budget) {
        std::this_thread::sleep_for(kWaitForDisplaysPause);
        {
            std::unique_lock lock(m_dataCacheLock, std::defer_lock);
            if (!lock.try_lock_for(kShortLockWait))
                continue;
            m_cards.reset();
        }
        result = tryActiveDisplaysOnRenderer(rendererID);
    }
    return result;
}

std::int32_t DisplaysProvider::rendererForDisplayID(std::uint32_t displayID)
{
    plat::ErrorPtr error;
    const std::optional<DisplayRecord> record = stateForDisplayWithID(displayID, &error);
    const std::optional<std::int32_t> renderer = record ? firstRendererID(*record) : std::nullopt;
    if (renderer)
        return *renderer;
    if (!error)
        error = ErrorQLXAdditions::errorWithDomain(kProviderErrorDomain, "Display %d has no renderer", displayID);
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Couldn't find display with ID: %d, all meta is: %@", displayID,
                 describeRecords(metadataForAllConnectedDisplays()));
    plat::Exception::raise(QStringLiteral("CantFindDisplayWithThisID"), "%@", error->localizedDescription());
}

std::int32_t DisplaysProvider::rendererForDisplayMask(std::int32_t displayMask)
{
    const std::optional<DisplayRecord> record = stateForDisplayMask(displayMask);
    const std::optional<std::int32_t> renderer = record ? firstRendererID(*record) : std::nullopt;
    if (!renderer)
        plat::Exception::raise(QStringLiteral("NoState"), "Can't find anything for display mask: %ld",
                               long(displayMask));
    return *renderer;
}

QList<QVariantMap> DisplaysProvider::graphicsCardsByRenderID()
{
    std::map<QString, QVariantMap> cards;
    for (const DisplayRecord &record : metadataForAllConnectedDisplays()) {
        const std::optional<std::int32_t> renderer = firstRendererID(record);
        if (!renderer || cards.count(QString::number(*renderer)) != 0)
            continue;
        QString name = record.value(kDPCardName).toString();
        const qsizetype suffix = name.indexOf(kOpenGLEngineSuffix);
        if (suffix >= 0)
            name.remove(suffix, kOpenGLEngineSuffix.size());
        QVariantMap entry;
        entry.insert(kDPGraphicsCardName, name);
        entry.insert(kDPDisplayID, record.value(kDPDisplayID));
        entry.insert(kDPRendererID, qint32(*renderer));
        cards.emplace(QString::number(*renderer), entry);
    }
    QList<QVariantMap> entries;
    for (const auto &[key, entry] : cards)
        entries.append(entry);
    return entries;
}

std::optional<std::int32_t> DisplaysProvider::firstGraphicsCardRendererID()
{
    const QList<QVariantMap> cards = graphicsCardsByRenderID();
    if (cards.isEmpty())
        return std::nullopt;
    return cards.front().value(kDPRendererID).toInt();
}

QString DisplaysProvider::cardNameForRendererID(std::int32_t rendererID)
{
    for (const QVariantMap &card : graphicsCardsByRenderID()) {
        if (card.value(kDPRendererID).toInt() == rendererID)
            return card.value(kDPGraphicsCardName).toString();
    }
    return QStringLiteral("Unknown");
}

std::optional<std::int32_t> DisplaysProvider::defaultRenderer(bool acceleratedOnly)
{
    for (const QVariantMap &card : graphicsCardsByRenderID()) {
        const DisplayRecord record = detailFor(card.value(kDPDisplayID).toUInt());
        for (const QVariant &value : record.value(kDPRenderers).toList()) {
            const QVariantMap renderer = value.toMap();
            if (renderer.value(kDPOnline).toBool() && (!acceleratedOnly || renderer.value(kDPAccelerated).toBool()))
                return renderer.value(kDPRendererID).toInt();
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> DisplaysProvider::defaultRenderer() { return defaultRenderer(true); }

std::uint32_t DisplaysProvider::firstAcceleratedDisplayID()
{
    for (const QVariantMap &card : graphicsCardsByRenderID()) {
        const std::uint32_t displayID = card.value(kDPDisplayID).toUInt();
        for (const QVariant &value : detailFor(displayID).value(kDPRenderers).toList()) {
            const QVariantMap renderer = value.toMap();
            if (renderer.value(kDPOnline).toBool() && renderer.value(kDPAccelerated).toBool())
                return displayID;
        }
    }
    return 0;
}

// Each renderer has its own union, kept until the next refresh.
QRectF DisplaysProvider::allScreensFrameForRenderer(std::int32_t rendererID)
{
    {
        std::lock_guard frames(m_framesMutex);
        const auto cached = m_allScreensFrameCache.constFind(rendererID);
        if (cached != m_allScreensFrameCache.cend())
            return cached.value();
    }
    {
        std::unique_lock lock(m_dataCacheLock, std::try_to_lock);
        if (!lock.owns_lock())
            return {};
    }
    const QList<DisplayRecord> displays = activeDisplaysOnRenderer(rendererID);
    if (displays.isEmpty()) {
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "No active displays for renderer: %@", QString::number(rendererID));
        return {};
    }
    const QRectF frame = unionOfFrames(displays);
    std::lock_guard frames(m_framesMutex);
    m_allScreensFrameCache.insert(rendererID, frame);
    return frame;
}

QRectF DisplaysProvider::allScreensFrameOrCapturedArea()
{
    if (!captured())
        return allScreensFrame();
    monitorForCaptureResChange();
    const std::uint32_t watched = m_displayIDToBeMonitored;
    if (const std::optional<DisplayRecord> record = stateForDisplayWithID(watched))
        return displayRectForDisplayMetadata(*record);
    std::lock_guard frames(m_framesMutex);
    return m_lastCapturedRect;
}

void DisplaysProvider::logInformationAbout(std::int32_t rendererID, const QString &message)
{
    QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "%@", message);
    QLXSharedLogInArea(kLoggingCapture, kQLXLogFlagVerbose, kQLXLogAsync, " - Using renderer: %@",
                       cardNameForRendererID(rendererID));
    const QList<DisplayRecord> displays = activeDisplaysOnRenderer(rendererID);
    QLXSharedLogInArea(kLoggingCapture, kQLXLogFlagVerbose, kQLXLogAsync,
                       " - Found %d active displays on this renderer", int(displays.size()));
    for (const DisplayRecord &record : displays)
        QLXSharedLogInArea(kLoggingCapture, kQLXLogFlagVerbose, kQLXLogAsync, " --- %@",
                           describeRecords(QList<DisplayRecord> {record}));
}

// --- Capture monitoring ------------------------------------------------------

bool DisplaysProvider::monitorDisplayIDForCapture(std::uint32_t displayID)
{
    std::uint32_t none = 0;
    if (m_displayIDToBeMonitored.compare_exchange_strong(none, displayID) && displayID != 0)
        return true;
    QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                 "Cannot monitor display %ld for capture since one (ID: %ld) is already being captured",
                 long(displayID), long(m_displayIDToBeMonitored.load()));
    return false;
}

bool DisplaysProvider::monitorMainDisplayForCapture() { return monitorDisplayIDForCapture(primaryDisplay()); }

bool DisplaysProvider::monitorDisplayForCapture(const DisplayRecord *record)
{
    if (!record) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                     "You must specify a display to be monitored - you passed in nil");
        return false;
    }
    const std::uint32_t displayID = displayIDForMetadata(record);
    if (displayID == 0) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                     "Could not get a displayID from the given metadata (%@). Monitoring failde.",
                     describeRecords(QList<DisplayRecord> {*record}));
        return false;
    }
    return monitorDisplayIDForCapture(displayID);
}

void DisplaysProvider::stopMonitoringForCapturedDisplay() { m_displayIDToBeMonitored = 0; }

bool DisplaysProvider::monitoringDisplay() const { return m_displayIDToBeMonitored != 0; }

std::uint32_t DisplaysProvider::displayBeingMonitored() const { return m_displayIDToBeMonitored; }

bool DisplaysProvider::captured()
{
    const std::uint32_t watched = m_displayIDToBeMonitored;
    if (watched == 0)
        return false;
    bool isCaptured = false;
    {
        std::lock_guard lock(m_monitor);
        isCaptured = plat::ScreenList::isDisplayCaptured(watched);
    }
    if (isCaptured)
        QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "Display ID %ld now captured",
                           long(watched));
    return isCaptured;
}

void DisplaysProvider::monitorForCaptureResChange()
{
    const std::uint32_t watched = m_displayIDToBeMonitored;
    if (watched == 0)
        return;
    if (!captured()) {
        std::lock_guard frames(m_framesMutex);
        m_lastCapturedRect = QRectF();
        return;
    }
    QRectF bounds;
    {
        std::lock_guard lock(m_monitor);
        bounds = displayBoundsInPixelsForScreen(screenForDisplayID(watched));
    }
    QRectF last;
    {
        std::lock_guard frames(m_framesMutex);
        last = m_lastCapturedRect;
    }
    if (std::uint64_t(bounds.width()) == std::uint64_t(last.width())
        && std::uint64_t(bounds.height()) == std::uint64_t(last.height()))
        return;
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Resolution change - refreshing displays");
    refreshCachedDisplays();
}

QRectF DisplaysProvider::capturedRect()
{
    monitorForCaptureResChange();
    std::lock_guard frames(m_framesMutex);
    return m_lastCapturedRect;
}

// --- Records ----------------------------------------------------------------

DisplayRecord DisplaysProvider::detailFor(std::uint32_t displayID)
{
    if (displayID == 0)
        return zeroRecord();
    const plat::DisplayConfigurationPtr configuration = screens();
    QRectF bounds;
    std::uint32_t mask = 0;
    {
        std::lock_guard lock(s_classMonitor);
        bounds = displayBoundsInPixels(displayID);
        mask = configuration->openGLDisplayMask(displayID);
    }
    DisplayRecord record;
    record.insert(kDPDisplayID, quint32(displayID));
    record.insert(kDPDisplayIsOnline, quint32(configuration->isOnline(displayID) ? 1 : 0));
    record.insert(kDPDisplayIsInMirrorSet, quint32(configuration->isInMirrorSet(displayID) ? 1 : 0));
    record.insert(kDPDisplayMask, qint32(mask));
    record.insert(QStringLiteral("width"), qint32(bounds.width()));
    record.insert(QStringLiteral("height"), qint32(bounds.height()));
    record.insert(QStringLiteral("origin.x"), bounds.x());
    record.insert(QStringLiteral("origin.y"), bounds.y());
    record.insert(QStringLiteral("size.width"), bounds.width());
    record.insert(QStringLiteral("size.height"), bounds.height());
    record.insert(kDPMatchedToScreen, false);
    if (const plat::ScreenPtr screen = configuration->screenWithID(displayID)) {
        record.insert(kDPFrame, screen->frame);
        record.insert(kDPMatchedToScreen, true);
    }
    QVariantList renderers;
    for (const plat::RendererFacts &facts : plat::DisplayRenderers::renderersForDisplayMask(mask))
        renderers.append(rendererEntry(facts));
    if (!renderers.isEmpty())
        record.insert(kDPRenderers, renderers);
    return record;
}

QVariantList DisplaysProvider::onlineRenderers(const DisplayRecord &record)
{
    QVariantList online;
    for (const QVariant &renderer : record.value(kDPRenderers).toList()) {
        if (renderer.toMap().value(kDPOnline).toBool())
            online.append(renderer);
    }
    return online;
}

bool DisplaysProvider::screenHasAcceleratedRenderer(const plat::ScreenPtr &screen)
{
    if (!screen)
        return false;
    for (const QVariant &renderer : detailFor(screen->displayID).value(kDPRenderers).toList()) {
        if (renderer.toMap().value(kDPAccelerated).toBool())
            return true;
    }
    return false;
}

// The OpenGL renderer name of the display (what a context on it reports).
QString DisplaysProvider::cardDescription(std::uint32_t displayID)
{
    const std::uint32_t mask = screens()->openGLDisplayMask(displayID);
    const std::vector<plat::RendererFacts> renderers = plat::DisplayRenderers::renderersForDisplayMask(mask);
    return renderers.empty() ? QStringLiteral("None") : renderers.front().name;
}

QVariant DisplaysProvider::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    auto *self = const_cast<DisplaysProvider *>(this);
    if (key == kMonitoredDisplaysKey) {
        QVariantList records;
        for (const DisplayRecord &record : self->monitoredDisplays())
            records.append(record);
        return records;
    }
    if (key == kMonitoringDisplayKey)
        return monitoringDisplay();
    return plat::Observable::valueForKey(key, error);
}
