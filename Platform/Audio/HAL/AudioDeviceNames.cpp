#include "Platform/Audio/HAL/AudioDeviceNames.h"

#include "Platform/Audio/HAL/PulseBackendPrivate.h"

namespace plat::audio {

QString pulseNameForDevice(quint32 deviceId, bool isInput)
{
    auto &backend = detail::PulseBackendPrivate::instance();
    backend.ensureConnected();
    const std::shared_ptr<const detail::DeviceView> view = backend.view();
    const detail::DeviceRecord *device = view->device(deviceId);
    const detail::SideRecord *side = device ? device->side(isInput) : nullptr;
    return side ? QString::fromUtf8(side->paName) : QString();
}

quint32 deviceForPulseName(const QString &pulseName)
{
    auto &backend = detail::PulseBackendPrivate::instance();
    backend.ensureConnected();
    const QByteArray name = pulseName.toUtf8();
    for (const detail::DeviceRecord &device : backend.view()->devices) {
        if ((device.output && device.output->paName == name) || (device.input && device.input->paName == name))
            return device.id;
    }
    return 0;
}

} // namespace plat::audio
