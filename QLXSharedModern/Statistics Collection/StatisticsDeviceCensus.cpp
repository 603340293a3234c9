#include "QLXSharedModern/Statistics Collection/StatisticsDeviceCensus.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Utils/ScreenNiceDisplay.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

namespace {

const QString kName = QStringLiteral("name");
const QString kId = QStringLiteral("id");
const QString kNumChannels = QStringLiteral("numChannels");

QVariantList audioDevices(const std::vector<AudioDevice::Ptr> &devices, bool recordingSide)
{
    QVariantList entries;
    for (const AudioDevice::Ptr &device : devices) {
        if (!device)
            continue;
        const quint32 channels = recordingSide ? device->recordingChannelCount() : device->playbackChannelCount();
        entries.append(
            QVariantMap {{kName, device->deviceName()}, {kId, device->deviceUID()}, {kNumChannels, channels}});
    }
    return entries;
}

// The capabilities of a V4L2 device; false when it is none.
bool queryCapabilities(const QString &path, v4l2_capability *capability)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::memset(capability, 0, sizeof *capability);
    const bool answered = ::ioctl(fd, VIDIOC_QUERYCAP, capability) == 0;
    ::close(fd);
    return answered;
}

QString fixedText(const __u8 *text, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text),
                             qsizetype(::strnlen(reinterpret_cast<const char *>(text), size)));
}

} // namespace

QVariantList StatisticsDeviceCensus::screens()
{
    QVariantList screens;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return screens;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        screens.append(QVariantMap {{kName, ScreenNiceDisplay::humanReadableName(screen)},
                                    {QStringLiteral("width"), frame.width()},
                                    {QStringLiteral("height"), frame.height()}});
    }
    return screens;
}

QVariantList StatisticsDeviceCensus::audioInputDevices() { return audioDevices(AudioDevice::inputDevices(), true); }

QVariantList StatisticsDeviceCensus::audioOutputDevices() { return audioDevices(AudioDevice::outputDevices(), false); }

QVariantList StatisticsDeviceCensus::videoInputDevices()
{
    QVariantList devices;
    const QDir folder(QStringLiteral("/dev"));
    const QStringList nodes = folder.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString &node : nodes) {
        v4l2_capability capability {};
        if (!queryCapabilities(folder.filePath(node), &capability))
            continue;
        const __u32 caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                            : capability.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
            continue;
        devices.append(QVariantMap {{kName, fixedText(capability.card, sizeof capability.card)},
                                    {kId, fixedText(capability.bus_info, sizeof capability.bus_info)}});
    }
    return devices;
}

QVariantList StatisticsDeviceCensus::iosDevices() { return QVariantList(); }
