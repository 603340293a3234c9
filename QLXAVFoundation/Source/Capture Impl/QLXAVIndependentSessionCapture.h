#pragma once
// A capture object whose named sessions each record a movie of their own
// (QLXAVSessionWithMovieWriter), instead of one writer for all tracks.
//
// Threads: as the capture object base; stopRecordingWhenDoneCall() blocks
// its caller until every writer has finished (at most kStopTimeoutSeconds).
#include "QLXAVFoundationExport.h"

#include "QLXAVFoundation/Source/Capture Impl/AbstractCaptureImpl.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVSessionWithMovieWriter.h"

class QLXAVFOUNDATION_EXPORT QLXAVIndependentSessionCapture final : public AbstractCaptureImpl
{
public:
    // Long enough for a writer to finish its file.
    static constexpr double kStopTimeoutSeconds = 10.0;

    static std::shared_ptr<QLXAVIndependentSessionCapture> create();

    using AbstractCaptureImpl::startRecordingToURL;
    bool startRecordingToURL(const QUrl &url, const QString &containerType, const QLXAVWorkHandler &handler) override;
    void stopRecordingWhenDoneCall(const QLXAVWorkHandler &handler) override;
    void cancelRecording() override;
    std::vector<QUrl> destinationURLsGivenURL(const QUrl &url) const override;
    QString className() const override { return QStringLiteral("QLXAVIndependentSessionCapture"); }

protected:
    QLXAVSessionPtr makeSession(const QString &name) override;

private:
    QLXAVIndependentSessionCapture() = default;
    std::vector<std::shared_ptr<QLXAVSessionWithMovieWriter>> writerSessions() const;
};
