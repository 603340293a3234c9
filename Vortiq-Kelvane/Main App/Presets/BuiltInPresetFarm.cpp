#include "Presets/BuiltInPresetFarm.h"

#include "Presets/Capabilities.h"

#include "QLXSharedModern/Publication/ExportOption.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimeZone>

namespace {

std::optional<QStringList> &builtInSharingTitlesOverride()
{
    static std::optional<QStringList> titles;
    return titles;
}

QString builtInName(const char *english) { return QCoreApplication::translate("BuiltInPresetFarm", english); }

PresetPtr builtInVideoPreset(const char *name, float captureRate, float outputRate, const QString &size, float quality)
{
    PresetPtr preset = Preset::initWithName(builtInName(name));
    preset->setSelectedVideoCaptureFrameRate(captureRate);
    preset->setOutputVideoCodec(QStringLiteral("automatic"));
    preset->setSelectedOutputVideoFrameRate(outputRate);
    preset->setOutputVideoSize(size);
    preset->setOutputUseRetinaResolution(false);
    preset->setOutputVideoQuality(quality);
    return preset;
}

PresetPtr builtInSharingPreset(const char *name, const QString &service, const QString &size, float quality)
{
    if (!BuiltInPresetFarm::sharingServiceTitles().contains(service))
        return nullptr;
    PresetPtr preset = builtInVideoPreset(name, 30.0f, -2.0f, size, quality);
    preset->setPostRecordingAction(3);
    preset->setNsSharingServiceNameToShareTo(service);
    return preset;
}

} // namespace

void BuiltInPresetFarm::setSharingServiceTitlesForTesting(std::optional<QStringList> titles)
{
    builtInSharingTitlesOverride() = std::move(titles);
}

QStringList BuiltInPresetFarm::sharingServiceTitles()
{
    if (builtInSharingTitlesOverride())
        return *builtInSharingTitlesOverride();
    QStringList titles {QCoreApplication::translate("BuiltInPresetFarm", "YouTube")};
    const QString mail = Capabilities::sharedCapabilities().defaultVideoSharingServiceTitle();
    if (!mail.isEmpty())
        titles << mail;
    return titles;
}

PresetPtr BuiltInPresetFarm::fullSizePreset()
{
    return builtInVideoPreset("Full size", 30.0f, -2.0f, QStringLiteral("same"), 90.0f);
}

PresetPtr BuiltInPresetFarm::tenEightyPeePreset()
{
    return builtInVideoPreset("1080p", 30.0f, -2.0f, kExportPreset1920x1080, 90.0f);
}

PresetPtr BuiltInPresetFarm::sevenTwentyPeePreset()
{
    return builtInVideoPreset("720p", 30.0f, -2.0f, kExportPreset1280x720, 90.0f);
}

PresetPtr BuiltInPresetFarm::fourKPreset()
{
    return builtInVideoPreset("4K", 30.0f, -2.0f, avf_AVAssetExportPreset3840x2160, 90.0f);
}

PresetPtr BuiltInPresetFarm::timelapsePreset()
{
    PresetPtr preset = Preset::initWithName(builtInName("Timelapse"));
    preset->setSelectedVideoCaptureFrameRate(-1.0f);
    preset->setCustomVideoCaptureFrameRate(1);
    preset->setCustomVideoCaptureFrameRateFrequency(1);
    preset->setOutputVideoCodec(QStringLiteral("automatic"));
    preset->setSelectedOutputVideoFrameRate(30.0f);
    preset->setOutputVideoSize(QStringLiteral("same"));
    preset->setOutputUseRetinaResolution(false);
    preset->setOutputVideoQuality(90.0f);
    return preset;
}

PresetPtr BuiltInPresetFarm::screencastPreset()
{
    PresetPtr preset = Preset::initWithName(builtInName("Screencast"));
    preset->setRecordCamera(true);
    preset->setRecordCameraStartPosition(0);
    preset->setRecordCameraPIPState(QVariantMap());
    preset->setStoredValue(Preset::RecordCameraPIPState, QVariant());
    const auto cameras = Capabilities::sharedCapabilities().cameras();
    if (!cameras.empty())
        preset->setSelectedCamera(cameras.front());
    preset->setHideDesktopIcons(true);
    preset->setApplyCompressor(true);
    preset->setStoredValue(Preset::CompressorSettings, QVariant());
    preset->setStartRecordingTimerType(1);
    preset->setStartRecordingDurationQuantity(15);
    preset->setStartRecordingDurationMultiplier(1);
    const QDateTime now = Preset::now();
    preset->setStartRecordingTimeTime(QDateTime(now.date(), QTime(now.time().hour(), 0), now.timeZone()).addSecs(3600));
    preset->setStartRecordingTimeDay(0);
    preset->setShowMousePointer(true);
    preset->setAnimateMouseClicks(true);
    preset->setAnimateMouseClicksAnimationIdentifier(kMouseAnimationCircleFilled);
    preset->setMouseClickAnimationColor(QColor::fromRgbF(0, 1, 0));
    preset->setVisualiseTrackpadGestures(true);
    preset->setVisualiseKeyPresses(true);
    preset->setVisualiseKeyPressesType(1);
    preset->setForceKeysToUppercase(false);
    return preset;
}

PresetPtr BuiltInPresetFarm::shareToYouTubePreset()
{
    return builtInSharingPreset("Share to YouTube", QCoreApplication::translate("BuiltInPresetFarm", "YouTube"),
                                kExportPreset1920x1080, 90.0f);
}

PresetPtr BuiltInPresetFarm::shareToFacebookPreset()
{
    return builtInSharingPreset("Share to Facebook", QStringLiteral("Facebook"), kExportPreset1280x720, 50.0f);
}

PresetPtr BuiltInPresetFarm::sendViaEmailPreset()
{
    return builtInSharingPreset("Send via Email", QStringLiteral("Mail"), kExportPreset960x540, 25.0f);
}

std::vector<PresetPtr> BuiltInPresetFarm::builtInPresets()
{
    std::vector<PresetPtr> presets {fullSizePreset(), tenEightyPeePreset(), sevenTwentyPeePreset(),
                                    fourKPreset(),    screencastPreset(),   timelapsePreset()};
    for (PresetPtr sharing : {shareToYouTubePreset(), shareToFacebookPreset(), sendViaEmailPreset()})
        if (sharing)
            presets.push_back(sharing);
    return presets;
}
