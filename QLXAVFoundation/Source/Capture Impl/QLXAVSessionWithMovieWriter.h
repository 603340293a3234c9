#pragma once
// A named session that records its own movie through a movie-file recorder
// of the movie writer.
//
// Threads: the writer and its location are guarded by the object's
// recursive lock (see QLXAVSession); the writer's completion arrives on the
// writer's own queue.
#include "QLXAVFoundationExport.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVSession.h"

#include <QtCore/QUrl>

class QLXAVFOUNDATION_EXPORT QLXAVSessionWithMovieWriter final : public QLXAVSession
{
public:
    using QLXAVSession::QLXAVSession;

    // The movie location of this session: the same folder, the location's
    // name without extension, "-", the session name with / % ^ & * made
    // "_", extension "m4v".
    QUrl uniqueSessionURLFor(const QUrl &url) const;
    QLXAVRecordingPtr createMovieWriterForURL(const QUrl &url, plat::ErrorPtr *error = nullptr);
    bool startMovieWriter(plat::ErrorPtr *error = nullptr);
    // Without a writer the handler is not called.
    void stopMovieWriterAndWhenDoneCall(const QLXAVWorkHandler &handler);
    QUrl writerURL() const;
    QLXAVRecordingPtr writer() const;
    QString className() const override { return QStringLiteral("QLXAVSessionWithMovieWriter"); }

private:
    mutable std::mutex m_writerMutex;
    // Guarded by m_writerMutex.
    QUrl m_writerURL;
    QLXAVRecordingPtr m_writer;
};
