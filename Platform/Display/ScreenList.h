#pragma once
// The desktop's screens as they are now: the process-wide, live
// DisplayConfiguration (screens with stable identifiers, bottom-left frames
// and visible frames, backing scales, displays and mirror sets), kept
// current by the X server's screen-change events rather than by polling, and
// the global pointer (location in desktop points, warping).
//
// After each change a notification kScreenParametersDidChangeNotification
// (no object, no user info) is posted on the main queue, once the new
// configuration is published.
//
//   const plat::DisplayConfigurationPtr screens = plat::ScreenList::shared().current();
//   for (const plat::ScreenPtr &screen : screens->screens()) …
//
// Threads: every member may be called from any thread. The published
// configuration is guarded by a mutex of the list and is immutable; the X
// requests of the pointer and of refresh() go over one connection guarded by
// a second mutex (taken before the first, never the other way round); the
// change watcher has a thread and connection of its own.
#include "PlatformDisplayExport.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QPointF>
#include <QtCore/QString>

#include <memory>
#include <mutex>

namespace plat {

class ScreenChangeWatcherPrivate;
class ScreenScalesPrivate;
class XcbConnectionPrivate;

class PLAT_DISPLAY_EXPORT ScreenList
{
public:
    static const QString kScreenParametersDidChangeNotification;

    // The process's list, made on first use (thread-safe); it reads the
    // screens at once and starts watching for changes.
    static ScreenList &shared();

    ScreenList();
    ~ScreenList();
    ScreenList(const ScreenList &) = delete;
    ScreenList &operator=(const ScreenList &) = delete;

    // The latest configuration; never null (empty without an X server).
    DisplayConfigurationPtr current() const;
    // Reads the screens now, publishes the result (posting the change
    // notification when it differs from the last) and returns it.
    DisplayConfigurationPtr refresh();
    // Whether change events arrive from the X server.
    bool isWatchingForChanges() const;

    // The pointer's location in desktop points; (0, 0) without an X server.
    QPointF mouseLocation();
    // Moves the pointer to a point in desktop points.
    bool warpPointer(QPointF desktopPoint, ErrorPtr *error = nullptr);
    // The screen of the focused window, else the screen under the pointer,
    // else the primary screen; null without screens.
    ScreenPtr mainScreen();

    // Whether an application holds the display for its exclusive use. The X
    // server hands displays to no single client, so never.
    static bool isDisplayCaptured(DisplayID displayID);

private:
    void publish(const RandRFacts &facts);
    DisplayConfigurationPtr readNow();
    XcbConnectionPrivate *requestConnection(); // call with m_requestMutex held

    std::unique_ptr<ScreenScalesPrivate> m_scales;
    mutable std::mutex m_requestMutex; // guards m_requests, taken before m_mutex
    std::unique_ptr<XcbConnectionPrivate> m_requests;
    mutable std::mutex m_mutex; // guards m_current and m_generation
    DisplayConfigurationPtr m_current;
    quint64 m_generation = 0;
    std::unique_ptr<ScreenChangeWatcherPrivate> m_watcher;
};

} // namespace plat
