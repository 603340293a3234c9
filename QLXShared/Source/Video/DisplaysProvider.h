#pragma once
// The process-wide cache of the desktop's displays. For every active display
// it keeps a display record (a QVariantMap under the kDP keys of
// DisplaysProviderKeys.h): identifier, online and mirror state, OpenGL
// display mask, frame in points, pixel bounds, the OpenGL renderers that
// drive it and the name of its graphics card. It answers which display is
// primary, which renderers drive which displays, which graphics cards exist,
// and converts between points and backing pixels (the class operations of
// DisplaysProviderScreens.cpp, which need no provider).
//
// The cache is rebuilt when the screens change (the display layer's
// change notification, with will/did-change notices for "monitoredDisplays"),
// checked once a second while awake, and announced by kDPNDisplayListChanged
// (object: the provider) at the end of every refresh.
//
// Threads: any thread; four locks, taken in this order (never the other way):
//   1. the data lock (recursive, timed) guards the cache; lookups that may
//      run on rendering or capture threads wait at most 1/30 s for it. It is
//      held only to read or swap the cache: records are built (display and
//      renderer queries, the card name) without it and swapped in, so a
//      lookup during a refresh answers the previous records at once;
//   2. the provider's monitor (recursive) guards the check timer and the
//      capture queries;
//   3. the class-wide monitor (recursive) around each record's bounds and mask;
//   4. the frames mutex guards the desktop frames and the captured
//      rectangle; a leaf, never held while calling out.
// The check timer and the delayed refresh run on the main thread, whichever
// thread made the provider or started the check (any thread may ask).
// Records are implicitly shared values: callers keep their copies without
// any lock.
#include "QLXSharedExport.h"

#include "QLXShared/Source/Video/DisplaysProviderKeys.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QVariantMap>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;

using DisplayRecord = QVariantMap;

class QLXSHARED_EXPORT DisplaysProvider : public plat::Observable, public std::enable_shared_from_this<DisplaysProvider>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // The shared provider, made on first use (thread-safe); the first call
    // refreshes it once more after it has started.
    static std::shared_ptr<DisplaysProvider> defaultProvider();
    // A provider of its own (the shared one is unaffected): builds the
    // cache, observes screen changes and starts the periodic check on the
    // calling thread.
    static std::shared_ptr<DisplaysProvider> create();
    explicit DisplaysProvider(ConstructionKey);
    ~DisplaysProvider() override;

    // Stops the check and the observations and drops the cache; once.
    void cleanUp();

    // --- The cache ------------------------------------------------------
    void refreshCachedDisplays();
    void resetDisplays(const plat::Notification *notification = nullptr);
    QList<DisplayRecord> metadataForAllConnectedDisplays();
    QList<DisplayRecord> monitoredDisplays();
    std::uint64_t displayCount();
    QList<DisplayRecord> getInformationForDisplays(bool activeOnly, bool modifyLastCapturedRect);
    QList<QVariantMap> displaysByDisplayID();
    QRectF allScreensFrame() const;
    // Where a record's graphics-card name comes from: by default the OpenGL
    // renderer query of the display's mask ("None" without a renderer). It
    // is called while records are built, outside the data lock.
    void setCardNameReader(std::function<QString(std::uint32_t displayID)> reader);

    // --- The periodic check ---------------------------------------------
    void startCheckTimer();
    void stopCheckTimer();
    bool asleep() const;
    void goingToSleep(const plat::Notification *notification = nullptr);
    void wakingUp(const plat::Notification *notification = nullptr);
    void checkCaptureState();

    // --- Lookups ----------------------------------------------------------
    std::optional<DisplayRecord> stateForDisplayWithID(std::uint32_t displayID, plat::ErrorPtr *error = nullptr);
    std::optional<DisplayRecord> stateForDisplayMask(std::int32_t displayMask);
    std::optional<DisplayRecord> detailForRendererID(std::int32_t rendererID);
    static std::optional<std::int32_t> renderIDForActiveDisplay(const DisplayRecord &record);
    static std::uint32_t displayIDForMetadata(const DisplayRecord *record);
    static QRectF displayRectForDisplayMetadata(const DisplayRecord &record);
    std::uint32_t primaryDisplay();
    QRectF mainDisplay();

    // --- Renderers and graphics cards --------------------------------------
    QList<DisplayRecord> activeDisplaysOnRenderer(std::int32_t rendererID);
    QList<DisplayRecord> activeDisplaysOnRenderer(std::int32_t rendererID, float waitForSeconds);
    // Raise plat::Exception "CantFindDisplayWithThisID" / "NoState" when no
    // cached record matches.
    std::int32_t rendererForDisplayID(std::uint32_t displayID);
    std::int32_t rendererForDisplayMask(std::int32_t displayMask);
    QList<QVariantMap> graphicsCardsByRenderID();
    std::optional<std::int32_t> firstGraphicsCardRendererID();
    QString cardNameForRendererID(std::int32_t rendererID);
    std::optional<std::int32_t> defaultRenderer(bool acceleratedOnly);
    std::optional<std::int32_t> defaultRenderer();
    std::uint32_t firstAcceleratedDisplayID();
    QRectF allScreensFrameForRenderer(std::int32_t rendererID);
    QRectF allScreensFrameOrCapturedArea();
    void logInformationAbout(std::int32_t rendererID, const QString &message);

    // --- Capture monitoring ------------------------------------------------
    bool monitorDisplayIDForCapture(std::uint32_t displayID);
    bool monitorMainDisplayForCapture();
    bool monitorDisplayForCapture(const DisplayRecord *record);
    void stopMonitoringForCapturedDisplay();
    bool monitoringDisplay() const;
    std::uint32_t displayBeingMonitored() const;
    bool captured();
    void monitorForCaptureResChange();
    QRectF capturedRect();

    // --- Records ------------------------------------------------------------
    static DisplayRecord detailFor(std::uint32_t displayID);
    static QVariantList onlineRenderers(const DisplayRecord &record);
    static bool screenHasAcceleratedRenderer(const plat::ScreenPtr &screen);

    // --- Screens and backing conversion (no provider needed) ----------------
    static plat::ScreenPtr screenForDisplayID(std::uint32_t displayID);
    static std::uint32_t displayIDForNSPoint(QPointF point);
    static std::uint32_t displayIDForNSRect(QRectF rect);
    static QRectF displayBoundsForScreen(const plat::ScreenPtr &screen);
    static QRectF displayBounds(std::uint32_t displayID);
    static QRectF displayBoundsInPixelsForScreen(const plat::ScreenPtr &screen);
    static QRectF displayBoundsInPixels(std::uint32_t displayID);
    static float scaleFactorForScreen(const plat::ScreenPtr &screen);
    static float scaleFactorForDisplay(std::uint32_t displayID);
    static bool screenIsScaled(const plat::ScreenPtr &screen);
    static QRectF convertRectToBackingUsingScaleFactor(float factor, QRectF rect);
    static QRectF convertRectFromBackingUsingScaleFactor(float factor, QRectF rect);
    static QPointF convertPointToBacking(QPointF point, const plat::ScreenPtr &screen);
    static QRectF convertRectToBacking(QRectF rect, const plat::ScreenPtr &screen);
    static QRectF convertRectFromBacking(QRectF rect, const plat::ScreenPtr &screen);
    static QRectF convertRectToBacking(QRectF rect);
    static QRectF convertRectFromBacking(QRectF rect);
    static QRectF convertFromScreenRectToBackingRect(QRectF rect);
    static QRectF convertFromBackingRectToScreenRect(QRectF rect);

    // Key-value access to "monitoredDisplays" (QVariantList of records) and
    // "monitoringDisplay" (bool) for observers.
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;

private:
    void start();
    void observeScreensAndPower();
    void fireCheck();
    // The cache, built first when it is absent. Takes the data lock only to
    // read and to store: the records are built without it.
    QList<DisplayRecord> cachedRecords();
    // The cache when present, within the wait (none: try once).
    std::optional<QList<DisplayRecord>> cachedSnapshot(std::chrono::microseconds wait, bool *locked);
    // Builds the cache's records; takes no data lock.
    QList<DisplayRecord> buildCacheRecords();
    // One reading of the screens into the cache, its frames and the
    // capture watch, and the list-change post (skipped when the screens are
    // to be read again).
    void refreshCachedDisplaysOnce();
    QString cardName(std::uint32_t displayID);
    QList<DisplayRecord> tryActiveDisplaysOnRenderer(std::int32_t rendererID);
    static QString cardDescription(std::uint32_t displayID);
    static QRectF unionOfFrames(const QList<DisplayRecord> &records);

    // Guarded by the data lock.
    std::recursive_timed_mutex m_dataCacheLock;
    std::optional<QList<DisplayRecord>> m_cards;

    // Guarded by the frames mutex.
    mutable std::mutex m_framesMutex;
    QRectF m_lastCapturedRect;
    QRectF m_allScreensFrame;
    QHash<std::int32_t, QRectF> m_allScreensFrameCache; // by renderer; emptied by every refresh

    // Guarded by the provider's monitor.
    mutable std::recursive_mutex m_monitor;
    QTimer *m_timer = nullptr; // lives on the main thread
    std::function<QString(std::uint32_t)> m_cardNameReader;

    std::atomic<bool> m_refreshInProgress {false};
    std::atomic<bool> m_readingScreens {false}; // a refresh is reading the screens and storing what it read
    std::atomic<bool> m_readAgain {false}; // a refresh was asked for while one read the screens
    std::atomic<std::uint32_t> m_displayIDToBeMonitored {0};
    std::atomic<std::size_t> m_onlineCountAtRefresh {0};
    std::atomic<bool> m_previousCaptureState {false};
    std::once_flag m_cleanUpOnce;
    plat::ObservationToken m_screenObservation;
    plat::ObservationToken m_sleepObservation;
    plat::ObservationToken m_wakeObservation;
};
