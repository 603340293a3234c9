#pragma once
// Puts the default output back when the application ended while the output
// was switched to the capture device. A registration writes a small record
// (process, user, device to restore) into this user's private temporary
// folder; switching back removes it. When a record is found whose process
// is gone (a crash, a kill), restoreAbandonedSwitch() makes the recorded
// device the default output again, if the capture device is still the
// default, and removes the record. The switcher runs it when it is made,
// so the output is back at the next start at the latest.
//
// The record is only ever read from the private folder (mode 0700) and is
// checked before use: a malformed record is removed and nothing is switched.
//
// Threads: every member may be called from any thread and takes no lock:
// the record is written whole under a temporary name and renamed, so a
// reader sees the old record or the new one. Callers serialise switches
// (the switcher's lock), so register and unregister never race in one
// process.
#include "VortiqAudioCaptureExport.h"

#include "AudioDaemonProtocol.h"

#include <QtCore/QString>

#include <optional>

class VORTIQAUDIOCAPTURE_EXPORT AudioOutputGuard : public AudioDaemonProtocol
{
public:
    struct Record
    {
        qint32 processIdentifier = 0;
        qint32 userIdentifier = 0;
        QString deviceUID;
    };

    static const QString kRecordFileName; // "audio-output-guard"

    // The record lives in `folder`; empty: the private temporary folder.
    explicit AudioOutputGuard(const QString &folder = QString());

    void registerApp(qint32 processIdentifier, qint32 userIdentifier, const QString &defaultAudioDeviceUID) override;
    // Removes the record when it belongs to that process.
    void unregisterApp(qint32 processIdentifier) override;

    std::optional<Record> currentRecord() const;
    // Restores the output of a record whose process is gone; answers whether
    // the default output was changed.
    bool restoreAbandonedSwitch();

    QString recordPath() const;

private:
    static bool processIsAlive(qint32 processIdentifier);
    void removeRecord() const;

    QString m_folder;
};
