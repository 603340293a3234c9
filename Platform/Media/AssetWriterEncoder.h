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

    // Encodes one sample placed at its time less the session start. Sound
    // is written back to back from its first sample's time; a sample that
    // starts later than the sound before it ends (buffers lost before the
    // writer) closes the gap, which is counted.
    bool encode(const SampleBuffer &sample, const MediaTime &sessionStart, AssetWriter &writer, ErrorPtr *error);
    // Encodes what is held back and drains the encoder.
    bool flush(AssetWriter &writer, ErrorPtr *error);
    // Frames of time between samples closed up so far (at the track's rate).
    std::int64_t closedGapFrames() const;
    int audioSampleRate() const;

    struct State;

private:
    AssetWriterEncoder();
    std::unique_ptr<State> d;
};

} // namespace plat
