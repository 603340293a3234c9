#pragma once
// Notices of capture devices that came or went: a microphone (a PulseAudio
// source, watched through the sound server's subscription), a camera (a
// video node, watched through udev's "video4linux" events). Each change is
// posted on the main queue to the default notification centre as
// kCaptureDeviceWasConnectedNotification or
// kCaptureDeviceWasDisconnectedNotification, with the device as object.
//
// A notifier compares the devices its lister answers (CaptureDevice::
// devices() for the process's notifier) with the ones it knew, whenever a
// watch reports a change or devicesMayHaveChanged() is called; the first
// list after startWatching() is taken as it is, without notices.
//
// Threads: every member may be called from any thread. Listing (which may
// wait for the sound server or a driver) and the known devices belong to the
// notifier's serial queue "plat.capture.devicechanges"; udev's events are
// read on a thread of the notifier ("plat.capture.udev") that only asks the
// queue to list again. No lock of the capture layer is held while listing.
// The process's notifier is never destroyed and nothing stops its queue at
// exit, so a listing may run while static objects are destroyed: the device
// registries it reads (microphones, cameras, synthetic devices) are never
// destroyed either.
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace plat {

PLAT_CAPTURE_EXPORT extern const QString kCaptureDeviceWasConnectedNotification; // "plat.capture.deviceWasConnected"
PLAT_CAPTURE_EXPORT extern const QString
    kCaptureDeviceWasDisconnectedNotification; // "plat.capture.deviceWasDisconnected"

class PLAT_CAPTURE_EXPORT CaptureDeviceChangeNotifier
{
public:
    using DeviceLister = std::function<std::vector<CaptureDevicePtr>()>;

    // The process's notifier, listing CaptureDevice::devices(); it watches
    // once startWatching() was called and until the process ends.
    static CaptureDeviceChangeNotifier &shared();

    explicit CaptureDeviceChangeNotifier(DeviceLister lister);
    ~CaptureDeviceChangeNotifier();
    CaptureDeviceChangeNotifier(const CaptureDeviceChangeNotifier &) = delete;
    CaptureDeviceChangeNotifier &operator=(const CaptureDeviceChangeNotifier &) = delete;

    // Takes the first list and starts the sound server's and udev's watches
    // (again after stopWatching()) on the notifier's queue, without waiting
    // for them; a second call does nothing.
    void startWatching();
    // Ends the watches; changes are no longer noticed by themselves.
    void stopWatching();
    bool isWatching() const;
    // Whether udev's watch of the video nodes runs (false where udev cannot
    // be reached; cameras are then noticed only when asked).
    bool isWatchingCameras() const;

    // Lists again (on the notifier's queue) and posts what changed.
    void devicesMayHaveChanged();
    // Waits until every listing asked for so far was made and its notices
    // handed to the main queue (not for the main queue to post them).
    void waitForPendingChanges();

private:
    struct State;
    class UdevWatchPrivate;

    const std::shared_ptr<State> m_state;
};

} // namespace plat
