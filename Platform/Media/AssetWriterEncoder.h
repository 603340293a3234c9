#pragma once
// The FFmpeg side of one AssetWriterInput: picks the encoder for the output
// settings, converts pictures (libswscale, with the scaling mode and colour
// tags) and sound (libswresample, through a sample FIFO into encoder-sized
// frames), encodes and hands packets to the writer with their durations.
//
// Threads: used by one thread at a time (the writer while opening, then the
// input's worker, then the finishing thread), handed over through the
// input's queue lock.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/SoundPlacement.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <memory>

struct AVFormatContext;
struct AVOutputFormat;

namespace plat {

class AssetWriter;

class PLAT_MEDIA_EXPORT AssetWriterEncoder
{
public:
    struct Setup
    {
        FormatDescription::MediaType mediaType = FormatDescription::MediaType::Video;
        QVariantMap settings;
        FormatDescriptionPtr sourceFormatHint;
        QSize naturalSize;
        QString trackName;
        QVariantMap metadata;
        bool realTime = false;
    };

    // Whether the settings can be written into the container; *why names
    // the refusal.
    static bool checkSettings(const QVariantMap &settings, FormatDescription::MediaType mediaType,
                              const AVOutputFormat *container, ErrorPtr *why);

    // Adds the stream to the (not yet started) container and opens its encoder.
    static std::unique_ptr<AssetWriterEncoder> open(const Setup &setup, AVFormatContext *format, ErrorPtr *error);
    ~AssetWriterEncoder();
    AssetWriterEncoder(const AssetWriterEncoder &) = delete;
    AssetWriterEncoder &operator=(const AssetWriterEncoder &) = delete;

    // Encodes one sample placed at its time less the session start. Every
    // sound sample keeps the time its buffer carries: a buffer that starts
    // later than the sound before it ends (sound lost before the writer) is
    // preceded by silence of the gap's length; one that starts earlier
    // leaves out what overlaps; small, slowly growing differences (a sound
    // card's clock against the host clock) are followed by stretching or
    // squeezing the sound by at most kMaxDriftCorrection. Whether a buffer
    // off by more than kGapSeconds follows a gap or only carries a time that
    // jumped is told by the sound after it, so sound is held back for a
    // moment (about 0.15 s) before it is encoded.
    bool encode(const SampleBufferPtr &sample, const MediaTime &sessionStart, AssetWriter &writer, ErrorPtr *error);
    // Encodes what is held back and drains the encoder.
    bool flush(AssetWriter &writer, ErrorPtr *error);
    // How the sound was placed so far (audio only).
    SoundPlacement soundPlacement() const;

    // A buffer this much later or earlier than where the sound before it
    // ends is a gap or an overlap; less is the sources' jitter and drift.
    static constexpr double kGapSeconds = 0.004;
    // The greatest rate of stretching or squeezing that follows drift.
    static constexpr double kMaxDriftCorrection = 0.002;

    struct State;

private:
    AssetWriterEncoder();
    std::unique_ptr<State> d;
};

} // namespace plat
