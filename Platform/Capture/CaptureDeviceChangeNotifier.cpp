#include "Platform/Capture/CaptureDeviceChangeNotifier.h"

#include "Platform/Capture/MicrophoneHardwarePrivate.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace plat {

const QString kCaptureDeviceWasConnectedNotification = QStringLiteral("plat.capture.deviceWasConnected");
const QString kCaptureDeviceWasDisconnectedNotification = QStringLiteral("plat.capture.deviceWasDisconnected");

// Reads udev's video4linux events on its own thread until destroyed.
class CaptureDeviceChangeNotifier::UdevWatchPrivate
{
public:
    explicit UdevWatchPrivate(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
        m_udev = udev_new();
        if (!m_udev)
            return;
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        m_stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (!m_monitor || m_stop < 0
            || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "video4linux", nullptr) < 0
            || udev_monitor_enable_receiving(m_monitor) < 0)
            return;
        m_thread = std::thread([this] { run(); });
    }
    ~UdevWatchPrivate()
    {
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        if (m_stop >= 0)
            ::close(m_stop);
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
    }
    bool isRunning() const { return m_thread.joinable(); }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "plat.capture.udev");
        pollfd watched[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_stop, POLLIN, 0}};
        while (true) {
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (watched[1].revents)
                return;
            if (!(watched[0].revents & POLLIN))
                continue;
            bool changed = false;
            while (udev_device *device = udev_monitor_receive_device(m_monitor)) {
                const char *action = udev_device_get_action(device);
                if (action && (qstrcmp(action, "add") == 0 || qstrcmp(action, "remove") == 0))
                    changed = true;
                udev_device_unref(device);
            }
            if (changed)
                m_changed();
        }
    }

    const std::function<void()> m_changed;
    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    int m_stop = -1;
    std::thread m_thread;
};

struct CaptureDeviceChangeNotifier::State
{
    explicit State(DeviceLister deviceLister)
        : lister(std::move(deviceLister))
        , queue(DispatchQueue::createSerial(QStringLiteral("plat.capture.devicechanges")))
    {}

    const DeviceLister lister;
    const DispatchQueuePtr queue;

    // Owned by the queue.
    bool listed = false;
    std::map<QString, CaptureDevicePtr> known;

    // Start and stop of the watches; never held while they are made or ended
    // on this notifier's own queue.
    mutable std::mutex watchMutex;
    // Guarded by watchMutex.
    bool watching = false;
    std::shared_ptr<void> soundWatch;
    std::unique_ptr<UdevWatchPrivate> udevWatch;

    // On the queue: lists and posts the differences.
    void list()
    {
        std::map<QString, CaptureDevicePtr> now;
        for (const CaptureDevicePtr &device : lister())
            if (device)
                now.emplace(device->uniqueID(), device);
        std::vector<std::pair<QString, CaptureDevicePtr>> notices;
        if (listed) {
            for (const auto &[uniqueID, device] : known) {
                const auto it = now.find(uniqueID);
                if (it == now.end() || it->second != device)
                    notices.emplace_back(kCaptureDeviceWasDisconnectedNotification, device);
            }
            for (const auto &[uniqueID, device] : now) {
                const auto it = known.find(uniqueID);
                if (it == known.end() || it->second != device)
                    notices.emplace_back(kCaptureDeviceWasConnectedNotification, device);
            }
        }
        listed = true;
        known = std::move(now);
        if (notices.empty())
            return;
        DispatchQueue::main()->async([notices = std::move(notices)] {
            for (const auto &[name, device] : notices)
                NotificationCenter::defaultCenter().post(name, device);
        });
    }
};

CaptureDeviceChangeNotifier &CaptureDeviceChangeNotifier::shared()
{
    static auto *notifier = new CaptureDeviceChangeNotifier([] { return CaptureDevice::devices(); });
    return *notifier;
}

CaptureDeviceChangeNotifier::CaptureDeviceChangeNotifier(DeviceLister lister)
    : m_state(std::make_shared<State>(std::move(lister)))
{}

CaptureDeviceChangeNotifier::~CaptureDeviceChangeNotifier() { stopWatching(); }

void CaptureDeviceChangeNotifier::startWatching()
{
    {
        std::lock_guard lock(m_state->watchMutex);
        if (m_state->watching)
            return;
        m_state->watching = true;
    }
    // The first list and the watches are made on the queue: registering
    // talks to the sound server, which the caller does not wait for.
    std::weak_ptr<State> weakState = m_state;
    m_state->queue->async([weakState] {
        const auto state = weakState.lock();
        if (!state)
            return;
        {
            std::lock_guard lock(state->watchMutex);
            if (!state->watching || state->soundWatch || state->udevWatch)
                return;
        }
        state->listed = false;
        state->list();
        auto changed = [weakState] {
            if (const auto known = weakState.lock())
                known->queue->async([weakState] {
                    if (const auto again = weakState.lock())
                        again->list();
                });
        };
        std::shared_ptr<void> soundWatch = microphonehw::watchDevices(state->queue, changed);
        auto udevWatch = std::make_unique<UdevWatchPrivate>(changed);
        {
            std::lock_guard lock(state->watchMutex);
            if (state->watching) {
                state->soundWatch = std::move(soundWatch);
                state->udevWatch = std::move(udevWatch);
            }
        }
        // Stopped meanwhile: the watches just made end here, without the mutex.
        udevWatch.reset();
        soundWatch.reset();
    });
}

void CaptureDeviceChangeNotifier::stopWatching()
{
    std::shared_ptr<void> soundWatch;
    std::unique_ptr<UdevWatchPrivate> udevWatch;
    {
        std::lock_guard lock(m_state->watchMutex);
        m_state->watching = false;
        soundWatch = std::move(m_state->soundWatch);
        udevWatch = std::move(m_state->udevWatch);
    }
    // Ended without the mutex: the udev thread is joined, the listener
    // removed at the sound server.
    udevWatch.reset();
    soundWatch.reset();
}

bool CaptureDeviceChangeNotifier::isWatching() const
{
    std::lock_guard lock(m_state->watchMutex);
    return m_state->watching;
}

bool CaptureDeviceChangeNotifier::isWatchingCameras() const
{
    std::lock_guard lock(m_state->watchMutex);
    return m_state->udevWatch && m_state->udevWatch->isRunning();
}

void CaptureDeviceChangeNotifier::devicesMayHaveChanged()
{
    std::weak_ptr<State> weakState = m_state;
    m_state->queue->async([weakState] {
        if (const auto state = weakState.lock())
            state->list();
    });
}

void CaptureDeviceChangeNotifier::waitForPendingChanges()
{
    m_state->queue->sync([] {});
}

} // namespace plat
