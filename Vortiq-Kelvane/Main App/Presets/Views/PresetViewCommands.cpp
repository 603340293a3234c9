#include "Presets/Views/PresetViewCommands.h"

#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/PresetViewController.h"
#include "Presets/Views/PresetViewServices.h"
#include "Recording/CaptureGuide.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Selection/BorderRectWindow.h"

#include "Platform/Display/ScreenList.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>

namespace PresetViewCommands {

namespace {

std::vector<plat::CaptureDevicePtr> devicesFor(const QString &key)
{
    Capabilities &capabilities = Capabilities::sharedCapabilities();
    if (key == QLatin1String("selectedCamera"))
        return capabilities.cameras();
    if (key == QLatin1String("selectedIOSDevice"))
        return capabilities.iosDevices();
    return capabilities.audioInputDevices();
}

QString listKeyFor(const QString &key)
{
    if (key == QLatin1String("selectedCamera"))
        return QStringLiteral("cameras");
    if (key == QLatin1String("selectedIOSDevice"))
        return QStringLiteral("iosDevices");
    return QStringLiteral("audioInputDevices");
}

void reloadDevicePopup(const std::shared_ptr<Preset> &preset, QComboBox *popup, const QString &key)
{
    const std::vector<plat::CaptureDevicePtr> devices = devicesFor(key);
    popup->clear();
    for (const auto &device : devices)
        popup->addItem(device->localizedName(), device->uniqueID());
    const QString selected = preset ? preset->valueForKey(key).toString() : QString();
    popup->setCurrentIndex(selected.isEmpty() ? -1 : popup->findData(selected));
    popup->setEnabled(preset && !devices.empty());
}

void chooseDevice(const std::shared_ptr<Preset> &preset, QComboBox *popup, const QString &key)
{
    const QString uniqueID = popup->currentData().toString();
    for (const auto &device : devicesFor(key)) {
        if (device->uniqueID() != uniqueID)
            continue;
        if (key == QLatin1String("selectedCamera"))
            preset->setSelectedCamera(device);
        else if (key == QLatin1String("selectedIOSDevice"))
            preset->setSelectedIOSDevice(device);
        else
            preset->setSelectedAudioInputDevice(device);
        return;
    }
}

} // namespace

void bindDevicePopup(PresetViewController &owner, QComboBox *popup, const QString &key,
                     std::function<void()> afterChoice, std::vector<plat::ObservationToken> &tokens)
{
    const QPointer<QComboBox> guarded = popup;
    PresetViewController *view = &owner;
    owner.presetController().bind(popup, {QStringLiteral("selection.") + key},
                                  [view, guarded, key] { reloadDevicePopup(view->preset(), guarded, key); });
    QObject::connect(popup, &QComboBox::activated, popup, [view, guarded, key, afterChoice] {
        const std::shared_ptr<Preset> preset = view->preset();
        if (!preset || !guarded)
            return;
        chooseDevice(preset, guarded, key);
        if (afterChoice)
            afterChoice();
    });
    tokens.push_back(Capabilities::sharedCapabilities().observe(listKeyFor(key), plat::ObservingOption::New,
                                                                [view, guarded, key](const plat::KeyValueChange &) {
                                                                    // The popup goes with the view, and the view with its controller.
                                                                    Serializer::asyncOnMain([view, guarded, key] {
                                                                        if (!guarded)
                                                                            return;
                                                                        const QSignalBlocker blocker(guarded);
                                                                        reloadDevicePopup(view->preset(), guarded, key);
                                                                    });
                                                                }));
}

void selectFullScreen(const std::shared_ptr<Preset> &preset, std::unique_ptr<BorderRectWindow> &areaWindow)
{
    if (!preset)
        return;
    if (Capabilities::sharedCapabilities().screens().size() == 1) {
        const plat::ScreenPtr screen = plat::ScreenList::shared().mainScreen();
        preset->setSelectedScreen(screen);
        preset->setSelectedArea(screen ? QRectF(QPointF(0, 0), screen->frame.size()) : QRectF());
        showArea(preset, areaWindow);
        return;
    }
    openAreaSelection(preset, kSelectScreen);
}

void openAreaSelection(const std::shared_ptr<Preset> &preset, int selectionMode)
{
    if (preset)
        if (const auto &select = PresetViewShell::shared().showSelectAreaWindow)
            select(preset, selectionMode);
}

void showArea(const std::shared_ptr<Preset> &preset, std::unique_ptr<BorderRectWindow> &areaWindow)
{
    if (!preset)
        return;
    areaWindow = BorderRectWindowKelvane::showAreaWindowForPreset(*preset);
    QPalette palette = areaWindow->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0, 1, 0, 0.15));
    areaWindow->setPalette(palette);
    areaWindow->flashBorder();
}

void chooseOutputFolder(const std::shared_ptr<Preset> &preset)
{
    if (!preset)
        return;
    const auto current = preset->outputFileDestination();
    const std::optional<QString> chosen = PresetViewShell::shared().askForFolder(
        current ? current->path() : QString(),
        QCoreApplication::translate("PresetViewCommands", "Choose output destination folder"));
    if (!chosen)
        return;
    plat::ErrorPtr error;
    const auto folder = BookmarkablePath::bookmarkablePathFromString(*chosen, &error);
    if (!folder || !folder->isValid()) {
        if (!error)
            error = plat::Error::make(
                QStringLiteral("BookmarkablePath"), 1,
                QCoreApplication::translate("PresetViewCommands", "The folder “%1” cannot be used.").arg(*chosen));
        PresetViewShell::shared().showError(error);
        return;
    }
    preset->setOutputFileDestination(folder);
}

} // namespace PresetViewCommands
