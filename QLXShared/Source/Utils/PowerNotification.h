#pragma once
// Writes a line to the console log whenever the displays power off or on,
// as the X server's DPMS reports it (plat::DisplayPowerMonitor). The X
// server announces nothing ahead, so the lines follow the change by up to
// the monitor's polling interval. Without an X server or without DPMS the
// object stays silent.
//
// Threads: the thread that made it; its monitor polls from that thread's
// event loop and the callback runs there.
#include "QLXSharedExport.h"

#include "Platform/Power/DisplayPowerMonitor.h"

#include <QtCore/QtGlobal>

#include <memory>

// The messages displayPowerNotificationsCallback() handles.
inline constexpr quint32 kDisplayMessageDeviceWillPowerOff = 0xe0000210;
inline constexpr quint32 kDisplayMessageDeviceWillPowerOn = 0xe0000220;

class QLXSHARED_EXPORT PowerNotification
{
public:
    // The process-wide instance, made on the first call (under a lock) on the
    // calling thread, which must run an event loop for it to see changes.
    static PowerNotification &defaultNotifier();

    // Watches the X server's DPMS state.
    PowerNotification();
    // Watches what the reader reports (another source of display power).
    explicit PowerNotification(plat::DisplayPowerMonitor::Reader reader,
                               int pollIntervalMs = plat::DisplayPowerMonitor::kDefaultPollIntervalMs);
    ~PowerNotification();
    PowerNotification(const PowerNotification &) = delete;
    PowerNotification &operator=(const PowerNotification &) = delete;

    // Whether a display power source was found.
    bool isWatching() const { return m_monitor != nullptr; }

private:
    static void announceChange(plat::DisplayPowerState previous, plat::DisplayPowerState current);

    std::unique_ptr<plat::DisplayPowerMonitor> m_monitor;
};

// Handles one display power message: for kDisplayMessageDeviceWillPowerOff
// and kDisplayMessageDeviceWillPowerOn writes its line to the console log;
// nothing for a null messageArgument or any other message.
QLXSHARED_EXPORT void displayPowerNotificationsCallback(void *userInfo, quint32 service, quint32 messageType,
                                                        void *messageArgument);
