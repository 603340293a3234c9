#pragma once
// Reads one audio track of a media file as 16-bit signed interleaved PCM at
// the track's own sample rate and channel count (libavformat, libavcodec and
// libswresample), in buffers of a chosen number of frames. Only plain files
// are opened: no other protocol (network, pipes, devices) is allowed, also
// not from inside a playlist.
//
// Threads: one reader is used by one thread at a time; it holds no locks.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

class PLAT_MEDIA_EXPORT WaveformSampleReader
{
public:
    static constexpr qint64 kCannotOpenTrack = PlatformErrorCode::kWaveformCannotOpenTrack;
    static constexpr qint64 kCannotDecodeTrack = PlatformErrorCode::kWaveformCannotDecodeTrack;

    enum class Status { Unknown, Reading, Completed, Failed };

    // A reader of the track with this identifier (its stream index, as
    // MediaAssetTrack::trackID gives it); null and *error when the file
    // cannot be opened, the track is missing or is no audio, or no decoder
    // or converter can be made for it.
    static std::unique_ptr<WaveformSampleReader> readerForTrack(const QString &path, int trackID,
                                                                ErrorPtr *error = nullptr);
    ~WaveformSampleReader();
    WaveformSampleReader(const WaveformSampleReader &) = delete;
    WaveformSampleReader &operator=(const WaveformSampleReader &) = delete;

    int sampleRate() const;
    int channelCount() const;
    static constexpr int bitsPerChannel() { return 16; }

    // Frames per delivered buffer (the last one may hold fewer); 8192 unless set.
    void setFramesPerBuffer(int frames);
    int framesPerBuffer() const;

    // Starts reading (status Reading); false when already finished.
    bool startReading();
    // Fills `samples` with the next buffer of interleaved frames
    // (samples.size() is a multiple of channelCount()). False at the end of
    // the track (status Completed) or after a failure (status Failed, error()).
    bool copyNextBuffer(std::vector<std::int16_t> &samples);

    Status status() const;
    ErrorPtr error() const;

private:
    struct State;
    explicit WaveformSampleReader(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace plat
