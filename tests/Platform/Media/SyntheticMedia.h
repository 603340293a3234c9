#pragma once
// Test helper: synthetic video frames (flat BGRA colour) and tone audio
// buffers (float, interleaved) with chosen times.
#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QByteArray>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace syntheticmedia {

inline plat::PixelBufferPtr flatFrame(int width, int height, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    auto buffer = plat::PixelBuffer::create(width, height, plat::kPixelFormat32BGRA);
    buffer->lockBaseAddress();
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = buffer->baseAddress() + std::size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = blue;
            row[4 * x + 1] = green;
            row[4 * x + 2] = red;
            row[4 * x + 3] = 255;
        }
    }
    buffer->unlockBaseAddress();
    return buffer;
}

inline plat::SampleBufferPtr videoSample(const plat::PixelBufferPtr &frame, double seconds, double durationSeconds = 0)
{
    plat::SampleBuffer::Timing timing;
    timing.presentationTimeStamp = plat::MediaTime::makeWithSeconds(seconds, 90000);
    if (durationSeconds > 0)
        timing.duration = plat::MediaTime::makeWithSeconds(durationSeconds, 90000);
    return plat::SampleBuffer::createForImageBuffer(frame, timing);
}

inline plat::SampleBufferPtr videoFrameAt(double seconds, int width = 320, int height = 240)
{
    return videoSample(flatFrame(width, height, 40, 160, 220), seconds, 1.0 / 30);
}

// `frames` frames of a sine tone; the phase follows the absolute frame
// index so consecutive buffers join without a click.
inline plat::SampleBufferPtr toneSample(double startSeconds, std::int64_t firstFrameIndex, int frames, double rate,
                                        int channels, double hz)
{
    QByteArray data(qsizetype(frames) * channels * int(sizeof(float)), '\0');
    auto *samples = reinterpret_cast<float *>(data.data());
    for (int f = 0; f < frames; ++f) {
        const float value = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(firstFrameIndex + f) / rate));
        for (int c = 0; c < channels; ++c)
            samples[f * channels + c] = value;
    }
    auto format = plat::FormatDescription::audioDescription(rate, channels,
                                                            plat::FormatDescription::AudioSampleFormat::Float32);
    plat::SampleBuffer::Timing timing;
    timing.presentationTimeStamp = plat::MediaTime::makeWithSeconds(startSeconds, std::int32_t(rate));
    timing.duration = plat::MediaTime::make(frames, std::int32_t(rate));
    return plat::SampleBuffer::createForAudio(data, frames, format, timing);
}

} // namespace syntheticmedia
