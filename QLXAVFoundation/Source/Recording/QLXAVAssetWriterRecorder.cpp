#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "QLXAVFoundation/Source/Recording/QLXAVMovieFileOutputRecorder.h"

#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/MovingAverageOverTime.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Classes/QLXCMTimeUtils.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRectF>
#include <QtCore/QThread>
#include <QtCore/QUrl>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include <unistd.h>

const QString kAudioSettingLayoutFullySpecified = QStringLiteral("kAudioSettingLayoutFullySpecified");
const QString kWriterBuffersAudioIfRequired = QStringLiteral("writerBuffersAudioIfRequired");
const QString kWriterInsertsPaddingIfRequired = QStringLiteral("writerInsertsPaddingIfRequired");

const QString QLXAVAssetWriterRecorder::kErrorDomain = QStringLiteral("QLXAVAssetWriterRecorder");
const QString QLXAVAssetWriterRecorder::kExceptionName = QStringLiteral("QLXAVAssetWriter");

namespace assetwriterrecorder_detail {

const QString kWriterQueueLabel = QStringLiteral("com.quillobrantex.qlxavf.assetWriter");
const QString kTypeVideo = QStringLiteral("video");
const QString kTypeAudio = QStringLiteral("audio");
const QString kTypeiOSAudio = QStringLiteral("iosAudio");

QString sizeText(const QSizeF &size) { return plat::format("{%g, %g}", size.width(), size.height()); }

QString describeMap(const QVariantMap &map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << it.key() + QStringLiteral(" = ") + it.value().toString();
    return QStringLiteral("{") + parts.join(QStringLiteral("; ")) + QStringLiteral("}");
}

QByteArray layoutBytes(const plat::audio::ChannelLayout *layout, quint64 size)
{
    return QByteArray(reinterpret_cast<const char *>(layout), qsizetype(size));
}

int channelCountOfLayout(const plat::audio::ChannelLayout &layout)
{
    if (layout.channelLayoutTag == plat::audio::kChannelLayoutTagUseChannelDescriptions)
        return int(layout.numberChannelDescriptions);
    if (layout.channelLayoutTag == plat::audio::kChannelLayoutTagUseChannelBitmap)
        return std::popcount(layout.channelBitmap);
    return int(plat::audio::channelCountOfLayoutTag(layout.channelLayoutTag));
}

plat::FormatDescriptionPtr pcmHintForChannels(int channels, double rate)
{
    return plat::FormatDescription::audioDescription(rate, std::clamp(channels, 1, 64),
                                                     plat::FormatDescription::AudioSampleFormat::Float32);
}

} // namespace assetwriterrecorder_detail
using namespace assetwriterrecorder_detail;

// --- construction ---------------------------------------------------------------------

void QLXAVAssetWriterRecorder::registerDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        plat::UserDefaults::standardUserDefaults().registerDefaults(
            {{kWriterBuffersAudioIfRequired, true}, {kWriterInsertsPaddingIfRequired, false}});
    });
}

bool QLXAVAssetWriterRecorder::writerBuffersAudioIfRequired()
{
    registerDefaults();
    return plat::UserDefaults::standardUserDefaults().boolForKey(kWriterBuffersAudioIfRequired);
}

bool QLXAVAssetWriterRecorder::writerInsertsPaddingIfRequired()
{
    registerDefaults();
    return plat::UserDefaults::standardUserDefaults().boolForKey(kWriterInsertsPaddingIfRequired);
}

QLXAVAssetWriterRecorder::QLXAVAssetWriterRecorder(const QString &url, bool optimizeForNetwork,
                                                   const QString &containerType)
    : m_url(url)
    , m_optimizeForNetwork(optimizeForNetwork)
{
    registerDefaults();
    m_serializationQueue = Serializer::serializerWithQueueName(kWriterQueueLabel);
    plat::ErrorPtr error;
    if (!verifyCanWriteToURL(url, &error)) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagError, kQLXLogAsync, "Asset writer validation failed with %@",
                     error);
        throw plat::Exception(kExceptionName,
                              plat::format("Cannot write to the URL %@. Error %@, Please check that this is a valid "
                                           "filesystem location",
                                           url, error),
                              {{plat::kUnderlyingErrorKey, QVariant::fromValue(error)}});
    }
    m_videoPreset = plat::kVideoCodecJPEG;
    m_audioPreset = kAudioCodecPCM;
    if (!constructMovieWriter(url, containerType, &error)) {
        throw plat::Exception(kExceptionName,
                              plat::format("Unable to construct movie writer at URL %@, error: %@", url, error),
                              {{plat::kUnderlyingErrorKey, QVariant::fromValue(error)}});
    }
}

QLXAVAssetWriterRecorder::QLXAVAssetWriterRecorder(const QString &url, const QString &containerType)
    : QLXAVAssetWriterRecorder(url, false, containerType)
{}

QLXAVAssetWriterRecorder::QLXAVAssetWriterRecorder(const QString &url)
    : QLXAVAssetWriterRecorder(url, false, plat::kFileTypeQuickTimeMovie)
{}

QLXAVAssetWriterRecorder::~QLXAVAssetWriterRecorder()
{
    // Stopping workers must not wait for this queue: clean up in place.
    std::map<QString, InputDescriptor> inputs;
    plat::AssetWriterPtr writer;
    {
        std::lock_guard lock(m_mapMutex);
        inputs.swap(m_inputMap);
        writer.swap(m_movieWriter);
    }
    m_sampleBufferQueue.clear();
}

namespace {

// A recorder made for a local file, or null and *error: another URL, or a
// recorder that refused the file.
QLXAVRecordingPtr makeRecorderForFile(const QUrl &url, const std::function<QLXAVRecordingPtr(const QString &)> &make,
                                      plat::ErrorPtr *error)
{
    if (!url.isLocalFile()) {
        plat::fail(error,
                   plat::Error::make(QLXAVAssetWriterRecorder::kErrorDomain, 0,
                                     plat::format("Movies are written to files only, not to %@", url.toString())));
        return nullptr;
    }
    try {
        return make(url.toLocalFile());
    } catch (const plat::Exception &exception) {
        plat::fail(error, exception.toError(QLXAVAssetWriterRecorder::kErrorDomain, 0));
        return nullptr;
    }
}

} // namespace

QLXAVRecorderServices QLXAVAssetWriterRecorder::recorderServices()
{
    QLXAVRecorderServices services;
    services.makeRecorder = [](const QUrl &url, const QString &containerType, plat::ErrorPtr *error) {
        return makeRecorderForFile(
            url,
            [&](const QString &path) -> QLXAVRecordingPtr {
                return std::make_shared<QLXAVAssetWriterRecorder>(
                    path, containerType.isEmpty() ? plat::kFileTypeQuickTimeMovie : containerType);
            },
            error);
    };
    services.makeMovieFileOutputRecorder = [](const QUrl &url, const plat::CaptureSessionPtr &session,
                                              const QLXAVMovieFileOutputOptions &options, plat::ErrorPtr *error) {
        return makeRecorderForFile(
            url,
            [&](const QString &path) -> QLXAVRecordingPtr {
                const auto recorder = QLXAVMovieFileOutputRecorder::create(path, session);
                if (options.audioAsPassthrough)
                    recorder->recordAudioAsPassthrough();
                if (options.bufferDelegate)
                    recorder->setAVCaptureFileOutputDelegate(options.bufferDelegate);
                if (options.recordingHandler)
                    recorder->setRecordingHandler(options.recordingHandler);
                return recorder;
            },
            error);
    };
    services.audioSettingsForPreset = [](const QString &preset) { return audioSettingsForPreset(preset); };
    return services;
}

namespace assetwriterrecorder_detail {
// The capture object finds the movie writer through the installed services.
const bool kAssetWriterRecorderServicesInstalled = [] {
    QLXAVRecorderServices::install(QLXAVAssetWriterRecorder::recorderServices());
    return true;
}();
} // namespace assetwriterrecorder_detail

plat::ErrorPtr QLXAVAssetWriterRecorder::recorderError(qint64 code, const QString &message, const plat::ErrorPtr &cause)
{
    QVariantMap info {{plat::kLocalizedDescriptionKey, message}};
    if (cause)
        info.insert(plat::kUnderlyingErrorKey, QVariant::fromValue(cause));
    return plat::Error::make(kErrorDomain, code, info);
}

bool QLXAVAssetWriterRecorder::verifyCanWriteToURL(const QString &url, plat::ErrorPtr *error)
{
    if (url.isEmpty())
        return plat::fail(error, recorderError(0, QStringLiteral("Asset write URL is nil")));
    // A file already there belongs to the user: it is never removed.
    if (QFileInfo::exists(url))
        return plat::fail(error, recorderError(0, plat::format("File exists at path %@ and is left in place; choose "
                                                               "another name for the movie",
                                                               url)));
    // The movie writer creates the file itself, once and exclusively, when
    // writing starts: here its folder only has to take a new file.
    const QFileInfo folder(QFileInfo(url).absolutePath());
    if (!folder.isDir() || ::access(QFile::encodeName(folder.filePath()).constData(), W_OK | X_OK) != 0)
        return plat::fail(
            error, recorderError(0, plat::format("Cannot create file at path %@ - is this a valid filepath?", url)));
    return true;
}

bool QLXAVAssetWriterRecorder::constructMovieWriter(const QString &url, const QString &containerType,
                                                    plat::ErrorPtr *error)
{
    plat::ErrorPtr creationError;
    plat::AssetWriterPtr writer = plat::AssetWriter::assetWriterWithPath(url, containerType, &creationError);
    if (!writer) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagError, kQLXLogAsync,
                     "Error creating asset writer for URL %@: %@", url, creationError);
        cleanupWriterAndInputMaps();
        return plat::fail(error, creationError);
    }
    QLXLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync, "This writer can accept: %@",
                 writer->availableMediaTypes().join(", "));
    writer->setShouldOptimizeForNetworkUse(m_optimizeForNetwork);
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(QStringLiteral("kSaveMovieFragments"))) {
        const qint64 seconds = defaults.integerForKey(QStringLiteral("kSaveMovieFragmentsTimeInSeconds"));
        writer->setMovieFragmentInterval(double(seconds));
    }
    std::lock_guard lock(m_mapMutex);
    m_movieWriter = writer;
    return true;
}

// --- inputs -----------------------------------------------------------------------------

bool QLXAVAssetWriterRecorder::addVideoInput(const QSizeF &size, const QSizeF &naturalSize, const QString &name,
                                             double scale, const QString &scalingMode,
                                             const QVariantMap &additionalParameters, bool expectsRealtimeData,
                                             int colourType, plat::ErrorPtr *error)
{
    if (lookupInputWithName(name))
        return plat::fail(error, recorderError(0, plat::format("An input with name %@ already exists", name)));
    if (size.isEmpty()) {
        ErrorDomain::setError(error, 0, "Size for %@ is empty. Scale: %2.2f, scaling mode: %@, additional params: %@",
                              name, scale, scalingMode, describeMap(additionalParameters));
        return false;
    }
    InputDescriptor descriptor;
    descriptor.type = kTypeVideo;
    descriptor.name = name;
    descriptor.size = size;
    descriptor.naturalSize = naturalSize.isEmpty() ? QSizeF() : naturalSize;
    descriptor.scale = scale;
    descriptor.hasScale = true;
    descriptor.scalingMode = scalingMode;
    descriptor.realtime = expectsRealtimeData;
    descriptor.colourTypeTag = colourType;
    return registerInput(std::move(descriptor), additionalParameters, error);
}

bool QLXAVAssetWriterRecorder::addVideoInput(const QSizeF &size, const QString &name, double scale,
                                             const QString &scalingMode, const QVariantMap &additionalParameters,
                                             bool expectsRealtimeData, int colourType, plat::ErrorPtr *error)
{
    return addVideoInput(size, QSizeF(), name, scale, scalingMode, additionalParameters, expectsRealtimeData,
                         colourType, error);
}

bool QLXAVAssetWriterRecorder::addVideoInput(const QSizeF &size, const QString &name, double scale,
                                             const QVariantMap &additionalParameters, plat::ErrorPtr *error)
{
    return addVideoInput(size, name, scale, QString(), additionalParameters, true, kColourTypeITU709, error);
}

bool QLXAVAssetWriterRecorder::addVideoInput(const QSizeF &size, const QString &name, double scale,
                                             plat::ErrorPtr *error)
{
    return addVideoInput(size, name, scale, QVariantMap(), error);
}

bool QLXAVAssetWriterRecorder::addiOSVideoInput(const QSizeF &size, const QString &name, double scale,
                                                const QVariantMap &additionalParameters, plat::ErrorPtr *error)
{
    return addVideoInput(size, name, scale, QString(), additionalParameters, true, kColourTypeITU709, error);
}

bool QLXAVAssetWriterRecorder::addiOSVideoAndAudioInput(const QSizeF &size, const QString &videoName,
                                                        const QString &audioName, double videoScale,
                                                        const QVariantMap &videoCompressionParameters,
                                                        plat::ErrorPtr *error)
{
    if (!addiOSVideoInput(size, videoName, videoScale, videoCompressionParameters, error))
        return false;
    return addiOSAudioInputWithName(audioName, QVariantMap(), error);
}

bool QLXAVAssetWriterRecorder::addPixelBufferVideoInput(const QSizeF &size, const QString &name,
                                                        const QVariantMap &additionalParameters,
                                                        bool expectsRealtimeData, int colourType, plat::ErrorPtr *error)
{
    if (!addVideoInput(size, name, 1.0, QString(), additionalParameters, expectsRealtimeData, colourType, error))
        return false;
    lookupPixelBufferAdaptorForInputWithName(name);
    return true;
}

bool QLXAVAssetWriterRecorder::addAudioInput(const std::shared_ptr<AudioDevice> &device, const QString &name,
                                             const QVariantMap &additionalCompressionParameters, plat::ErrorPtr *error)
{
    if (lookupInputWithName(name))
        return plat::fail(error, recorderError(0, plat::format("An input with name %@ already exists", name)));
    if (!device)
        return plat::fail(error, recorderError(0, QStringLiteral("Cannot add a nil audio device.")));
    InputDescriptor descriptor;
    descriptor.type = kTypeAudio;
    descriptor.name = name;
    descriptor.audioDevice = device;
    return registerInput(std::move(descriptor), additionalCompressionParameters, error);
}

bool QLXAVAssetWriterRecorder::addAudioInput(const std::shared_ptr<AudioDevice> &device, const QString &name,
                                             plat::ErrorPtr *error)
{
    return addAudioInput(device, name, QVariantMap(), error);
}

bool QLXAVAssetWriterRecorder::addiOSAudioInputWithName(const QString &name,
                                                        const QVariantMap &additionalCompressionParameters,
                                                        plat::ErrorPtr *error)
{
    if (lookupInputWithName(name))
        return plat::fail(error, recorderError(0, plat::format("An input with name %@ already exists", name)));
    InputDescriptor descriptor;
    descriptor.type = kTypeiOSAudio;
    descriptor.name = name;
    return registerInput(std::move(descriptor), additionalCompressionParameters, error);
}

bool QLXAVAssetWriterRecorder::registerInput(InputDescriptor descriptor, const QVariantMap &additionalParameters,
                                             plat::ErrorPtr *error)
{
    const QString name = descriptor.name;
    {
        std::lock_guard lock(m_mapMutex);
        m_inputMap[name] = descriptor;
    }
    bool ok = false;
    m_serializationQueue->serialize([&] {
        InputDescriptor working;
        {
            std::lock_guard lock(m_mapMutex);
            auto it = m_inputMap.find(name);
            if (it == m_inputMap.end()) {
                plat::fail(error, recorderError(0, QStringLiteral("Cannot add input for nil dictionary")));
                return;
            }
            working = it->second;
        }
        ok = addInputFor(working, additionalParameters, error);
        std::lock_guard lock(m_mapMutex);
        auto it = m_inputMap.find(name);
        if (it != m_inputMap.end())
            it->second = working;
    });
    return ok;
}

bool QLXAVAssetWriterRecorder::addInputFor(InputDescriptor &descriptor, const QVariantMap &additionalParameters,
                                           plat::ErrorPtr *error)
{
    if (!movieWriter())
        return plat::fail(error,
                          recorderError(0, QStringLiteral("Movie writer must be setup first before adding inputs")));
    if (descriptor.type == kTypeVideo)
        return addVideoWriterInput(descriptor, additionalParameters, error);
    return addAudioWriterInput(descriptor, additionalParameters, error);
}

bool QLXAVAssetWriterRecorder::addVideoWriterInput(InputDescriptor &descriptor, const QVariantMap &additionalParameters,
                                                   plat::ErrorPtr *error)
{
    const plat::AssetWriterPtr writer = movieWriter();
    const QString scalingMode = descriptor.scalingMode.isEmpty() ? plat::kVideoScalingModeResizeAspect
                                                                 : descriptor.scalingMode;
    QSizeF outputSize = descriptor.size;
    if (descriptor.hasScale)
        outputSize *= descriptor.scale;
    const double overall = overallScale();
    if (overall != 1.0)
        outputSize *= overall;
    const QSizeF naturalSize = descriptor.naturalSize.isEmpty() ? descriptor.size : descriptor.naturalSize;

    const QString codec = QLXAVSystem::validateCodecToUseWithRecordingSize(videoPreset(), outputSize);
    setVideoPreset(codec);
    const QVariantMap compression = createVideoCompressionPropertiesFromAdditionalParams(additionalParameters);
    const QVariantMap settings = videoSettingsForSize(outputSize, scalingMode, compression, descriptor.colourTypeTag);
    plat::ErrorPtr why;
    if (!writer->canApplyOutputSettings(settings, plat::FormatDescription::MediaType::Video, &why))
        return plat::fail(
            error, recorderError(0, plat::format("Unable to use/apply video settings %@", describeMap(settings)), why));
    auto input = plat::AssetWriterInput::assetWriterInputWithMediaType(plat::FormatDescription::MediaType::Video,
                                                                       settings);
    input->setNaturalSize(naturalSize.toSize());
    input->setTrackName(descriptor.name);
    input->setMetadata(QLXMetadata::constructMetadata(descriptor.name, writer->outputFileType()));
    input->setExpectsMediaDataInRealTime(descriptor.realtime);
    if (!writer->canAddInput(input))
        return plat::fail(error, recorderError(0, plat::format("Unable to add video input with name %@ and size %@",
                                                               descriptor.name, sizeText(outputSize))));
    writer->addInput(input);
    descriptor.avInput = input;
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagVerbose, kQLXLogAsync, "Added video input for %@",
                 descriptor.name);
    return true;
}

bool QLXAVAssetWriterRecorder::addAudioWriterInput(InputDescriptor &descriptor, const QVariantMap &additionalParameters,
                                                   plat::ErrorPtr *error)
{
    const plat::AssetWriterPtr writer = movieWriter();
    QVariantMap settings;
    plat::FormatDescriptionPtr hint;
    const bool isiOS = descriptor.type == kTypeiOSAudio;
    if (isiOS) {
        settings = additionalParameters.isEmpty() ? audioSettingsForPreset(audioPreset()) : additionalParameters;
        if (!settings.contains(plat::kAudioChannelLayoutKey)) {
            plat::audio::ChannelLayout *layout = nullptr;
            const quint64 size = createDefaultAudioLayout(&layout, settings.value(plat::kAudioFormatIDKey).toUInt(),
                                                          settings.value(plat::kAudioNumberOfChannelsKey, 0).toUInt(),
                                                          error);
            if (size == 0)
                return false;
            settings.insert(plat::kAudioChannelLayoutKey, layoutBytes(layout, size));
            if (!settings.contains(plat::kAudioNumberOfChannelsKey))
                settings.insert(plat::kAudioNumberOfChannelsKey, channelCountOfLayout(*layout));
            std::free(layout);
        }
    } else {
        const QVariant fully = additionalParameters.value(kAudioSettingLayoutFullySpecified);
        if (fully.isValid() && fully.toBool()) {
            settings = additionalParameters;
            settings.remove(kAudioSettingLayoutFullySpecified);
            if (settings.contains(plat::kAudioChannelLayoutKey)) {
                QLXLogInArea(kLoggingAudio | kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                             "Audio channel layout as fully specified by the caller:\n%@",
                             settings.value(plat::kAudioChannelLayoutKey).toByteArray().toHex(' '));
            }
        } else {
            settings = audioSettingsForPreset(audioPreset());
            plat::audio::ChannelLayout *layout = nullptr;
            quint64 size = createAudioLayout(descriptor.audioDevice, &layout, nullptr);
            if (size == 0) {
                setAudioPreset(kAudioCodecPCM);
                settings = audioSettingsForPreset(kAudioCodecPCM);
                size = descriptor.audioDevice->discreteChannelLayout(&layout, true);
                if (size == 0 || !layout)
                    return plat::fail(
                        error, recorderError(0, plat::format("Could not setup a channel layout for the %@ device",
                                                             descriptor.audioDevice->description())));
                if (descriptor.audioDevice->recordingChannelCount() > 2
                    && layout->channelLayoutTag == plat::audio::kChannelLayoutTagUseChannelDescriptions) {
                    for (quint32 i = 0; i < layout->numberChannelDescriptions; ++i)
                        layout->channelDescriptions[i].channelLabel = plat::audio::kChannelLabelMono;
                }
            }
            settings.insert(plat::kAudioChannelLayoutKey, layoutBytes(layout, size));
            // The channel count of the layout (a standard tag carries no descriptions).
            settings.insert(plat::kAudioNumberOfChannelsKey, channelCountOfLayout(*layout));
            std::free(layout);
        }
        hint = pcmHintForChannels(
            settings.value(plat::kAudioNumberOfChannelsKey, int(descriptor.audioDevice->recordingChannelCount()))
                .toInt(),
            settings.value(plat::kAudioSampleRateKey, 48000.0).toDouble());
        if (!writer->canApplyOutputSettings(settings, plat::FormatDescription::MediaType::Audio)) {
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagWarning, kQLXLogAsync,
                         "Cannot record device %@ using standard settings. Will revert to pass-through",
                         descriptor.audioDevice->description());
            settings.clear();
        }
    }
    auto input = plat::AssetWriterInput::assetWriterInputWithMediaType(plat::FormatDescription::MediaType::Audio,
                                                                       settings);
    input->setTrackName(descriptor.name);
    input->setMetadata(QLXMetadata::constructMetadata(descriptor.name, writer->outputFileType()));
    input->setExpectsMediaDataInRealTime(descriptor.realtime);
    if (hint)
        input->setSourceFormatHint(hint);
    descriptor.soundFormat = hint;
    if (!writer->canAddInput(input)) {
        const QString format = isiOS ? QStringLiteral("Unable to add ios audio input with name %@ and properties %@")
                                     : QStringLiteral("Unable to add audio input with name %@ and properties %@");
        return plat::fail(error, recorderError(0, plat::format(format, descriptor.name, describeMap(settings))));
    }
    writer->addInput(input);
    descriptor.avInput = input;
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagVerbose, kQLXLogAsync,
                 isiOS ? "Added ios audio input for %@" : "Added audio input for %@", descriptor.name);
    return true;
}

// --- output settings ---------------------------------------------------------------------

QVariantMap QLXAVAssetWriterRecorder::audioSettingsForPreset(const QString &preset)
{
    if (preset == kAudioCodecPCM) {
        return {{plat::kAudioFormatIDKey, plat::kAudioFormatIDLinearPCM},
                {plat::kAudioSampleRateKey, double(48000.0f)},
                {plat::kAudioLinearPCMBitDepthKey, 32},
                {plat::kAudioLinearPCMIsFloatKey, true},
                {plat::kAudioLinearPCMIsBigEndianKey, false},
                {plat::kAudioLinearPCMIsNonInterleavedKey, false}};
    }
    int bitRate = 128000;
    if (preset == kAudioCodecLow)
        bitRate = 64000;
    else if (preset == kAudioCodecHigh)
        bitRate = 256000;
    return {{plat::kAudioFormatIDKey, plat::kAudioFormatIDMPEG4AAC},
            {plat::kAudioSampleRateKey, double(44100.0f)},
            {plat::kAudioEncoderBitRateKey, bitRate}};
}

QVariantMap QLXAVAssetWriterRecorder::audioSettingsForDevice(const std::shared_ptr<AudioDevice> &) const
{
    return audioSettingsForPreset(audioPreset());
}

quint32 QLXAVAssetWriterRecorder::audioFormatForAVFPresetString(const QString &preset)
{
    return preset == kAudioCodecPCM ? plat::kAudioFormatIDLinearPCM : plat::kAudioFormatIDMPEG4AAC;
}

QVariantMap QLXAVAssetWriterRecorder::videoSettingsForSize(const QSizeF &size, const QString &scalingMode,
                                                           const QVariantMap &compressionProperties,
                                                           int colourTypeTag) const
{
    QVariantMap colour;
    if (colourTypeTag == kColourTypeITU709) {
        colour = {{plat::kVideoColorPrimariesKey, plat::kVideoColor_ITU_R_709_2},
                  {plat::kVideoTransferFunctionKey, plat::kVideoColor_ITU_R_709_2},
                  {plat::kVideoYCbCrMatrixKey, plat::kVideoColor_ITU_R_709_2}};
    }
    return videoSettingsForSize(size, scalingMode, compressionProperties, colour);
}

QVariantMap QLXAVAssetWriterRecorder::videoSettingsForSize(const QSizeF &size, const QString &scalingMode,
                                                           const QVariantMap &compressionProperties,
                                                           const QVariantMap &colourAttachments) const
{
    QVariantMap settings {{plat::kVideoWidthKey, int(size.width())},
                          {plat::kVideoHeightKey, int(size.height())},
                          {plat::kVideoCodecKey, videoPreset()},
                          {plat::kVideoScalingModeKey, scalingMode}};
    if (!colourAttachments.isEmpty())
        settings.insert(plat::kVideoColorPropertiesKey, colourAttachments);
    if (!compressionProperties.isEmpty())
        settings.insert(plat::kVideoCompressionPropertiesKey, compressionProperties);
    return settings;
}

QVariantMap QLXAVAssetWriterRecorder::createVideoCompressionPropertiesFromAdditionalParams(
    const QVariantMap &additionalParameters) const
{
    QVariantMap properties;
    const QString codec = videoPreset();
    if (additionalParameters.contains(kAWRParameterQuality)) {
        const double q = std::clamp(additionalParameters.value(kAWRParameterQuality).toDouble(), 0.0, 1.0);
        const bool hasRate = additionalParameters.contains(kAWRParameterExpectedSourceFrameRate);
        if (codec == plat::kVideoCodecJPEG) {
            properties.insert(plat::kVideoQualityKey, q);
        } else if (codec == plat::kVideoCodecH264) {
            properties.insert(plat::kVideoAverageBitRateKey, QLXAVSystem::bitRateForFormat(codec, q, QSizeF(0, 0), 0));
            properties.insert(plat::kVideoProfileLevelKey, plat::kVideoProfileLevelH264HighAutoLevel);
            if (hasRate)
                properties.insert(plat::kVideoExpectedSourceFrameRateKey,
                                  additionalParameters.value(kAWRParameterExpectedSourceFrameRate));
        } else if (codec == plat::kVideoCodecHEVC) {
            properties.insert(plat::kVideoProfileLevelKey, QLXAVSystem::canPerformHardwareHEVCCompression()
                                                               ? plat::kVideoProfileLevelHEVCMainAutoLevel
                                                               : plat::kVideoProfileLevelHEVCMain10AutoLevel);
            if (hasRate)
                properties.insert(plat::kVideoExpectedSourceFrameRateKey,
                                  additionalParameters.value(kAWRParameterExpectedSourceFrameRate));
        }
    }
    const QVariant aperture = additionalParameters.value(kAWRParameterCleanAperture);
    if (aperture.typeId() == QMetaType::QRectF || aperture.typeId() == QMetaType::QRect) {
        const QRectF rect = aperture.toRectF();
        properties.insert(plat::kVideoCleanApertureKey,
                          QVariantMap {{plat::kVideoCleanApertureWidthKey, rect.width()},
                                       {plat::kVideoCleanApertureHeightKey, rect.height()},
                                       {plat::kVideoCleanApertureHorizontalOffsetKey, rect.x()},
                                       {plat::kVideoCleanApertureVerticalOffsetKey, rect.y()}});
    }
    return properties;
}

quint64 QLXAVAssetWriterRecorder::createAudioLayout(const std::shared_ptr<AudioDevice> &device,
                                                    plat::audio::ChannelLayout **outLayout, plat::ErrorPtr *error) const
{
    if (!device)
        return 0;
    return createDefaultAudioLayout(outLayout, audioFormatForAVFPresetString(audioPreset()),
                                    device->recordingChannelCount(), error);
}

quint64 QLXAVAssetWriterRecorder::createDefaultAudioLayout(plat::audio::ChannelLayout **outLayout, quint32 audioFormat,
                                                           quint32 numberOfChannels, plat::ErrorPtr *error)
{
    using namespace plat::audio;
    // The first layout each encoder offers for the channel count: AAC takes
    // the standard layouts of 1 to 8 channels; linear PCM and ALAC also take
    // any count as discrete channels.
    static const quint32 standardTags[] = {kChannelLayoutTagMono,       kChannelLayoutTagStereo,
                                           kChannelLayoutTagMPEG_3_0_A, kChannelLayoutTagQuadraphonic,
                                           kChannelLayoutTagMPEG_5_0_A, kChannelLayoutTagMPEG_5_1_A,
                                           kChannelLayoutTagMPEG_6_1_A, kChannelLayoutTagMPEG_7_1_A};
    // No channel count asked for (settings without one): the stereo layout.
    if (numberOfChannels == 0)
        numberOfChannels = 2;
    const bool isPCM = audioFormat == plat::kAudioFormatIDLinearPCM || audioFormat == plat::kAudioFormatIDAppleLossless;
    if (!outLayout || numberOfChannels > 64 || (!isPCM && numberOfChannels > 8)) {
        if (outLayout)
            plat::fail(error, recorderError(
                                  0, plat::format("The encoder offers no layout for %u channels", numberOfChannels)));
        return 0;
    }
    if (numberOfChannels <= 8) {
        ChannelLayout *layout = allocateChannelLayout(0);
        if (!layout)
            return 0;
        layout->channelLayoutTag = standardTags[numberOfChannels - 1];
        *outLayout = layout;
        return channelLayoutByteSize(0);
    }
    ChannelLayout *layout = allocateChannelLayout(numberOfChannels);
    if (!layout)
        return 0;
    layout->channelLayoutTag = kChannelLayoutTagUseChannelDescriptions;
    for (quint32 i = 0; i < numberOfChannels; ++i)
        layout->channelDescriptions[i].channelLabel = discreteChannelLabel(i);
    *outLayout = layout;
    return channelLayoutByteSize(numberOfChannels);
}
