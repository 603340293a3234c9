#include "Recording/AudioPlaythroughController.h"
#include "Recording/PlaythroughTapTimeline.h"

#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Audio/Mixers/QLXAudioMatrixMixerNode.h"
#include "QLXSharedModern/Audio/Nodes/QLXAudioEffectNode.h"
#include "QLXSharedModern/Audio/QLXCMSampleBuffer.h"
#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"
#include "QLXSharedModern/Audio/Queueing/QLXAudioTapHandoff.h"
#include "QLXSharedModern/Categories/AudioDeviceModern.h"
#include "QLXSharedModern/DOTGraph/DOTGraph.h"
#include "QLXSharedModern/DOTGraph/DOTGraphConnection.h"
#include "QLXSharedModern/DOTGraph/DOTGraphNode.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Custom Views/URLTextView/URLTextViewAdditions.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Audio/HAL/AudioHardwareTypes.h"
#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Util/AudioPlaneStorage.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Format.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <syslog.h>

const QString AudioPlaythroughController::kEncodingTapQueueLabel = QStringLiteral("com.qlx.kelvane.encodingtap");
const QString AudioPlaythroughController::kLossInputQueueBehind = QStringLiteral(
    "microphone graph's queue not read in time");
const QString AudioPlaythroughController::kLossInputBlockTooLong = QStringLiteral(
    "block longer than the microphone graph's queue");

namespace {

// The sample time of the zero-frame block that stands for a failed render.
constexpr qint64 kRenderFailedMarker = std::numeric_limits<qint64>::min();
// The (empty) list of that block; made before any render thread runs.
const plat::AudioPlaneList kNoPlanes;
// How long a retired hand-off waits for the render tap that may hold it.
constexpr auto kRetireWaitLimit = std::chrono::seconds(2);
// Rendering the recording from the input side: the frames of one render, and
// at most how many renders one stored buffer makes (more than the queue
// holds).
constexpr quint32 kInputSideRenderFrames = 1024;
constexpr int kInputSideRendersPerStore = 16;
// The loudest a block may be and still count as the engine's silence
// (-120 dBFS: below any converter's noise, above a filter's dying tail).
constexpr float kSilenceLevel = 1e-6f;

// Whether every sample of a block of 32-bit float planes is below
// kSilenceLevel (render thread: a plain scan).
bool isSilentFloatBlock(const plat::AudioStreamFormat &format, const plat::AudioPlaneList &planes, quint32 frames)
{
    if (!format.isFloat() || format.bitsPerChannel != 32)
        return false;
    for (quint32 p = 0; p < planes.count(); ++p) {
        const plat::AudioPlane &plane = planes[p];
        const auto *samples = static_cast<const float *>(plane.data);
        const std::size_t count = std::min<std::size_t>(plane.byteSize / sizeof(float),
                                                        std::size_t(frames) * std::max(1u, plane.channelCount));
        if (!samples)
            continue;
        for (std::size_t i = 0; i < count; ++i) {
            if (!(std::fabs(samples[i]) < kSilenceLevel))
                return false;
        }
    }
    return true;
}

QString playthroughDescribe(const std::shared_ptr<QLXAudioStreamBasicDescription> &format)
{
    return format ? format->description() : QStringLiteral("(null)");
}

QString playthroughDeviceName(const std::shared_ptr<AudioDevice> &device)
{
    return device ? device->deviceName() : QStringLiteral("(null)");
}

QString playthroughLocalized(const QString &text)
{
    const auto bundle = LocalizationBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(text, text, QStringLiteral("Localizable")) : text;
}

} // namespace

// The blocks of one hand-off the render thread could not hand over (the
// ring was full): counted on the render thread, reported on the tap's queue
// once per run of losses and once more when the hand-off is retired.
struct AudioPlaythroughController::TapLoss
{
    std::atomic<std::uint64_t> dropped {0};
    std::uint64_t reported = 0; // the tap's queue (then the retiring thread)
    bool losing = false; // the tap's queue

    // The tap's queue, before each block it hands over.
    void reportNewLosses()
    {
        const std::uint64_t now = dropped.load(std::memory_order_relaxed);
        if (now == reported) {
            losing = false;
            return;
        }
        if (!losing)
            QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync,
                         "%llu processed microphone blocks dropped: the encoding tap fell a whole ring behind",
                         static_cast<unsigned long long>(now - reported));
        losing = true;
        reported = now;
    }
};

// One ring of tapped blocks for one format, drained to one tap block.
struct AudioPlaythroughController::TapHandoff
{
    std::shared_ptr<QLXAudioTapHandoff> handoff;
    plat::AudioStreamFormat format;
    std::shared_ptr<TapLoss> loss;
    // The render thread's own: frames tapped so far, handed over or not.
    qint64 tappedFrames = 0;
};

// --- building -------------------------------------------------------------------------------

std::shared_ptr<AudioPlaythroughController> AudioPlaythroughController::playthroughWithPreviewDevice(
    const std::shared_ptr<AudioDevice> &previewDevice, plat::ErrorPtr *error)
{
    auto controller = std::make_shared<AudioPlaythroughController>(ConstructionKey());
    try {
        if (!controller->buildGraph(previewDevice, error))
            return nullptr;
    } catch (const plat::Exception &exception) {
        ErrorDomain::setErrorCausedByException(error, exception);
        return nullptr;
    }
    return controller;
}

AudioPlaythroughController::AudioPlaythroughController(ConstructionKey)
    : m_tapQueue(plat::DispatchQueue::createSerial(kEncodingTapQueueLabel))
{}

AudioPlaythroughController::~AudioPlaythroughController()
{
    if (m_graphicEQ)
        m_graphicEQ->setAudioTap(nullptr, nullptr);
    if (m_engine)
        m_engine->stop(nullptr);
    // Neither the render thread nor the hand-off's timer runs any more.
    m_renderHandoff.store(nullptr);
    // The last reference may go on the tap's own queue, which cannot wait
    // for itself: the hand-off's timer then only stops.
    if (m_handoff && !m_tapQueue->isCurrent()) {
        m_handoff->handoff->stop();
        reportLossAtRetirement(*m_handoff);
    }
    if (const auto listened = m_listenedDevice.lock())
        listened->removeListenerForProperty(plat::audio::selector::kNominalSampleRate);
    if (m_engine)
        m_engine->cleanUp(nullptr);
}

bool AudioPlaythroughController::buildGraph(const std::shared_ptr<AudioDevice> &previewDevice, plat::ErrorPtr *error)
{
    m_isPlaythroughRunning = false;
    m_engine = QLXAudioEngine::create();
    if (!setPreviewDevice(previewDevice, error))
        return false;
    m_encodingMixer = m_engine->addMixerNode(error);
    if (!m_encodingMixer)
        return false;
    m_encodingMixer->setName(QStringLiteral("Encoding"));
    m_previewMixer = m_engine->addMixerNode(error);
    if (!m_previewMixer)
        return false;
    m_previewMixer->setName(QStringLiteral("Preview"));
    m_dynamics = m_engine->addEffectNode<QLXAudioEffectDynamics>(error);
    m_compressor = m_dynamics ? m_engine->addEffectNode<QLXAudioEffectCompressor>(error) : nullptr;
    m_graphicEQ = m_compressor ? m_engine->addEffectNode<QLXAudioEffectGraphicEQ>(error) : nullptr;
    if (!m_graphicEQ)
        return false;
    // Downstream first: each connection gives the upstream output the
    // downstream input's format.
    if (!m_engine->connect(m_previewMixer, m_engine->outputNode(), error)
        || !m_engine->connect(m_graphicEQ, m_previewMixer, error)
        || !m_engine->connect(m_compressor, m_graphicEQ, error) || !m_engine->connect(m_dynamics, m_compressor, error)
        || !m_engine->connect(m_encodingMixer, m_dynamics, error)
        || !m_engine->connect(m_engine->inputNode(), m_encodingMixer, error))
        return false;
    return m_engine->startObservingNode(m_dynamics, error) && m_engine->startObservingNode(m_compressor, error)
           && m_engine->startObservingNode(m_graphicEQ, error);
}

// --- state ----------------------------------------------------------------------------------

std::shared_ptr<AudioDevice> AudioPlaythroughController::inputDevice() const
{
    std::lock_guard lock(m_configMutex);
    return m_inputDevice.lock();
}

void AudioPlaythroughController::setInputDevice(const std::shared_ptr<AudioDevice> &device)
{
    std::lock_guard lock(m_configMutex);
    m_inputDevice = device;
}

QString AudioPlaythroughController::lastEnqueuedBufferDescription() const
{
    std::lock_guard lock(m_configMutex);
    return m_lastEnqueuedBufferDescription;
}

void AudioPlaythroughController::setLastEnqueuedBufferDescription(const QString &description)
{
    std::lock_guard lock(m_configMutex);
    m_lastEnqueuedBufferDescription = description;
}

std::shared_ptr<AudioDevice> AudioPlaythroughController::previewDevice() const { return m_engine->outputDevice(); }

float AudioPlaythroughController::previewVolume() const { return m_engine->outputDeviceVolume(); }

void AudioPlaythroughController::setPreviewVolume(float volume) { m_engine->setOutputDeviceVolume(volume); }

std::shared_ptr<QLXAudioStreamBasicDescription> AudioPlaythroughController::encodingFormat() const
{
    return m_encodingMixer ? m_encodingMixer->outputFormatForBus(0, nullptr) : nullptr;
}

// --- running --------------------------------------------------------------------------------

bool AudioPlaythroughController::startPlaythrough(plat::ErrorPtr *error)
{
    if (m_isPlaythroughRunning)
        return true;
    if (!m_engine->start(error))
        return false;
    recomputeEngineLatency();
    m_isPlaythroughRunning = true;
    return true;
}

bool AudioPlaythroughController::stopPlaythrough(plat::ErrorPtr *error)
{
    if (!m_engine->stop(error))
        return false;
    m_isPlaythroughRunning = false;
    return true;
}

// --- devices --------------------------------------------------------------------------------

void AudioPlaythroughController::restartAfterLiveChange(bool wasRunning)
{
    // A format change is applied by the engine as a live update, after which
    // a running graph no longer pulls its input queue; a stop and a start
    // bring the input back. A graph that was stopped stays stopped.
    if (!m_engine->isInitialized())
        return;
    m_engine->stop(nullptr);
    if (!wasRunning)
        return;
    if (m_engine->start(nullptr))
        recomputeEngineLatency();
    else
        m_isPlaythroughRunning = false;
}

bool AudioPlaythroughController::updateEngineInputFormat(const std::shared_ptr<AudioDevice> &device,
                                                         plat::ErrorPtr *error)
{
    const auto format = AudioDeviceModern::getNonInterleavedPCMInputFormat(device, error);
    if (!format)
        return false;
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Setting audio input format to: %@",
                 format->description());
    const bool wasRunning = isPlaythroughRunning();
    const bool ok = m_engine->setEngineInputFormat(format.get(), error);
    restartAfterLiveChange(wasRunning);
    if (ok)
        refreshTapHandoff();
    return ok;
}

bool AudioPlaythroughController::setInputDevice(const std::shared_ptr<AudioDevice> &device, plat::ErrorPtr *error)
{
    const std::shared_ptr<AudioDevice> current = inputDevice();
    if (current == device || (current && device && current->isEqual(device.get())))
        return true;
    if (device && !updateEngineInputFormat(device, error))
        return false;

    // Follow the new device's nominal sample rate.
    std::shared_ptr<AudioDevice> listened;
    {
        std::lock_guard lock(m_configMutex);
        listened = m_listenedDevice.lock();
        m_listenedDevice = device;
    }
    if (listened)
        listened->removeListenerForProperty(plat::audio::selector::kNominalSampleRate);
    if (device) {
        const std::weak_ptr<AudioPlaythroughController> weak = weak_from_this();
        // The engine is configured on the main thread.
        device->addListenerForProperty(plat::audio::selector::kNominalSampleRate, [weak] {
            Serializer::dispatchOnMainIfRequired([weak] {
                const auto self = weak.lock();
                const std::shared_ptr<AudioDevice> now = self ? self->inputDevice() : nullptr;
                if (!now)
                    return;
                plat::ErrorPtr failure;
                if (!self->updateEngineInputFormat(now, &failure))
                    QLXLog(kQLXLogFlagError, kQLXLogAsync,
                           "Unable to update audio formats for %@ after sample rate has changed: %@", now->deviceName(),
                           failure ? failure->localizedDescription() : QString());
            });
        });
    }
    setInputDevice(device);
    recomputeEngineLatency();
    return true;
}

bool AudioPlaythroughController::setPreviewDevice(const std::shared_ptr<AudioDevice> &device, plat::ErrorPtr *error)
{
    if (!device)
        return true;
    const std::shared_ptr<AudioDevice> current = m_engine->outputDevice();
    if (current == device || (current && current->isEqual(device.get())))
        return true;
    const bool wasRunning = isPlaythroughRunning();
    const bool outputSet = m_engine->setOutputDevice(device, error);
    if (!m_previewMixer || !outputSet) {
        restartAfterLiveChange(wasRunning);
        return outputSet;
    }
    plat::AudioStreamFormat physical;
    if (!device->audioStreamBasicDescription(true, &physical)) {
        restartAfterLiveChange(wasRunning);
        ErrorDomain::setError(error, "Unable to get preview device output audio stream format");
        return false;
    }
    QLXAudioStreamBasicDescription format(physical);
    format.setRate(m_engine->sampleRate());
    format.setCanonical(format.channels(), false);
    const bool ok = m_engine->setMixerOutputFormat(m_previewMixer, &format, error);
    restartAfterLiveChange(wasRunning);
    if (ok)
        recomputeEngineLatency();
    return ok;
}

// --- mappings, volumes, format ------------------------------------------------------------------

bool AudioPlaythroughController::setEncoderAndPreviewMappingsUsing(const QLXAudioChannelLayout &inputLayout,
                                                                   const QLXAudioChannelLayout &encodingLayout,
                                                                   plat::ErrorPtr *error)
{
    const auto encoderFormat = QLXAudioStreamBasicDescription::nonInterleavedPCM(encodingLayout.channels(),
                                                                                 m_engine->sampleRate());
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Setting encoder mixer output format to: ");
    const bool wasRunning = isPlaythroughRunning();
    const bool formatSet = m_engine->setMixerOutputFormat(m_encodingMixer, encoderFormat.get(), error);
    restartAfterLiveChange(wasRunning);
    refreshTapHandoff();

    // A preview device that went away is the reason, also when it made the
    // format change fail.
    const std::shared_ptr<AudioDevice> preview = previewDevice();
    if (!preview || !preview->isAlive()) {
        if (error)
            *error = plat::Error::make(v3AppErrorDomain, kDeadPreviewDeviceErrorCode,
                                       plat::format("Preview device %@ is not alive.", playthroughDeviceName(preview)));
        return false;
    }
    if (!formatSet) {
        if (error && (!preview || !preview->isAlive()))
            *error = plat::Error::make(v3AppErrorDomain, kDeadPreviewDeviceErrorCode,
                                       plat::format("Preview device %@ is not alive.", playthroughDeviceName(preview)));
        return false;
    }

    const quint32 previewChannels = preview->playbackChannelCount();
    std::shared_ptr<QLXAudioChannelLayout> previewLayout;
    const auto layouts = QLXAudioChannelLayout::possibleLayoutTagsForNumberOfChannels(previewChannels, nullptr);
    if (layouts && !layouts->empty()) {
        QStringList names;
        for (const auto &layout : *layouts)
            names << (layout ? layout->description() : QString());
        QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "All possible layouts for %d channels, %@",
                     int(previewChannels), names.join(QStringLiteral(", ")));
        previewLayout = layouts->front();
    }
    if (!previewLayout) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                     "No layouts for preview device %@. Create a discrete chanel layout with %d channels",
                     preview->deviceName(), int(previewChannels));
        previewLayout = QLXAudioChannelLayout::discreteChannelLayoutFor(previewChannels, nullptr);
    }
    if (!previewLayout) {
        ErrorDomain::setError(
            error, "%@",
            plat::format("No layouts for %d channels, using preview device %@.", int(previewChannels),
                         preview->deviceName())
                + QLatin1Char(' ')
                + plat::format("Please contact support at %@.", URLTextViewAdditions::kSupportAddress));
        return false;
    }
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Mapping engine for preview: %@ -> %@",
                 inputLayout.description(), previewLayout->description());
    if (!m_previewMixer->applyMappingLayout(&encodingLayout, previewLayout.get(), error))
        return false;
    return m_encodingMixer->applyMappingLayout(&inputLayout, &encodingLayout, error);
}

bool AudioPlaythroughController::setEncodingVolume(float volume, quint32 inputDeviceChannel, plat::ErrorPtr *error)
{
    return m_encodingMixer->setInputVolume(volume, inputDeviceChannel, error);
}

bool AudioPlaythroughController::setEncodingFormat(const QLXAudioFormat *, double sampleRate, plat::ErrorPtr *error)
{
    if (!(sampleRate > 0)) {
        ErrorDomain::setError(error, "Sample rate %f is not valid", sampleRate);
        return false;
    }
    const bool wasRunning = isPlaythroughRunning();
    bool ok = m_engine->setEngineSampleRate(sampleRate, error);
    // A mixer output format set before keeps its rate: both mixers follow
    // the engine's rate, or the preview would play at the wrong pitch.
    for (const auto &mixer : {m_encodingMixer, m_previewMixer}) {
        const auto format = ok ? mixer->outputFormatForBus(0, nullptr) : nullptr;
        if (format && format->rate() != m_engine->sampleRate()) {
            format->setRate(m_engine->sampleRate());
            ok = m_engine->setMixerOutputFormat(mixer, format.get(), error);
        }
    }
    restartAfterLiveChange(wasRunning);
    refreshTapHandoff();
    return ok;
}

void AudioPlaythroughController::recomputeEngineLatency()
{
    m_engine->computeDequeueLatencyBaseOnInDevice(inputDevice());
}

// --- effects --------------------------------------------------------------------------------

bool AudioPlaythroughController::setEnableDynamics(bool enable, plat::ErrorPtr *error)
{
    return m_dynamics->setBypassed(!enable, error);
}

bool AudioPlaythroughController::setEnableCompressor(bool enable, plat::ErrorPtr *error)
{
    return m_compressor->setBypassed(!enable, error);
}

bool AudioPlaythroughController::setEnableGraphicEQ(bool enable, plat::ErrorPtr *error)
{
    return m_graphicEQ->setBypassed(!enable, error);
}

bool AudioPlaythroughController::setDynamicsSettings(const QVariantMap &settings, plat::ErrorPtr *error)
{
    return m_dynamics->setSettings(settings, error);
}

bool AudioPlaythroughController::setCompressorSettings(const QVariantMap &settings, plat::ErrorPtr *error)
{
    return m_compressor->setSettings(settings, error);
}

bool AudioPlaythroughController::setGraphicEQSettings(const QVariantMap &settings, plat::ErrorPtr *error)
{
    return m_graphicEQ->setSettings(settings, error);
}

std::optional<QVariantMap> AudioPlaythroughController::dynamicsSettings(plat::ErrorPtr *error)
{
    return m_dynamics->getSettings(error);
}

std::optional<QVariantMap> AudioPlaythroughController::compressorSettings(plat::ErrorPtr *error)
{
    return m_compressor->getSettings(error);
}

std::optional<QVariantMap> AudioPlaythroughController::graphicEQSettings(plat::ErrorPtr *error)
{
    return m_graphicEQ->getSettings(error);
}

QWidget *AudioPlaythroughController::dynamicsView(plat::ErrorPtr *error) { return m_dynamics->effectView(error); }

QWidget *AudioPlaythroughController::compressorView(plat::ErrorPtr *error) { return m_compressor->effectView(error); }

QWidget *AudioPlaythroughController::graphicEQView(plat::ErrorPtr *error) { return m_graphicEQ->effectView(error); }

// --- input ----------------------------------------------------------------------------------

bool AudioPlaythroughController::enqueueBuffer(const plat::SampleBufferPtr &buffer, plat::ErrorPtr *error)
{
    // The engine's queue counts time in frames: a buffer stamped on another
    // time scale (the host clock of captured sound) is stamped again in
    // frames of its own rate, the same instant.
    const plat::FormatDescriptionPtr format = buffer ? buffer->formatDescription() : nullptr;
    const plat::MediaTime time = buffer ? buffer->presentationTimeStamp() : plat::MediaTime();
    const double rate = format && format->isAudio() ? format->sampleRate() : 0;
    const int channels = format ? format->channelCount() : 0;
    // The queue's frames are of this rate: the tap reads the captured
    // sound's time back from them.
    if (rate > 0 && time.isNumeric())
        m_enqueuedRate.store(rate, std::memory_order_relaxed);
    if (buffer)
        renderWhileTheOutputStalls(quint64(std::max<std::int64_t>(0, buffer->numSamples())));
    if (rate > 0 && time.isNumeric() && channels > 1 && format->isInterleaved()
        && format->sampleFormat() == plat::FormatDescription::AudioSampleFormat::Float32) {
        // The queue holds one plane per channel: interleaved float sound (as
        // the capture session delivers it) is split on this capture thread.
        const auto frames = quint32(buffer->numSamples());
        plat::AudioPlaneStorage storage;
        if (!storage.allocate(plat::AudioStreamFormat::canonical(rate, quint32(channels)), std::max(frames, 1u))) {
            ErrorDomain::setError(error, "Cannot make room for %d frames of sound", int(frames));
            return false;
        }
        plat::AudioPlaneList &planes = storage.prepare(frames);
        const auto *interleaved = reinterpret_cast<const float *>(buffer->audioData().constData());
        const std::size_t available = std::size_t(buffer->audioData().size()) / sizeof(float);
        for (quint32 frame = 0; frame < frames; ++frame)
            for (int channel = 0; channel < channels; ++channel) {
                const std::size_t index = std::size_t(frame) * std::size_t(channels) + std::size_t(channel);
                static_cast<float *>(planes[quint32(channel)].data)[frame] = index < available ? interleaved[index]
                                                                                               : 0.0f;
            }
        const qint64 inFrames = time.timescale() == std::int32_t(rate) ? time.value()
                                                                       : time.convertScale(std::int32_t(rate)).value();
        return m_engine->enqueueAudioBufferList(&planes, inFrames, error);
    }
    if (rate > 0 && time.isNumeric() && time.timescale() != std::int32_t(rate)) {
        const plat::MediaTime inFrames = time.convertScale(std::int32_t(rate));
        const plat::SampleBufferPtr restamped = QLXCMSampleBuffer::createCopyOf(buffer, inFrames, inFrames, error);
        return restamped && m_engine->enqueueSampleBuffer(restamped, error);
    }
    return m_engine->enqueueSampleBuffer(buffer, error);
}

void AudioPlaythroughController::renderWhileTheOutputStalls(quint64 arriving)
{
    // Only the recording needs it: without a tap the output alone reads the
    // queue, as it always did.
    if (!m_isPlaythroughRunning.load() || !m_renderHandoff.load())
        return;
    const std::shared_ptr<QLXAudioBufferListRingBuffer> queue = m_engine->graphQueue();
    if (!queue)
        return;
    // An output that asks on time keeps the backlog near the latency; one
    // that stopped asking lets it grow towards a whole queue, after which
    // the queue's reader would skip to the newest sound. Room is made before
    // the store, so that a capture thread that was held up and hands on
    // much at once does not overrun the queue either. Past three
    // quarters of the queue the output counts as stalled; the renders here
    // leave a quarter of the queue less, never less than the latency, so an
    // output that was only late still finds its sound when it asks (taking
    // it all would make it read silence and the tap filler).
    const quint64 capacity = queue->capacity();
    const quint64 latency = queue->dequeueLatencyInFrames();
    const quint64 stalled = std::min(capacity - capacity / 8, std::max(capacity / 4 * 3, latency + capacity / 4));
    const quint64 leave = stalled - capacity / 4;
    if (queue->size() + arriving <= stalled || m_inputSideRendering.exchange(true))
        return;
    const auto format = m_graphicEQ->outputFormat(nullptr);
    const auto asbd = format ? format->asbd() : std::nullopt;
    const plat::ProcessingUnit *unit = m_graphicEQ->unit();
    const quint32 frames = unit ? std::min(kInputSideRenderFrames, unit->maximumFramesPerSlice()) : 0;
    if (asbd && frames > 0 && (!(m_inputSideFormat == *asbd) || m_inputSidePlanes.capacityFrames() < frames)) {
        m_inputSideFormat = *asbd;
        if (!m_inputSidePlanes.allocate(*asbd, frames))
            m_inputSideFormat = {};
    }
    // The equaliser's render runs the recording branch and its tap as the
    // output's cycle would; while the output's own cycle is inside it (the
    // output asks again) the render is refused and the output goes on.
    // A render that takes nothing from the queue (the graph renders without
    // pulling its input, or the queue primes again) ends the renders: they
    // would only make silence.
    quint64 held = queue->size();
    for (int round = 0; asbd && frames > 0 && m_inputSideFormat == *asbd && round < kInputSideRendersPerStore
                        && held > 2 * quint64(frames) && held + arriving > leave;
         ++round) {
        plat::AudioPlaneList &planes = m_inputSidePlanes.prepare(frames);
        if (m_engine->renderNodeFromInput(*m_graphicEQ, frames, planes) != plat::kUnitNoError)
            break;
        const quint64 left = queue->size();
        if (left >= held)
            break;
        held = left;
    }
    m_inputSideRendering.store(false);
}

void AudioPlaythroughController::captureOutputDidOutputSampleBuffer(plat::CaptureOutput &,
                                                                    const plat::SampleBufferPtr &sample,
                                                                    plat::CaptureConnection &)
{
    plat::ErrorPtr error;
    if (!enqueueBuffer(sample, &error))
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Error enqueing sample buffer: %@",
                     error ? error->localizedDescription() : QString());
}

// --- encoding tap -----------------------------------------------------------------------------

bool AudioPlaythroughController::setEncodingTap(EncodingTap tap, plat::ErrorPtr *error)
{
    {
        std::lock_guard lock(m_configMutex);
        m_tap = std::move(tap);
    }
    const bool installed = bool(m_tap);
    if (installed && !m_graphicEQ->hasAudioTap()) {
        AudioPlaythroughController *self = this; // the node and its tap go before this object
        // The node's tap runs on the render thread: no lock, allocation or log.
        if (!m_graphicEQ->setAudioTap([self](QLXAudioEngineNode *, plat::UnitRenderFlags *flags,
                                             const plat::UnitRenderTime &, quint32, quint32 frames,
                                             plat::AudioPlaneList *data) { self->renderTap(flags, frames, data); },
                                      error))
            return false;
    } else if (!installed) {
        m_graphicEQ->setAudioTap(nullptr, nullptr);
    }
    // A new hand-off for the new tap (the old one delivers what it holds
    // first, and no call of the old tap starts after this).
    std::unique_ptr<TapHandoff> fresh;
    if (installed) {
        const auto format = encodingFormat();
        const auto asbd = format ? format->asbd() : std::nullopt;
        if (asbd && asbd->channelsPerFrame > 0) {
            EncodingTap consumer;
            {
                std::lock_guard lock(m_configMutex);
                consumer = m_tap;
            }
            QLXAudioEngineNode *node = m_graphicEQ.get();
            const double rate = asbd->sampleRate;
            auto timeline = std::make_shared<PlaythroughTapTimeline>();
            auto loss = std::make_shared<TapLoss>();
            // A slot holds the largest block the equaliser renders.
            const plat::ProcessingUnit *unit = m_graphicEQ->unit();
            const quint32 framesPerBlock = std::max(kEncodingTapFramesPerBlock,
                                                    unit ? unit->maximumFramesPerSlice() : 0u);
            auto handoff = QLXAudioTapHandoff::create(
                *asbd, framesPerBlock, kEncodingTapBlocks, m_tapQueue,
                QLXAudioTapHandoff::TimedWriter([consumer, node, rate, timeline,
                                                 loss](const plat::AudioPlaneList &planes, quint32 frames,
                                                       qint64 sampleTime, double soundSeconds) {
                    loss->reportNewLosses();
                    plat::UnitRenderTime time;
                    if (sampleTime == kRenderFailedMarker) {
                        plat::UnitRenderFlags flags = plat::kUnitRenderPostRender | plat::kUnitRenderPostRenderError;
                        consumer(node, &flags, time, 0, 0, nullptr);
                        return;
                    }
                    time.sampleTime = double(sampleTime);
                    const double at = timeline->place(frames, rate, soundSeconds, sampleTime);
                    if (at == PlaythroughTapTimeline::kNoSound)
                        return;
                    if (at > 0)
                        time.hostTime = quint64(std::llround(at * 1e9));
                    plat::UnitRenderFlags flags = plat::kUnitRenderPostRender;
                    consumer(node, &flags, time, 0, frames, const_cast<plat::AudioPlaneList *>(&planes));
                }));
            if (handoff) {
                fresh = std::make_unique<TapHandoff>();
                fresh->handoff = std::move(handoff);
                fresh->format = *asbd;
                fresh->loss = std::move(loss);
            }
        }
    }
    publishHandoff(std::move(fresh));
    return true;
}

bool AudioPlaythroughController::hasEncodingTap() const
{
    std::lock_guard lock(m_configMutex);
    return bool(m_tap);
}

std::uint64_t AudioPlaythroughController::droppedEncodingBlocks() const { return m_droppedBlocks.load(); }

void AudioPlaythroughController::refreshTapHandoff()
{
    if (!hasEncodingTap())
        return;
    const auto format = encodingFormat();
    const auto asbd = format ? format->asbd() : std::nullopt;
    if (m_handoff && asbd && m_handoff->format.channelsPerFrame == asbd->channelsPerFrame
        && m_handoff->format.sampleRate == asbd->sampleRate)
        return;
    EncodingTap tap;
    {
        std::lock_guard lock(m_configMutex);
        tap = m_tap;
    }
    setEncodingTap(std::move(tap), nullptr);
}

void AudioPlaythroughController::publishHandoff(std::unique_ptr<TapHandoff> handoff)
{
    if (handoff)
        handoff->handoff->start();
    std::unique_ptr<TapHandoff> retired = std::exchange(m_handoff, std::move(handoff));
    m_renderHandoff.store(m_handoff.get());
    if (!retired)
        return;
    // Every block the old ring holds reaches its tap; then none is called.
    retired->handoff->stop();
    reportLossAtRetirement(*retired);
    // A render tap that loaded the old pointer before the store may still
    // push into it: it is freed only when no render tap is in flight or the
    // one that was has finished.
    const auto deadline = std::chrono::steady_clock::now() + kRetireWaitLimit;
    const int inFlight = m_renderTapsInFlight.load();
    while (inFlight > 0 && m_renderTapsInFlight.load() > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Never freed: a render thread stuck in a tap must not meet freed memory.
            (void)retired.release();
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void AudioPlaythroughController::renderTap(plat::UnitRenderFlags *flags, quint32 frames, plat::AudioPlaneList *data)
{
    if (!flags || !(*flags & plat::kUnitRenderPostRender))
        return;
    m_renderTapsInFlight.fetch_add(1);
    if (TapHandoff *handoff = m_renderHandoff.load()) {
        bool pushed;
        if (*flags & plat::kUnitRenderPostRenderError) {
            pushed = handoff->handoff->handOff(kNoPlanes, 0, kRenderFailedMarker);
        } else if (data && frames > 0) {
            // Which captured sound this cycle carries: the input queue's
            // newest fetch ends where the block's sound ends.
            // A cycle that fetched nothing new (the converters still held
            // enough) says nothing of its own: the block follows the last.
            // One whose newest fetch found the queue empty (the captured
            // sound came late) and that is silent is the engine's filler,
            // no captured sound (one that still carries what the converters
            // held is sound and follows the last).
            const qint64 soundEnd = m_engine->renderedSoundEnd();
            const bool fetched = soundEnd != m_tapSoundEnd;
            m_tapSoundEnd = soundEnd;
            const double inputRate = m_enqueuedRate.load(std::memory_order_relaxed);
            const double outputRate = handoff->format.sampleRate;
            double soundSeconds = std::numeric_limits<double>::quiet_NaN();
            if (soundEnd < 0 && isSilentFloatBlock(handoff->format, *data, frames))
                soundSeconds = PlaythroughTapTimeline::kNoSound;
            else if (fetched && soundEnd >= 0 && inputRate > 0 && outputRate > 0)
                soundSeconds = double(soundEnd) / inputRate - double(frames) / outputRate;
            // The block's place among all tapped frames stands for its
            // sample time, so a block lost here leaves a gap the tap sees.
            const qint64 position = handoff->tappedFrames;
            handoff->tappedFrames += qint64(frames);
            pushed = handoff->handoff->handOff(*data, frames, position, soundSeconds);
        } else {
            pushed = true;
        }
        if (!pushed) {
            m_droppedBlocks.fetch_add(1, std::memory_order_relaxed);
            handoff->loss->dropped.fetch_add(1, std::memory_order_relaxed);
        }
    }
    m_renderTapsInFlight.fetch_sub(1);
}

void AudioPlaythroughController::reportLossAtRetirement(TapHandoff &handoff)
{
    // After the hand-off's stop(): its queue hands nothing over any more.
    TapLoss &loss = *handoff.loss;
    loss.reportNewLosses();
    if (loss.reported > 0)
        QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                     "The encoding tap lost %llu blocks of processed microphone sound in all",
                     static_cast<unsigned long long>(loss.reported));
}

// --- diagnostics ------------------------------------------------------------------------------

std::shared_ptr<DOTGraph> AudioPlaythroughController::dotGraphForAudio(plat::ErrorPtr *error)
{
    const std::shared_ptr<DOTGraph> graph = m_engine->dotGraph(error);
    if (!graph)
        return nullptr;
    const std::shared_ptr<AudioDevice> input = inputDevice();
    auto inputNode = graph->addNode(std::static_pointer_cast<void>(std::make_shared<int>(0)),
                                    plat::format("%@\n%@", input ? input->description() : QStringLiteral("(null)"),
                                                 lastEnqueuedBufferDescription()));
    if (const auto converter = graph->nodeWithLabel(QStringLiteral("Input AudioConverter")))
        graph->connect(inputNode, converter);
    if (const auto equaliser = graph->nodeWithDevice(m_graphicEQ)) {
        auto encoder = graph->addNode(std::static_pointer_cast<void>(std::make_shared<int>(1)),
                                      QStringLiteral("Encoder Output"));
        graph->connect(equaliser, encoder)->setLabel(QStringLiteral("encoding tap"));
    }
    if (const auto output = graph->nodeWithDevice(m_engine->outputNode())) {
        auto device = graph->addNode(std::static_pointer_cast<void>(std::make_shared<int>(2)),
                                     plat::format("Preview Device\n%@", playthroughDeviceName(previewDevice())));
        graph->connect(output, device);
    }
    return graph;
}

void AudioPlaythroughController::logAllNodeFormats()
{
    const auto line = [](const char *label, const std::shared_ptr<QLXAudioStreamBasicDescription> &format) {
        const QByteArray text = plat::format(label, playthroughDescribe(format)).toUtf8();
        ::syslog(LOG_NOTICE, "%s", text.constData());
    };
    const auto engineInput = std::make_shared<QLXAudioStreamBasicDescription>(m_engine->inputFormat());
    line("Engine input: %@", engineInput);
    line("Encoding mixer input: %@", m_encodingMixer->inputFormat(nullptr));
    line("Encoding mixer output: %@", m_encodingMixer->outputFormat(nullptr));
    line("Dynamics input: %@", m_dynamics->inputFormat(nullptr));
    line("Dynamics output: %@", m_dynamics->outputFormat(nullptr));
    line("Compressor input: %@", m_compressor->inputFormat(nullptr));
    line("Compressor output: %@", m_compressor->outputFormat(nullptr));
    line("Graphic EQ input: %@", m_graphicEQ->inputFormat(nullptr));
    line("Graphic EQ output: %@", m_graphicEQ->outputFormat(nullptr));
    line("Preview mixer input: %@", m_previewMixer->inputFormat(nullptr));
    line("Preview mixer output: %@", m_previewMixer->outputFormat(nullptr));
    const auto output = m_engine->outputNode();
    line("Output device input: %@", output ? output->inputFormat(nullptr) : nullptr);
    line("Output device output: %@", output ? output->outputFormat(nullptr) : nullptr);
}

// --- display texts --------------------------------------------------------------------------

namespace AudioFormatting {

QString asKbps(qint64 value)
{
    if (value == 0)
        return playthroughLocalized(QStringLiteral("n/a"));
    return plat::format(playthroughLocalized(QStringLiteral("%d kbps")), int(value / 1000));
}

QString asKhz(qint64 value)
{
    return plat::format(playthroughLocalized(QStringLiteral("%0.1f kHz")), double(value) / 1000.0);
}

} // namespace AudioFormatting
