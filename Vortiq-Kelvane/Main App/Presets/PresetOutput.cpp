// The recorded movie: frame durations and rates, sizes, the codec actually
// used, the size estimate, the container and the audio format with the
// movie writer's audio settings.
#include "Presets/Preset.h"

#include "Presets/Capabilities.h"
#include "Presets/PresetAudioMapping.h"

#include "Platform/Media/AssetWriterSettings.h"
#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Publication/ExportOption.h"

#include <cmath>

namespace {

constexpr quint32 kPresetOutputIMA4 = 0x696d6134; // 'ima4'
constexpr quint32 kPresetOutputStereoLayoutTag = (101u << 16) | 2u;
const QString kPresetOutputBitDepthHintKey = QStringLiteral("AVEncoderBitDepthHintKey");

struct PresetOutputRelativeSize
{
    const char *name;
    double factor;
};
constexpr PresetOutputRelativeSize kPresetOutputRelativeSizes[] = {
    {"same", 1.0}, {"threequarter", 0.75}, {"twothird", 0.66666}, {"half", 0.5}, {"third", 0.33333}, {"quarter", 0.25},
};

std::optional<double> presetOutputRelativeFactor(const QString &size)
{
    for (const auto &entry : kPresetOutputRelativeSizes)
        if (size == QLatin1String(entry.name))
            return entry.factor;
    return std::nullopt;
}

std::optional<QSizeF> presetOutputFixedSize(const QString &size)
{
    if (size == avf_AVAssetExportPreset3840x2160)
        return QSizeF(3840, 2160);
    if (size == kExportPreset1920x1080)
        return QSizeF(1920, 1080);
    if (size == kExportPreset1280x720)
        return QSizeF(1280, 720);
    if (size == kExportPreset960x540)
        return QSizeF(960, 540);
    if (size == kExportPreset640x480)
        return QSizeF(640, 480);
    return std::nullopt;
}

// rate x 1000 in single precision, truncated.
qint32 presetOutputTimescale(float rate) { return static_cast<qint32>(std::trunc(rate * 1000.0f)); }

quint32 presetOutputChannels(const std::shared_ptr<QLXAudioChannelLayout> &layout)
{
    return layout ? layout->channels() : 0;
}

} // namespace

// --- Frame rates ---------------------------------------------------------------

bool Preset::usingCustomVideoCaptureFrameRate() const { return selectedVideoCaptureFrameRate() == -1.0f; }

plat::MediaTime Preset::videoCaptureFrameDuration() const
{
    if (usingCustomVideoCaptureFrameRate())
        return plat::MediaTime::make(static_cast<qint64>(customVideoCaptureFrameRateFrequency()) * 1000,
                                     customVideoCaptureFrameRate() * 1000);
    return plat::MediaTime::make(1000, presetOutputTimescale(selectedVideoCaptureFrameRate()));
}

double Preset::videoCaptureFrameRate() const { return 1.0 / videoCaptureFrameDuration().seconds(); }

bool Preset::usingCustomOutputVideoFrameRate() const { return selectedOutputVideoFrameRate() == -1.0f; }

plat::MediaTime Preset::outputVideoFrameDuration() const
{
    const float rate = selectedOutputVideoFrameRate();
    if (rate == -2.0f)
        return videoCaptureFrameDuration();
    if (rate == -1.0f)
        return plat::MediaTime::make(static_cast<qint64>(customOutputVideoFrameRateFrequency()) * 1000,
                                     customOutputVideoFrameRate() * 1000);
    return plat::MediaTime::make(1000, presetOutputTimescale(rate));
}

double Preset::outputVideoFrameRate() const { return 1.0 / outputVideoFrameDuration().seconds(); }

QString Preset::outputVideoFrameRateString() const
{
    const double rate = outputVideoFrameRate();
    return std::ceil(rate) == rate ? QString::asprintf("%.0f fps", rate) : QString::asprintf("%.2f fps", rate);
}

double Preset::frameTimestampMultiplier() const
{
    if (selectedOutputVideoFrameRate() == -2.0f)
        return 1.0;
    return videoCaptureFrameRate() / outputVideoFrameRate();
}

bool Preset::outputFrameRateIsDifferentToCaptureFrameRate() const
{
    if (selectedOutputVideoFrameRate() == -2.0f)
        return false;
    if (selectedOutputVideoFrameRate() == selectedVideoCaptureFrameRate() && selectedVideoCaptureFrameRate() != -1.0f)
        return false;
    return videoCaptureFrameDuration().compare(outputVideoFrameDuration()) != 0;
}

// --- Sizes -----------------------------------------------------------------------

bool Preset::outputVideoSizeDependsOnInputSize() const
{
    return presetOutputRelativeFactor(outputVideoSize()).has_value();
}

QSizeF Preset::encodingSizeInPixels() const
{
    if (!captureFromDisplay())
        return lastKnownIOSDeviceScreenSize();
    QSizeF size = selectedArea().size();
    if (outputUseRetinaResolution())
        if (const plat::ScreenPtr screen = selectedScreen())
            size *= screen->backingScaleFactor;
    return size;
}

QSizeF Preset::outputVideoSizeInPixels() const
{
    const QString size = outputVideoSize();
    if (const auto factor = presetOutputRelativeFactor(size))
        return encodingSizeInPixels() * *factor;
    if (const auto fixed = presetOutputFixedSize(size))
        return *fixed;
    return QSizeF(0, 0);
}

bool Preset::outputVideoSizeNeedsVerticalHeightAdjustment() const
{
    if (outputVideoSize() == QLatin1String("same"))
        return false;
    return static_cast<qint64>(selectedArea().height()) % 2 != 0;
}

bool Preset::canUseRetinaResolution() const
{
    if (!outputVideoSizeDependsOnInputSize() || !captureFromDisplay())
        return false;
    const plat::ScreenPtr screen = selectedScreen();
    return screen && screen->backingScaleFactor != 1.0;
}

// --- Codec and quality ---------------------------------------------------------

QString Preset::outputVideoCodecActual() const
{
    QString codec = outputVideoCodec();
    if (codec == QLatin1String("automatic"))
        codec = QLXAVSystem::sharedQLXAVSystem().canPerformHardwareH264Compression() ? plat::kVideoCodecH264
                                                                                     : plat::kVideoCodecJPEG;
    return QLXAVSystem::validateCodecToUseWithRecordingSize(codec, outputVideoSizeInPixels());
}

bool Preset::outputVideoCodecIsProRes() const
{
    const QString codec = outputVideoCodec();
    return codec == plat::kVideoCodecProRes4444 || codec == plat::kVideoCodecProRes422;
}

bool Preset::canSelectOutputVideoQuality() const
{
    const QString codec = outputVideoCodecActual();
    return codec == plat::kVideoCodecH264 || codec == plat::kVideoCodecJPEG;
}

float Preset::outputVideoQuality() const { return canSelectOutputVideoQuality() ? storedOutputVideoQuality() : 100.0f; }

quint64 Preset::estimatedBytesPerMinute() const
{
    const double video = QLXAVSystem::bitRateForFormat(outputVideoCodecActual(), outputVideoQuality() / 100.0,
                                                       outputVideoSizeInPixels(), outputVideoFrameRate());
    const auto format = outputAudioEncodingFormat();
    const quint32 id = format ? format->formatID() : 0;
    const double rate = outputAudioSampleRate();
    const double channels = presetOutputChannels(outputAudioChannelLayout());
    double audio = 0;
    if (id == plat::kAudioFormatIDMPEG4AAC)
        audio = outputAudioBitRate();
    else if (id == plat::kAudioFormatIDAppleLossless)
        audio = rate * channels * 16;
    else if (id == kPresetOutputIMA4)
        audio = rate * 8;
    else if (id == plat::kAudioFormatIDLinearPCM)
        audio = rate * channels * 32;
    double bytes = video * 60 * 0.125;
    if (recordAudioInputDevice())
        bytes += audio * 60 * 0.125;
    // The application's sound is a track of its own, always stereo at the
    // preset's format; the free-space check must count it too.
    if (recordApplicationAudio() && captureFromDisplay()) {
        double appAudio = 0;
        if (id == plat::kAudioFormatIDMPEG4AAC)
            appAudio = outputAudioBitRate();
        else if (id == plat::kAudioFormatIDAppleLossless)
            appAudio = rate * 2 * 16;
        else if (id == kPresetOutputIMA4)
            appAudio = rate * 8;
        else if (id == plat::kAudioFormatIDLinearPCM)
            appAudio = rate * 2 * 32;
        bytes += appAudio * 60 * 0.125;
    }
    return bytes > 0 ? static_cast<quint64>(bytes) : 0;
}

// --- Container -----------------------------------------------------------------

bool Preset::outputContainerIsQuicktime() const { return outputFileContainer() == plat::kFileTypeQuickTimeMovie; }
bool Preset::outputContainerIsMPEG4() const { return outputFileContainer() == plat::kFileTypeMPEG4; }
void Preset::setOutputContainerIsQuicktime(bool) { setOutputFileContainer(plat::kFileTypeQuickTimeMovie); }
void Preset::setOutputContainerIsMPEG4(bool) { setOutputFileContainer(plat::kFileTypeMPEG4); }

void Preset::setOutputFileContainer(const QString &container)
{
    if (container != outputFileContainer() || !storedValue(OutputFileContainer).isValid())
        store(OutputFileContainer, container.isNull() ? QVariant() : QVariant(container));
    if (outputContainerIsMPEG4()) {
        if (outputVideoCodecIsProRes())
            setOutputVideoCodec(QStringLiteral("automatic"));
        if (!mergeAudioTracks())
            setOutputAudioEncodingFormat(QLXAudioFormat::formatWithID(plat::kAudioFormatIDMPEG4AAC));
    }
}

// --- Audio -------------------------------------------------------------------------

std::vector<std::shared_ptr<QLXAudioChannelLayout>> Preset::availableOutputAudioChannelLayouts() const
{
    const auto format = outputAudioEncodingFormat();
    if (!format)
        return {};
    plat::ErrorPtr error;
    const auto layouts = QLXAudioFormat::formatWithID(format->formatID())->allPossibleEncodingChannelLayouts(&error);
    if (!layouts) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Error getting possible channel layouts for %@: %@",
                     format->description(), error);
        return {};
    }
    return *layouts;
}

std::shared_ptr<QLXAudioChannelLayout> Preset::defaultAudioChannelLayoutForEncodingFormat() const
{
    const auto format = outputAudioEncodingFormat();
    if (!format)
        return nullptr;
    const auto fresh = QLXAudioFormat::formatWithID(format->formatID());
    if (const auto device = selectedAudioInputAudioDevice()) {
        const quint32 n = device->recordingChannelCount();
        const auto layouts = fresh->possibleEncodingChannelLayouts(n < 3 ? 2 : n);
        if (layouts && !layouts->empty())
            return layouts->front();
    }
    if (const auto stereo = fresh->possibleEncodingChannelLayouts(2); stereo && !stereo->empty())
        return stereo->front();
    const auto all = availableOutputAudioChannelLayouts();
    return all.empty() ? nullptr : all.front();
}

void Preset::setOutputAudioEncodingFormat(const std::shared_ptr<QLXAudioFormat> &format)
{
    store(OutputAudioEncodingFormat, plat::variantFromObject(format));
    if (!format)
        return;
    if (format->formatID() != plat::kAudioFormatIDMPEG4AAC) {
        setOutputAudioBitRate(0);
    } else if (outputAudioBitRate() < 1) {
        const QList<qint64> rates = Capabilities::sharedCapabilities().outputAudioBitRatesForPreset(*this);
        if (!rates.isEmpty())
            setOutputAudioBitRate(static_cast<qint32>(rates.first()));
    }
    const auto layout = outputAudioChannelLayout();
    bool available = false;
    for (const auto &candidate : availableOutputAudioChannelLayouts())
        if (layout && candidate && candidate->isEqual(*layout))
            available = true;
    if (!available)
        setOutputAudioChannelLayout(defaultAudioChannelLayoutForEncodingFormat());
    plat::ErrorPtr error;
    const quint32 validated = format->validateSampleRate(static_cast<quint32>(qMax(0, outputAudioSampleRate())),
                                                         &error);
    if (!error && static_cast<qint32>(validated) != outputAudioSampleRate())
        setOutputAudioSampleRate(static_cast<qint32>(validated));
}

void Preset::setOutputAudioChannelLayout(const std::shared_ptr<QLXAudioChannelLayout> &layout)
{
    const auto old = outputAudioChannelLayout();
    const bool differ = !(old && layout && old->isEqual(*layout)) && (old || layout);
    store(OutputAudioChannelLayout, plat::variantFromObject(layout));
    if (!differ)
        return;
    recalculateAudioInputDeviceChannelMapping();
    const auto format = outputAudioEncodingFormat();
    if (format && format->formatID() == plat::kAudioFormatIDMPEG4AAC)
        setOutputAudioBitRate(static_cast<qint32>(
            qMax<quint32>(static_cast<quint32>(qMax(0, outputAudioBitRate())),
                          QLXAudioFormat::minimumBitRateForNumberOfChannels(presetOutputChannels(layout)))));
}

void Preset::setMergeAudioTracks(bool merge)
{
    store(MergeAudioTracks, merge);
    if (merge) {
        QVariantMap saved;
        if (const auto format = outputAudioEncodingFormat())
            saved.insert(QStringLiteral("format"), plat::variantFromObject(format));
        saved.insert(QStringLiteral("sampleRate"), outputAudioSampleRate());
        saved.insert(QStringLiteral("bitRate"), outputAudioBitRate());
        if (const auto layout = outputAudioChannelLayout())
            saved.insert(QStringLiteral("layout"), plat::variantFromObject(layout));
        if (const auto mapping = audioInputDeviceChannelMapping())
            saved.insert(QStringLiteral("mapping"), plat::variantFromObject(mapping));
        setPreviousOutputAudioSettings(saved);
        const auto aac = QLXAudioFormat::formatWithID(plat::kAudioFormatIDMPEG4AAC);
        setOutputAudioEncodingFormat(aac);
        setOutputAudioSampleRate(48000);
        setOutputAudioBitRate(192000);
        const auto stereo = aac->possibleEncodingChannelLayouts(2);
        if (stereo && !stereo->empty()) {
            setOutputAudioChannelLayout(stereo->front());
        } else {
            const auto all = availableOutputAudioChannelLayouts();
            setOutputAudioChannelLayout(all.empty() ? nullptr : all.front());
        }
        return;
    }
    const QVariantMap saved = previousOutputAudioSettings();
    if (saved.isEmpty())
        return;
    setOutputAudioSampleRate(saved.value(QStringLiteral("sampleRate")).toInt());
    setOutputAudioBitRate(saved.value(QStringLiteral("bitRate")).toInt());
    setOutputAudioChannelLayout(plat::objectFromVariant<QLXAudioChannelLayout>(saved.value(QStringLiteral("layout"))));
    const auto format = plat::objectFromVariant<QLXAudioFormat>(saved.value(QStringLiteral("format")));
    if (outputContainerIsMPEG4() && !(format && format->formatID() == plat::kAudioFormatIDMPEG4AAC)) {
        setOutputAudioEncodingFormat(QLXAudioFormat::formatWithID(plat::kAudioFormatIDMPEG4AAC));
    } else {
        setOutputAudioEncodingFormat(format);
        setAudioInputDeviceChannelMapping(
            plat::objectFromVariant<PresetAudioMapping>(saved.value(QStringLiteral("mapping"))));
    }
}

qint32 Preset::bitDepthHint() const
{
    const auto format = outputAudioEncodingFormat();
    return format && format->isAppleLossless() ? 16 : 0;
}

QVariantMap Preset::outputAudioSettingsDictionaryForAVF(plat::ErrorPtr *error) const
{
    const auto layout = outputAudioChannelLayout();
    if (!layout) {
        ErrorDomain::setError(error, "The preset doesn't have a channel layout");
        return {};
    }
    const QByteArray bytes = layout->asData();
    if (bytes.isEmpty()) {
        ErrorDomain::setError(error, "The channel layout isn't providing data about itself (it is nil)");
        return {};
    }
    const auto format = outputAudioEncodingFormat();
    QVariantMap settings;
    settings.insert(kAudioSettingLayoutFullySpecified, true);
    settings.insert(plat::kAudioFormatIDKey, format ? format->formatID() : 0u);
    settings.insert(plat::kAudioSampleRateKey, outputAudioSampleRate());
    settings.insert(plat::kAudioNumberOfChannelsKey, layout->channels());
    settings.insert(plat::kAudioChannelLayoutKey, bytes);
    addToAudioOutputSettingsForAVF(settings);
    return settings;
}

QVariantMap Preset::outputAppAudioAudioSettingsDictionaryForAVF(plat::ErrorPtr *error) const
{
    const auto stereo = QLXAudioChannelLayout::channelLayoutUsingTag(kPresetOutputStereoLayoutTag, error);
    const auto format = outputAudioEncodingFormat();
    QVariantMap settings;
    settings.insert(kAudioSettingLayoutFullySpecified, true);
    settings.insert(plat::kAudioFormatIDKey, format ? format->formatID() : 0u);
    settings.insert(plat::kAudioSampleRateKey, outputAudioSampleRate());
    settings.insert(plat::kAudioNumberOfChannelsKey, 2);
    settings.insert(plat::kAudioChannelLayoutKey, stereo ? stereo->asData() : QByteArray());
    addToAudioOutputSettingsForAVF(settings);
    return settings;
}

void Preset::addToAudioOutputSettingsForAVF(QVariantMap &settings) const
{
    if (outputAudioBitRate() != 0)
        settings.insert(plat::kAudioEncoderBitRateKey, outputAudioBitRate());
    const auto format = outputAudioEncodingFormat();
    if (format && format->isPCM()) {
        settings.insert(plat::kAudioLinearPCMBitDepthKey, 32);
        settings.insert(plat::kAudioLinearPCMIsFloatKey, true);
        settings.insert(plat::kAudioLinearPCMIsBigEndianKey, false);
        settings.insert(plat::kAudioLinearPCMIsNonInterleavedKey, false);
    }
    if (const qint32 hint = bitDepthHint(); hint != 0)
        settings.insert(kPresetOutputBitDepthHintKey, hint);
}
