#pragma once
// What the output switcher tells the audio guard: that this application
// switched the default output to the capture device (with the device to
// restore), and that it switched back. One-way messages; nothing is
// answered.
#include "VortiqAudioCaptureExport.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

class VORTIQAUDIOCAPTURE_EXPORT AudioDaemonProtocol
{
public:
    virtual ~AudioDaemonProtocol() = default;
    virtual void registerApp(qint32 processIdentifier, qint32 userIdentifier, const QString &defaultAudioDeviceUID) = 0;
    virtual void unregisterApp(qint32 processIdentifier) = 0;
};
