#pragma once
// Reads a recorded movie back with libavformat and libavcodec and measures
// what the end-to-end tests check: each track's name, codec, size, packet
// times, the brightness of every video frame (the flashes), and the sound
// of every audio track as one channel with the time of each sample (the
// clicks and the tone). Also the ffprobe command's view of the same file.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace e2e {

struct TrackReport
{
    QString name; // handler name
    QString codec;
    bool isVideo = false;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    double durationSeconds = 0; // the track's duration in the container
    std::vector<double> packetTimes; // presentation times (s), file order
    std::vector<double> frameTimes; // video: decoded frames' times (s)
    std::vector<double> frameBrightness; // video: mean luma 0..255 per decoded frame
    std::vector<std::uint64_t> frameDigests; // video: digest of each frame's small grey picture
    std::vector<long> frameNumbers; // video: the number the signal client drew on each frame (frameNumber())
    std::vector<float> samples; // audio: first channel
    double firstSampleTime = 0; // audio: time of samples[0] (s)
    std::int64_t decodeErrors = 0;

    double sampleTime(std::size_t index) const { return firstSampleTime + double(index) / sampleRate; }
};

struct MovieReport
{
    bool opened = false;
    QString error;
    std::vector<TrackReport> tracks;
    const TrackReport *track(const QString &name) const;
};

MovieReport readMovie(const QString &path);

// The strongest frequency (Hz) of the samples between the two times, by FFT
// over windows that start 0.3 s after every whole second of the recording
// (away from the clicks).
double dominantFrequency(const TrackReport &audio, double from, double to);

// When the picture turned bright: the flash came on at some point between
// the grab before the first bright frame of a run and that frame's own grab,
// so its time is the middle of the two and it is known to within half
// their distance (half a frame interval, more where frames are missing).
struct Flash
{
    double time = 0;
    double halfWidth = 0;
    long frameNumber = -1; // the client's number on the first bright frame (-1: not read)
};
// A movie that opens bright has no onset of its first flash (flashTimes()
// leaves it out).
std::vector<Flash> flashTimes(const TrackReport &video, double frameInterval);
// The flash already showing on a movie's first picture, if any: it came on
// at most `flashSeconds` (how long the client shows one) before that
// picture, so its time is that span's middle and its half width half the span.
std::optional<Flash> openingFlash(const TrackReport &video, double flashSeconds);

// The frame number the signal client draws along the bottom edge of its
// window: 16 blocks, white for 1, most significant first, in the last 1/20
// of the height; read at the middle of each block of a grey picture of the
// window (one byte a pixel, rows one after another).
long frameNumber(const std::uint8_t *grey, int width, int height);

// Times (s) at which a click starts: the level rises above `threshold`
// after at least 0.3 s below it.
std::vector<double> clickTimes(const TrackReport &audio, float threshold = 0.6f);

// Frames that repeat the picture of the frame before them.
int repeatedFrames(const TrackReport &video);

// Largest gap (s) between neighbouring values; 0 for fewer than two.
double largestGap(const std::vector<double> &times);

// ffprobe's streams: one "name codec width height nb_frames" line each.
QStringList ffprobeStreams(const QString &path, QString *error);

} // namespace e2e
