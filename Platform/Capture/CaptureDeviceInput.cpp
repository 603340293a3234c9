#include "Platform/Capture/CaptureDeviceInput.h"

#include "Platform/Capture/CaptureSourcePrivate.h"

namespace plat {

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::deviceInputWithDevice(const CaptureDevicePtr &device,
                                                                              ErrorPtr *error)
{
    if (!device) {
        fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceNotAvailable,
                                QStringLiteral("No device was given for the input.")));
        return nullptr;
    }
    if (!device->isConnected()) {
        fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceNotAvailable,
                                QStringLiteral("The device %1 is not connected.").arg(device->localizedName())));
        return nullptr;
    }
    return std::make_shared<CaptureDeviceInput>(ConstructionKey {}, device);
}

CaptureDeviceInput::CaptureDeviceInput(ConstructionKey, CaptureDevicePtr device)
    : m_device(std::move(device))
{}

std::unique_ptr<CaptureSourcePrivate> CaptureDeviceInput::makeSource(ErrorPtr *error) const
{
    return m_device->makeSource(error);
}

} // namespace plat
