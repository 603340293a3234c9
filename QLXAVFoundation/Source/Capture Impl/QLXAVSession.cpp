#include "QLXAVFoundation/Source/Capture Impl/QLXAVSession.h"

#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioLevelsMonitorImpl.h"

#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QStringList>

const QString QLXAVSession::kFormatIDKey = QStringLiteral("AVFormatIDKey");
const QString QLXAVSession::kSampleRateKey = QStringLiteral("AVSampleRateKey");
const QString QLXAVSession::kLinearPCMBitDepthKey = QStringLiteral("AVLinearPCMBitDepthKey");
const QString QLXAVSession::kLinearPCMIsFloatKey = QStringLiteral("AVLinearPCMIsFloatKey");
const QString QLXAVSession::kLinearPCMIsBigEndianKey = QStringLiteral("AVLinearPCMIsBigEndianKey");
const QString QLXAVSession::kLinearPCMIsNonInterleavedKey = QStringLiteral("AVLinearPCMIsNonInterleaved");

std::shared_ptr<QLXAVSession> QLXAVSession::sessionWithName(const QString &name,
                                                            std::weak_ptr<plat::CaptureOutputDelegate> videoDelegate,
                                                            std::weak_ptr<plat::CaptureOutputDelegate> audioDelegate)
{
    return std::make_shared<QLXAVSession>(name, std::move(videoDelegate), std::move(audioDelegate));
}

QLXAVSession::QLXAVSession(const QString &name, std::weak_ptr<plat::CaptureOutputDelegate> videoDelegate,
                           std::weak_ptr<plat::CaptureOutputDelegate> audioDelegate)
    : m_name(name)
    , m_queue(Serializer::serializerWithQueueName(QStringLiteral("com.qlx.avf.sessionQueue.%1").arg(name)))
    , m_session(plat::CaptureSession::create())
    , m_videoDataOutput(std::make_shared<plat::CaptureVideoDataOutput>())
    , m_audioDataOutput(std::make_shared<plat::CaptureAudioDataOutput>())
{
    // Opaque frames whose fourth byte means nothing: the screen hands on what
    // the X server wrote without a pass over it; the writer, texture uploads
    // and conversions ignore that byte.
    m_videoDataOutput->setPixelFormat(plat::kPixelFormat32BGRX);
    m_videoDataOutput->setSampleBufferDelegate(std::move(videoDelegate), m_queue->queue());
    m_audioDataOutput->setSampleBufferDelegate(std::move(audioDelegate), m_queue->queue());
    setAudioOutputSettings(audioSettings());
    addAudioAndVideoOutputsToSession();
    m_levelsMonitor = QLXAVAudioLevelsMonitorImpl::monitorWithName(name);
}

QLXAVSession::~QLXAVSession() { cleanUp(); }

void QLXAVSession::cleanUp()
{
    plat::CaptureSessionPtr session;
    std::shared_ptr<QLXAVAudioLevelsMonitor> monitor;
    {
        std::lock_guard lock(m_lock);
        if (m_cleanedUp)
            return;
        m_cleanedUp = true;
        monitor = m_levelsMonitor;
    }
    if (monitor)
        monitor->cleanUp();
    {
        std::lock_guard lock(m_lock);
        m_audioDataOutput.reset();
        m_videoDataOutput.reset();
        session = std::move(m_session);
        m_inputMap.clear();
    }
    // The sources stop with the last reference; stop them here so no buffer
    // arrives after the clean-up.
    if (session)
        session->stopRunning();
}

QVariantMap QLXAVSession::audioSettings()
{
    return QVariantMap {{kFormatIDKey, quint32(plat::fourCharCode("lpcm"))},
                        {kSampleRateKey, 48000.0f},
                        {kLinearPCMBitDepthKey, 32},
                        {kLinearPCMIsFloatKey, true},
                        {kLinearPCMIsBigEndianKey, false},
                        {kLinearPCMIsNonInterleavedKey, false}};
}

plat::CaptureSessionPtr QLXAVSession::session() const
{
    std::lock_guard lock(m_lock);
    return m_session;
}

std::shared_ptr<plat::CaptureVideoDataOutput> QLXAVSession::videoDataOutput() const
{
    std::lock_guard lock(m_lock);
    return m_videoDataOutput;
}

std::shared_ptr<plat::CaptureAudioDataOutput> QLXAVSession::audioDataOutput() const
{
    std::lock_guard lock(m_lock);
    return m_audioDataOutput;
}

QHash<QString, plat::CaptureDeviceInputPtr> QLXAVSession::inputMap() const
{
    std::lock_guard lock(m_lock);
    return m_inputMap;
}

void QLXAVSession::addAudioAndVideoOutputsToSession()
{
    addOutputToSessionIfNotInSession(videoDataOutput());
    addOutputToSessionIfNotInSession(audioDataOutput());
}

void QLXAVSession::addOutputToSessionIfNotInSession(const plat::CaptureOutputPtr &output)
{
    const plat::CaptureSessionPtr platformSession = session();
    if (!platformSession || !output)
        return;
    for (const plat::CaptureOutputPtr &existing : platformSession->outputs()) {
        if (existing == output) {
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                         "Not adding in %@ to the session, it's already there",
                         plat::captureMediaTypeName(output->mediaType()));
            return;
        }
    }
    platformSession->addOutput(output);
}

bool QLXAVSession::alwaysDiscardsLateVideoFrames() const
{
    std::lock_guard lock(m_lock);
    return m_videoDataOutput && m_videoDataOutput->alwaysDiscardsLateVideoFrames();
}

void QLXAVSession::setAlwaysDiscardsLateVideoFrames(bool discards)
{
    std::lock_guard lock(m_lock);
    if (m_videoDataOutput)
        m_videoDataOutput->setAlwaysDiscardsLateVideoFrames(discards);
}

void QLXAVSession::startRunning()
{
    if (const plat::CaptureSessionPtr platformSession = session()) {
        plat::ErrorPtr error;
        if (!platformSession->startRunning(&error))
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagWarning, kQLXLogAsync, "An input of %@ did not start: %@",
                         m_name, error ? error->description() : QString());
    }
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Starting AV Capture for %@", m_name);
}

void QLXAVSession::startStopSession()
{
    if (const plat::CaptureSessionPtr platformSession = session()) {
        platformSession->stopRunning();
        platformSession->startRunning();
    }
}

void QLXAVSession::stopRunning()
{
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Stopping AV Capture for %@", m_name);
    if (const plat::CaptureSessionPtr platformSession = session())
        platformSession->stopRunning();
    removeAllInputsAndOutputs();
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Stopped AV Capture for %@", m_name);
}

bool QLXAVSession::running() const
{
    std::lock_guard lock(m_lock);
    return m_session && m_session->isRunning();
}

void QLXAVSession::removeAllConnectedOutputs()
{
    const plat::CaptureSessionPtr platformSession = session();
    if (!platformSession)
        return;
    platformSession->beginConfiguration();
    for (const plat::CaptureOutputPtr &output : platformSession->outputs())
        platformSession->removeOutput(output);
    platformSession->commitConfiguration();
}

void QLXAVSession::removeAllInputsAndOutputs()
{
    const plat::CaptureSessionPtr platformSession = session();
    if (!platformSession)
        return;
    const std::vector<plat::CaptureInputPtr> inputs = platformSession->inputs();
    const std::vector<plat::CaptureOutputPtr> outputs = platformSession->outputs();
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Removing %d input(s), %d output(s)",
                 int(inputs.size()), int(outputs.size()));
    platformSession->beginConfiguration();
    for (const plat::CaptureInputPtr &input : inputs)
        platformSession->removeInput(input);
    {
        std::lock_guard lock(m_lock);
        m_inputMap.clear();
    }
    for (const plat::CaptureOutputPtr &output : outputs)
        platformSession->removeOutput(output);
    platformSession->commitConfiguration();
}

std::vector<plat::CaptureOutputPtr> QLXAVSession::connectedOutputs() const
{
    std::vector<plat::CaptureOutputPtr> connected;
    if (const plat::CaptureSessionPtr platformSession = session()) {
        for (const plat::CaptureOutputPtr &output : platformSession->outputs()) {
            if (!output->connections().empty())
                connected.push_back(output);
        }
    }
    return connected;
}

bool QLXAVSession::ownsVideoOutput(const plat::CaptureOutputPtr &output) const
{
    std::lock_guard lock(m_lock);
    return output && output == m_videoDataOutput;
}

bool QLXAVSession::ownsAudioOutput(const plat::CaptureOutputPtr &output) const
{
    std::lock_guard lock(m_lock);
    return output && output == m_audioDataOutput;
}

bool QLXAVSession::isDeviceAttachedToSessionInput(const plat::CaptureDevicePtr &device) const
{
    const plat::CaptureSessionPtr platformSession = session();
    if (!platformSession || !device)
        return false;
    for (const plat::CaptureInputPtr &input : platformSession->inputs()) {
        const auto deviceInput = std::dynamic_pointer_cast<plat::CaptureDeviceInput>(input);
        if (deviceInput && deviceInput->device()->uniqueID() == device->uniqueID())
            return true;
    }
    return false;
}

plat::CaptureDevicePtr QLXAVSession::deviceOnInputOfType(plat::CaptureMediaType type) const
{
    const plat::CaptureSessionPtr platformSession = session();
    if (!platformSession)
        return nullptr;
    for (const plat::CaptureInputPtr &input : platformSession->inputs()) {
        const auto deviceInput = std::dynamic_pointer_cast<plat::CaptureDeviceInput>(input);
        if (deviceInput && deviceInput->device()->hasMediaType(type))
            return deviceInput->device();
    }
    return nullptr;
}

bool QLXAVSession::hasInputs() const
{
    std::lock_guard lock(m_lock);
    return m_session && !m_session->inputs().empty();
}

void QLXAVSession::doWork(QLXAVWorkBlock work, const SerializerPtr &queue, QLXAVWorkHandler handler)
{
    if (!queue)
        return;
    std::weak_ptr<QLXAVSession> weakSelf = weak_from_this();
    queue->async([weakSelf, work = std::move(work), handler = std::move(handler)] {
        const std::shared_ptr<QLXAVSession> self = weakSelf.lock();
        const plat::CaptureSessionPtr platformSession = self ? self->session() : nullptr;
        if (!platformSession) {
            if (handler)
                handler(false, plat::Error::make(QStringLiteral("NoSession"), 0,
                                                 QStringLiteral("No session defined. Can't proceed")));
            return;
        }
        platformSession->beginConfiguration();
        plat::ErrorPtr error;
        bool result = false;
        try {
            result = work(&error);
        } catch (const plat::Exception &exception) {
            error = ErrorQLXAdditions::errorWithException(exception, QStringLiteral("Unable to perform work"),
                                                          self->className());
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to perform work with exception: %@", exception.reason());
            result = false;
        } catch (const std::exception &exception) {
            const plat::Exception wrapped(QStringLiteral("std::exception"), QString::fromUtf8(exception.what()));
            error = ErrorQLXAdditions::errorWithException(wrapped, QStringLiteral("Unable to perform work"),
                                                          self->className());
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to perform work with exception: %@",
                   QString::fromUtf8(exception.what()));
            result = false;
        }
        try {
            platformSession->commitConfiguration();
        } catch (const std::exception &exception) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error committing configuration on self.session: %@",
                   QString::fromUtf8(exception.what()));
        }
        if (handler)
            handler(result, error);
    });
}

bool QLXAVSession::addInput(const plat::CaptureInputPtr &input)
{
    const plat::CaptureSessionPtr platformSession = session();
    if (!input || !platformSession)
        return false;
    platformSession->addInput(input);
    return true;
}

void QLXAVSession::removeInput(const plat::CaptureInputPtr &input)
{
    if (const plat::CaptureSessionPtr platformSession = session())
        platformSession->removeInput(input);
}

bool QLXAVSession::replaceInputNamed(const QString &name, const plat::CaptureDevicePtr &device,
                                     const QLXAVInputOutcomeHandler &handler)
{
    if (name.isEmpty()) {
        if (handler)
            handler(false, false,
                    ErrorQLXAdditions::errorWithDomain(className(), "When replacing an input, you have to name it. "
                                                                    "Name is nil/empty"));
        return false;
    }
    if (!device)
        return removeNamedInput(name, handler);
    if (isDeviceAttachedToSessionInput(device)) {
        if (handler)
            handler(true, false, nullptr);
        return true;
    }
    removeNamedInput(name, [name, handler](bool success, bool, plat::ErrorPtr error) {
        if (success)
            return;
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Could not remove input named %@", name);
        if (handler)
            handler(false, false, error);
    });
    plat::ErrorPtr inputError;
    const plat::CaptureDeviceInputPtr input = plat::CaptureDeviceInput::deviceInputWithDevice(device, &inputError);
    if (!input) {
        if (handler)
            handler(false, false, inputError);
        return false;
    }
    // Adding starts the input's source when the session runs, which may wait
    // for the X or sound server: done outside the object's lock.
    const plat::CaptureSessionPtr platformSession = session();
    const bool added = platformSession && platformSession->canAddInput(input) && platformSession->addInput(input);
    if (added) {
        std::lock_guard lock(m_lock);
        m_inputMap.insert(name, input);
    }
    if (!added) {
        if (handler)
            handler(false, false,
                    ErrorQLXAdditions::errorWithDomain(className(),
                                                       "The session refused the addition of input %@, device: %@, "
                                                       "name: %@",
                                                       device->description(), device->localizedName(), name));
        return false;
    }
    if (handler)
        handler(true, true, nullptr);
    return true;
}

bool QLXAVSession::removeNamedInput(const QString &name, const QLXAVInputOutcomeHandler &handler)
{
    if (name.isEmpty()) {
        if (handler)
            handler(false, false,
                    ErrorQLXAdditions::errorWithDomain(className(), "When removing an input, you have to name it. "
                                                                    "Name is nil/empty"));
        return false;
    }
    plat::CaptureDeviceInputPtr removed;
    plat::CaptureSessionPtr platformSession;
    {
        std::lock_guard lock(m_lock);
        removed = m_inputMap.take(name);
        platformSession = m_session;
    }
    // Stopping the input's source may wait: outside the object's lock.
    if (removed && platformSession)
        platformSession->removeInput(removed);
    if (removed)
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Removed %@ from %@ session",
                     removed->device()->localizedName(), m_name);
    if (handler)
        handler(true, true, nullptr);
    return true;
}

std::shared_ptr<QLXAVAudioLevelsMonitor> QLXAVSession::levelsMonitor() const
{
    std::lock_guard lock(m_lock);
    return m_levelsMonitor;
}

bool QLXAVSession::startAudioLevelsMonitor(plat::ErrorPtr *error)
{
    const std::shared_ptr<QLXAVAudioLevelsMonitor> monitor = levelsMonitor();
    return monitor && monitor->startLevelsMonitorOnSession(session(), error);
}

void QLXAVSession::stopAudioLevelMonitoring()
{
    if (const std::shared_ptr<QLXAVAudioLevelsMonitor> monitor = levelsMonitor())
        monitor->stopLevelsMonitor();
}

bool QLXAVSession::setAudioOutputSettings(const QVariantMap &settings)
{
    const std::shared_ptr<plat::CaptureAudioDataOutput> output = audioDataOutput();
    if (!output)
        return false;
    if (output->hasAudioSettings() && output->audioSettings() == settings)
        return false;
    QLXLogInArea(kLoggingAudio, kQLXLogFlagVerbose, kQLXLogAsync,
                 "Settings changed from %@ -> %@ on audio output for session %@",
                 QStringList(output->audioSettings().keys()).join(QStringLiteral(",")),
                 QStringList(settings.keys()).join(QStringLiteral(",")), description());
    output->setAudioSettings(settings);
    return true;
}

QString QLXAVSession::description() const { return QStringLiteral("<%1: self.name=%2>").arg(className(), m_name); }
