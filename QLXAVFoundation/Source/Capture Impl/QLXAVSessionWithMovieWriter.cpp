#include "QLXAVFoundation/Source/Capture Impl/QLXAVSessionWithMovieWriter.h"

#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

QUrl QLXAVSessionWithMovieWriter::uniqueSessionURLFor(const QUrl &url) const
{
    if (!url.isLocalFile())
        return {};
    const QFileInfo file(url.toLocalFile());
    QString sessionPart = name();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('%'), QLatin1Char('^'), QLatin1Char('&'), QLatin1Char('*')})
        sessionPart.replace(c, QLatin1Char('_'));
    return QUrl::fromLocalFile(
        file.dir().filePath(file.completeBaseName() + QLatin1Char('-') + sessionPart + QStringLiteral(".m4v")));
}

QLXAVRecordingPtr QLXAVSessionWithMovieWriter::createMovieWriterForURL(const QUrl &url, plat::ErrorPtr *error)
{
    const QLXAVRecorderServices services = QLXAVRecorderServices::installed();
    {
        std::lock_guard lock(m_writerMutex);
        m_writerURL = url;
    }
    QLXAVRecordingPtr writer = services.makeMovieFileOutputRecorder
                                   ? services.makeMovieFileOutputRecorder(url, session(), {}, error)
                                   : nullptr;
    std::lock_guard lock(m_writerMutex);
    m_writer = writer;
    return writer;
}

bool QLXAVSessionWithMovieWriter::startMovieWriter(plat::ErrorPtr *error)
{
    const QLXAVRecordingPtr current = writer();
    if (!current)
        return plat::fail(error,
                          ErrorQLXAdditions::errorWithDomain(
                              className(), "No writer created for session %@. Please create one first", description()));
    return current->startRecordingWithSessionStartTime(plat::MediaTime::invalid(), error);
}

void QLXAVSessionWithMovieWriter::stopMovieWriterAndWhenDoneCall(const QLXAVWorkHandler &handler)
{
    const QLXAVRecordingPtr current = writer();
    if (!current)
        return;
    const std::weak_ptr<QLXAVSession> weakSelf = weak_from_this();
    current->stopRecordingWhenDoneCall([weakSelf, current, handler](bool success, plat::ErrorPtr error) {
        if (handler)
            handler(success, error);
        if (const auto self = std::static_pointer_cast<QLXAVSessionWithMovieWriter>(weakSelf.lock())) {
            std::lock_guard lock(self->m_writerMutex);
            if (self->m_writer == current)
                self->m_writer.reset();
        }
    });
}

QUrl QLXAVSessionWithMovieWriter::writerURL() const
{
    std::lock_guard lock(m_writerMutex);
    return m_writerURL;
}

QLXAVRecordingPtr QLXAVSessionWithMovieWriter::writer() const
{
    std::lock_guard lock(m_writerMutex);
    return m_writer;
}
