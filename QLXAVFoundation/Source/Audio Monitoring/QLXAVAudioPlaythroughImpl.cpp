#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythroughImpl.h"

#include "QLXAVFoundation/Source/Audio Monitoring/PlaythroughDevicesPrivate.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Foundation/Exception.h"

#include <cmath>
#include <limits>

const QString kPlaythroughOutputDeviceChanged = QStringLiteral("kPlaythroughOutputDeviceChanged");

namespace {
const QString kPlaythroughErrorDomain = QStringLiteral("QLXAVAudioPlaythroughImpl");
}

std::shared_ptr<QLXAVAudioPlaythroughImpl> QLXAVAudioPlaythroughImpl::create()
{
    auto playthrough = std::make_shared<QLXAVAudioPlaythroughImpl>();
    std::weak_ptr<QLXAVAudioPlaythroughImpl> weak = playthrough;
    playthrough->m_defaultOutputToken = PlaythroughDevicesPrivate::observeDefaultOutputChanges([weak] {
        if (const auto self = weak.lock())
            self->defaultOutputDeviceChanged();
    });
    return playthrough;
}

QLXAVAudioPlaythroughImpl::QLXAVAudioPlaythroughImpl()
    : m_serializer(Serializer::serializerWithQueueName(QStringLiteral("com.quillobrantex.qlxavf.playthru")))
    , m_meterTable(MeterTable::kMinimumDecibels, MeterTable::kTableSize, MeterTable::kRoot)
    , m_lastSelectedNonSFOutputDevice(PlaythroughDevicesPrivate::defaultOutputDevice())
{}

QLXAVAudioPlaythroughImpl::~QLXAVAudioPlaythroughImpl()
{
    m_defaultOutputToken.cancel();
    stopPlaythrough();
}

plat::CaptureSessionPtr QLXAVAudioPlaythroughImpl::session() const
{
    std::lock_guard lock(m_mutex);
    return m_session;
}

QLXAVAudioPlaythrough::AudioDevicePtr QLXAVAudioPlaythroughImpl::targetPreviewOutputDevice() const
{
    AudioDevicePtr target;
    AudioDevicePtr remembered;
    {
        std::lock_guard lock(m_mutex);
        if (m_targetAudioDevice && !m_targetDefaultOutput)
            return m_targetAudioDevice;
        remembered = m_lastSelectedNonSFOutputDevice;
    }
    if (PlaythroughDevicesPrivate::isApplicationAudioCaptureDevice(remembered)) {
        target = PlaythroughDevicesPrivate::firstAppleOutputDevice();
        QLXLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync,
                     "Attempting to preview from capture device -> capture device - won't do that. Switching to first "
                     "apple output device: %@",
                     PlaythroughDevicesPrivate::deviceDescription(target));
        return target;
    }
    return remembered;
}

bool QLXAVAudioPlaythroughImpl::startPlaythrough(plat::ErrorPtr *error)
{
    auto session = plat::CaptureSession::create();
    {
        std::lock_guard lock(m_mutex);
        m_session = session;
    }
    const AudioDevicePtr target = targetPreviewOutputDevice();
    bool targetIsSource = false;
    m_serializer->serialize([&] {
        for (const Source &source : m_sourceDevices)
            targetIsSource = targetIsSource || (target && source.audioDevice == target);
    });
    if (targetIsSource)
        return plat::fail(error, ErrorQLXAdditions::errorWithDomain(
                                     kPlaythroughErrorDomain,
                                     "Cannot preview to and output audio to the same audio device (%@)",
                                     PlaythroughDevicesPrivate::deviceDescription(target)));
    auto preview = std::make_shared<plat::CaptureAudioPreviewOutput>();
    preview->setVolume(1.0f);
    preview->setOutputDeviceUniqueID(PlaythroughDevicesPrivate::deviceUID(target));
    bool levels = false;
    {
        std::lock_guard lock(m_mutex);
        m_previewOutput = preview;
        m_inputLevels.clear();
        levels = m_calculateInputLevels;
    }
    if (!reconfigureSessionInputs(error))
        return false;
    session->addOutput(preview);
    if (levels) {
        std::lock_guard lock(m_mutex);
        addAudioDataOutputLocked();
    }
    session->startRunning();
    std::lock_guard lock(m_mutex);
    m_running = true;
    return true;
}

void QLXAVAudioPlaythroughImpl::stopPlaythrough()
{
    plat::CaptureSessionPtr session;
    {
        std::lock_guard lock(m_mutex);
        session = std::move(m_session);
        m_previewOutput.reset();
        m_levelsOutput.reset();
        m_running = false;
    }
    if (!session)
        return;
    // Stopping returns once the session's sources have stopped: no waiting
    // in a loop on the caller's (main) thread.
    session->stopRunning();
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Session %@ stopped", QStringLiteral("playthrough"));
    for (const plat::CaptureOutputPtr &output : session->outputs())
        session->removeOutput(output);
}

bool QLXAVAudioPlaythroughImpl::reconfigureSessionInputs(plat::ErrorPtr *error)
{
    std::vector<Source> sources;
    m_serializer->serialize([&] { sources = m_sourceDevices; });
    const plat::CaptureSessionPtr current = session();
    if (current) {
        current->beginConfiguration();
        for (const plat::CaptureInputPtr &input : current->inputs())
            current->removeInput(input);
    }
    bool ok = true;
    try {
        for (const Source &source : sources) {
            const plat::CaptureDevicePtr device = source.captureDevice
                                                      ? source.captureDevice
                                                      : PlaythroughDevicesPrivate::captureDeviceFor(source.audioDevice);
            if (!device)
                continue;
            plat::ErrorPtr inputError;
            const plat::CaptureDeviceInputPtr input = plat::CaptureDeviceInput::deviceInputWithDevice(device,
                                                                                                      &inputError);
            if (!input) {
                if (current)
                    current->commitConfiguration();
                if (isPlaythroughRunning())
                    stopPlaythrough();
                return plat::fail(error, inputError);
            }
            if (current)
                current->addInput(input);
        }
    } catch (const plat::Exception &exception) {
        ok = false;
        if (error)
            *error = ErrorQLXAdditions::errorWithException(
                exception, QStringLiteral("Unable to reconfigure playthrough inputs"), 0, kPlaythroughErrorDomain);
    }
    if (current)
        current->commitConfiguration();
    return ok;
}

void QLXAVAudioPlaythroughImpl::addSource(const Source &source, bool reconfigure)
{
    bool added = false;
    m_serializer->serialize([&] {
        if (std::find(m_sourceDevices.begin(), m_sourceDevices.end(), source) != m_sourceDevices.end())
            return;
        m_sourceDevices.push_back(source);
        added = true;
    });
    plat::ErrorPtr error;
    if (added && reconfigure && !reconfigureSessionInputs(&error))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error reconfiguring audio preview after adding device %@: %@",
               source.captureDevice ? source.captureDevice->description()
                                    : PlaythroughDevicesPrivate::deviceDescription(source.audioDevice),
               error ? error->description() : QString());
}

void QLXAVAudioPlaythroughImpl::removeSource(const Source &source)
{
    bool removed = false;
    m_serializer->serialize([&] {
        const auto it = std::find(m_sourceDevices.begin(), m_sourceDevices.end(), source);
        if (it == m_sourceDevices.end())
            return;
        m_sourceDevices.erase(it);
        removed = true;
    });
    plat::ErrorPtr error;
    if (removed && !reconfigureSessionInputs(&error))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error reconfiguring audio preview after removing %@: %@",
               source.captureDevice ? source.captureDevice->description()
                                    : PlaythroughDevicesPrivate::deviceDescription(source.audioDevice),
               error ? error->description() : QString());
}

void QLXAVAudioPlaythroughImpl::addSourceAudioDevice(const AudioDevicePtr &device)
{
    addSourceAudioDevice(device, true);
}

void QLXAVAudioPlaythroughImpl::addSourceAudioDevice(const AudioDevicePtr &device, bool autoReconfigure)
{
    if (device)
        addSource(Source {device, nullptr}, autoReconfigure);
}

void QLXAVAudioPlaythroughImpl::addSourceAVCaptureDevice(const plat::CaptureDevicePtr &device)
{
    if (device)
        addSource(Source {nullptr, device}, true);
}

void QLXAVAudioPlaythroughImpl::removeAudioDevice(const AudioDevicePtr &device)
{
    if (device)
        removeSource(Source {device, nullptr});
}

void QLXAVAudioPlaythroughImpl::removeSourceAVCaptureDevice(const plat::CaptureDevicePtr &device)
{
    if (device)
        removeSource(Source {nullptr, device});
}

void QLXAVAudioPlaythroughImpl::removeAllAudioDevices()
{
    m_serializer->serialize([&] { m_sourceDevices.clear(); });
    plat::ErrorPtr error;
    if (!reconfigureSessionInputs(&error))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error reconfiguring audio preview after remove all devices: %@",
               error ? error->description() : QString());
}

bool QLXAVAudioPlaythroughImpl::isPreviewingDevice(const AudioDevicePtr &device)
{
    bool found = false;
    if (device)
        m_serializer->serialize([&] {
            found = std::find(m_sourceDevices.begin(), m_sourceDevices.end(), Source {device, nullptr})
                    != m_sourceDevices.end();
        });
    return found;
}

bool QLXAVAudioPlaythroughImpl::isPreviewingCaptureDevice(const plat::CaptureDevicePtr &device)
{
    bool found = false;
    if (device)
        m_serializer->serialize([&] {
            found = std::find(m_sourceDevices.begin(), m_sourceDevices.end(), Source {nullptr, device})
                    != m_sourceDevices.end();
        });
    return found;
}

float QLXAVAudioPlaythroughImpl::inputLevelForDeviceID(const QString &uniqueID) const
{
    std::lock_guard lock(m_mutex);
    if (!m_calculateInputLevels)
        return std::numeric_limits<float>::quiet_NaN();
    return m_inputLevels.value(uniqueID, 0.0f);
}

bool QLXAVAudioPlaythroughImpl::targetDefaultOutput() const
{
    std::lock_guard lock(m_mutex);
    return m_targetDefaultOutput;
}

void QLXAVAudioPlaythroughImpl::setTargetDefaultOutput(bool target)
{
    std::lock_guard lock(m_mutex);
    m_targetDefaultOutput = target;
}

QLXAVAudioPlaythrough::AudioDevicePtr QLXAVAudioPlaythroughImpl::targetAudioDevice() const
{
    std::lock_guard lock(m_mutex);
    return m_targetAudioDevice;
}

void QLXAVAudioPlaythroughImpl::setTargetAudioDevice(const AudioDevicePtr &device)
{
    std::shared_ptr<plat::CaptureAudioPreviewOutput> preview;
    {
        std::lock_guard lock(m_mutex);
        preview = m_previewOutput;
        m_targetAudioDevice = device;
    }
    // Re-pointing restarts the output's playback (waits for the sound server):
    // outside the object's mutex.
    if (preview)
        preview->setOutputDeviceUniqueID(PlaythroughDevicesPrivate::deviceUID(device));
}

bool QLXAVAudioPlaythroughImpl::isPlaythroughRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool QLXAVAudioPlaythroughImpl::calculateInputLevels() const
{
    std::lock_guard lock(m_mutex);
    return m_calculateInputLevels;
}

void QLXAVAudioPlaythroughImpl::addAudioDataOutputLocked()
{
    if (m_levelsOutput || !m_session)
        return;
    m_levelsOutput = std::make_shared<plat::CaptureAudioDataOutput>();
    m_levelsOutput->setAudioSettings(
        QVariantMap {{QStringLiteral("AVFormatIDKey"), quint32(plat::fourCharCode("lpcm"))},
                     {QStringLiteral("AVSampleRateKey"), 48000.0},
                     {QStringLiteral("AVLinearPCMBitDepthKey"), 32},
                     {QStringLiteral("AVLinearPCMIsFloatKey"), true},
                     {QStringLiteral("AVLinearPCMIsBigEndianKey"), false},
                     {QStringLiteral("AVLinearPCMIsNonInterleaved"), false}});
    m_levelsOutput->setSampleBufferDelegate(weak_from_this(), m_serializer->queue());
    m_session->addOutput(m_levelsOutput);
}

void QLXAVAudioPlaythroughImpl::setCalculateInputLevels(bool calculate)
{
    std::shared_ptr<plat::CaptureAudioDataOutput> removed;
    plat::CaptureSessionPtr session;
    {
        std::lock_guard lock(m_mutex);
        if (m_calculateInputLevels == calculate)
            return;
        m_calculateInputLevels = calculate;
        if (calculate) {
            addAudioDataOutputLocked();
            return;
        }
        removed = std::move(m_levelsOutput);
        session = m_session;
    }
    if (removed && session)
        session->removeOutput(removed);
}

double QLXAVAudioPlaythroughImpl::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_previewOutput ? double(m_previewOutput->volume()) : 0.0;
}

void QLXAVAudioPlaythroughImpl::setVolume(double volume)
{
    std::lock_guard lock(m_mutex);
    if (m_previewOutput)
        m_previewOutput->setVolume(float(volume));
}

float QLXAVAudioPlaythroughImpl::levelOfBuffer(const plat::SampleBuffer &buffer) const
{
    const plat::FormatDescriptionPtr &format = buffer.formatDescription();
    if (!format || !format->isAudio() || format->sampleFormat() != plat::FormatDescription::AudioSampleFormat::Float32)
        return 0.0f;
    const auto *samples = reinterpret_cast<const float *>(buffer.audioData().constData());
    const qsizetype count = buffer.audioData().size() / qsizetype(sizeof(float));
    if (count == 0)
        return 0.0f;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    const float decibels = float(10.0 * std::log10(sum / double(count))) + 9.0f;
    return 100.0f * m_meterTable.valueAt(decibels);
}

void QLXAVAudioPlaythroughImpl::captureOutputDidOutputSampleBuffer(plat::CaptureOutput &,
                                                                   const plat::SampleBufferPtr &sample,
                                                                   plat::CaptureConnection &connection)
{
    const auto input = std::dynamic_pointer_cast<plat::CaptureDeviceInput>(connection.input());
    if (!input || !sample)
        return;
    const float level = levelOfBuffer(*sample);
    std::lock_guard lock(m_mutex);
    m_inputLevels.insert(input->device()->uniqueID(), level);
}

void QLXAVAudioPlaythroughImpl::defaultOutputDeviceChanged()
{
    const AudioDevicePtr device = PlaythroughDevicesPrivate::defaultOutputDevice();
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Default output device changed to %@",
                 PlaythroughDevicesPrivate::deviceDescription(device));
    if (!device || PlaythroughDevicesPrivate::isApplicationAudioCaptureDevice(device))
        return;
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                 "Device isn't capture device, remembering this as the last 'default' output set by the user");
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        if (PlaythroughDevicesPrivate::deviceID(m_lastSelectedNonSFOutputDevice)
            != PlaythroughDevicesPrivate::deviceID(device)) {
            m_lastSelectedNonSFOutputDevice = device;
            changed = true;
        }
    }
    if (changed)
        PlaythroughDevicesPrivate::postPlaythroughOutputDeviceChanged(device);
}
