#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Categories/ObjectAdditions.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Capture/CaptureDeviceChangeNotifier.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/EncoderProbe.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <cmath>
#include <map>
#include <mutex>

const QString kQLXCaptureSessionPresetKey = QStringLiteral("kQLXCaptureSessionPresetKey");
const QString kQLXCaptureSessionPresetName = QStringLiteral("kQLXCaptureSessionPresetName");
const QString kQLXCaptureSessionPresetInfo = QStringLiteral("kQLXCaptureSessionPresetInfo");
const QString kAudioCodecLow = QStringLiteral("kAudioCodecLow");
const QString kAudioCodecMed = QStringLiteral("kAudioCodecMed");
const QString kAudioCodecHigh = QStringLiteral("kAudioCodecHigh");
const QString kAudioCodecPCM = QStringLiteral("kAudioCodecPCM");
const QString kQLXAVSystemPrefsAlwaysLoadMuxedCameras = QStringLiteral("alwaysLoadMuxedCameras");
const QString kFileTypeAppleM4A = QStringLiteral("com.quillobrantex.m4a-audio");

namespace qlxavsystem_detail {

QString catalogueLocalizedText(const QString &key, const QString &defaultText)
{
    return LocalizationBundle::mainBundle()->localizedStringForKey(key, defaultText, QStringLiteral("QLXAVFoundation"));
}

struct CataloguePresetText
{
    QString key;
    const char *name;
    const char *tip;
};

const std::vector<CataloguePresetText> &videoPresetTexts()
{
    static const std::vector<CataloguePresetText> texts = {
        {plat::kVideoCodecH264, "H.264", "H.264 - More CPU/Smaller File"},
        {avf_AVVideoCodecHEVC, "HEVC", "HEVC - Very intensive on CPU/Smallest File"},
        {plat::kVideoCodecJPEG, "Photo JPEG", "JPEG - Less CPU/Larger File"},
        {plat::kVideoCodecProRes4444, "Apple ProRes 4444", "Apple ProRes 4444"},
        {plat::kVideoCodecProRes422, "Apple ProRes 422", "Apple ProRes 422"},
    };
    return texts;
}

const std::vector<CataloguePresetText> &audioPresetTexts()
{
    static const std::vector<CataloguePresetText> texts = {
        {kAudioCodecLow, "AAC 44.1k, 64kbps", "Suitable for low quality work, or voice."},
        {kAudioCodecMed, "AAC 44.1k, 128kbps", "Decent quality - music won't sound like it's under water."},
        {kAudioCodecHigh, "AAC 44.1k, 256kbps", "Good quality. Music will sound very nice indeed."},
        {kAudioCodecPCM, "PCM 48k", "Very high quality with no compression artifacts."},
    };
    return texts;
}

const CataloguePresetText *findCatalogueText(const std::vector<CataloguePresetText> &texts, const QString &key)
{
    for (const auto &text : texts) {
        if (text.key == key)
            return &text;
    }
    return nullptr;
}

} // namespace qlxavsystem_detail
using namespace qlxavsystem_detail;

QLXAVSystem &QLXAVSystem::sharedQLXAVSystem()
{
    static QLXAVSystem *shared = new QLXAVSystem();
    return *shared;
}

QLXAVSystem::QLXAVSystem()
{
    constructPresets();
    plat::UserDefaults::standardUserDefaults().registerDefaults({{kQLXAVSystemPrefsAlwaysLoadMuxedCameras, false}});
    for (const QString &name :
         {plat::kCaptureDeviceWasConnectedNotification, plat::kCaptureDeviceWasDisconnectedNotification})
        m_deviceObservations.push_back(plat::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, plat::DispatchQueue::main(), [this](const plat::Notification &) { inputDevicesChanged(); }));
    // Returns at once: the watches are set up on the notifier's queue.
    plat::CaptureDeviceChangeNotifier::shared().startWatching();
}

QLXAVSystem::~QLXAVSystem()
{
    for (plat::ObservationToken &token : m_deviceObservations)
        token.cancel();
}

void QLXAVSystem::inputDevicesChanged()
{
    for (const QString &key :
         {QStringLiteral("availableInputVideoDevices"), QStringLiteral("availableInputAudioDevices"),
          QStringLiteral("availableOutputAudioDevices"), QStringLiteral("availableiOSDevices")})
        ObjectAdditions::changedValueForKey(*this, key);
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Input devices changed");
}

void QLXAVSystem::constructPresets()
{
    for (const auto &text : videoPresetTexts())
        m_videoPresets.append(constructPreset(text.key));
    for (const auto &text : audioPresetTexts())
        m_audioPresets.append(constructAudioPreset(text.key));
}

QVariantMap QLXAVSystem::constructPreset(const QString &codec)
{
    return {{kQLXCaptureSessionPresetKey, codec},
            {kQLXCaptureSessionPresetName, presetDescription(codec)},
            {kQLXCaptureSessionPresetInfo, presetTip(codec)}};
}

QVariantMap QLXAVSystem::constructAudioPreset(const QString &preset)
{
    return {{kQLXCaptureSessionPresetKey, preset},
            {kQLXCaptureSessionPresetName, audioPresetDescription(preset)},
            {kQLXCaptureSessionPresetInfo, audioPresetTip(preset)}};
}

QString QLXAVSystem::presetDescription(const QString &codec)
{
    const CataloguePresetText *text = findCatalogueText(videoPresetTexts(), codec);
    return text ? catalogueLocalizedText(QString::fromUtf8(text->name), QString::fromUtf8(text->name)) : codec;
}

QString QLXAVSystem::presetTip(const QString &codec)
{
    const CataloguePresetText *text = findCatalogueText(videoPresetTexts(), codec);
    return text ? catalogueLocalizedText(QString::fromUtf8(text->tip), QString::fromUtf8(text->tip)) : QString();
}

QString QLXAVSystem::audioPresetDescription(const QString &preset)
{
    const CataloguePresetText *text = findCatalogueText(audioPresetTexts(), preset);
    return text ? catalogueLocalizedText(QString::fromUtf8(text->name), QString::fromUtf8(text->name)) : QString();
}

QString QLXAVSystem::audioPresetTip(const QString &preset)
{
    const CataloguePresetText *text = findCatalogueText(audioPresetTexts(), preset);
    return text ? catalogueLocalizedText(QString::fromUtf8(text->tip), QString::fromUtf8(text->tip)) : QString();
}

QString QLXAVSystem::find(const QString &valueKey, const QString &key, const QList<QVariantMap> &presets)
{
    for (const QVariantMap &entry : presets) {
        if (entry.value(kQLXCaptureSessionPresetKey).toString() == key)
            return entry.value(valueKey).toString();
    }
    return QString();
}

QString QLXAVSystem::videoNameForCodecKey(const QString &codec) const
{
    return find(kQLXCaptureSessionPresetName, codec, m_videoPresets);
}

QString QLXAVSystem::audioNameForCodecKey(const QString &preset) const
{
    return find(kQLXCaptureSessionPresetName, preset, m_audioPresets);
}

QString QLXAVSystem::validateCodecToUseWithRecordingSize(const QString &codec, const QSizeF &sizeInPixels)
{
    if (codec == plat::kVideoCodecH264 && sizeInPixels.width() * sizeInPixels.height() > 9388800.0) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                     "Automatically switching to JPEG since H264 encoding at this size will fail");
        return plat::kVideoCodecJPEG;
    }
    return codec;
}

double QLXAVSystem::bitRateForFormat(const QString &codec, double quality, const QSizeF &frameSize, double fps)
{
    double q = quality;
    if (std::isnan(q) || q > 1)
        q = 1;
    else if (q < 0)
        q = 0;
    const double f = fps == 0 ? 1 : fps;
    const double pixels = frameSize.width() * frameSize.height();
    const double raw = 32 * pixels * f * 8;
    if (codec == plat::kVideoCodecJPEG)
        return raw * (0.0011 + (0.015 - 0.0011) * std::pow(0.27, 10 * (1 - q)));
    if (codec == plat::kVideoCodecProRes4444) {
        const double k = pixels > 2359296 ? 0.0205 : pixels > 921600 ? 0.0234 : pixels > 349920 ? 0.0353 : 0.038;
        return raw * k;
    }
    if (codec == plat::kVideoCodecProRes422)
        return raw * 0.0159;
    if (codec == plat::kVideoCodecH264)
        return (q * 39.5 + 0.5) * 1000000;
    if (codec == avf_AVVideoCodecHEVC)
        return (q * 79.5 + 0.5) * 1000000;
    return 10000;
}

QString QLXAVSystem::describeVideoQuality(const QString &codec, int q)
{
    const bool hevc = codec == avf_AVVideoCodecHEVC;
    if (hevc || codec == plat::kVideoCodecH264) {
        struct Band
        {
            int upTo;
            const char *key;
            const char *fallback;
        };
        static const Band bands[] = {{20, "Low/Very Meh", "Low"}, {35, "Average/Web/Meh", "Web"},
                                     {65, "Good", "Good"},        {85, "Great", "Great"},
                                     {99, "Superb", "Superb"},    {100, "Spectacular", "Spectacular"}};
        for (const Band &band : bands) {
            if (q <= band.upTo) {
                const QString key = (hevc ? QStringLiteral("HEVC ") : QString()) + QString::fromUtf8(band.key);
                return plat::format("%@ (%d%%)", catalogueLocalizedText(key, QString::fromUtf8(band.fallback)), q);
            }
        }
        // Above 100: the top band.
        return plat::format("%@ (%d%%)",
                            catalogueLocalizedText(hevc ? "HEVC Spectacular" : "Spectacular", "Spectacular"), q);
    }
    if (codec == plat::kVideoCodecProRes4444)
        return catalogueLocalizedText("Utmost possible quality", "Utmost possible quality 4444");
    if (codec == plat::kVideoCodecProRes422)
        return catalogueLocalizedText("Fabulous quality (uses less space than ProRes 4444)", "Fabulous quality 422");
    return plat::format("%d%%", q);
}

bool QLXAVSystem::canPerformSoftwareHEVCCompression() { return plat::EncoderProbe::hasSoftwareHEVCEncoder(); }

bool QLXAVSystem::canPerformHardwareHEVCCompression() { return plat::EncoderProbe::canEncodeHEVC(); }

bool QLXAVSystem::canPerformHardwareH264Compression() const { return plat::EncoderProbe::canEncodeH264(); }

bool QLXAVSystem::canOptInToSeeingiOSDevicesAsCameras() { return false; }

void QLXAVSystem::optInToSeeingiOSDevicesAsCameras()
{
    // No iOS devices can be seen as cameras here; nothing to switch on.
}

QString QLXAVSystem::containerForExtension(const QString &extension)
{
    return extension.toLower() == QLatin1String("mp4") ? plat::kFileTypeMPEG4 : plat::kFileTypeQuickTimeMovie;
}

QString QLXAVSystem::extensionForContainerType(const QString &fileType)
{
    if (fileType == plat::kFileTypeQuickTimeMovie)
        return QStringLiteral("mov");
    if (fileType == plat::kFileTypeMPEG4)
        return QStringLiteral("mp4");
    if (fileType == kFileTypeAppleM4V)
        return QStringLiteral("m4v");
    if (fileType == kFileTypeAppleM4A)
        return QStringLiteral("m4a");
    return QString();
}

QString QLXAVSystem::fixExtensionForContainerType(const QString &fileType, const QString &path)
{
    const QString extension = extensionForContainerType(fileType);
    if (fileType.isEmpty() || extension.isEmpty())
        return path;
    const QFileInfo info(path);
    if (info.suffix() == extension)
        return path;
    const QString base = info.suffix().isEmpty() ? path : path.left(path.size() - info.suffix().size() - 1);
    return base + QLatin1Char('.') + extension;
}

QString QLXAVSystem::uniqueNamedURLFor(const QString &path, const QString &name)
{
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\%^&*]"));
    const QFileInfo info(path);
    QString cleanName = name;
    cleanName.replace(unsafe, QStringLiteral("_"));
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('-') + cleanName
           + QStringLiteral(".m4v");
}

QString QLXAVSystem::iosMovieURLFromNormalURL(const QString &path)
{
    return uniqueNamedURLFor(path, QStringLiteral("ios"));
}

std::vector<std::shared_ptr<AudioDevice>> QLXAVSystem::availableQLXOutputAudioDevices()
{
    return AudioDevice::outputDevices();
}

std::vector<plat::CaptureDevicePtr> QLXAVSystem::availableInputAudioDevicesFilteringOutSF2ch(bool filter)
{
    // One listing of the capture devices, looked up by unique identifier.
    std::map<QString, plat::CaptureDevicePtr> captureDevices;
    for (const plat::CaptureDevicePtr &device : plat::CaptureDevice::devices())
        captureDevices.emplace(device->uniqueID(), device);
    std::vector<plat::CaptureDevicePtr> devices;
    for (const auto &device : AudioDevice::inputDevices()) {
        if (!device || (filter && device->isApplicationAudioCaptureDevice()))
            continue;
        const auto it = captureDevices.find(device->deviceUID());
        if (it != captureDevices.end())
            devices.push_back(it->second);
    }
    return devices;
}

std::vector<plat::CaptureDevicePtr> QLXAVSystem::availableInputAudioDevices()
{
    return availableInputAudioDevicesFilteringOutSF2ch(true);
}

std::vector<plat::CaptureDevicePtr> QLXAVSystem::availableInputVideoDevices()
{
    return plat::CaptureDevice::devicesWithMediaType(plat::CaptureMediaType::Video);
}

std::vector<plat::CaptureDevicePtr> QLXAVSystem::availableiOSDevices()
{
    return plat::CaptureDevice::devicesWithMediaType(plat::CaptureMediaType::Muxed);
}

std::vector<plat::CaptureDevicePtr> QLXAVSystem::availableInputVideoDevicesIncludingSF2ch() const
{
    return availableInputAudioDevicesFilteringOutSF2ch(false);
}

QVariantMap QLXMetadata::constructMetadata(const QString &title, const QString &movieFileType)
{
    // QuickTime movies name the track by its display name, others by title;
    // both are stored as the stream's title.
    (void)movieFileType;
    return {{QStringLiteral("title"), title}};
}
