#pragma once
// Keeps, beside a screen recording, three time-stamped lists: the user's
// input events (mouse buttons, drags, keys, modifier changes), samples of
// the mouse cursor (which picture was shown and where the mouse was) and
// the geometry of the recorded screen.
//
// Time stamps. Host seconds are plat::HostClock seconds, the clock of the
// event tap. startTimeOfRecording is host seconds when the recording began.
// Input records carry the event's host seconds, cursor records the host
// seconds of the sample, each minus the pause accumulated when it was
// stored: readers subtract startTimeOfRecording. Screen records carry
// seconds since the start (no pause subtracted); the first is at 0.0.
//
// Life: new (lists null, start time -1) → recording after beginRecording()
// (input arrives once the event tap runs, about 2 s later) → ended after
// endRecording() (the lists stay readable and can be archived). Decoded
// recorders are ended. Destroying the recorder removes its tap.
//
// Archived under "MetadataRecorder" with the keys "self.recordedEvents",
// "self.recordedCursorEvents", "self.recordedScreenEvents" (arrays of the
// record classes, each decoded against its own class only),
// "self.startTimeOfRecording" (double), "version" (32-bit) and
// "timeOfFirstVideoFrame" (a media time). Version 0 archives held the
// other system's own event objects, which this system cannot read: their
// input list reads back empty and the recorder becomes version 1.
//
// Keys: a recorder hears keys only when its owner asks for them
// (setEventMask with kKeyEventMask bits: a recording that shows or records
// keys), and never while paused or while the login session is locked (its
// LockedHint, followed while keys are asked for): then neither a record is
// made nor the event handler called for a key or modifier change (mouse
// events still reach the handler). Keys typed while recording are kept only in the input
// records (for the key overlays); nothing here logs them.
//
// Threads: the three lists, the pause state and the run-time maps are owned
// by the recorder's serial queue "com.qlx.v3.metadata.recorder" (every
// store, the pause accounting and every list read run there, waiting, or in
// place when already on it); `paused` and the accumulated pause are also
// published as atomics for the capture thread. The event tap, the local
// monitor and the event handler's calls for tapped events belong to the
// main thread. eventHandler and lastSeenCursorEvent are guarded by
// m_propertyMutex (a leaf lock, never held across a call). Cursor samples
// come from one capture thread per recorder; they append on the queue
// without waiting.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorderCursorEvent.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorderEvent.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorderScreenEvent.h"

#include "QLXShared/Source/Accessibility/SimpleEventTapDelegate.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Input/CursorImage.h"
#include "Platform/Input/InputEvent.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Power/PowerServices.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <atomic>
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class MetadataRecorderLocalMonitor;
class Serializer;
class SimpleEventTap;
class ZephroRect;

namespace plat {
class LoginSession;
class SampleBuffer;
} // namespace plat

class QLXSHAREDMODERN_EXPORT MetadataRecorder : public plat::Coding,
                                                public SimpleEventTapDelegate,
                                                public std::enable_shared_from_this<MetadataRecorder>
{
public:
    static const QString kClassName; // "MetadataRecorder"
    static const QString kQueueName; // "com.qlx.v3.metadata.recorder"
    static const QString kRecordedEventsKey; // "self.recordedEvents"
    static const QString kRecordedCursorEventsKey; // "self.recordedCursorEvents"
    static const QString kRecordedScreenEventsKey; // "self.recordedScreenEvents"
    static const QString kStartTimeOfRecordingKey; // "self.startTimeOfRecording"
    static const QString kVersionKey; // "version"
    static const QString kTimeOfFirstVideoFrameKey; // "timeOfFirstVideoFrame"

    static constexpr std::int32_t kCurrentVersion = 2;
    // Mouse buttons down and up, moves, drags, keys and modifier changes.
    static constexpr std::uint64_t kTappedEventMask = 0x1CFE;
    // Key down, key up and modifier changes.
    static constexpr std::uint64_t kKeyEventMask = (1u << 10) | (1u << 11) | (1u << 12);
    // What a recorder listens to unless its owner asks for keys.
    static constexpr std::uint64_t kPointerEventMask = kTappedEventMask & ~kKeyEventMask;

    using EventHandler = std::function<void(const plat::InputEventPtr &event)>;
    using EventList = std::vector<MetadataRecorderEventPtr>;
    using CursorEventList = std::vector<MetadataRecorderCursorEventPtr>;
    using ScreenEventList = std::vector<MetadataRecorderScreenEventPtr>;

    // An empty recorder: start time -1, version 2, invalid first-frame time,
    // its own serial queue; lists null until recording begins.
    MetadataRecorder();
    ~MetadataRecorder() override;
    MetadataRecorder(const MetadataRecorder &) = delete;
    MetadataRecorder &operator=(const MetadataRecorder &) = delete;

    // --- Recording ----------------------------------------------------------
    // Starts over: empty lists, no pause, a new event tap (made on the main
    // queue), the start time, the first screen record (at 0.0, from the
    // screen's frame and backing scale, the recording scale, the crop
    // rectangle in points and the flag). A null screen (backing scale 0)
    // throws "BadBackingScale" before anything changes.
    void beginRecording(const plat::ScreenPtr &screen, double scalingFactor, const QRectF &cropRect, bool useRetina);
    // Rewrites the first screen record: the screen's frame (zero without a
    // screen) with its backing scale and recording scale 1, the given crop
    // object itself and the flag. Nothing without a first record.
    void setInitialScreenEvent(const plat::ScreenPtr &screen, std::shared_ptr<ZephroRect> cropRect, bool useRetina);
    // Stores a record of a change of the recorded screen, timed in seconds
    // since the start.
    void selectedAreaChangedToPoints(const QRectF &screenFrame, double screenBackingScale, double recordingScale,
                                     const QRectF &cropRect, bool useRetina);
    // Builds one screen record (the crop at the backing scale only when
    // useRetina) and appends it.
    MetadataRecorderScreenEventPtr storeScreenEvent(double timestamp, const QRectF &screenFrame,
                                                    double screenBackingScale, double recordingScale,
                                                    const QRectF &cropRect, bool useRetina);
    // One cursor sample, on the capture thread for every captured frame. The
    // frame itself is not read. A hidden cursor is recorded once; an
    // unchanged picture at an unchanged position is not recorded again.
    void captureNewCursorData(const plat::SampleBuffer *frame = nullptr);
    // Pause accounting; pauses are measured on the host clock.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused.load(); }
    // Stops receiving input; the lists stay.
    void endRecording();
    // Replaces the three lists by empty ones.
    void clearRecording();
    // Stores one input event (unless paused), then hands it to the event
    // handler (also while paused, except keys and modifier changes).
    virtual void recordEvent(const plat::InputEventPtr &event);
    // The event tap's delivery (main thread): records the event and answers it.
    plat::InputEventPtr eventTapController(SimpleEventTap *tap, const plat::InputEventPtr &event,
                                           std::uint32_t eventType) override;
    // Makes the event tap with this recorder as its delegate for the event
    // mask (on the main queue; from another thread it is made there shortly
    // after).
    void installGlobalRecordingHandler();
    // The types the recorder takes from the tap (bit n for type n), within
    // kTappedEventMask; kPointerEventMask unless set. A change while
    // recording applies at once: types left out are dropped from then on,
    // types added get a new tap.
    void setEventMask(std::uint64_t mask);
    std::uint64_t eventMask() const { return m_eventMask.load(); }
    // Follows the lock of this process's login session through the login
    // manager of `services` (the event tap does so with the standard
    // services once keys are asked for). Runs on the main queue (from
    // another thread shortly after).
    void watchLoginSession(const plat::PowerServices &services);
    bool isSessionLocked() const { return m_sessionLocked.load(); }
    // The types a monitor of the recorder listens to: 1-5, 10-12, 18-20, 22,
    // 29-32 and 34.
    static std::uint64_t eventsToRecord();
    // Unless one is installed: a monitor of the application's own input
    // (events Qt delivers to this process's windows) for the types of
    // eventsToRecord(), keys only as the event mask allows; each event is
    // recorded (recordEvent) and goes on unchanged. On the main queue (from
    // another thread it is installed there shortly after).
    void installLocalMonitor();
    bool hasLocalMonitor() const; // main thread
    // Stops and drops the event tap and the local monitor (on the main
    // thread).
    void removeMonitors();

    void setEventHandler(EventHandler handler);
    EventHandler eventHandler() const;

    // --- Queries (any thread) -------------------------------------------------
    std::size_t numberOfRecordedEvents() const;
    // Copies of the lists; nullopt before recording (and for old archives
    // without screen records).
    std::optional<EventList> copyOfEvents() const;
    std::optional<CursorEventList> copyOfCursorEvents() const;
    std::optional<ScreenEventList> copyOfScreenEvents() const;
    MetadataRecorderScreenEventPtr firstScreenEvent() const;
    MetadataRecorderScreenEventPtr latestScreenEvent() const;
    // The screen record in force `seconds` after the start: the last one not
    // later than that (of equal times, the later one); null when none.
    MetadataRecorderScreenEventPtr screenEventForTimestampInSeconds(double seconds) const;
    std::shared_ptr<ZephroRect> startingScreenRect() const;
    // The picture the display shows now; null while the cursor is hidden.
    virtual plat::CursorImagePtr currentCursor() const;
    // A global location mapped from the latest screen geometry (or the one in
    // force at `seconds`) into the geometry of the first screen record.
    QPointF scaleGlobalLocationToCurrentScreen(QPointF location) const;
    QPointF scaleGlobalLocationToCurrentScreen(QPointF location, double seconds) const;
    static QPointF scalePoint(QPointF point, const MetadataRecorderScreenEventPtr &firstScreenEvent,
                              const MetadataRecorderScreenEventPtr &latestScreenEvent);
    bool isScreenFrameLargerThanFirstScreenEvent(const QRectF &frame) const;
    // For archives older than screen records: adds one record at 0.0 (frame
    // as screen and crop, retina when the backing scale is above 1).
    void upgradeIfNeededUsingScreen(const QRectF &screenFrame, double backingScale, double scalingFactor);

    // --- Fields -------------------------------------------------------------
    double startTimeOfRecording() const { return m_startTimeOfRecording.load(); }
    std::int32_t version() const { return m_version.load(); }
    plat::MediaTime timeOfFirstVideoFrame() const;
    void setTimeOfFirstVideoFrame(const plat::MediaTime &time);
    double accumulatedPauseTimeInSeconds() const { return m_accumulatedPauseTimeInSeconds.load(); }
    // The last cursor sample made, stored or not.
    MetadataRecorderCursorEventPtr lastSeenCursorEvent() const;

    // --- Archiving and copying ------------------------------------------------
    static bool supportsSecureCoding() { return true; }
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    // A new recorder of the same class with copies of the lists, the version,
    // the start time and the first-frame time; no run-time state.
    std::shared_ptr<MetadataRecorder> copy() const;

    static double hostSeconds();

protected:
    // A new, empty recorder of this class (for copy()).
    virtual std::shared_ptr<MetadataRecorder> makeEmptyRecorder() const;
    // A key or modifier change while paused or while the session is
    // locked: neither stored nor handed on.
    bool isHeldBackWhilePaused(const plat::InputEvent &event) const;
    // Calls the event handler, if any, with the event (outside every lock).
    void callEventHandler(const plat::InputEventPtr &event) const;
    void setLastSeenCursorEvent(MetadataRecorderCursorEventPtr event);
    // Caps for a recorder that is never archived: the oldest cursor records
    // (and the screen records after the first) go beyond these; 0 keeps all.
    void setRecordLimits(std::size_t cursorEvents, std::size_t screenEvents);

private:
    struct Lists
    {
        std::optional<EventList> events;
        std::optional<CursorEventList> cursorEvents;
        std::optional<ScreenEventList> screenEvents;
    };

    void onQueue(const std::function<void()> &block) const;
    void appendScreenEvent(const MetadataRecorderScreenEventPtr &event);
    void trimToLimits();
    MetadataRecorderCursorEventPtr mappedCursorSample(const plat::CursorImagePtr &current);
    void replaceTap(std::shared_ptr<SimpleEventTap> tap);
    // Whether the owner's mask takes an event of this type now.
    bool maskTakes(const plat::InputEvent &event, std::uint64_t typesHeard) const;

    const std::shared_ptr<Serializer> m_serializer;

    // Owned by the serial queue.
    Lists m_lists;
    std::optional<plat::HostClock::Ticks> m_pausedStartedAtTicks;
    QDateTime m_pausedStartedAt;
    std::size_t m_cursorEventLimit = 0;
    std::size_t m_screenEventLimit = 0;

    std::atomic<bool> m_paused {false};
    std::atomic<double> m_accumulatedPauseTimeInSeconds {0.0};
    std::atomic<double> m_startTimeOfRecording {-1.0};
    std::atomic<std::int32_t> m_version {kCurrentVersion};
    std::atomic<std::uint64_t> m_eventMask {kPointerEventMask};
    std::atomic<bool> m_recording {false}; // between beginRecording and endRecording
    std::atomic<bool> m_sessionLocked {false};

    // Capture thread only (one per recorder); guarded by m_cursorMappingMutex
    // all the same, so a stray second sampler cannot corrupt it.
    std::mutex m_cursorMappingMutex;
    std::optional<QHash<QByteArray, plat::CursorImagePtr>> m_cursorMapping;

    mutable std::mutex m_propertyMutex; // guards the fields below; a leaf lock
    EventHandler m_eventHandler;
    MetadataRecorderCursorEventPtr m_lastSeenCursorEvent;
    plat::MediaTime m_timeOfFirstVideoFrame;

    // Main thread.
    std::shared_ptr<SimpleEventTap> m_simpleTap;
    // The tap m_simpleTap replaces, still listening until the new one hands
    // on an event the old one has not; the events the old one handed on
    // meanwhile (time and type), which the new one then skips (the same type
    // within 2 ms).
    std::shared_ptr<SimpleEventTap> m_retiringTap;
    std::deque<std::pair<plat::HostClock::Ticks, plat::InputEventType>> m_retiringEvents;
    std::shared_ptr<MetadataRecorderLocalMonitor> m_localEventMonitor;
    std::shared_ptr<plat::LoginSession> m_loginSession;
};

using MetadataRecorderPtr = std::shared_ptr<MetadataRecorder>;
