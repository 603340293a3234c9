#include "Platform/Capture/CaptureDevice.h"

#include "Platform/Capture/MicrophoneDevicePrivate.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Capture/V4L2CameraDevice.h"

#include <utility>

namespace plat {

CaptureDevice::CaptureDevice(QString uniqueID, QString localizedName, QString modelID, CaptureMediaType mediaType,
                             std::vector<CaptureDeviceFormat> formats)
    : m_uniqueID(std::move(uniqueID))
    , m_localizedName(std::move(localizedName))
    , m_modelID(std::move(modelID))
    , m_mediaType(mediaType)
    , m_formats(std::move(formats))
{
    if (!m_formats.empty()) {
        m_activeFormat = m_formats.front();
        if (!m_activeFormat.frameRateRanges.empty()) {
            m_minFrameDuration = m_activeFormat.frameRateRanges.front().minFrameDuration();
            m_maxFrameDuration = m_activeFormat.frameRateRanges.front().maxFrameDuration();
        }
    }
}

CaptureDevice::~CaptureDevice() = default;

std::vector<CaptureDevicePtr> CaptureDevice::devices()
{
    std::vector<CaptureDevicePtr> all = MicrophoneDevicePrivate::microphones();
    for (const CaptureDevicePtr &camera : V4L2CameraDevice::cameras())
        all.push_back(camera);
    for (const CaptureDevicePtr &device : SyntheticCaptureDevice::registeredDevices())
        all.push_back(device);
    return all;
}

std::vector<CaptureDevicePtr> CaptureDevice::devicesWithMediaType(CaptureMediaType type)
{
    std::vector<CaptureDevicePtr> matching;
    for (const CaptureDevicePtr &device : devices()) {
        if (device->hasMediaType(type))
            matching.push_back(device);
    }
    return matching;
}

CaptureDevicePtr CaptureDevice::deviceWithUniqueID(const QString &uniqueID)
{
    for (const CaptureDevicePtr &device : devices()) {
        if (device->uniqueID() == uniqueID)
            return device;
    }
    return nullptr;
}

CaptureDevicePtr CaptureDevice::defaultDeviceWithMediaType(CaptureMediaType type)
{
    if (type == CaptureMediaType::Audio) {
        if (CaptureDevicePtr device = MicrophoneDevicePrivate::defaultMicrophone())
            return device;
    }
    if (type == CaptureMediaType::Muxed)
        return nullptr;
    const std::vector<CaptureDevicePtr> matching = devicesWithMediaType(type);
    return matching.empty() ? nullptr : matching.front();
}

CaptureDevice::AuthorizationStatus CaptureDevice::authorizationStatusForMediaType(CaptureMediaType)
{
    return Authorized;
}

void CaptureDevice::requestAccessForMediaType(CaptureMediaType type, const std::function<void(bool)> &handler)
{
    if (handler)
        handler(authorizationStatusForMediaType(type) == Authorized);
}

bool CaptureDevice::isConnected() const { return true; }

std::vector<CaptureDeviceFormat> CaptureDevice::formats() const { return m_formats; }

CaptureDeviceFormat CaptureDevice::activeFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_activeFormat;
}

bool CaptureDevice::setActiveFormat(const CaptureDeviceFormat &format, ErrorPtr *error)
{
    bool known = false;
    for (const CaptureDeviceFormat &candidate : m_formats)
        known = known || candidate == format;
    if (!known)
        return fail(
            error,
            Error::make(
                kCaptureErrorDomain, CaptureErrorCode::kFormatNotSupported,
                QStringLiteral("The format %1 is not a format of %2.").arg(format.description(), m_localizedName)));
    std::lock_guard lock(m_mutex);
    if (m_configurationLocks == 0)
        return fail(error,
                    Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceLockedByOther,
                                QStringLiteral("The device %1 is not locked for configuration.").arg(m_localizedName)));
    m_activeFormat = format;
    m_minFrameDuration = format.frameRateRanges.empty() ? MediaTime::invalid()
                                                        : format.frameRateRanges.front().minFrameDuration();
    m_maxFrameDuration = format.frameRateRanges.empty() ? MediaTime::invalid()
                                                        : format.frameRateRanges.front().maxFrameDuration();
    return true;
}

MediaTime CaptureDevice::activeVideoMinFrameDuration() const
{
    std::lock_guard lock(m_mutex);
    return m_minFrameDuration;
}

MediaTime CaptureDevice::activeVideoMaxFrameDuration() const
{
    std::lock_guard lock(m_mutex);
    return m_maxFrameDuration;
}

bool CaptureDevice::checkFrameDurationLocked(const MediaTime &duration, ErrorPtr *error) const
{
    if (m_configurationLocks == 0)
        return fail(error,
                    Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceLockedByOther,
                                QStringLiteral("The device %1 is not locked for configuration.").arg(m_localizedName)));
    if (!duration.isValid())
        return true;
    const double seconds = duration.seconds();
    if (seconds > 0) {
        for (const CaptureFrameRateRange &range : m_activeFormat.frameRateRanges) {
            if (range.contains(1.0 / seconds))
                return true;
        }
    }
    return fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kFormatNotSupported,
                                   QStringLiteral("The frame duration %1 s is outside the ranges of %2.")
                                       .arg(seconds)
                                       .arg(m_activeFormat.description())));
}

bool CaptureDevice::setActiveVideoMinFrameDuration(const MediaTime &duration, ErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    if (!checkFrameDurationLocked(duration, error))
        return false;
    m_minFrameDuration = duration.isValid() || m_activeFormat.frameRateRanges.empty()
                             ? duration
                             : m_activeFormat.frameRateRanges.front().minFrameDuration();
    return true;
}

bool CaptureDevice::setActiveVideoMaxFrameDuration(const MediaTime &duration, ErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    if (!checkFrameDurationLocked(duration, error))
        return false;
    m_maxFrameDuration = duration.isValid() || m_activeFormat.frameRateRanges.empty()
                             ? duration
                             : m_activeFormat.frameRateRanges.front().maxFrameDuration();
    return true;
}

bool CaptureDevice::lockForConfiguration(ErrorPtr *error)
{
    if (!isConnected())
        return fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceNotAvailable,
                                       QStringLiteral("The device %1 is not connected.").arg(m_localizedName)));
    std::lock_guard lock(m_mutex);
    ++m_configurationLocks;
    return true;
}

void CaptureDevice::unlockForConfiguration()
{
    std::lock_guard lock(m_mutex);
    if (m_configurationLocks > 0)
        --m_configurationLocks;
}

bool CaptureDevice::isLockedForConfiguration() const
{
    std::lock_guard lock(m_mutex);
    return m_configurationLocks > 0;
}

QString CaptureDevice::description() const
{
    return QStringLiteral("<CaptureDevice %1 [%2]>").arg(m_localizedName, m_uniqueID);
}

} // namespace plat
