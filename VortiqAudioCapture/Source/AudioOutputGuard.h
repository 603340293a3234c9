#pragma once
// Puts the default output back when the application ended while the output
// was switched to the capture device. A registration writes a small record
// (process, its start time, the boot, user, device to restore) into this
// user's state folder (Bundle::stateFolder(), $XDG_STATE_HOME/<name>, which
// survives a reboot); switching back removes it. The record is written also
// when no device to restore is known: the first real output (else the
// first other output) is put back then.
//
// restoreAbandonedSwitch() makes the recorded device the default output
// again (when the capture device is still the default) and removes the
// record, when the process that wrote it is gone: not running, or a process
// of that number that started at another time (the number was reused), or
// the record is from an earlier boot. The switcher runs it when it is made,
// so the output is back at the next start at the latest.
// restoreAtExit() does the same for this process's own record; it runs when
// the application quits cleanly while still switched.
//
// The record is only ever read from the state folder (mode 0700) and is
// checked before use: a malformed record is removed and nothing is switched.
//
// Threads: every member may be called from any thread and takes no lock:
// the record is written whole under a temporary name and renamed, so a
// reader sees the old record or the new one. Callers serialise switches
// (the switcher's lock), so register and unregister never race in one
// process. The clean-exit hook runs on the main thread.
#include "VortiqAudioCaptureExport.h"

#include "AudioDaemonProtocol.h"

#include <QtCore/QString>

#include <atomic>
#include <optional>

class VORTIQAUDIOCAPTURE_EXPORT AudioOutputGuard : public AudioDaemonProtocol,
                                                   public std::enable_shared_from_this<AudioOutputGuard>
{
public:
    struct Record
    {
        qint32 processIdentifier = 0;
        qint32 userIdentifier = 0;
        // The process's start, in clock ticks after boot (/proc/<pid>/stat).
        quint64 processStartTime = 0;
        QString bootIdentifier;
        QString deviceUID; // empty when no device to restore was known
    };

    static const QString kRecordFileName; // "audio-output-guard"

    // The record lives in `folder`; empty: the state folder of the bundle.
    explicit AudioOutputGuard(const QString &folder = QString());

    void registerApp(qint32 processIdentifier, qint32 userIdentifier, const QString &defaultAudioDeviceUID) override;
    // Removes the record when it belongs to that process.
    void unregisterApp(qint32 processIdentifier) override;

    std::optional<Record> currentRecord() const;
    // Restores the output of a record whose process is gone; answers whether
    // the default output was changed.
    bool restoreAbandonedSwitch();
    // Restores the output of this process's own record and removes it;
    // answers whether the default output was changed.
    bool restoreAtExit();

    QString recordPath() const;

    // The start time of a running process; nullopt when there is none.
    static std::optional<quint64> processStartTime(qint32 processIdentifier);
    // This boot's identifier (the kernel's random boot id).
    static QString currentBootIdentifier();

private:
    static bool processIsAlive(const Record &record);
    std::optional<Record> readRecord(bool *malformed) const;
    bool restore(const Record &record);
    void removeRecord() const;
    void watchCleanExit();

    QString m_folder;
    std::atomic<bool> m_watchingExit {false};
};
