#pragma once
// The input of one capture device (a microphone, a camera, a synthetic
// device).
//
// Immutable once made; any thread.
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureInput.h"

namespace plat {

class PLAT_CAPTURE_EXPORT CaptureDeviceInput final : public CaptureInput
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // Null and *error when the device is null or not connected.
    static std::shared_ptr<CaptureDeviceInput> deviceInputWithDevice(const CaptureDevicePtr &device,
                                                                     ErrorPtr *error = nullptr);
    CaptureDeviceInput(ConstructionKey, CaptureDevicePtr device);

    const CaptureDevicePtr &device() const { return m_device; }
    CaptureMediaType mediaType() const override { return m_device->mediaType(); }
    std::unique_ptr<CaptureSourcePrivate> makeSource(ErrorPtr *error) const override;

private:
    const CaptureDevicePtr m_device;
};

using CaptureDeviceInputPtr = std::shared_ptr<CaptureDeviceInput>;

} // namespace plat
