#include "QLXAVFoundation/Source/Recording/QLXAVMovieFileOutputRecorder.h"

#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Classes/QLXCMTimeUtils.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <QtCore/QFileInfo>

const QString QLXAVMovieFileOutputRecorder::kExceptionName = QStringLiteral("QLXAVMovieFileOutputRecorder");
const QString QLXAVMovieFileOutputRecorder::kVideoPresetHigh = QStringLiteral("high");

std::shared_ptr<QLXAVMovieFileOutputRecorder> QLXAVMovieFileOutputRecorder::create(
    const QString &path, const plat::CaptureSessionPtr &session)
{
    auto recorder = std::make_shared<QLXAVMovieFileOutputRecorder>(ConstructionKey(), path, session);
    // The output reports to the recorder, held weakly by the output.
    const plat::CaptureMovieFileOutputPtr output = recorder->movieFileOutput();
    output->setSampleBufferDelegate(std::static_pointer_cast<plat::CaptureOutputDelegate>(recorder),
                                    plat::DispatchQueue::createSerial(QStringLiteral("qlx.moviefile.buffers")));
    return recorder;
}

QLXAVMovieFileOutputRecorder::QLXAVMovieFileOutputRecorder(ConstructionKey, QString path,
                                                           plat::CaptureSessionPtr session)
    : m_path(std::move(path))
{
    if (!session)
        plat::Exception::raise(kExceptionName, "Session must be supplied. You supplied nil!");
    if (m_path.isEmpty())
        plat::Exception::raise(kExceptionName, "Url must be supplied. You supplied nil!");
    if (QFileInfo::exists(m_path))
        plat::Exception::raise(kExceptionName, "Path %@ already exists. Cannot record to a file that already exists.",
                               m_path);
    m_session = session;
    m_videoPreset = kVideoPresetHigh;
    auto output = plat::CaptureMovieFileOutput::create();
    session->beginConfiguration();
    if (!session->canAddOutput(output) || !session->addOutput(output)) {
        session->commitConfiguration();
        plat::Exception::raise(kExceptionName,
                               "The movie fle output couldn't be added to the session. Recording aborted.");
    }
    m_movieFileOutput = output;
    for (const plat::CaptureOutputPtr &each : session->outputs())
        for (const plat::CaptureConnectionPtr &connection : each->connections())
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Settings for %@ = %@", plat::captureMediaTypeName(each->mediaType()),
                   output->outputSettings(connection));
    session->commitConfiguration();
}

QLXAVMovieFileOutputRecorder::~QLXAVMovieFileOutputRecorder() { cleanUp(); }

plat::CaptureMovieFileOutputPtr QLXAVMovieFileOutputRecorder::movieFileOutput() const
{
    std::lock_guard lock(m_mutex);
    return m_movieFileOutput;
}

void QLXAVMovieFileOutputRecorder::setAudioSettings(const QVariantMap &settings)
{
    plat::CaptureSessionPtr session;
    plat::CaptureMovieFileOutputPtr output;
    {
        std::lock_guard lock(m_mutex);
        session = m_session;
        output = m_movieFileOutput;
    }
    if (!session || !output)
        return;
    for (const plat::CaptureOutputPtr &each : session->outputs())
        for (const plat::CaptureConnectionPtr &connection : each->connections())
            if (connection->mediaType() == plat::CaptureMediaType::Audio && each == output)
                output->setOutputSettings(settings, connection);
}

void QLXAVMovieFileOutputRecorder::recordAudioAsAAC()
{
    QVariantMap settings = QLXAVAssetWriterRecorder::audioSettingsForPreset(QStringLiteral("kAudioCodecHigh"));
    settings.insert(plat::kAudioSampleRateKey, 48000.0);
    setAudioSettings(settings);
}

void QLXAVMovieFileOutputRecorder::recordAudioAsPassthrough()
{
    setAudioSettings(QLXAVAssetWriterRecorder::audioSettingsForPreset(QStringLiteral("kAudioCodecPCM")));
}

bool QLXAVMovieFileOutputRecorder::startRecordingWithSessionStartTime(const plat::MediaTime &, plat::ErrorPtr *)
{
    plat::CaptureMovieFileOutputPtr output;
    QString preset;
    {
        std::lock_guard lock(m_mutex);
        if (!m_session)
            plat::Exception::raise(kExceptionName,
                                   "Recording already performed with this recorder (url: %@). Instantiate a new one.",
                                   m_path);
        output = m_movieFileOutput;
        preset = m_videoPreset;
        m_readyForMedia = true;
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Started recording with preset: %@", preset);
    output->startRecording(m_path,
                           std::static_pointer_cast<plat::CaptureFileOutputRecordingDelegate>(shared_from_this()));
    return true;
}

void QLXAVMovieFileOutputRecorder::stopRecordingWhenDoneCall(StopCompletion completion)
{
    plat::CaptureMovieFileOutputPtr output;
    bool finished = false;
    plat::ErrorPtr error;
    {
        std::lock_guard lock(m_mutex);
        m_completionHandlerToCallWhenStopped = completion;
        output = m_movieFileOutput;
        finished = !m_movieFileOutput && !m_session;
        error = m_movieRecordingError;
        m_isStopping = true;
    }
    if (output)
        output->stopRecording();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Stopping the recording...");
    if (finished && completion)
        completion(!error, error);
}

void QLXAVMovieFileOutputRecorder::cleanUp()
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Cleaning up %@", m_path);
    plat::CaptureSessionPtr session;
    plat::CaptureMovieFileOutputPtr output;
    {
        std::lock_guard lock(m_mutex);
        session = std::move(m_session);
        output = std::move(m_movieFileOutput);
        m_videoPreset.clear();
    }
    if (session && output)
        session->removeOutput(output);
}

bool QLXAVMovieFileOutputRecorder::readyForMedia() const
{
    std::lock_guard lock(m_mutex);
    return m_readyForMedia;
}

bool QLXAVMovieFileOutputRecorder::isStopping() const
{
    std::lock_guard lock(m_mutex);
    return m_isStopping;
}

void QLXAVMovieFileOutputRecorder::setRecordingPaused(bool paused, CompletionHandler handler)
{
    const plat::MediaTime now = QLXCMTimeUtils::hostTimeAsCMTime();
    plat::CaptureMovieFileOutputPtr output;
    plat::MediaTime length;
    {
        std::lock_guard lock(m_mutex);
        m_savedPauseResumeHandler = handler;
        output = m_movieFileOutput;
        if (paused) {
            m_pauseStartedAtHostTime = now;
        } else {
            length = now - m_pauseStartedAtHostTime;
            m_totalPauseTime = m_totalPauseTime + length;
        }
    }
    if (!output)
        return;
    if (paused) {
        output->pauseRecording();
    } else {
        output->resumeRecording();
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Paused for %@", QString::number(length.seconds(), 'f', 3));
    }
}

bool QLXAVMovieFileOutputRecorder::recordingPaused() const
{
    const plat::CaptureMovieFileOutputPtr output = movieFileOutput();
    return output && output->isRecordingPaused();
}

plat::MediaTime QLXAVMovieFileOutputRecorder::totalPauseTime() const
{
    std::lock_guard lock(m_mutex);
    return m_totalPauseTime;
}

plat::MediaTime QLXAVMovieFileOutputRecorder::timeWithTotalPauseSubtracted(const plat::MediaTime &time) const
{
    return time - totalPauseTime();
}

void QLXAVMovieFileOutputRecorder::setVideoPreset(const QString &preset)
{
    std::lock_guard lock(m_mutex);
    m_videoPreset = preset;
}

QString QLXAVMovieFileOutputRecorder::videoPreset() const
{
    std::lock_guard lock(m_mutex);
    return m_videoPreset;
}

namespace {
bool noInputsHere(plat::ErrorPtr *error)
{
    return plat::fail(error, plat::Error::make(QLXAVAssetWriterRecorder::kErrorDomain, 0,
                                               QStringLiteral("A movie-file output records every input of its "
                                                              "session; inputs are not added one by one")));
}
} // namespace

bool QLXAVMovieFileOutputRecorder::addVideoInput(const QSizeF &, const QSizeF &, const QString &, double,
                                                 const QString &, const QVariantMap &, bool, int, plat::ErrorPtr *error)
{
    return noInputsHere(error);
}

bool QLXAVMovieFileOutputRecorder::addAudioInput(const std::shared_ptr<AudioDevice> &, const QString &,
                                                 const QVariantMap &, plat::ErrorPtr *error)
{
    return noInputsHere(error);
}

bool QLXAVMovieFileOutputRecorder::addiOSVideoInput(const QSizeF &, const QString &, double, const QVariantMap &,
                                                    plat::ErrorPtr *error)
{
    return noInputsHere(error);
}

bool QLXAVMovieFileOutputRecorder::addiOSAudioInputWithName(const QString &, const QVariantMap &, plat::ErrorPtr *error)
{
    return noInputsHere(error);
}

bool QLXAVMovieFileOutputRecorder::recordSampleBuffer(const plat::SampleBufferPtr &, const QString &,
                                                      plat::ErrorPtr *error)
{
    return plat::fail(error, plat::Error::make(QLXAVAssetWriterRecorder::kErrorDomain, kRecorderStoppedOrPausedCode,
                                               QStringLiteral("A movie-file output takes its buffers from its "
                                                              "session")));
}

void QLXAVMovieFileOutputRecorder::cancelRecording()
{
    if (const plat::CaptureMovieFileOutputPtr output = movieFileOutput())
        output->stopRecording();
}

void QLXAVMovieFileOutputRecorder::setRecordingHandler(CompletionHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_recordingHandler = std::move(handler);
}

void QLXAVMovieFileOutputRecorder::setAVCaptureFileOutputDelegate(std::shared_ptr<plat::CaptureOutputDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_fileOutputDelegate = std::move(delegate);
}

plat::MediaTime QLXAVMovieFileOutputRecorder::getCurrentCMTime()
{
    return QLXCMTimeUtils::hostTimeAsCMTime().convertScale(30, plat::MediaTime::RoundingMethod::QuickTime);
}

// --- reports of the output ------------------------------------------------------------------

void QLXAVMovieFileOutputRecorder::captureOutputDidOutputSampleBuffer(plat::CaptureOutput &output,
                                                                      const plat::SampleBufferPtr &sample,
                                                                      plat::CaptureConnection &connection)
{
    std::shared_ptr<plat::CaptureOutputDelegate> delegate;
    {
        std::lock_guard lock(m_mutex);
        delegate = m_fileOutputDelegate;
    }
    if (delegate)
        delegate->captureOutputDidOutputSampleBuffer(output, sample, connection);
}

void QLXAVMovieFileOutputRecorder::captureOutputDidStartRecording(plat::CaptureMovieFileOutput &, const QString &path,
                                                                  const std::vector<plat::CaptureConnectionPtr> &)
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Recording to %@ started", path);
}

void QLXAVMovieFileOutputRecorder::callPauseResumeHandler()
{
    CompletionHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = std::move(m_savedPauseResumeHandler);
        m_savedPauseResumeHandler = nullptr;
    }
    if (handler)
        handler(true, nullptr);
}

void QLXAVMovieFileOutputRecorder::captureOutputDidPauseRecording(plat::CaptureMovieFileOutput &, const QString &path,
                                                                  const std::vector<plat::CaptureConnectionPtr> &)
{
    callPauseResumeHandler();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Recording to %@ paused", path);
}

void QLXAVMovieFileOutputRecorder::captureOutputDidResumeRecording(plat::CaptureMovieFileOutput &, const QString &path,
                                                                   const std::vector<plat::CaptureConnectionPtr> &)
{
    callPauseResumeHandler();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Recording to %@ resumed", path);
}

void QLXAVMovieFileOutputRecorder::captureOutputWillFinishRecording(plat::CaptureMovieFileOutput &, const QString &path,
                                                                    const std::vector<plat::CaptureConnectionPtr> &,
                                                                    const plat::ErrorPtr &)
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Recording soon to be %@ finished", path);
}

void QLXAVMovieFileOutputRecorder::captureOutputDidFinishRecording(plat::CaptureMovieFileOutput &, const QString &path,
                                                                   const std::vector<plat::CaptureConnectionPtr> &,
                                                                   const plat::ErrorPtr &error)
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Recording is %@ finished", path);
    if (error) {
        CompletionHandler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_recordingHandler;
        }
        if (handler)
            handler(false, error);
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Recording was stopped because of error: %@", error);
    }
    plat::CaptureSessionPtr session;
    plat::CaptureMovieFileOutputPtr output;
    {
        std::lock_guard lock(m_mutex);
        session = m_session;
        output = std::move(m_movieFileOutput);
    }
    if (session) {
        session->beginConfiguration();
        if (output)
            session->removeOutput(output);
        session->commitConfiguration();
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Recording now stopped.");
    StopCompletion completion;
    {
        std::lock_guard lock(m_mutex);
        m_readyForMedia = false;
        m_session.reset();
        completion = m_completionHandlerToCallWhenStopped;
        if (error)
            m_movieRecordingError = error;
        else
            m_completionHandlerToCallWhenStopped = nullptr;
    }
    if (completion)
        completion(!error, error);
}
