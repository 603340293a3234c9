#include "QLXSharedEditing/Source/Encoding/AVExportSessionAssetCombiner.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/MediaAsset.h"

#include <QtCore/QFile>

using plat::MediaTime;
using plat::MediaTimeRange;

const QString AVExportSessionAssetCombiner::kHandlerRequiredException = QStringLiteral("HandlerRequired");

AVExportSessionAssetCombiner::AVExportSessionAssetCombiner() = default;

AVExportSessionAssetCombiner::~AVExportSessionAssetCombiner() { stopTimer(); }

AVExportSessionAssetCombiner::Handler AVExportSessionAssetCombiner::handler() const
{
    std::lock_guard lock(m_mutex);
    return m_handler;
}

plat::ErrorPtr AVExportSessionAssetCombiner::encodingError() const
{
    std::lock_guard lock(m_mutex);
    return m_encodingError;
}

plat::ExportSessionPtr AVExportSessionAssetCombiner::flatteningExportSession() const
{
    std::lock_guard lock(m_mutex);
    return m_flatteningExportSession;
}

void AVExportSessionAssetCombiner::stopTimer()
{
    std::shared_ptr<QLXDispatchTimer> timer;
    {
        std::lock_guard lock(m_mutex);
        timer = std::move(m_dispatchTimer);
        m_dispatchTimer.reset();
    }
    if (timer)
        timer->cleanUp();
}

void AVExportSessionAssetCombiner::reportEncodingSuccess()
{
    if (m_reported.exchange(true))
        return;
    m_completed = true;
    stopTimer();
    if (Handler call = handler())
        call(*this, true, true, nullptr);
}

void AVExportSessionAssetCombiner::reportEncodingFailed(plat::ErrorPtr error)
{
    if (m_reported.exchange(true))
        return;
    if (!error)
        ErrorDomain::setError(&error, 16, "The final movie could not be written");
    {
        std::lock_guard lock(m_mutex);
        m_encodingError = error;
    }
    m_completed = true;
    stopTimer();
    if (Handler call = handler())
        call(*this, true, false, error);
}

void AVExportSessionAssetCombiner::cancelExport()
{
    m_cancelled = true;
    if (auto session = flatteningExportSession())
        session->cancelExport();
}

void AVExportSessionAssetCombiner::flattenAudioAndVideo(const QSizeF &, const QString &videoURL,
                                                        const QString &audioURL, const QString &finalURL,
                                                        const QString &exportSessionPreset,
                                                        const QString &outputFileType,
                                                        const MediaTimeRange &encodingRange, Handler handler)
{
    if (!handler)
        throw plat::Exception(kHandlerRequiredException, QStringLiteral("A handler is required"));
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    auto self = shared_from_this();
    Serializer::asyncOnMain([self, videoURL, audioURL, finalURL, exportSessionPreset, outputFileType, encodingRange] {
        self->merge(videoURL, audioURL, finalURL, exportSessionPreset, outputFileType, encodingRange);
    });
}

void AVExportSessionAssetCombiner::merge(const QString &videoURL, const QString &audioURL, const QString &finalURL,
                                         const QString &preset, const QString &fileType,
                                         const MediaTimeRange &encodingRange)
{
    if (m_cancelled.load()) {
        plat::ErrorPtr cancelled;
        ErrorDomain::setError(&cancelled, 16, "The encode was cancelled");
        reportEncodingFailed(cancelled);
        return;
    }
    auto composition = std::make_shared<plat::Composition>();
    // Video: the first track of the video file, from zero over its duration.
    const auto video = plat::MediaAsset::assetWithPath(videoURL);
    const auto pictures = video ? video->tracksWithMediaType(plat::MediaAssetTrack::MediaType::Video)
                                : std::vector<plat::MediaAssetTrackPtr>();
    if (pictures.empty()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Can't complete encoding, the video file %@ has no video tracks!", videoURL);
        reportEncodingFailed(error);
        return;
    }
    {
        plat::ErrorPtr error;
        auto &track = composition->addMutableTrack(plat::MediaAssetTrack::MediaType::Video, 1);
        const MediaTimeRange whole = MediaTimeRange::make(MediaTime::zero(), video->duration());
        if (!track.insertTimeRange(whole.intersectionWith(pictures.front()->timeRange()), *video, *pictures.front(),
                                   MediaTime::zero(), &error)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error inserting video tracks for final merge: %@",
                   error ? error->localizedDescription() : QString());
            reportEncodingFailed(error);
            return;
        }
    }
    // Sound: each track's overlap with the encoding range, at its offset from the range's start.
    const auto audio = plat::MediaAsset::assetWithPath(audioURL);
    const auto sounds = audio ? audio->tracksWithMediaType(plat::MediaAssetTrack::MediaType::Audio)
                              : std::vector<plat::MediaAssetTrackPtr>();
    if (sounds.empty()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Can't complete encoding, the audio file %@ has no audio tracks!", audioURL);
        reportEncodingFailed(error);
        return;
    }
    if (audio->duration() > MediaTime::zero()) {
        const MediaTimeRange whole = MediaTimeRange::make(MediaTime::zero(), audio->duration());
        const MediaTimeRange overlap = encodingRange.intersectionWith(whole);
        int trackID = 2;
        for (const auto &sound : sounds) {
            if (!overlap.isValid() || overlap.isEmpty())
                break;
            const MediaTimeRange inside = overlap.intersectionWith(sound->timeRange());
            if (!inside.isValid() || inside.isEmpty())
                continue;
            const MediaTime at = MediaTime::maximum(MediaTime::zero(), inside.start() - encodingRange.start());
            plat::ErrorPtr error;
            auto &track = composition->addMutableTrack(plat::MediaAssetTrack::MediaType::Audio, trackID);
            if (!track.placeTimeRange(inside, *audio, *sound, at, &error)) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error inserting audio assets for final merge: %@",
                       error ? error->localizedDescription() : QString());
                reportEncodingFailed(error);
                return;
            }
            ++trackID;
        }
    }
    plat::ErrorPtr sessionError;
    auto session = plat::ExportSession::exportSessionWithComposition(composition, preset, &sessionError);
    if (!session) {
        reportEncodingFailed(sessionError);
        return;
    }
    session->setOutputPath(finalURL);
    session->setOutputFileType(fileType);
    session->setShouldOptimizeForNetworkUse(true);
    {
        std::lock_guard lock(m_mutex);
        m_flatteningExportSession = session;
    }
    std::weak_ptr<AVExportSessionAssetCombiner> weakSelf = weak_from_this();
    auto timer = QLXDispatchTimer::dispatchTimerWithName(
        QStringLiteral("com.qlx.flatten.exportProgress"),
        [weakSelf, session](const std::shared_ptr<QLXDispatchTimer> &) {
            Serializer::asyncOnMain([weakSelf, session] {
                auto self = weakSelf.lock();
                if (!self || self->m_reported.load())
                    return; // nothing after the final report
                self->m_flatteningProgress = session->progress();
                if (Handler call = self->handler())
                    call(*self, false, true, nullptr);
            });
        });
    timer->setInterval(0.1f);
    {
        std::lock_guard lock(m_mutex);
        m_dispatchTimer = timer;
    }
    timer->start();
    if (m_cancelled.load())
        session->cancelExport();
    auto self = shared_from_this();
    session->exportAsynchronously([self, session, videoURL, audioURL] {
        if (session->status() == plat::ExportSession::Status::Completed) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Export completed!");
            QFile::remove(videoURL);
            if (self->m_removeAudioAtEnd.load())
                QFile::remove(audioURL);
            self->m_flatteningProgress = 1.0f;
            self->reportEncodingSuccess();
        } else {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Export failed with %@",
                   session->error() ? session->error()->localizedDescription() : QString());
            self->reportEncodingFailed(session->error());
        }
    });
}
