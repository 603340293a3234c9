#pragma once
// Rewrites a finished movie with all its sound in one AAC track: every video
// track is copied as stored (never decoded), every audio track is decoded,
// brought to one rate and channel count, mixed (summed at its own start
// time; a limiter turns loud passages down so the sum never clips) and
// encoded once. A track that cannot be read or decoded fails the mix. Also
// lists a movie's audio tracks for the decisions of whether a mix is needed.
//
// Stateless; each call reads and writes its own files on the calling thread.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PlatformErrorCodes.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace plat {

class PLAT_MEDIA_EXPORT MovieAudioMixdown
{
public:
    static constexpr qint64 kCancelled = PlatformErrorCode::kMixdownCancelled;
    static constexpr qint64 kUnreadableMovie = PlatformErrorCode::kMixdownUnreadableMovie;
    static constexpr qint64 kVideoNotCopied = PlatformErrorCode::kMixdownVideoNotCopied;
    static constexpr qint64 kMixFailed = PlatformErrorCode::kMixdownFailed;

    struct Options
    {
        int channels = 2;
        int sampleRate = 44100;
        std::int64_t bitRate = 256000;
    };
    struct AudioTrack
    {
        int channels = 0;
        std::uint32_t formatID = 0; // 'aac ', 'lpcm', 'alac', or another four-character code
    };
    // 0 ... 1: once when the mix begins, then at most every 0.2 s.
    using ProgressHandler = std::function<void(double)>;

    // The movie's audio tracks in file order; nullopt and *error when it cannot be read.
    static std::optional<std::vector<AudioTrack>> audioTracks(const QString &moviePath, ErrorPtr *error = nullptr);

    // Writes `target` (QuickTime for a ".mov" name in any case, else MPEG-4).
    // Fails when a video track cannot be copied, when nothing can be read,
    // when a sound track cannot be read or decoded to its end (kMixFailed),
    // and with kCancelled once `cancelled` turns true; a failed or cancelled
    // target is removed. The source is never changed.
    static bool mixdown(const QString &sourcePath, const QString &targetPath, const Options &options,
                        const std::atomic<bool> &cancelled, const ProgressHandler &progress, ErrorPtr *error = nullptr);
};

} // namespace plat
