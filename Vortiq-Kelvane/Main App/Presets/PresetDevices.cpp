// What a preset captures: its screen and area, and its camera, iOS device and
// audio input device, each found again from a stack of identifiers (most
// recent first; the first connected one is the selection).
#include "Presets/Preset.h"

#include "Presets/Capabilities.h"
#include "Presets/PresetAudioMapping.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/UndoManager.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/AppKit/ScreenUniqueID.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include <QtCore/QCoreApplication>

namespace {
const QString kPresetDevicesScreenKey = QStringLiteral("screen");
const QString kPresetDevicesAreaKey = QStringLiteral("area");
const QString kPresetDevicesFullscreenKey = QStringLiteral("fullscreen");

QSizeF presetDevicesScreenSize(const plat::ScreenPtr &screen) { return screen ? screen->frame.size() : QSizeF(0, 0); }
} // namespace

// --- Screen and area -------------------------------------------------------------

plat::ScreenPtr Preset::selectedScreen() const
{
    const QVariantMap info = selectedScreenID();
    if (info.isEmpty())
        return nullptr;
    return ScreenUniqueID::screenFromInfo(info);
}

void Preset::setSelectedScreen(const plat::ScreenPtr &screen)
{
    willChange(QStringLiteral("selectedScreen"));
    store(SelectedScreenID, screen ? QVariant(ScreenUniqueID::screenInfo(*screen)) : QVariant());
    didChange(QStringLiteral("selectedScreen"));
}

bool Preset::isSelectedScreenAvailable() const
{
    const QVariantMap info = selectedScreenID();
    return !info.isEmpty() && ScreenUniqueID::isScreenAvailable(info);
}

void Preset::setCaptureFromDisplay(bool value)
{
    store(CaptureFromDisplay, value);
    if (!value && selectedArea().isEmpty()) {
        setSelectedArea(QRectF(QPointF(0, 0), presetDevicesScreenSize(selectedScreen())));
        setSelectedAreaIsFullscreen(true);
    }
}

void Preset::setSelectedArea(const QRectF &area)
{
    if (area == selectedArea() && !area.isEmpty())
        return;
    store(SelectedArea, area);
    QLXLogInArea(kLoggingCoordinates, kQLXLogFlagInfo, kQLXLogAsync, "Updated preset %@ to have selected area %@",
                 name(), ScreenUniqueID::stringFromRect(area));
    if (area.width() <= 0 || area.height() <= 0) {
        const plat::ScreenPtr screen = selectedScreen();
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Selected area for preset was set to an empty rect. Defaulted to the whole screen of %@",
               screen ? screen->displayName : QStringLiteral("(no screen)"));
        store(SelectedArea, QRectF(QPointF(0, 0), presetDevicesScreenSize(screen)));
        setSelectedAreaIsFullscreen(true);
    }
}

std::shared_ptr<ZephroRect> Preset::selectedAreaRect() const
{
    const plat::ScreenPtr screen = selectedScreen();
    const double backing = outputUseRetinaResolution() && screen ? screen->backingScaleFactor : 1.0;
    return ZephroRect::rectWithPoints(selectedArea(), backing, 1.0);
}

QString Preset::selectedAreaString() const
{
    QSizeF size = selectedArea().size();
    if (!captureFromDisplay()) {
        size = lastKnownIOSDeviceScreenSize();
        if (size.width() <= 0 || size.height() <= 0)
            return QString();
    }
    return QCoreApplication::translate("Preset", "%1 x %2")
        .arg(static_cast<int>(size.width()))
        .arg(static_cast<int>(size.height()));
}

QRectF Preset::validatedSelectedAreaUsing(const plat::ScreenPtr &screen) const
{
    const QRectF bounds(QPointF(0, 0), presetDevicesScreenSize(screen));
    // A full-screen area is the whole screen from its own origin; keeping an
    // older origin would put part of the area off the display.
    if (selectedAreaIsFullscreen())
        return bounds;
    const QRectF clipped = selectedArea().intersected(bounds);
    return clipped.isValid() ? clipped : QRectF();
}

bool Preset::selectedAreasDiffer(const QRectF &a, const QRectF &b)
{
    const double tolerance = 1.0;
    return std::abs(a.x() - b.x()) > tolerance || std::abs(a.y() - b.y()) > tolerance
           || std::abs(a.width() - b.width()) > tolerance || std::abs(a.height() - b.height()) > tolerance;
}

QVariantMap Preset::previousScreenAndAreaSettings() const
{
    QVariantMap settings;
    if (selectedScreen())
        settings.insert(kPresetDevicesScreenKey, selectedScreenID());
    settings.insert(kPresetDevicesFullscreenKey, selectedAreaIsFullscreen());
    settings.insert(kPresetDevicesAreaKey, selectedArea());
    return settings;
}

void Preset::setSelectedScreenAndAreaBackUsing(const QVariantMap &settings)
{
    const QVariantMap current = previousScreenAndAreaSettings();
    const plat::ScreenPtr screen = settings.contains(kPresetDevicesScreenKey)
                                       ? ScreenUniqueID::screenFromInfo(settings.value(kPresetDevicesScreenKey).toMap())
                                       : nullptr;
    const QRectF area = settings.value(kPresetDevicesAreaKey).toRectF();
    const bool fullscreen = settings.value(kPresetDevicesFullscreenKey).toBool();
    const auto liveProject = project();
    const auto undo = liveProject ? liveProject->undoManager() : nullptr;
    if (!screen || area.isEmpty() || !undo)
        return;
    setSelectedScreen(screen);
    setSelectedArea(area);
    setSelectedAreaIsFullscreen(fullscreen);
    undo->registerUndoWithTarget<Preset>(
        shared_from_this(), [current](Preset &preset) { preset.setSelectedScreenAndAreaBackUsing(current); });
}

void Preset::presetBeingSelected()
{
    const plat::ScreenPtr screen = selectedScreen();
    if (!screen) {
        const plat::ScreenPtr mainScreen = plat::ScreenList::shared().mainScreen();
        setSelectedScreen(mainScreen);
        setSelectedArea(QRectF(QPointF(0, 0), presetDevicesScreenSize(mainScreen)));
        setSelectedAreaIsFullscreen(true);
        return;
    }
    const QRectF validated = validatedSelectedAreaUsing(screen);
    if (selectedAreasDiffer(validated, selectedArea())) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Preset %@ area modified from %@ -> %@", name(),
               ScreenUniqueID::stringFromRect(selectedArea()), ScreenUniqueID::stringFromRect(validated));
        setSelectedArea(validated);
    }
}

void Preset::presetBeingUnselected() {}

// --- Device stacks ---------------------------------------------------------------

namespace {
thread_local Preset::DeviceSnapshot *t_presetDeviceSnapshot = nullptr;
} // namespace

Preset::DeviceSnapshot::DeviceSnapshot()
    : m_outer(t_presetDeviceSnapshot)
{
    if (m_outer) {
        m_all = m_outer->m_all;
        m_cameras = m_outer->m_cameras;
        m_iosDevices = m_outer->m_iosDevices;
        m_audioInputs = m_outer->m_audioInputs;
    } else {
        Capabilities &capabilities = Capabilities::sharedCapabilities();
        m_all = plat::CaptureDevice::devices();
        m_cameras = capabilities.cameras();
        m_iosDevices = capabilities.iosDevices();
        m_audioInputs = capabilities.audioInputDevices();
    }
    t_presetDeviceSnapshot = this;
}

Preset::DeviceSnapshot::~DeviceSnapshot() { t_presetDeviceSnapshot = m_outer; }

Preset::DeviceSnapshot *Preset::currentDeviceSnapshot() { return t_presetDeviceSnapshot; }

plat::CaptureDevicePtr Preset::firstConnected(Field stack) const
{
    const QStringList identifiers = storedValue(stack).toStringList();
    if (identifiers.isEmpty())
        return nullptr;
    // One look at the connected devices for the whole stack.
    const DeviceSnapshot *snapshot = currentDeviceSnapshot();
    const std::vector<plat::CaptureDevicePtr> fresh = snapshot ? std::vector<plat::CaptureDevicePtr>()
                                                               : plat::CaptureDevice::devices();
    const std::vector<plat::CaptureDevicePtr> &devices = snapshot ? snapshot->m_all : fresh;
    for (const QString &identifier : identifiers)
        for (const plat::CaptureDevicePtr &device : devices)
            if (device->uniqueID() == identifier)
                return device;
    return nullptr;
}

void Preset::pushIdentifier(Field stack, const QString &identifier)
{
    QStringList identifiers = storedValue(stack).toStringList();
    identifiers.removeAll(identifier);
    identifiers.prepend(identifier);
    store(stack, identifiers);
}

void Preset::selectFirstDevice(Field stack)
{
    Capabilities &capabilities = Capabilities::sharedCapabilities();
    const DeviceSnapshot *snapshot = currentDeviceSnapshot();
    switch (stack) {
    case SelectedCameraIDStack:
        if (const auto list = snapshot ? snapshot->m_cameras : capabilities.cameras(); !list.empty())
            setSelectedCamera(list.front());
        break;
    case SelectedIOSDeviceIDStack:
        if (const auto list = snapshot ? snapshot->m_iosDevices : capabilities.iosDevices(); !list.empty())
            setSelectedIOSDevice(list.front());
        break;
    case SelectedAudioInputDeviceIDStack:
        if (const auto list = snapshot ? snapshot->m_audioInputs : capabilities.audioInputDevices(); !list.empty())
            setSelectedAudioInputDevice(list.front());
        break;
    default: break;
    }
}

plat::CaptureDevicePtr Preset::selectedIOSDevice() const { return firstConnected(SelectedIOSDeviceIDStack); }

void Preset::setSelectedIOSDevice(const plat::CaptureDevicePtr &device)
{
    if (!device || device->uniqueID().isEmpty())
        return;
    willChange(QStringLiteral("selectedIOSDevice"));
    pushIdentifier(SelectedIOSDeviceIDStack, device->uniqueID());
    didChange(QStringLiteral("selectedIOSDevice"));
}

void Preset::updateLastKnownIOSDeviceScreenSize(const QSizeF &size)
{
    if (size.width() <= 0 || size.height() <= 0 || size == lastKnownIOSDeviceScreenSize())
        return;
    setLastKnownIOSDeviceScreenSize(size);
}

plat::CaptureDevicePtr Preset::selectedCamera() const { return firstConnected(SelectedCameraIDStack); }

void Preset::setSelectedCamera(const plat::CaptureDevicePtr &device)
{
    if (!device || device->uniqueID().isEmpty())
        return;
    willChange(QStringLiteral("selectedCamera"));
    pushIdentifier(SelectedCameraIDStack, device->uniqueID());
    didChange(QStringLiteral("selectedCamera"));
}

std::shared_ptr<ZephroSize> Preset::selectedCameraSizeFromFormat() const
{
    const plat::CaptureDevicePtr camera = selectedCamera();
    if (!camera)
        return nullptr;
    const plat::CaptureDeviceFormat format = camera->activeFormat();
    if (format.mediaType != plat::CaptureMediaType::Video && format.mediaType != plat::CaptureMediaType::Muxed)
        return nullptr;
    return ZephroSize::sizeWithPoints(QSizeF(format.dimensions), 1.0);
}

bool Preset::recordingCamera() const { return captureFromDisplay() && recordCamera() && selectedCamera(); }

void Preset::setRecordingCamera(bool) {}

plat::CaptureDevicePtr Preset::selectedAudioInputDevice() const
{
    return firstConnected(SelectedAudioInputDeviceIDStack);
}

void Preset::setSelectedAudioInputDevice(const plat::CaptureDevicePtr &device)
{
    if (!device || device->uniqueID().isEmpty())
        return;
    const plat::CaptureDevicePtr current = selectedAudioInputDevice();
    const bool same = current && current->uniqueID() == device->uniqueID();
    willChange(QStringLiteral("selectedAudioInputDevice"));
    pushIdentifier(SelectedAudioInputDeviceIDStack, device->uniqueID());
    didChange(QStringLiteral("selectedAudioInputDevice"));
    if (!same)
        recalculateAudioInputDeviceChannelMapping();
}

std::shared_ptr<AudioDevice> Preset::selectedAudioInputAudioDevice() const
{
    const plat::CaptureDevicePtr device = selectedAudioInputDevice();
    return device ? AudioDevice::deviceForCoreAudioUID(device->uniqueID()) : nullptr;
}

std::shared_ptr<PresetAudioMapping> Preset::defaultAudioInputDeviceChannelMapping() const
{
    const auto device = selectedAudioInputAudioDevice();
    if (!device)
        return nullptr;
    const auto layout = outputAudioChannelLayout();
    const quint32 channels = device->recordingChannelCount();
    plat::ErrorPtr error;
    auto mapping = PresetAudioMapping::mappingForEncodingLayout(layout, channels, &error);
    if (!mapping)
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync,
                     "Error generating default %d-channel mapping for %@: %@", static_cast<int>(channels),
                     layout ? layout->description() : QStringLiteral("(nil)"), error);
    return mapping;
}

void Preset::recalculateAudioInputDeviceChannelMapping()
{
    const auto old = audioInputDeviceChannelMapping();
    const auto fresh = defaultAudioInputDeviceChannelMapping();
    if (old && fresh) {
        for (quint32 i = 0; i < old->numChannels() && i < fresh->numChannels(); ++i) {
            fresh->channelAtIndex(i)->setVolume(old->channelAtIndex(i)->volume());
            fresh->channelAtIndex(i)->setMuted(old->channelAtIndex(i)->muted());
        }
    }
    QLXLogInArea(kLoggingAudioChanged, kQLXLogFlagInfo, kQLXLogAsync, "Updating preview mapping to: %@",
                 fresh ? fresh->description() : QStringLiteral("(nil)"));
    setAudioInputDeviceChannelMapping(fresh);
}
