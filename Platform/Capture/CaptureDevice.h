#pragma once
// A device that captures pictures or sound: a microphone (an input device of
// the audio hardware layer, PulseAudio sources and the capture device's
// monitor), or a synthetic test device a test registered explicitly
// (SyntheticCaptureDevice). Cameras are the kernel's video capture nodes
// (V4L2CameraDevice); devices of media type muxed (phones and tablets) do not exist here, so
// their lists are empty.
//
// Devices are shared objects: the same unique identifier answers the same
// object for the life of the process while the device exists.
//
// Threads: every member may be called from any thread. The active format,
// frame durations and the configuration lock count are guarded by the
// device's own mutex (a leaf lock: nothing else is taken while it is held).
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureDeviceFormat.h"
#include "Platform/Capture/CaptureTypes.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class CaptureSourcePrivate;
class CaptureDevice;
using CaptureDevicePtr = std::shared_ptr<CaptureDevice>;

class PLAT_CAPTURE_EXPORT CaptureDevice : public std::enable_shared_from_this<CaptureDevice>
{
public:
    virtual ~CaptureDevice();
    CaptureDevice(const CaptureDevice &) = delete;
    CaptureDevice &operator=(const CaptureDevice &) = delete;

    // Every device present now: microphones of the audio hardware layer,
    // cameras (V4L2CameraDevice), then registered synthetic devices.
    static std::vector<CaptureDevicePtr> devices();
    static std::vector<CaptureDevicePtr> devicesWithMediaType(CaptureMediaType type);
    static CaptureDevicePtr deviceWithUniqueID(const QString &uniqueID);
    // The system's default input for audio; the first camera for video; none
    // for muxed.
    static CaptureDevicePtr defaultDeviceWithMediaType(CaptureMediaType type);

    // Capture permission: this desktop has no per-application permission for
    // microphones and cameras, so every media type is authorised.
    enum AuthorizationStatus : qint64 { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
    static AuthorizationStatus authorizationStatusForMediaType(CaptureMediaType type);
    // Calls the handler with the decision (at once, on the calling thread).
    static void requestAccessForMediaType(CaptureMediaType type, const std::function<void(bool granted)> &handler);

    const QString &uniqueID() const { return m_uniqueID; }
    const QString &localizedName() const { return m_localizedName; }
    const QString &modelID() const { return m_modelID; }
    CaptureMediaType mediaType() const { return m_mediaType; }
    bool hasMediaType(CaptureMediaType type) const { return m_mediaType == type; }
    virtual bool isConnected() const;
    virtual bool isSynthetic() const { return false; }
    // The audio hardware layer's id of a microphone (0 for other devices).
    virtual quint32 audioObjectID() const { return 0; }

    std::vector<CaptureDeviceFormat> formats() const;
    CaptureDeviceFormat activeFormat() const;
    // False and *error when the format is not one of formats() or the device
    // is not locked for configuration.
    bool setActiveFormat(const CaptureDeviceFormat &format, ErrorPtr *error = nullptr);
    MediaTime activeVideoMinFrameDuration() const;
    MediaTime activeVideoMaxFrameDuration() const;
    // Within the active format's ranges; false and *error otherwise or when
    // not locked. An invalid time restores the format's default.
    bool setActiveVideoMinFrameDuration(const MediaTime &duration, ErrorPtr *error = nullptr);
    bool setActiveVideoMaxFrameDuration(const MediaTime &duration, ErrorPtr *error = nullptr);

    // Configuration locks are counted; every successful lock needs one unlock.
    bool lockForConfiguration(ErrorPtr *error = nullptr);
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;

    // The source an input of this device runs; null and *error when the
    // device cannot be opened.
    virtual std::unique_ptr<CaptureSourcePrivate> makeSource(ErrorPtr *error) const = 0;

    // "<CaptureDevice name [uniqueID]>"
    QString description() const;

protected:
    CaptureDevice(QString uniqueID, QString localizedName, QString modelID, CaptureMediaType mediaType,
                  std::vector<CaptureDeviceFormat> formats);

private:
    bool checkFrameDurationLocked(const MediaTime &duration, ErrorPtr *error) const;

    const QString m_uniqueID;
    const QString m_localizedName;
    const QString m_modelID;
    const CaptureMediaType m_mediaType;
    const std::vector<CaptureDeviceFormat> m_formats;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    CaptureDeviceFormat m_activeFormat;
    MediaTime m_minFrameDuration;
    MediaTime m_maxFrameDuration;
    int m_configurationLocks = 0;
};

} // namespace plat
