#pragma once
// The last step of an encode: joins the temporary video-only movie and the
// sound file into the final movie through a composition and an export
// session (the pass-through preset copies the samples as they are), with
// progress ten times a second and exactly one final report.
//
// The final movie is written under a temporary name and renamed over the
// final path only when the export succeeded: a file already there (the
// encode's placeholder, or anything else) is replaced then and never
// deleted before. The sound is placed at its offset from the start of the
// encoding range. No progress report follows the final one.
//
// Threads: flattenAudioAndVideo() from any thread; the merge is set up on
// the main queue, progress reaches the handler on the main queue, the final
// report on the main queue (early failures) or the export's thread. The
// properties are guarded by m_mutex (a leaf lock, never held while the
// handler runs); the final report is decided once through m_reported.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTimeRange.h"
#include "Platform/Media/Playback/ExportSession.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QLXDispatchTimer;

class QLXSHAREDEDITING_EXPORT AVExportSessionAssetCombiner
    : public std::enable_shared_from_this<AVExportSessionAssetCombiner>
{
public:
    static const QString kHandlerRequiredException; // "HandlerRequired"
    // (combiner, completed, success, error) → a flag nobody reads.
    using Handler =
        std::function<bool(AVExportSessionAssetCombiner &combiner, bool completed, bool success, plat::ErrorPtr error)>;

    AVExportSessionAssetCombiner();
    ~AVExportSessionAssetCombiner();

    void flattenAudioAndVideo(const QSizeF &naturalSize, const QString &videoURL, const QString &audioURL,
                              const QString &finalURL, const QString &exportSessionPreset,
                              const QString &outputFileType, const plat::MediaTimeRange &encodingRange,
                              Handler handler);
    void reportEncodingSuccess();
    void reportEncodingFailed(plat::ErrorPtr error);
    void cancelExport();

    bool removeAudioAtEnd() const { return m_removeAudioAtEnd.load(); }
    void setRemoveAudioAtEnd(bool remove) { m_removeAudioAtEnd = remove; }
    bool completed() const { return m_completed.load(); }
    float flatteningProgress() const { return m_flatteningProgress.load(); }
    plat::ErrorPtr encodingError() const;
    plat::ExportSessionPtr flatteningExportSession() const;

private:
    void merge(const QString &videoURL, const QString &audioURL, const QString &finalURL, const QString &preset,
               const QString &fileType, const plat::MediaTimeRange &encodingRange);
    void stopTimer();
    Handler handler() const;

    std::atomic<bool> m_removeAudioAtEnd {true};
    std::atomic<bool> m_completed {false};
    std::atomic<bool> m_reported {false};
    std::atomic<bool> m_cancelled {false};
    std::atomic<float> m_flatteningProgress {0.0f};
    mutable std::mutex m_mutex;
    Handler m_handler; // m_mutex
    plat::ErrorPtr m_encodingError; // m_mutex
    plat::ExportSessionPtr m_flatteningExportSession; // m_mutex
    std::shared_ptr<QLXDispatchTimer> m_dispatchTimer; // m_mutex
};
