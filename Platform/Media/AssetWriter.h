#pragma once
// Writes one QuickTime (.mov) or MPEG-4 movie through libavformat, one track
// per input. Inputs are made from output settings (AssetWriterSettings.h),
// added before startWriting(), fed from any thread and encoded on a worker
// thread each; finishWriting() drains them and completes the file off the
// caller's thread.
//
// Movie fragments (setMovieFragmentInterval) keep the file readable up to the
// last fragment if the process dies; a finished fragmented movie is rewritten
// into an ordinary one when its disk has room for the copy, and otherwise
// kept as it is (warning()). Network optimisation puts the movie header first.
//
// Threads: the writer's state is guarded by its own mutex (m_mutex, the
// innermost lock: taken inside m_muxMutex, never the other way round); the
// muxer by m_muxMutex, held only around one packet write or the header and
// trailer. Each input's queue lock (see AssetWriterInput.h) is never held
// together with either. Finishing runs on the default global queue.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace plat {

class AssetWriterInput;
using AssetWriterInputPtr = std::shared_ptr<AssetWriterInput>;

enum class AssetWriterStatus : int { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

class PLAT_MEDIA_EXPORT AssetWriter : public std::enable_shared_from_this<AssetWriter>
{
public:
    static constexpr qint64 kAssetWriterError = 4351; // writing failed (details in the message)
    static constexpr qint64 kUnsupportedFileType = 4352;
    static constexpr qint64 kUnsupportedOutputSettings = 4353;
    static constexpr qint64 kSourceUnreadable = 4354;
    static constexpr qint64 kWritingCancelled = 4355;
    // startWriting() found a file at the path: it is left as it is.
    static constexpr qint64 kFileExists = 4356;
    // The disk filled up while writing: the writer completed the movie with
    // what it holds (it plays) and took no more samples.
    static constexpr qint64 kMovieCompletedOnFullDisk = 4357;

    // A writer of the file type to `path`; null and *error for an unknown
    // type or an empty path. Nothing is created on disk before startWriting().
    static std::shared_ptr<AssetWriter> assetWriterWithPath(const QString &path, const QString &fileType,
                                                            ErrorPtr *error = nullptr);
    ~AssetWriter();
    AssetWriter(const AssetWriter &) = delete;
    AssetWriter &operator=(const AssetWriter &) = delete;

    const QString &outputPath() const { return m_path; }
    const QString &outputFileType() const { return m_fileType; }
    // "vide" and "soun".
    QStringList availableMediaTypes() const;

    void setShouldOptimizeForNetworkUse(bool optimize);
    bool shouldOptimizeForNetworkUse() const;
    // Seconds between movie fragments; 0 or less writes no fragments.
    void setMovieFragmentInterval(double seconds);
    double movieFragmentInterval() const;

    // Whether an input of the media type with these settings can be written
    // into this file type (empty settings: audio pass-through); *why says
    // what is refused (codecs the container refuses, odd 4:2:0 sizes, ...).
    bool canApplyOutputSettings(const QVariantMap &settings, FormatDescription::MediaType mediaType,
                                ErrorPtr *why = nullptr) const;
    // Only before startWriting(), only inputs of no other writer whose
    // settings this writer can apply.
    bool canAddInput(const AssetWriterInputPtr &input) const;
    void addInput(const AssetWriterInputPtr &input);
    std::vector<AssetWriterInputPtr> inputs() const;

    // Creates the file (never over an existing one: kFileExists), opens
    // every input's encoder and writes the header. False (status Failed,
    // error() set) when any of this fails; a file it created is removed then.
    bool startWriting();
    // Samples are placed relative to this time (earlier ones are refused).
    void startSessionAtSourceTime(const MediaTime &time);
    MediaTime sessionStartTime() const;

    // Marks every input finished, drains and flushes them, writes the
    // trailer and calls the completion once, on a thread of its own.
    void finishWriting(std::function<void()> completion);
    // Stops the inputs (queued samples are dropped) and closes the file as it
    // stands; status Cancelled. The file stays for the caller to keep or remove.
    void cancelWriting();

    AssetWriterStatus status() const;
    ErrorPtr error() const;
    // Something the completed movie is not quite as asked, though it plays:
    // a fragmented movie that could not be rewritten into an ordinary one
    // (no room on its disk, or the rewrite failed) is kept as it is.
    ErrorPtr warning() const;

    // --- for the inputs ---
    // Writes one encoded packet of the input's stream (rescaled from `timeBase`).
    // The file keeps room reserved on its disk ahead of what it holds: enough
    // for the packets to come and for completing the movie. When the disk (or
    // the process's file-size limit) cannot give more, also because another
    // program filled it, the movie is completed at once in that room with
    // what it holds and the writer fails with kMovieCompletedOnFullDisk: a
    // disk that fills up ends the recording with a movie that plays.
    bool writePacket(AVStream *stream, AVPacket *packet);
    // Moves the writer to Failed with the error (the first error wins).
    void failWithError(const ErrorPtr &error);

    struct MovieFile;

private:
    AssetWriter(QString path, QString fileType);
    void closeFileLocked();
    bool openFileLocked(ErrorPtr *error);
    void finishOnQueue(const std::vector<AssetWriterInputPtr> &inputs);
    void rewriteFragmentedMovie();
    // Called with m_muxMutex held after each packet: completes the movie
    // while there is still room for its trailer; false once it did.
    bool keepRoomForTrailerLocked(std::int64_t packetBytes);

    const QString m_path;
    const QString m_fileType;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    AssetWriterStatus m_status = AssetWriterStatus::Unknown;
    ErrorPtr m_error;
    ErrorPtr m_warning;
    bool m_optimizeForNetwork = false;
    double m_fragmentIntervalSeconds = 0;
    MediaTime m_sessionStart = MediaTime::zero();
    std::vector<AssetWriterInputPtr> m_inputs;
    bool m_finishRequested = false;

    std::mutex m_muxMutex;
    // Guarded by m_muxMutex once writing.
    AVFormatContext *m_format = nullptr;
    std::unique_ptr<MovieFile> m_file;
    bool m_headerWritten = false;
    std::int64_t m_packetsWritten = 0;
    std::int64_t m_packetBytesHandedOver = 0;
    std::int64_t m_largestPacket = 0;
    std::int64_t m_dataStart = 0; // file position after the header
};

using AssetWriterPtr = std::shared_ptr<AssetWriter>;

// Copies every stream of a movie (pictures, sound, timecode, text, data), in
// order, into another file without decoding; track names and languages are
// kept. A track the container cannot hold fails the copy. The container
// is `fileType` (kFileTypeQuickTimeMovie or kFileTypeMPEG4) or, when empty,
// follows the target's extension (.mov, .mp4, .m4v, .m4a). Written to a
// temporary file beside the target and renamed over it only when complete.
// Errors: AssetWriter::kSourceUnreadable (the source), kUnsupportedFileType,
// kWritingCancelled (once *cancelled turns true), kAssetWriterError.
// progress gets 0 ... 1 as the copy goes on.
PLAT_MEDIA_EXPORT bool remuxMovie(const QString &sourcePath, const QString &targetPath, ErrorPtr *error = nullptr,
                                  const QString &fileType = QString(), const std::atomic<bool> *cancelled = nullptr,
                                  const std::function<void(double)> &progress = {});

} // namespace plat
