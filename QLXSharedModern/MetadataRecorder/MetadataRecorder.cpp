#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorderLocalMonitor.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include "QLXShared/Source/Accessibility/SimpleEventTap.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/MediaTimeCoding.h"
#include "Platform/Power/LoginSession.h"

#include <algorithm>
#include <cmath>

const QString MetadataRecorder::kClassName = QStringLiteral("MetadataRecorder");
const QString MetadataRecorder::kQueueName = QStringLiteral("com.qlx.v3.metadata.recorder");
const QString MetadataRecorder::kRecordedEventsKey = QStringLiteral("self.recordedEvents");
const QString MetadataRecorder::kRecordedCursorEventsKey = QStringLiteral("self.recordedCursorEvents");
const QString MetadataRecorder::kRecordedScreenEventsKey = QStringLiteral("self.recordedScreenEvents");
const QString MetadataRecorder::kStartTimeOfRecordingKey = QStringLiteral("self.startTimeOfRecording");
const QString MetadataRecorder::kVersionKey = QStringLiteral("version");
const QString MetadataRecorder::kTimeOfFirstVideoFrameKey = QStringLiteral("timeOfFirstVideoFrame");

namespace {

[[maybe_unused]] const bool kMetadataRecorderRegistered = plat::registerArchiveClassWhenLoaded<MetadataRecorder>(
    MetadataRecorder::kClassName);

// Records of a decoded list; nil members are dropped.
template <class T>
std::vector<std::shared_ptr<T>> metadataRecorderDecodedList(plat::KeyedUnarchiver &coder, const QString &key)
{
    std::vector<std::shared_ptr<T>> list = coder.decodeObjectArrayOfClass<T>(key);
    std::erase(list, nullptr);
    return list;
}

template <class T>
std::vector<std::shared_ptr<T>> metadataRecorderCopiedList(const std::vector<std::shared_ptr<T>> &list)
{
    std::vector<std::shared_ptr<T>> copy;
    copy.reserve(list.size());
    for (const auto &record : list)
        copy.push_back(std::static_pointer_cast<T>(record->copyEvent()));
    return copy;
}

template <class T>
void metadataRecorderEncodeList(plat::KeyedArchiver &coder, const std::optional<std::vector<std::shared_ptr<T>>> &list,
                                const QString &key)
{
    // A null list is left out: it reads back as null.
    if (list)
        coder.encodeObjectArray(*list, key);
}

} // namespace

MetadataRecorder::MetadataRecorder()
    : m_serializer(Serializer::serializerWithQueueName(kQueueName))
{}

MetadataRecorder::~MetadataRecorder() { removeMonitors(); }

double MetadataRecorder::hostSeconds() { return plat::HostClock::toSeconds(plat::HostClock::now()); }

void MetadataRecorder::onQueue(const std::function<void()> &block) const { m_serializer->serialize(block); }

// --- Recording ---------------------------------------------------------------

void MetadataRecorder::beginRecording(const plat::ScreenPtr &screen, double scalingFactor, const QRectF &cropRect,
                                      bool useRetina)
{
    const QRectF screenFrame = screen ? screen->frame : QRectF();
    const double backingScale = screen ? screen->backingScaleFactor : 0.0;
    // Made first: a screen without a backing scale throws before anything changes.
    auto firstScreenEvent = std::make_shared<MetadataRecorderScreenEvent>();
    firstScreenEvent->setScreenFrame(screenFrame);
    firstScreenEvent->setScreenRect(ZephroRect::rectWithPoints(screenFrame, backingScale, scalingFactor));
    firstScreenEvent->setCropRect(ZephroRect::rectWithPoints(cropRect, useRetina ? backingScale : 1.0, scalingFactor));
    firstScreenEvent->setUseRetina(useRetina);

    onQueue([this] {
        m_lists.events = EventList();
        m_lists.cursorEvents = CursorEventList();
        m_lists.screenEvents = ScreenEventList();
        m_pausedStartedAtTicks.reset();
        m_pausedStartedAt = QDateTime();
        m_accumulatedPauseTimeInSeconds = 0.0;
        m_paused = false;
    });
    m_recording = true;
    installGlobalRecordingHandler();
    m_startTimeOfRecording = hostSeconds();
    appendScreenEvent(firstScreenEvent);
    setLastSeenCursorEvent(nullptr);
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Metadata Recording started at %2.2fs",
                 m_startTimeOfRecording.load());
}

void MetadataRecorder::setInitialScreenEvent(const plat::ScreenPtr &screen, std::shared_ptr<ZephroRect> cropRect,
                                             bool useRetina)
{
    const MetadataRecorderScreenEventPtr first = firstScreenEvent();
    if (!first)
        return;
    const QRectF screenFrame = screen ? screen->frame : QRectF();
    const double backingScale = screen ? screen->backingScaleFactor : 0.0;
    auto screenRect = ZephroRect::rectWithPoints(screenFrame, backingScale, 1.0);
    first->setScreenFrame(screenFrame);
    first->setScreenRect(std::move(screenRect));
    first->setCropRect(std::move(cropRect));
    first->setUseRetina(useRetina);
}

void MetadataRecorder::selectedAreaChangedToPoints(const QRectF &screenFrame, double screenBackingScale,
                                                   double recordingScale, const QRectF &cropRect, bool useRetina)
{
    storeScreenEvent(hostSeconds() - m_startTimeOfRecording.load(), screenFrame, screenBackingScale, recordingScale,
                     cropRect, useRetina);
}

MetadataRecorderScreenEventPtr MetadataRecorder::storeScreenEvent(double timestamp, const QRectF &screenFrame,
                                                                  double screenBackingScale, double recordingScale,
                                                                  const QRectF &cropRect, bool useRetina)
{
    auto event = std::make_shared<MetadataRecorderScreenEvent>();
    event->setTimestamp(timestamp);
    event->setScreenFrame(screenFrame);
    event->setScreenRect(ZephroRect::rectWithPoints(screenFrame, screenBackingScale, recordingScale));
    event->setCropRect(ZephroRect::rectWithPoints(cropRect, useRetina ? screenBackingScale : 1.0, recordingScale));
    event->setUseRetina(useRetina);
    appendScreenEvent(event);
    return event;
}

void MetadataRecorder::appendScreenEvent(const MetadataRecorderScreenEventPtr &event)
{
    onQueue([this, event] {
        if (!m_lists.screenEvents)
            return; // not recording
        m_lists.screenEvents->push_back(event);
        trimToLimits();
    });
}

void MetadataRecorder::setRecordLimits(std::size_t cursorEvents, std::size_t screenEvents)
{
    onQueue([this, cursorEvents, screenEvents] {
        m_cursorEventLimit = cursorEvents;
        m_screenEventLimit = screenEvents;
        trimToLimits();
    });
}

// On the queue. Drops in batches of a quarter of the limit, so a full list
// is not shifted on every sample.
void MetadataRecorder::trimToLimits()
{
    if (m_cursorEventLimit > 0 && m_lists.cursorEvents
        && m_lists.cursorEvents->size() > m_cursorEventLimit + m_cursorEventLimit / 4) {
        auto &list = *m_lists.cursorEvents;
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(m_cursorEventLimit));
    }
    if (m_screenEventLimit > 1 && m_lists.screenEvents && m_lists.screenEvents->size() > m_screenEventLimit) {
        // The first record stays: every location is mapped into its geometry.
        auto &list = *m_lists.screenEvents;
        list.erase(list.begin() + 1, list.end() - static_cast<std::ptrdiff_t>(m_screenEventLimit - 1));
    }
}

plat::CursorImagePtr MetadataRecorder::currentCursor() const { return plat::CursorImage::current(); }

MetadataRecorderCursorEventPtr MetadataRecorder::mappedCursorSample(const plat::CursorImagePtr &current)
{
    auto sample = MetadataRecorderCursorEvent::cursorEventWithPause(m_accumulatedPauseTimeInSeconds.load());
    if (!current)
        return sample;
    const QByteArray identity = MetadataRecorderCursorEvent::identityOfCursor(current);
    plat::CursorImagePtr mapped;
    {
        std::lock_guard lock(m_cursorMappingMutex);
        if (!m_cursorMapping)
            m_cursorMapping.emplace();
        auto it = m_cursorMapping->constFind(identity);
        if (it == m_cursorMapping->cend())
            it = m_cursorMapping->insert(identity, current);
        mapped = it.value();
    }
    sample->setCursor(std::move(mapped), identity);
    return sample;
}

void MetadataRecorder::captureNewCursorData(const plat::SampleBuffer *)
{
    const plat::CursorImagePtr current = currentCursor();
    const MetadataRecorderCursorEventPtr previous = lastSeenCursorEvent();
    if (!current && (!previous || !previous->cursor()))
        return; // a hidden cursor is recorded once, not on every frame
    // A recorder begun with the cursor hidden makes its first record once it shows.
    MetadataRecorderCursorEventPtr sample = mappedCursorSample(current);
    if (current) {
        if (previous && previous->isEqualToEvent(sample.get()))
            return;
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Recorded a new non-nil cursor event at time %2.2lf, size: %@", sample->timestamp(),
                     current->sizeInPoints());
    } else {
        QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Recorded a new nil cursor event at time %2.2lf", sample->timestamp());
    }
    if (!m_paused.load()) {
        // Appended on the queue without waiting: the capture thread never
        // waits for a reader, and list copies stay consistent.
        m_serializer->async([this, self = shared_from_this(), sample] {
            if (!m_lists.cursorEvents)
                return; // not recording (never begun)
            m_lists.cursorEvents->push_back(sample);
            trimToLimits();
        });
    }
    setLastSeenCursorEvent(sample);
}

void MetadataRecorder::setPaused(bool paused)
{
    onQueue([this, paused] {
        if (paused == m_paused.load())
            return;
        if (paused) {
            m_pausedStartedAtTicks = plat::HostClock::now();
            m_pausedStartedAt = QDateTime::currentDateTime();
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                         "Metadata recorder paused at: '%@'. Currently %2.2fs accumulated pause.", m_pausedStartedAt,
                         m_accumulatedPauseTimeInSeconds.load());
        } else {
            const plat::HostClock::Ticks now = plat::HostClock::now();
            const plat::HostClock::Ticks started = m_pausedStartedAtTicks.value_or(now);
            const double pausedSeconds = plat::HostClock::toSeconds(now >= started ? now - started : started - now);
            m_accumulatedPauseTimeInSeconds = m_accumulatedPauseTimeInSeconds.load() + pausedSeconds;
            m_pausedStartedAtTicks.reset();
            m_pausedStartedAt = QDateTime();
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                         "Metadata recorder resumed. Now %2.2fs accumulated pause.",
                         m_accumulatedPauseTimeInSeconds.load());
        }
        m_paused = paused;
    });
}

void MetadataRecorder::endRecording()
{
    m_recording = false;
    removeMonitors();
}

void MetadataRecorder::clearRecording()
{
    onQueue([this] {
        m_lists.events = EventList();
        m_lists.cursorEvents = CursorEventList();
        m_lists.screenEvents = ScreenEventList();
    });
}

void MetadataRecorder::recordEvent(const plat::InputEventPtr &event)
{
    if (!event || isHeldBackWhilePaused(*event))
        return;
    onQueue([this, &event] {
        if (m_paused.load())
            return;
        MetadataRecorderEventPtr record = MetadataRecorderEvent::recorderEventFromInputEvent(
            *event, m_accumulatedPauseTimeInSeconds.load());
        if (!record)
            return;
        if (m_lists.events) // null until recording begins
            m_lists.events->push_back(std::move(record));
    });
    callEventHandler(event);
}

bool MetadataRecorder::isHeldBackWhilePaused(const plat::InputEvent &event) const
{
    // Keys are private while paused or locked: neither stored nor handed on.
    return event.isKeyEvent() && (m_paused.load() || m_sessionLocked.load());
}

void MetadataRecorder::setEventMask(std::uint64_t mask)
{
    mask &= kTappedEventMask;
    const std::uint64_t previous = m_eventMask.exchange(mask);
    // Types the running tap does not listen to need a new tap.
    if (m_recording.load() && (mask & ~previous) != 0)
        installGlobalRecordingHandler();
}

void MetadataRecorder::callEventHandler(const plat::InputEventPtr &event) const
{
    const EventHandler handler = eventHandler();
    if (handler)
        handler(event);
}

plat::InputEventPtr MetadataRecorder::eventTapController(SimpleEventTap *tap, const plat::InputEventPtr &event,
                                                         std::uint32_t)
{
    // While a new tap takes over (main thread), both hear every event, in
    // the same order: the old one's are kept until the new one hands on one
    // the old one has not, and then the old one stops.
    if (event && m_retiringTap && tap) {
        const std::pair<plat::HostClock::Ticks, plat::InputEventType> key {event->timestamp, event->type};
        if (tap == m_retiringTap.get()) {
            m_retiringEvents.push_back(key);
            if (m_retiringEvents.size() > 256)
                m_retiringEvents.pop_front();
        } else if (tap == m_simpleTap.get()) {
            // Each tap turns the server's milliseconds into host time on its
            // own: one event's two times may differ by a millisecond.
            const plat::HostClock::Ticks slack = plat::HostClock::fromSeconds(0.002);
            const auto heard = std::find_if(m_retiringEvents.begin(), m_retiringEvents.end(), [&](const auto &seen) {
                return seen.second == key.second
                       && (seen.first > key.first ? seen.first - key.first : key.first - seen.first) <= slack;
            });
            if (heard != m_retiringEvents.end()) {
                m_retiringEvents.erase(m_retiringEvents.begin(), heard + 1);
                return event;
            }
            std::exchange(m_retiringTap, nullptr)->stopEventTap();
            m_retiringEvents.clear();
        }
    }
    // A stopped tap's last deliveries may still come: the tap that replaced
    // it hands those events on.
    if (tap && tap != m_simpleTap.get() && tap != m_retiringTap.get())
        return event;
    // A tap made for a wider mask than the owner now asks for.
    if (event && maskTakes(*event, m_eventMask.load()))
        recordEvent(event);
    return event;
}

bool MetadataRecorder::maskTakes(const plat::InputEvent &event, std::uint64_t typesHeard) const
{
    const auto type = static_cast<std::uint32_t>(event.type);
    if (type >= 64 || (typesHeard & (std::uint64_t {1} << type)) == 0)
        return false;
    // Keys only as the owner's mask says, whoever heard them.
    return !event.isKeyEvent() || (m_eventMask.load() & (std::uint64_t {1} << type)) != 0;
}

void MetadataRecorder::installLocalMonitor()
{
    std::weak_ptr<MetadataRecorder> weakSelf = weak_from_this();
    Serializer::dispatchOnMainIfRequired([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self || self->m_localEventMonitor)
            return;
        self->m_localEventMonitor = std::make_shared<MetadataRecorderLocalMonitor>(
            eventsToRecord(), [weakSelf](const plat::InputEventPtr &event) {
                const auto recorder = weakSelf.lock();
                if (recorder && recorder->maskTakes(*event, eventsToRecord()))
                    recorder->recordEvent(event);
            });
    });
}

bool MetadataRecorder::hasLocalMonitor() const { return m_localEventMonitor != nullptr; }

void MetadataRecorder::watchLoginSession(const plat::PowerServices &services)
{
    std::weak_ptr<MetadataRecorder> weakSelf = weak_from_this();
    Serializer::dispatchOnMainIfRequired([weakSelf, services] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        auto session = std::make_shared<plat::LoginSession>(services);
        QObject::connect(session.get(), &plat::LoginSession::lockedChanged, session.get(), [weakSelf](bool locked) {
            if (const auto recorder = weakSelf.lock())
                recorder->m_sessionLocked = locked;
        });
        self->m_sessionLocked = session->isLocked();
        self->m_loginSession = std::move(session);
    });
}

void MetadataRecorder::installGlobalRecordingHandler()
{
    std::weak_ptr<MetadataRecorder> weakSelf = weak_from_this();
    Serializer::dispatchOnMainIfRequired([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if ((self->m_eventMask.load() & kKeyEventMask) != 0 && !self->m_loginSession)
            self->watchLoginSession(plat::PowerServices::standard());
        auto tap = SimpleEventTap::initListeningToEvents(self->m_eventMask.load());
        tap->setDelegate(std::weak_ptr<SimpleEventTapDelegate>(self));
        self->replaceTap(std::move(tap));
    });
}

// Main thread.
void MetadataRecorder::replaceTap(std::shared_ptr<SimpleEventTap> tap)
{
    std::shared_ptr<SimpleEventTap> previous = std::exchange(m_simpleTap, tap);
    if (!previous)
        return;
    if (previous->state() == SimpleEventTap::State::Stopped || !tap) {
        previous->stopEventTap();
        return;
    }
    // A new tap listens only after its start-up steps (two seconds): the one
    // it replaces, running or itself starting (and so ready sooner), hears
    // the events until the new one hands them on (see eventTapController()),
    // or a click at the start of a recording that begins showing keys is lost.
    if (m_retiringTap)
        m_retiringTap->stopEventTap();
    m_retiringTap = previous;
    m_retiringEvents.clear();
}

std::uint64_t MetadataRecorder::eventsToRecord()
{
    // Every system this runs on takes the newer set, which adds pressure (34).
    return 0x5E05C1C3EULL;
}

void MetadataRecorder::removeMonitors()
{
    // The tap and the monitor belong to the main thread: from elsewhere they
    // are stopped and released there.
    auto stop = [](std::shared_ptr<SimpleEventTap> tap, std::shared_ptr<MetadataRecorderLocalMonitor> monitor) {
        if (tap)
            tap->stopEventTap();
        monitor.reset();
    };
    if (Serializer::isMainQueue()) {
        stop(std::exchange(m_retiringTap, nullptr), nullptr);
        stop(std::exchange(m_simpleTap, nullptr), std::exchange(m_localEventMonitor, nullptr));
        m_loginSession.reset();
        return;
    }
    std::weak_ptr<MetadataRecorder> weakSelf = weak_from_this();
    if (weakSelf.expired()) {
        // Being destroyed off the main thread: hand them over whole.
        auto tap = std::exchange(m_simpleTap, nullptr);
        auto retiring = std::exchange(m_retiringTap, nullptr);
        auto monitor = std::exchange(m_localEventMonitor, nullptr);
        auto session = std::exchange(m_loginSession, nullptr);
        if (tap || retiring || monitor || session)
            Serializer::asyncOnMain([tap, retiring, monitor, session, stop] {
                stop(retiring, nullptr);
                stop(tap, monitor);
            });
        return;
    }
    Serializer::asyncOnMain([weakSelf, stop] {
        if (const auto self = weakSelf.lock()) {
            stop(std::exchange(self->m_retiringTap, nullptr), nullptr);
            stop(std::exchange(self->m_simpleTap, nullptr), std::exchange(self->m_localEventMonitor, nullptr));
            self->m_loginSession.reset();
        }
    });
}

void MetadataRecorder::setEventHandler(EventHandler handler)
{
    std::lock_guard lock(m_propertyMutex);
    m_eventHandler = std::move(handler);
}

MetadataRecorder::EventHandler MetadataRecorder::eventHandler() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_eventHandler;
}

MetadataRecorderCursorEventPtr MetadataRecorder::lastSeenCursorEvent() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_lastSeenCursorEvent;
}

void MetadataRecorder::setLastSeenCursorEvent(MetadataRecorderCursorEventPtr event)
{
    std::lock_guard lock(m_propertyMutex);
    m_lastSeenCursorEvent = std::move(event);
}

plat::MediaTime MetadataRecorder::timeOfFirstVideoFrame() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_timeOfFirstVideoFrame;
}

void MetadataRecorder::setTimeOfFirstVideoFrame(const plat::MediaTime &time)
{
    std::lock_guard lock(m_propertyMutex);
    m_timeOfFirstVideoFrame = time;
}

// --- Queries -------------------------------------------------------------------

std::size_t MetadataRecorder::numberOfRecordedEvents() const
{
    std::size_t count = 0;
    onQueue([this, &count] { count = m_lists.events ? m_lists.events->size() : 0; });
    return count;
}

std::optional<MetadataRecorder::EventList> MetadataRecorder::copyOfEvents() const
{
    std::optional<EventList> copy;
    onQueue([this, &copy] { copy = m_lists.events; });
    return copy;
}

std::optional<MetadataRecorder::CursorEventList> MetadataRecorder::copyOfCursorEvents() const
{
    std::optional<CursorEventList> copy;
    onQueue([this, &copy] { copy = m_lists.cursorEvents; });
    return copy;
}

std::optional<MetadataRecorder::ScreenEventList> MetadataRecorder::copyOfScreenEvents() const
{
    std::optional<ScreenEventList> copy;
    onQueue([this, &copy] { copy = m_lists.screenEvents; });
    return copy;
}

MetadataRecorderScreenEventPtr MetadataRecorder::firstScreenEvent() const
{
    MetadataRecorderScreenEventPtr event;
    onQueue([this, &event] {
        if (m_lists.screenEvents && !m_lists.screenEvents->empty())
            event = m_lists.screenEvents->front();
    });
    return event;
}

MetadataRecorderScreenEventPtr MetadataRecorder::latestScreenEvent() const
{
    MetadataRecorderScreenEventPtr event;
    onQueue([this, &event] {
        if (m_lists.screenEvents && !m_lists.screenEvents->empty())
            event = m_lists.screenEvents->back();
    });
    return event;
}

MetadataRecorderScreenEventPtr MetadataRecorder::screenEventForTimestampInSeconds(double seconds) const
{
    MetadataRecorderScreenEventPtr inForce;
    onQueue([this, seconds, &inForce] {
        if (!m_lists.screenEvents)
            return;
        for (const auto &event : *m_lists.screenEvents) {
            if (event->timestamp() > seconds)
                break;
            inForce = event;
        }
    });
    return inForce;
}

std::shared_ptr<ZephroRect> MetadataRecorder::startingScreenRect() const
{
    const MetadataRecorderScreenEventPtr first = firstScreenEvent();
    return first ? first->screenRect() : nullptr;
}

QPointF MetadataRecorder::scalePoint(QPointF point, const MetadataRecorderScreenEventPtr &firstScreenEvent,
                                     const MetadataRecorderScreenEventPtr &latestScreenEvent)
{
    if (!firstScreenEvent || !latestScreenEvent || firstScreenEvent == latestScreenEvent)
        return point;
    const QRectF from = latestScreenEvent->screenFrame();
    const QRectF to = firstScreenEvent->screenFrame();
    if (from.width() == 0.0 || from.height() == 0.0)
        return point; // a degenerate frame maps nowhere: keep the point
    return QPointF((point.x() - from.x()) * to.width() / from.width() + to.x(),
                   (point.y() - from.y()) * to.height() / from.height() + to.y());
}

QPointF MetadataRecorder::scaleGlobalLocationToCurrentScreen(QPointF location) const
{
    return scalePoint(location, firstScreenEvent(), latestScreenEvent());
}

QPointF MetadataRecorder::scaleGlobalLocationToCurrentScreen(QPointF location, double seconds) const
{
    return scalePoint(location, firstScreenEvent(), screenEventForTimestampInSeconds(seconds));
}

bool MetadataRecorder::isScreenFrameLargerThanFirstScreenEvent(const QRectF &frame) const
{
    const MetadataRecorderScreenEventPtr first = firstScreenEvent();
    if (!first)
        return false;
    const QRectF firstFrame = first->screenFrame();
    return frame.width() > firstFrame.width() || frame.height() > firstFrame.height();
}

void MetadataRecorder::upgradeIfNeededUsingScreen(const QRectF &screenFrame, double backingScale, double scalingFactor)
{
    bool hasScreenEvents = false;
    onQueue([this, &hasScreenEvents] {
        hasScreenEvents = m_lists.screenEvents.has_value();
        if (!hasScreenEvents)
            m_lists.screenEvents = ScreenEventList();
    });
    if (hasScreenEvents)
        return;
    storeScreenEvent(0.0, screenFrame, backingScale, scalingFactor, screenFrame, backingScale > 1.0);
}

// --- Archiving and copying -------------------------------------------------------

void MetadataRecorder::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    Lists lists;
    onQueue([this, &lists] { lists = m_lists; });
    metadataRecorderEncodeList(coder, lists.events, kRecordedEventsKey);
    metadataRecorderEncodeList(coder, lists.cursorEvents, kRecordedCursorEventsKey);
    metadataRecorderEncodeList(coder, lists.screenEvents, kRecordedScreenEventsKey);
    coder.encodeDouble(m_startTimeOfRecording.load(), kStartTimeOfRecordingKey);
    coder.encodeInt32(m_version.load(), kVersionKey);
    plat::encodeMediaTime(coder, timeOfFirstVideoFrame(), kTimeOfFirstVideoFrameKey);
}

bool MetadataRecorder::initWithCoder(plat::KeyedUnarchiver &coder)
{
    Lists lists;
    std::int32_t version = coder.decodeInt32(kVersionKey);
    if (version == 0) {
        // The other system's archived event objects: nothing here can read
        // them, so the list starts empty and the recorder is a version 1 one.
        if (coder.containsValueForKey(kRecordedEventsKey))
            lists.events = EventList();
        version = 1;
    } else if (coder.containsValueForKey(kRecordedEventsKey)) {
        lists.events = metadataRecorderDecodedList<MetadataRecorderEvent>(coder, kRecordedEventsKey);
    }
    if (coder.containsValueForKey(kRecordedCursorEventsKey))
        lists.cursorEvents = metadataRecorderDecodedList<MetadataRecorderCursorEvent>(coder, kRecordedCursorEventsKey);
    if (coder.containsValueForKey(kRecordedScreenEventsKey))
        lists.screenEvents = metadataRecorderDecodedList<MetadataRecorderScreenEvent>(coder, kRecordedScreenEventsKey);
    const double startTime = coder.decodeDouble(kStartTimeOfRecordingKey);
    const plat::MediaTime firstFrame = plat::decodeMediaTime(coder, kTimeOfFirstVideoFrameKey);
    if (coder.error())
        return false;
    onQueue([this, &lists] { m_lists = std::move(lists); });
    m_startTimeOfRecording = startTime;
    m_version = version;
    setTimeOfFirstVideoFrame(firstFrame);
    return true;
}

std::shared_ptr<MetadataRecorder> MetadataRecorder::makeEmptyRecorder() const
{
    return std::make_shared<MetadataRecorder>();
}

std::shared_ptr<MetadataRecorder> MetadataRecorder::copy() const
{
    std::shared_ptr<MetadataRecorder> copy = makeEmptyRecorder();
    Lists lists;
    onQueue([this, &lists] {
        if (m_lists.events)
            lists.events = metadataRecorderCopiedList(*m_lists.events);
        if (m_lists.cursorEvents)
            lists.cursorEvents = metadataRecorderCopiedList(*m_lists.cursorEvents);
        if (m_lists.screenEvents)
            lists.screenEvents = metadataRecorderCopiedList(*m_lists.screenEvents);
    });
    copy->onQueue([&copy, &lists] { copy->m_lists = std::move(lists); });
    copy->m_version = m_version.load();
    copy->m_startTimeOfRecording = m_startTimeOfRecording.load();
    copy->setTimeOfFirstVideoFrame(timeOfFirstVideoFrame());
    return copy;
}
