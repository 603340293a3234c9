// The mixdown of a movie's sound tracks: loud sums are turned down, not
// clipped; damaged sound fails the mix. Results are decoded again.
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/MovieAudioMixdown.h"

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
#include <random>
#include <vector>

using namespace plat;

namespace {

// A movie of `tracks` stereo sound tracks, each the same 440 Hz tone at
// half scale (in phase: their sum peaks at tracks / 2), two seconds long.
bool mixdownTestWriteTones(const QString &path, int tracks, const QVariantMap &settings)
{
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    std::vector<AssetWriterInputPtr> inputs;
    for (int t = 0; t < tracks; ++t) {
        auto input = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Audio, settings);
        input->setTrackName(QStringLiteral("sound%1").arg(t));
        writer->addInput(input);
        inputs.push_back(input);
    }
    if (!writer->startWriting())
        return false;
    writer->startSessionAtSourceTime(MediaTime::zero());
    constexpr double kRate = 44100;
    for (std::int64_t index = 0; index < std::int64_t(2 * kRate); index += 1024)
        for (const auto &input : inputs)
            if (!input->appendSampleBuffer(syntheticmedia::toneSample(index / kRate, index, 1024, kRate, 2, 440)))
                return false;
    return vktest::finishWriterAndWait(writer, std::chrono::seconds(60))
           && writer->status() == AssetWriterStatus::Completed;
}

// The first channel of the first sound track, decoded.
std::vector<float> mixdownTestFirstChannel(const QString &path, int *rate)
{
    std::vector<float> samples;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return samples;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&format);
        return samples;
    }
    const AVCodec *codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[index]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto take = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            *rate = frame->sample_rate;
            for (int i = 0; i < frame->nb_samples; ++i)
                samples.push_back(frame->format == AV_SAMPLE_FMT_FLTP
                                      ? reinterpret_cast<const float *>(frame->extended_data[0])[i]
                                      : 0.0f);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
            take();
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return samples;
}

// Three tracks that together peak at 1.5: the mix is a turned-down tone,
// not a flattened one (a clipped tone spends most of its time at the top).
TEST(MediaMovieAudioMixdownTest, LoudTracksAreTurnedDownNotClipped)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("loud.mov"));
    ASSERT_TRUE(mixdownTestWriteTones(source, 3,
                                      {{kAudioFormatIDKey, kAudioFormatIDLinearPCM},
                                       {kAudioSampleRateKey, 44100.0},
                                       {kAudioNumberOfChannelsKey, 2},
                                       {kAudioLinearPCMBitDepthKey, 32},
                                       {kAudioLinearPCMIsFloatKey, true}}));
    const QString target = dir.filePath(QStringLiteral("mixed.mov"));
    std::atomic<bool> cancelled {false};
    ErrorPtr error;
    ASSERT_TRUE(MovieAudioMixdown::mixdown(source, target, MovieAudioMixdown::Options(), cancelled, {}, &error))
        << error->description().toStdString();
    int rate = 0;
    const std::vector<float> mixed = mixdownTestFirstChannel(target, &rate);
    ASSERT_EQ(rate, 44100);
    ASSERT_GT(mixed.size(), std::size_t(1.8 * rate));
    float peak = 0;
    std::size_t nearTop = 0, counted = 0;
    for (std::size_t i = std::size_t(0.5 * rate); i < std::size_t(1.5 * rate); ++i, ++counted) {
        peak = std::max(peak, std::abs(mixed[i]));
        nearTop += std::abs(mixed[i]) > 0.95f;
    }
    EXPECT_GT(peak, 0.8f) << "the mix stays loud";
    EXPECT_LT(peak, 1.0f) << "the mix stays below full scale";
    EXPECT_LT(double(nearTop) / double(counted), 0.1) << "the tone keeps its shape";
}

// Sound whose packets were damaged on disk cannot be decoded: the mix
// fails and says so instead of leaving that sound out, and no result stays.
TEST(MediaMovieAudioMixdownTest, DamagedSoundFailsTheMix)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("damaged.mov"));
    ASSERT_TRUE(mixdownTestWriteTones(source, 1,
                                      {{kAudioFormatIDKey, kAudioFormatIDMPEG4AAC},
                                       {kAudioSampleRateKey, 44100.0},
                                       {kAudioNumberOfChannelsKey, 2},
                                       {kAudioEncoderBitRateKey, 128000}}));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype data = bytes.indexOf("mdat");
        const qsizetype index = bytes.indexOf("moov");
        ASSERT_GT(data, 0);
        ASSERT_GT(index, data + 20000) << "the sound lies between the header and the index";
        std::mt19937 random(11);
        for (qsizetype i = data + 8000; i < index - 8000; ++i)
            bytes[i] = char(random());
        file.seek(0);
        file.write(bytes);
    }
    const QString target = dir.filePath(QStringLiteral("mixed.mov"));
    std::atomic<bool> cancelled {false};
    ErrorPtr error;
    EXPECT_FALSE(MovieAudioMixdown::mixdown(source, target, MovieAudioMixdown::Options(), cancelled, {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MovieAudioMixdown::kMixFailed);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("audio track")))
        << error->description().toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
