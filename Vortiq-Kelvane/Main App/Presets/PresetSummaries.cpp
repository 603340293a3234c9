// A preset in words (list summaries, descriptions beside the controls) and
// the radio-button views of its enumerations.
#include "Presets/Preset.h"

#include "Presets/PresetManager.h"

#include "Models/SharingManager.h"

#include "Platform/Media/AssetWriterSettings.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include <QtCore/QCoreApplication>

namespace {
QString presetSummaryText(const char *text) { return QCoreApplication::translate("Preset", text); }

QString presetSummaryPathOf(const std::shared_ptr<BookmarkablePath> &path)
{
    const QString text = path ? path->path() : QString();
    return text.isEmpty() ? presetSummaryText("No image selected.") : text;
}
} // namespace

void Preset::setChangeDesktopBackgroundNone(bool on)
{
    if (on)
        setChangeDesktopBackgroundType(0);
}
void Preset::setChangeDesktopBackgroundToSolidColor(bool on)
{
    if (on)
        setChangeDesktopBackgroundType(1);
}
void Preset::setChangeDesktopBackgroundToImage(bool on)
{
    if (on)
        setChangeDesktopBackgroundType(2);
}
void Preset::setVisualiseAllKeys(bool on)
{
    if (on)
        setVisualiseKeyPressesType(0);
}
void Preset::setVisualiseLastKey(bool on)
{
    if (on)
        setVisualiseKeyPressesType(1);
}
void Preset::setDoNothingAfterRecord(bool on)
{
    if (on)
        setPostRecordingAction(0);
}
void Preset::setEnterEditingModeAfterRecord(bool on)
{
    if (on)
        setPostRecordingAction(1);
}
void Preset::setOpenWithAppAfterRecord(bool on)
{
    if (on)
        setPostRecordingAction(2);
}
void Preset::setShareToServicesAfterRecord(bool on)
{
    if (on)
        setPostRecordingAction(3);
}

plat::SharingServicePtr Preset::nsSharingService() const
{
    const QString title = nsSharingServiceNameToShareTo();
    return title.isEmpty() ? nullptr : SharingManager::sharedManager()->sharingServiceForName(title);
}

void Preset::setNsSharingService(const plat::SharingServicePtr &service)
{
    setNsSharingServiceNameToShareTo(service ? service->title() : QString());
}

bool Preset::requiresAccessibility() const
{
    return animateMouseClicks() || showMouseClickName() || showMouseClickCount() || showMouseClickModifiers()
           || showKeypressesNearMouse() || makeSoundOnMouseClick() || visualiseKeyPresses();
}

void Preset::disableFeaturesRequiringAccessibility()
{
    for (Field f : {AnimateMouseClicks, ShowMouseClickName, ShowMouseClickCount, ShowMouseClickModifiers,
                    ShowKeypressesNearMouse, MakeSoundOnMouseClick, VisualiseKeyPresses})
        store(f, false);
}

bool Preset::isDefault() const
{
    const PresetPtr current = PresetManager::existingSharedManager() ? PresetManager::sharedManager().defaultPreset()
                                                                     : nullptr;
    return current.get() == this;
}

QString Preset::icon() const
{
    return captureFromDisplay() ? QStringLiteral("PresetIconScreen") : QStringLiteral("PresetIconIOS");
}

std::shared_ptr<Preset> Preset::duplicate() const
{
    auto copy = this->copy();
    copy->setName(QCoreApplication::translate("Preset", "%1 copy").arg(copy->name()));
    return copy;
}

QString Preset::description() const
{
    return QString::asprintf("[%p] Preset: ", static_cast<const void *>(this)) + name()
           + QStringLiteral(", def: %1").arg(isDefault() ? 1 : 0);
}

QString Preset::summary() const
{
    QStringList items;
    if (captureFromDisplay()) {
        items << presetSummaryText("Screen");
        if (recordCamera())
            items << presetSummaryText("Camera");
    } else {
        items << presetSummaryText("iOS device");
    }
    if (recordAudioInputDevice())
        items << presetSummaryText("Audio input device");
    if (items.size() == 1 && captureFromDisplay())
        return presetSummaryText("Screen (%1 x %2)")
            .arg(static_cast<int>(selectedArea().width()))
            .arg(static_cast<int>(selectedArea().height()));
    return items.join(QStringLiteral(", "));
}

QString Preset::longSummary() const
{
    if (captureFromDisplay()) {
        const plat::ScreenPtr screen = selectedScreen();
        const QSizeF screenSize = screen ? screen->frame.size() : QSizeF(0, 0);
        const QSizeF area = selectedArea().size();
        if (area == screenSize)
            return presetSummaryText("Full screen, display sized %1 x %2")
                .arg(static_cast<int>(screenSize.width()))
                .arg(static_cast<int>(screenSize.height()));
        return presetSummaryText("Selected area, sized %1 x %2")
            .arg(static_cast<int>(area.width()))
            .arg(static_cast<int>(area.height()));
    }
    if (const auto device = selectedIOSDevice())
        return presetSummaryText("From the iOS device \"%1\"").arg(device->localizedName());
    return presetSummaryText("From a connected iOS device");
}

QString Preset::desktopBackgroundDescription() const { return presetSummaryPathOf(desktopBackground()); }
QString Preset::watermarkImageDescription() const { return presetSummaryPathOf(watermarkImage()); }

QString Preset::applicationAudioString() const
{
    return captureFromDisplay() ? presetSummaryText("Application Audio") : presetSummaryText("Device Audio");
}
QString Preset::recordApplicationAudioString() const
{
    return captureFromDisplay() ? presetSummaryText("Record application audio")
                                : presetSummaryText("Record device audio");
}
QString Preset::monitorApplicationAudioString() const
{
    return captureFromDisplay() ? presetSummaryText("Monitor application audio")
                                : presetSummaryText("Monitor device audio");
}

QString Preset::outputVideoCodecDescription() const
{
    if (outputVideoCodec() != QLatin1String("automatic"))
        return QStringLiteral("");
    return outputVideoCodecActual() == plat::kVideoCodecH264 ? presetSummaryText("H.264 encoding will be used")
                                                             : presetSummaryText("JPEG encoding will be used");
}

QString Preset::outputVideoFrameRateDescription() const
{
    if (!outputFrameRateIsDifferentToCaptureFrameRate())
        return QStringLiteral("");
    const double inverse = 1.0 / frameTimestampMultiplier();
    QString r = QString::asprintf("%.2f", inverse);
    if (r.endsWith(QLatin1Char('0')))
        r = QString::asprintf("%.1f", inverse);
    if (r.endsWith(QLatin1String(".0")))
        r = QString::asprintf("%.0f", inverse);
    if (r == QLatin1String("1"))
        r = QStringLiteral("~1");
    return presetSummaryText("%1 x Capture Frame Rate").arg(r);
}

QString Preset::outputVideoSizeDescription() const
{
    const QSizeF size = outputVideoSizeInPixels();
    if (!captureFromDisplay() && size.width() == 0 && size.height() == 0)
        return presetSummaryText("Waiting for device...");
    return presetSummaryText("%1 x %2").arg(static_cast<int>(size.width())).arg(static_cast<int>(size.height()));
}

QString Preset::outputVideoQualityDescription() const
{
    const QString quality = QLXAVSystem::describeVideoQuality(outputVideoCodecActual(),
                                                              static_cast<int>(outputVideoQuality()));
    const quint64 bytes = estimatedBytesPerMinute();
    const quint64 megabytes = bytes / 1000000;
    QString size;
    QString unit;
    if (bytes < 1001000000ULL) {
        size = QString::asprintf("%.f", static_cast<double>(megabytes));
        unit = QStringLiteral("MB");
    } else {
        size = QString::asprintf("%.2f", static_cast<double>(megabytes) / 1000.0);
        unit = QStringLiteral("GB");
    }
    return presetSummaryText("%1 / estimated %2 %3/min (%4 Mbit/s)")
        .arg(quality, size, unit, QString::asprintf("%.2f", static_cast<double>(megabytes) * 8.0 / 60.0));
}

QString Preset::outputAudioDescription() const
{
    const auto format = outputAudioEncodingFormat();
    switch (format ? format->formatID() : 0) {
    case plat::kAudioFormatIDMPEG4AAC: {
        const qint32 rate = outputAudioBitRate();
        const QString quality = rate > 192000   ? presetSummaryText("Virtually indistinguishable from CD.")
                                : rate > 128000 ? presetSummaryText("Digital broadcast quality, excellent.")
                                                : presetSummaryText("The most common rate for AAC music.");
        return presetSummaryText("Great compression. %1").arg(quality);
    }
    case plat::kAudioFormatIDLinearPCM:
        return presetSummaryText("Uncompressed. Excellent quality, but larger file size.");
    case 0x696d6134: // 'ima4'
        return presetSummaryText("4:1 Compression. Useful primarily for iOS devices.");
    case plat::kAudioFormatIDAppleLossless:
        return presetSummaryText("Excellent quality; slightly fruity. 40-60% the size of PCM.");
    default: return QStringLiteral("");
    }
}
