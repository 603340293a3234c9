// The movie writer keeps every sound sample at the time its buffer carries:
// sources with scripted host-clock times lose sound, repeat sound and run
// their sound clock apart from the host clock; the movies are decoded and
// each scripted click is found where it belongs.
#include "Platform/Foundation/HostClock.h"
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterEncoder.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/AssetWriterSettings.h"

#include "tests/Platform/Media/SyntheticMedia.h"
#include "tests/support/MediaWriterSupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

using namespace plat;

namespace {

constexpr std::int64_t kTimelineHostStart = 1000 * std::int64_t(HostClock::kTicksPerSecond);

MediaTime timelineHostTime(std::int64_t ticks) { return MediaTime::make(ticks, HostClock::kTicksPerSecond); }

// Mono float sound with a click (one sample at 0.8) at each given index.
SampleBufferPtr timelineClickBuffer(std::int64_t firstIndex, int frames, double rate,
                                    const std::vector<std::int64_t> &clicks, std::int64_t hostTicks)
{
    QByteArray data(qsizetype(frames) * int(sizeof(float)), '\0');
    auto *samples = reinterpret_cast<float *>(data.data());
    for (const std::int64_t click : clicks)
        if (click >= firstIndex && click < firstIndex + frames)
            samples[click - firstIndex] = 0.8f;
    auto format = FormatDescription::audioDescription(rate, 1, FormatDescription::AudioSampleFormat::Float32);
    SampleBuffer::Timing timing;
    timing.presentationTimeStamp = timelineHostTime(hostTicks);
    timing.duration = MediaTime::make(frames, std::int32_t(rate));
    return SampleBuffer::createForAudio(data, frames, format, timing);
}

// The first sound track of a movie decoded to mono, kept only inside the
// given windows (seconds), and the times of the pictures whose middle is
// bright.
struct TimelineDecoded
{
    int sampleRate = 0;
    struct Window
    {
        double from = 0, to = 0;
        std::vector<float> samples;
    };
    std::vector<Window> windows;
    std::vector<double> brightFrames;
    bool opened = false;

    // Time of the loudest sample of the window that holds `around`.
    double loudestNear(double around, double span) const
    {
        double best = NAN;
        float loudest = 0;
        for (const Window &w : windows) {
            if (around < w.from || around > w.to)
                continue;
            for (std::size_t i = 0; i < w.samples.size(); ++i) {
                const double t = w.from + double(i) / sampleRate;
                if (std::abs(t - around) <= span && std::abs(w.samples[i]) > loudest) {
                    loudest = std::abs(w.samples[i]);
                    best = t;
                }
            }
        }
        return loudest > 0.2f ? best : NAN;
    }
    float peakBetween(double from, double to) const
    {
        float peak = 0;
        for (const Window &w : windows)
            for (std::size_t i = 0; i < w.samples.size(); ++i) {
                const double t = w.from + double(i) / sampleRate;
                if (t >= from && t <= to)
                    peak = std::max(peak, std::abs(w.samples[i]));
            }
        return peak;
    }
};

TimelineDecoded timelineDecode(const QString &path, const std::vector<std::pair<double, double>> &windows)
{
    TimelineDecoded out;
    for (const auto &[from, to] : windows)
        out.windows.push_back({from, to, {}});
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(format, nullptr);
    out.opened = true;
    std::vector<AVCodecContext *> decoders(format->nb_streams, nullptr);
    int audioIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters *par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && audioIndex < 0)
            audioIndex = int(i);
        const AVCodec *codec = avcodec_find_decoder(par->codec_id);
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], par);
        avcodec_open2(decoders[i], codec, nullptr);
    }
    SwrContext *toMono = nullptr;
    std::int64_t audioPosition = 0; // decoded frames so far
    double audioStart = 0;
    bool audioStarted = false;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto take = [&](unsigned index) {
        AVStream *stream = format->streams[index];
        while (avcodec_receive_frame(decoders[index], frame) >= 0) {
            if (int(index) == audioIndex) {
                out.sampleRate = frame->sample_rate;
                if (!toMono) {
                    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                    swr_alloc_set_opts2(&toMono, &mono, AV_SAMPLE_FMT_FLT, frame->sample_rate, &frame->ch_layout,
                                        AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
                    swr_init(toMono);
                }
                std::vector<float> mono(std::size_t(frame->nb_samples) + 64);
                auto *plane = reinterpret_cast<std::uint8_t *>(mono.data());
                const int got = swr_convert(toMono, &plane, int(mono.size()),
                                            const_cast<const std::uint8_t **>(frame->extended_data), frame->nb_samples);
                for (int i = 0; i < got; ++i) {
                    const double t = audioStart + double(audioPosition + i) / frame->sample_rate;
                    for (auto &w : out.windows)
                        if (t >= w.from && t <= w.to)
                            w.samples.push_back(mono[std::size_t(i)]);
                }
                audioPosition += std::max(got, 0);
            } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                const std::uint8_t middle =
                    frame->data[0][std::ptrdiff_t(frame->height / 2) * frame->linesize[0] + frame->width / 2];
                if (middle > 200 && frame->best_effort_timestamp != AV_NOPTS_VALUE)
                    out.brightFrames.push_back(double(frame->best_effort_timestamp) * av_q2d(stream->time_base));
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const unsigned index = unsigned(packet->stream_index);
        if (int(index) == audioIndex && !audioStarted && packet->pts != AV_NOPTS_VALUE) {
            // Sound before zero is the encoder's priming, which the decoder drops.
            audioStart = std::max(0.0, double(packet->pts) * av_q2d(format->streams[index]->time_base));
            audioStarted = true;
        }
        if (index < decoders.size() && avcodec_send_packet(decoders[index], packet) >= 0)
            take(index);
        av_packet_unref(packet);
    }
    for (unsigned i = 0; i < decoders.size(); ++i) {
        avcodec_send_packet(decoders[i], nullptr);
        take(i);
        avcodec_free_context(&decoders[i]);
    }
    swr_free(&toMono);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return out;
}

struct TimelineCodecCase
{
    const char *label;
    QVariantMap settings;
};

void PrintTo(const TimelineCodecCase &c, std::ostream *os) { *os << c.label; }

class MediaAssetWriterSoundTimelineTest : public ::testing::TestWithParam<TimelineCodecCase>
{};

// A source at 48 kHz with a click every 100 ms loses 7, 70 and 700 ms of
// sound and then sends 20 ms of sound a second time; every click it sent
// is decoded within 1 ms of its time, the lost stretches are silent, and
// the input counts what it filled and left out.
TEST_P(MediaAssetWriterSoundTimelineTest, LostAndRepeatedSoundLeaveEveryLaterClickAtItsTime)
{
    constexpr double kRate = 48000;
    constexpr std::int64_t kTotal = 6 * 48000;
    constexpr int kBlock = 480;
    struct Drop
    {
        std::int64_t at, frames;
    };
    const Drop drops[] = {{48000 + 100, 336}, {96000 + 200, 3360}, {144000 + 300, 33600}};
    constexpr std::int64_t kRepeatAt = 216000 + 50, kRepeatFrames = 960;
    std::vector<std::int64_t> clicks;
    for (std::int64_t c = 2400; c < kTotal; c += 4800)
        clicks.push_back(c);
    auto lost = [&](std::int64_t index) {
        for (const Drop &d : drops)
            if (index >= d.at && index < d.at + d.frames)
                return true;
        return false;
    };
    auto hostTicksOf = [](std::int64_t index) {
        return kTimelineHostStart + index * std::int64_t(HostClock::kTicksPerSecond) / 48000;
    };

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clicks.mov"));
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    auto audio = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Audio,
                                                                 GetParam().settings);
    audio->setTrackName(QStringLiteral("microphoneAudio"));
    writer->addInput(audio);
    ASSERT_TRUE(writer->startWriting());
    writer->startSessionAtSourceTime(timelineHostTime(kTimelineHostStart));
    bool repeated = false;
    for (std::int64_t position = 0; position < kTotal;) {
        std::int64_t end = std::min(position + kBlock, kTotal);
        for (const Drop &d : drops)
            if (position < d.at && end > d.at)
                end = d.at;
        if (!repeated && position < kRepeatAt && end > kRepeatAt)
            end = kRepeatAt;
        ASSERT_TRUE(audio->appendSampleBuffer(
            timelineClickBuffer(position, int(end - position), kRate, clicks, hostTicksOf(position))));
        position = end;
        for (const Drop &d : drops)
            if (position == d.at)
                position += d.frames;
        if (!repeated && position == kRepeatAt) {
            position -= kRepeatFrames;
            repeated = true;
        }
    }
    ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(120)));
    ASSERT_EQ(writer->status(), AssetWriterStatus::Completed) << writer->error()->description().toStdString();

    const SoundPlacement placement = audio->soundPlacement();
    EXPECT_EQ(placement.sampleRate, 48000);
    EXPECT_EQ(placement.gapCount, 3);
    EXPECT_NEAR(double(placement.silenceFrames), 336 + 3360 + 33600, 2);
    EXPECT_EQ(placement.overlapCount, kRepeatFrames / kBlock); // the repeated buffers, each left out whole
    EXPECT_NEAR(double(placement.trimmedFrames), double(kRepeatFrames), 2);

    const TimelineDecoded movie = timelineDecode(path, {{0.0, 7.0}});
    ASSERT_TRUE(movie.opened);
    ASSERT_EQ(movie.sampleRate, 48000);
    int checked = 0;
    for (const std::int64_t click : clicks) {
        if (lost(click))
            continue;
        const double scripted = double(click) / kRate;
        const double found = movie.loudestNear(scripted, 0.03);
        ASSERT_FALSE(std::isnan(found)) << "no click near " << scripted << " s";
        EXPECT_NEAR(found, scripted, 0.001) << "click scripted at " << scripted << " s";
        ++checked;
    }
    EXPECT_GE(checked, 50);
    // Where sound was lost the movie is silent.
    for (const Drop &d : drops) {
        const double from = double(d.at) / kRate + 0.002, to = double(d.at + d.frames) / kRate - 0.002;
        EXPECT_LT(movie.peakBetween(from, to), 0.05f) << "lost sound at " << from << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, MediaAssetWriterSoundTimelineTest,
                         ::testing::Values(TimelineCodecCase {"Pcm16",
                                                              {{kAudioFormatIDKey, kAudioFormatIDLinearPCM},
                                                               {kAudioSampleRateKey, 48000.0},
                                                               {kAudioNumberOfChannelsKey, 1},
                                                               {kAudioLinearPCMBitDepthKey, 16},
                                                               {kAudioLinearPCMIsFloatKey, false},
                                                               {kAudioLinearPCMIsBigEndianKey, false}}},
                                           TimelineCodecCase {"Aac",
                                                              {{kAudioFormatIDKey, kAudioFormatIDMPEG4AAC},
                                                               {kAudioSampleRateKey, 48000.0},
                                                               {kAudioNumberOfChannelsKey, 1},
                                                               {kAudioEncoderBitRateKey, 128000}}}),
                         [](const ::testing::TestParamInfo<TimelineCodecCase> &info) {
                             return std::string(info.param.label);
                         });

// An hour of simulated time: a sound card whose clock runs 300 ppm fast or
// slow against the host clock, stamped on the host clock with a little
// jitter, beside a picture track that flashes where the card clicks. The
// last click is decoded within one frame (1/30 s) of its flash, and the
// drift is followed by stretching, never by cutting or padding.
TEST(MediaAssetWriterDriftTest, ASoundClockRunningApartStaysWithThePicturesForAnHour)
{
    constexpr int kRate = 8000;
    constexpr int kBlock = 256;
    constexpr int kSeconds = 3600;
    const double flashes[] = {600.25, 1800.5, 3599.25};
    const auto dark = syntheticmedia::flatFrame(64, 48, 20, 20, 20);
    const auto bright = syntheticmedia::flatFrame(64, 48, 255, 255, 255);
    for (const double ppm : {300.0, -300.0}) {
        SCOPED_TRACE(ppm > 0 ? "sound clock fast" : "sound clock slow");
        const double cardRate = kRate * (1 + ppm * 1e-6); // card frames per host second
        std::vector<std::int64_t> clicks;
        for (const double flash : flashes)
            clicks.push_back(std::llround(flash * cardRate));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hour.mov"));
        auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
        auto video = AssetWriterInput::assetWriterInputWithMediaType(
            FormatDescription::MediaType::Video,
            {{kVideoCodecKey, kVideoCodecJPEG}, {kVideoWidthKey, 64}, {kVideoHeightKey, 48}});
        video->setTrackName(QStringLiteral("screen"));
        auto audio = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Audio,
                                                                     {{kAudioFormatIDKey, kAudioFormatIDLinearPCM},
                                                                      {kAudioSampleRateKey, double(kRate)},
                                                                      {kAudioNumberOfChannelsKey, 1},
                                                                      {kAudioLinearPCMBitDepthKey, 16},
                                                                      {kAudioLinearPCMIsFloatKey, false},
                                                                      {kAudioLinearPCMIsBigEndianKey, false}});
        audio->setTrackName(QStringLiteral("microphoneAudio"));
        writer->addInput(video);
        writer->addInput(audio);
        ASSERT_TRUE(writer->startWriting());
        writer->startSessionAtSourceTime(timelineHostTime(kTimelineHostStart));
        std::uint32_t noise = 12345;
        std::int64_t card = 0;
        std::size_t nextFlash = 0;
        for (int second = 0; second < kSeconds; ++second) {
            // Sound up to the end of this second, then its pictures.
            while (double(card) / cardRate < second + 1) {
                noise = noise * 1664525u + 1013904223u;
                const std::int64_t jitter = std::int64_t(noise >> 8) % 1000001 - 500000; // +-0.5 ms
                const std::int64_t ticks = kTimelineHostStart
                                           + std::llround(double(card) / cardRate * HostClock::kTicksPerSecond)
                                           + (card ? jitter : 0);
                ASSERT_TRUE(audio->appendSampleBuffer(timelineClickBuffer(card, kBlock, kRate, clicks, ticks)));
                card += kBlock;
            }
            SampleBuffer::Timing frameTiming;
            frameTiming.presentationTimeStamp = timelineHostTime(kTimelineHostStart
                                                                 + std::int64_t(second) * HostClock::kTicksPerSecond);
            ASSERT_TRUE(video->appendSampleBuffer(SampleBuffer::createForImageBuffer(dark, frameTiming)));
            if (nextFlash < std::size(flashes) && flashes[nextFlash] < second + 1) {
                SampleBuffer::Timing timing;
                timing.presentationTimeStamp = timelineHostTime(
                    kTimelineHostStart + std::llround(flashes[nextFlash] * HostClock::kTicksPerSecond));
                ASSERT_TRUE(video->appendSampleBuffer(SampleBuffer::createForImageBuffer(bright, timing)));
                ++nextFlash;
            }
        }
        ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(120)));
        ASSERT_EQ(writer->status(), AssetWriterStatus::Completed) << writer->error()->description().toStdString();
        const SoundPlacement placement = audio->soundPlacement();
        EXPECT_EQ(placement.gapCount, 0);
        EXPECT_EQ(placement.overlapCount, 0);
        EXPECT_GT(placement.largestDriftCorrectionPpm, 200);
        EXPECT_LE(placement.largestDriftCorrectionPpm, AssetWriterEncoder::kMaxDriftCorrection * 1e6);

        std::vector<std::pair<double, double>> windows;
        for (const double flash : flashes)
            windows.emplace_back(flash - 2.0, flash + 2.0);
        const TimelineDecoded movie = timelineDecode(path, windows);
        ASSERT_TRUE(movie.opened);
        ASSERT_EQ(movie.brightFrames.size(), std::size(flashes));
        for (std::size_t i = 0; i < std::size(flashes); ++i) {
            const double click = movie.loudestNear(movie.brightFrames[i], 1.9);
            ASSERT_FALSE(std::isnan(click)) << "no click near the flash at " << flashes[i] << " s";
            EXPECT_NEAR(click, movie.brightFrames[i], 1.0 / 30) << "flash at " << flashes[i] << " s";
            std::printf("[ drift %+.0f ppm ] flash %.2f s: click %+.2f ms from it\n", ppm, flashes[i],
                        (click - movie.brightFrames[i]) * 1000);
        }
    }
}

} // namespace
