// The movie writer on FFmpeg: every movie written here is decoded again.
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/AssetWriterSettings.h"

#include "tests/Platform/Media/MovieProbe.h"
#include "tests/Platform/Media/SyntheticMedia.h"
#include "tests/support/MediaWriterSupport.h"
#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace plat;

namespace {

QVariantMap videoSettings(const QString &codec, int width, int height, bool bt709 = false)
{
    QVariantMap settings {{kVideoCodecKey, codec}, {kVideoWidthKey, width}, {kVideoHeightKey, height}};
    if (bt709)
        settings.insert(kVideoColorPropertiesKey, QVariantMap {{kVideoColorPrimariesKey, kVideoColor_ITU_R_709_2},
                                                               {kVideoTransferFunctionKey, kVideoColor_ITU_R_709_2},
                                                               {kVideoYCbCrMatrixKey, kVideoColor_ITU_R_709_2}});
    return settings;
}

QVariantMap aacSettings(int channels = 2)
{
    return {{kAudioFormatIDKey, kAudioFormatIDMPEG4AAC},
            {kAudioSampleRateKey, 44100.0},
            {kAudioNumberOfChannelsKey, channels},
            {kAudioEncoderBitRateKey, 128000}};
}

QVariantMap pcmFloatSettings(int channels = 2)
{
    return {{kAudioFormatIDKey, kAudioFormatIDLinearPCM},
            {kAudioSampleRateKey, 48000.0},
            {kAudioNumberOfChannelsKey, channels},
            {kAudioLinearPCMBitDepthKey, 32},
            {kAudioLinearPCMIsFloatKey, true},
            {kAudioLinearPCMIsBigEndianKey, false}};
}

// Writes `seconds` of 30 fps video and a 440 Hz tone in 1024-frame buffers.
void feed(const AssetWriterInputPtr &video, const AssetWriterInputPtr &audio, double seconds, double audioRate,
          int channels)
{
    const int frames = int(seconds * 30);
    for (int i = 0; i < frames && video; ++i)
        ASSERT_TRUE(video->appendSampleBuffer(syntheticmedia::videoFrameAt(i / 30.0, 320, 240)));
    std::int64_t index = 0;
    while (audio && index < std::int64_t(seconds * audioRate)) {
        ASSERT_TRUE(audio->appendSampleBuffer(
            syntheticmedia::toneSample(double(index) / audioRate, index, 1024, audioRate, channels, 440)));
        index += 1024;
    }
}

struct CodecCase
{
    const char *label;
    QString fileType;
    QString suffix;
    QString videoCodec;
    QString expectedVideoCodec;
    QVariantMap audioSettings;
    QString expectedAudioCodec;
};

void PrintTo(const CodecCase &c, std::ostream *os) { *os << c.label; }

class MediaAssetWriterCodecTest : public ::testing::TestWithParam<CodecCase>
{};

TEST_P(MediaAssetWriterCodecTest, WritesNamedTracksThatDecode)
{
    const CodecCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movie.") + c.suffix);
    auto writer = AssetWriter::assetWriterWithPath(path, c.fileType);
    ASSERT_TRUE(writer);
    auto video = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Video,
                                                                 videoSettings(c.videoCodec, 320, 240, true));
    video->setTrackName(QStringLiteral("screen"));
    auto audio = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Audio, c.audioSettings);
    audio->setTrackName(QStringLiteral("microphoneAudio"));
    ErrorPtr why;
    ASSERT_TRUE(writer->canApplyOutputSettings(video->outputSettings(), FormatDescription::MediaType::Video, &why))
        << (why ? why->description().toStdString() : "");
    ASSERT_TRUE(writer->canAddInput(video));
    writer->addInput(video);
    ASSERT_TRUE(writer->canAddInput(audio));
    writer->addInput(audio);
    ASSERT_TRUE(writer->startWriting()) << writer->error()->description().toStdString();
    writer->startSessionAtSourceTime(MediaTime::zero());
    const double rate = c.audioSettings.value(kAudioSampleRateKey).toDouble();
    feed(video, audio, 2.0, rate, 2);
    ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
    ASSERT_EQ(writer->status(), AssetWriterStatus::Completed) << writer->error()->description().toStdString();

    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened);
    ASSERT_EQ(movie.tracks.size(), 2u);
    const auto *screen = movie.track(QStringLiteral("screen"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->codecName, c.expectedVideoCodec);
    EXPECT_EQ(screen->width, 320);
    EXPECT_EQ(screen->height, 240);
    EXPECT_EQ(screen->decodedFrames, 60);
    EXPECT_NEAR(screen->startTime, 0.0, 1e-6);
    EXPECT_EQ(screen->colourPrimaries, AVCOL_PRI_BT709);
    const auto *microphone = movie.track(QStringLiteral("microphoneAudio"));
    ASSERT_TRUE(microphone);
    EXPECT_EQ(microphone->codecName, c.expectedAudioCodec);
    EXPECT_EQ(microphone->channels, 2);
    EXPECT_NEAR(microphone->audioSeconds(), 2.0, 0.1);
    EXPECT_NEAR(microphone->toneHz, 440.0, 5.0);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, MediaAssetWriterCodecTest,
    ::testing::Values(CodecCase {"H264Aac", kFileTypeQuickTimeMovie, "mov", kVideoCodecH264, "h264", aacSettings(),
                                 "aac"},
                      CodecCase {"HevcAacMp4", kFileTypeMPEG4, "mp4", kVideoCodecHEVC, "hevc", aacSettings(), "aac"},
                      CodecCase {"JpegPcm", kFileTypeQuickTimeMovie, "mov", kVideoCodecJPEG, "mjpeg",
                                 pcmFloatSettings(), "pcm_f32le"},
                      CodecCase {"ProResAlac", kFileTypeQuickTimeMovie, "mov", kVideoCodecProRes422, "prores",
                                 QVariantMap {{kAudioFormatIDKey, kAudioFormatIDAppleLossless},
                                              {kAudioSampleRateKey, 48000.0},
                                              {kAudioNumberOfChannelsKey, 2}},
                                 "alac"}),
    [](const ::testing::TestParamInfo<CodecCase> &info) { return std::string(info.param.label); });

TEST(MediaAssetWriterSettingsTest, RefusesWhatTheContainerCannotHold)
{
    auto mp4 = AssetWriter::assetWriterWithPath(QStringLiteral("/tmp/never-written.mp4"), kFileTypeMPEG4);
    auto mov = AssetWriter::assetWriterWithPath(QStringLiteral("/tmp/never-written.mov"), kFileTypeQuickTimeMovie);
    ASSERT_TRUE(mp4 && mov);
    struct Row
    {
        const char *label;
        AssetWriterPtr writer;
        QVariantMap settings;
        FormatDescription::MediaType type;
        bool accepted;
    };
    const Row rows[] = {
        {"pcm float in mp4", mp4, pcmFloatSettings(), FormatDescription::MediaType::Audio, false},
        {"pcm float in mov", mov, pcmFloatSettings(), FormatDescription::MediaType::Audio, true},
        {"aac in mp4", mp4, aacSettings(), FormatDescription::MediaType::Audio, true},
        {"aac with 10 channels", mov, aacSettings(10), FormatDescription::MediaType::Audio, false},
        {"prores in mp4", mp4, videoSettings(kVideoCodecProRes422, 320, 240), FormatDescription::MediaType::Video,
         false},
        {"odd h264 size", mov, videoSettings(kVideoCodecH264, 321, 240), FormatDescription::MediaType::Video, false},
        {"odd jpeg size", mov, videoSettings(kVideoCodecJPEG, 321, 241), FormatDescription::MediaType::Video, true},
        {"unknown codec", mov, videoSettings(QStringLiteral("xyz1"), 320, 240), FormatDescription::MediaType::Video,
         false},
        {"video pass-through", mov, QVariantMap(), FormatDescription::MediaType::Video, false},
        {"audio pass-through in mov", mov, QVariantMap(), FormatDescription::MediaType::Audio, true},
    };
    for (const Row &row : rows) {
        ErrorPtr why;
        EXPECT_EQ(row.writer->canApplyOutputSettings(row.settings, row.type, &why), row.accepted) << row.label;
        if (!row.accepted) {
            EXPECT_TRUE(why && !why->localizedDescription().isEmpty()) << row.label;
        }
    }
    EXPECT_FALSE(AssetWriter::assetWriterWithPath(QStringLiteral("/tmp/x.avi"), QStringLiteral("avi")));
}

// A movie takes only so many tracks (the container library stops at a
// thousand): the track after the last one it takes fails the start with an
// error, whatever its kind, and no file is left behind.
TEST(MediaAssetWriterSettingsTest, ATrackTooManyFailsTheStartWithAnError)
{
    constexpr int kTracksTheContainerTakes = 1000;
    QTemporaryDir dir;
    for (const FormatDescription::MediaType lastKind :
         {FormatDescription::MediaType::Video, FormatDescription::MediaType::Audio}) {
        const bool video = lastKind == FormatDescription::MediaType::Video;
        SCOPED_TRACE(video ? "a picture track too many" : "a sound track too many");
        const QString path = dir.filePath(video ? "pictures.mov" : "sound.mov");
        auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
        for (int i = 0; i < kTracksTheContainerTakes; ++i)
            writer->addInput(AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Audio,
                                                                             pcmFloatSettings(1)));
        auto last = AssetWriterInput::assetWriterInputWithMediaType(
            lastKind, video ? videoSettings(kVideoCodecJPEG, 64, 64) : pcmFloatSettings(1));
        writer->addInput(last);
        ASSERT_EQ(writer->inputs().size(), std::size_t(kTracksTheContainerTakes + 1));
        EXPECT_FALSE(writer->startWriting());
        EXPECT_EQ(writer->status(), AssetWriterStatus::Failed);
        ASSERT_TRUE(writer->error());
        EXPECT_TRUE(writer->error()->description().contains(QStringLiteral("Cannot add a track")))
            << writer->error()->description().toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(MediaAssetWriterQueueTest, RealTimeInputRefusesInsteadOfBlockingAndOthersWait)
{
    QTemporaryDir dir;
    for (const bool realTime : {true, false}) {
        const QString path = dir.filePath(realTime ? "realtime.mov" : "offline.mov");
        auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
        auto video = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Video,
                                                                     videoSettings(kVideoCodecProRes4444, 1920, 1080));
        video->setTrackName(QStringLiteral("screen"));
        video->setExpectsMediaDataInRealTime(realTime);
        writer->addInput(video);
        ASSERT_TRUE(writer->startWriting());
        const auto frame = syntheticmedia::flatFrame(1920, 1080, 10, 20, 30);
        // A real-time input holds about half a second of these pictures
        // before it refuses one; an offline one a few, then makes the
        // caller wait.
        const std::size_t capacity = AssetWriterInput::videoQueueCapacity(realTime, frame->dataSize());
        EXPECT_EQ(capacity, realTime ? std::size_t(32) : AssetWriterInput::kVideoQueueCapacity);
        int accepted = 0, refused = 0;
        for (int i = 0; i < 60; ++i) {
            ErrorPtr error;
            if (video->appendSampleBuffer(syntheticmedia::videoSample(frame, i / 60.0, 1 / 60.0), &error)) {
                ++accepted;
            } else {
                ++refused;
                EXPECT_EQ(error->code(), AssetWriterInput::kInputNotReady);
            }
        }
        EXPECT_LE(video->peakQueueLength(), capacity);
        if (realTime) {
            EXPECT_GE(accepted, int(capacity)) << "the queue fills before a picture is refused";
            EXPECT_GT(refused, 0);
        } else {
            EXPECT_EQ(accepted, 60);
        }
        ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
        const auto movie = movieprobe::probeMovie(path);
        ASSERT_TRUE(movie.track("screen"));
        EXPECT_EQ(movie.track("screen")->decodedFrames, accepted);
    }
}

// Sound buffers lost before they reach the input (a busy real-time input
// refuses them and the caller lets them go) become silence of their own
// length: the track keeps its length and every later buffer its time, and
// the input counts the gaps and the silence; jitter in the times, also a
// single buffer's time that jumps, counts as nothing.
TEST(MediaAssetWriterAudioGapTest, LostSoundBuffersBecomeSilenceAndAreCounted)
{
    struct GapCase
    {
        const char *label;
        bool (*lost)(int buffer);
        int (*jitterFrames)(int buffer); // added to the buffer's time
        std::int64_t gaps;
    };
    const GapCase cases[] = {
        {"nothing lost", [](int) { return false; }, [](int) { return 0; }, 0},
        {"nothing lost, times jitter by 2 ms", [](int) { return false; }, [](int i) { return i % 2 ? 96 : 0; }, 0},
        // Times of arrival rather than capture: single buffers 30 ms late or early.
        {"nothing lost, single times off by 30 ms", [](int) { return false; },
         [](int i) { return i % 7 == 3   ? 1440
                            : i % 7 == 5 ? -1440
                                         : 0; }, 0},
        {"every third buffer lost", [](int i) { return i % 3 == 1; }, [](int) { return 0; }, 31},
        {"half a second lost at once", [](int i) { return i >= 30 && i < 53; }, [](int) { return 0; }, 1},
    };
    constexpr double kRate = 48000;
    constexpr int kBlock = 1024;
    constexpr int kBuffers = 94; // about two seconds
    QTemporaryDir dir;
    for (const GapCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir.filePath(QStringLiteral("gap.mov"));
        QFile::remove(path);
        auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
        auto audio = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Audio,
                                                                     pcmFloatSettings(1));
        audio->setTrackName(QStringLiteral("microphoneAudio"));
        writer->addInput(audio);
        ASSERT_TRUE(writer->startWriting());
        writer->startSessionAtSourceTime(MediaTime::zero());
        std::int64_t lostFrames = 0;
        for (int i = 0; i < kBuffers; ++i) {
            const std::int64_t first = std::int64_t(i) * kBlock;
            if (c.lost(i)) {
                lostFrames += kBlock;
                continue;
            }
            const std::int64_t stamp = first + c.jitterFrames(i);
            ASSERT_TRUE(audio->appendSampleBuffer(
                syntheticmedia::toneSample(double(stamp) / kRate, first, kBlock, kRate, 1, 440)));
        }
        ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
        const SoundPlacement placement = audio->soundPlacement();
        EXPECT_EQ(placement.gapCount, c.gaps);
        EXPECT_EQ(placement.silenceFrames, lostFrames);
        EXPECT_NEAR(placement.silenceDuration().seconds(), double(lostFrames) / kRate, 1e-6);
        EXPECT_EQ(placement.overlapCount, 0);
        EXPECT_EQ(placement.trimmedFrames, 0);
        const auto movie = movieprobe::probeMovie(path);
        const auto *track = movie.track(QStringLiteral("microphoneAudio"));
        ASSERT_TRUE(track);
        EXPECT_NEAR(double(track->decodedSamples), double(kBuffers) * kBlock, 100);
        if (lostFrames == 0) {
            EXPECT_NEAR(track->toneHz, 440.0, 1.0);
        }
    }
}

TEST(MediaAssetWriterQueueTest, RefusesFramesOutOfOrderAndAfterFinish)
{
    QTemporaryDir dir;
    auto writer = AssetWriter::assetWriterWithPath(dir.filePath("order.mov"), kFileTypeQuickTimeMovie);
    auto video = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Video,
                                                                 videoSettings(kVideoCodecJPEG, 64, 48));
    writer->addInput(video);
    ErrorPtr error;
    EXPECT_FALSE(video->appendSampleBuffer(syntheticmedia::videoFrameAt(0, 64, 48), &error)) << "not started";
    ASSERT_TRUE(writer->startWriting());
    EXPECT_TRUE(video->appendSampleBuffer(syntheticmedia::videoFrameAt(1.0, 64, 48)));
    EXPECT_FALSE(video->appendSampleBuffer(syntheticmedia::videoFrameAt(1.0, 64, 48), &error));
    EXPECT_EQ(error->code(), AssetWriterInput::kInputRefusedSample);
    ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
    EXPECT_FALSE(video->appendSampleBuffer(syntheticmedia::videoFrameAt(2.0, 64, 48)));
    EXPECT_FALSE(writer->startWriting());
}

TEST(MediaAssetWriterScalingTest, ResizeAspectLetterboxesAndTagsColour)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("scaled.mov");
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    QVariantMap settings = videoSettings(kVideoCodecJPEG, 320, 240);
    settings.insert(kVideoScalingModeKey, kVideoScalingModeResizeAspect);
    auto video = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Video, settings);
    writer->addInput(video);
    ASSERT_TRUE(writer->startWriting());
    // A white 200 x 50 picture in a 320 x 240 frame: bars above and below.
    ASSERT_TRUE(video->appendSampleBuffer(
        syntheticmedia::videoSample(syntheticmedia::flatFrame(200, 50, 255, 255, 255), 0, 0.1)));
    ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));

    AVFormatContext *format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr), 0);
    avformat_find_stream_info(format, nullptr);
    const AVCodec *codec = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[0]->codecpar);
    ASSERT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    ASSERT_GE(av_read_frame(format, packet), 0);
    ASSERT_GE(avcodec_send_packet(decoder, packet), 0);
    avcodec_send_packet(decoder, nullptr);
    ASSERT_GE(avcodec_receive_frame(decoder, frame), 0);
    // 320 x 80 picture centred vertically (rows 80 ... 159).
    EXPECT_LT(frame->data[0][10 * frame->linesize[0] + 160], 40) << "bar is black";
    EXPECT_GT(frame->data[0][120 * frame->linesize[0] + 160], 220) << "picture is white";
    EXPECT_LT(frame->data[0][230 * frame->linesize[0] + 160], 40) << "bar is black";
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
}

// Writes 30 fps frames in real time with fragments every 0.5 s, for ever.
[[noreturn]] void writeFragmentsUntilKilled(const QString &path)
{
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    writer->setMovieFragmentInterval(0.5);
    auto video = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Video,
                                                                 videoSettings(kVideoCodecH264, 320, 240));
    video->setTrackName(QStringLiteral("screen"));
    writer->addInput(video);
    if (!writer->startWriting())
        _exit(3);
    for (int i = 0;; ++i) {
        video->appendSampleBuffer(syntheticmedia::videoFrameAt(i / 30.0));
        if (i == 90) {
            // Let the worker encode what it was given, then die mid-movie.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ::kill(::getpid(), SIGKILL);
        }
    }
}

TEST(MediaAssetWriterFragmentTest, KilledWriterLeavesAMovieUpToTheLastFragment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fragmented.mov");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        writeFragmentsUntilKilled(path);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened);
    ASSERT_TRUE(movie.track("screen"));
    EXPECT_GE(movie.track("screen")->decodedFrames, 45) << "at least 1.5 s of fragments survive";
    EXPECT_LE(movie.track("screen")->decodedFrames, 91);
}

// A child whose files may not grow past `limit` bytes (writes past it fail
// instead of ending the process) writes motion-JPEG frames until the writer
// gives up. Exit 0: it failed saying the disk had no more room; 4: it never
// failed; 5: another error.
[[noreturn]] void writeUntilTheFileSizeLimit(const QString &path, rlim_t limit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        _exit(3);
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    auto video = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Video,
                                                                 videoSettings(kVideoCodecJPEG, 320, 240));
    video->setTrackName(QStringLiteral("screen"));
    writer->addInput(video);
    if (!writer->startWriting())
        _exit(3);
    for (int i = 0; i < 3000 && writer->status() == AssetWriterStatus::Writing; ++i) {
        if (!video->appendSampleBuffer(syntheticmedia::videoFrameAt(i / 30.0)))
            break;
    }
    // (No finishWriting(): its completion runs on a global queue, whose
    // threads stayed behind in the parent.)
    for (int i = 0; i < 200 && writer->status() == AssetWriterStatus::Writing; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (writer->status() != AssetWriterStatus::Failed)
        _exit(4);
    _exit(writer->error() && writer->error()->description().contains(QStringLiteral("no more room")) ? 0 : 5);
}

TEST(MediaAssetWriterDiskFullTest, AFullDiskCompletesTheMovieWrittenSoFar)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("full.mov");
    constexpr rlim_t kLimit = 1024 * 1024;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        writeUntilTheFileSizeLimit(path, kLimit);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer fails saying that the disk is full";
    EXPECT_LE(QFileInfo(path).size(), qint64(kLimit));
    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened) << "the movie written so far plays";
    ASSERT_TRUE(movie.track("screen"));
    EXPECT_GE(movie.track("screen")->decodedFrames, 30);
    EXPECT_EQ(movie.track("screen")->decodedFrames, movie.track("screen")->packetCount);
}

TEST(MediaAssetWriterFragmentTest, FinishedFragmentedMovieIsAnOrdinaryMovie)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("finished.mov");
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    writer->setMovieFragmentInterval(0.5);
    auto video = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Video,
                                                                 videoSettings(kVideoCodecH264, 320, 240));
    video->setTrackName(QStringLiteral("screen"));
    writer->addInput(video);
    ASSERT_TRUE(writer->startWriting());
    feed(video, nullptr, 2.0, 0, 0);
    ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
    ASSERT_EQ(writer->status(), AssetWriterStatus::Completed);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("moof")) << "no movie fragments remain";
    EXPECT_FALSE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() != 1) << "no temporary file is left";

    // The command-line prober sees the same track.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,width,height,nb_read_frames:stream_tags=handler_name"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QJsonObject stream =
        QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray().at(0).toObject();
    EXPECT_EQ(stream.value("codec_name").toString(), "h264");
    EXPECT_EQ(stream.value("width").toInt(), 320);
    EXPECT_EQ(stream.value("nb_read_frames").toString(), "60");
    EXPECT_EQ(stream.value("tags").toObject().value("handler_name").toString(), "screen");
}

TEST(MediaAssetWriterNetworkTest, NetworkOptimisationPutsTheMovieHeaderFirst)
{
    QTemporaryDir dir;
    for (const bool optimize : {true, false}) {
        const QString path = dir.filePath(optimize ? "network.mp4" : "plain.mp4");
        auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeMPEG4);
        writer->setShouldOptimizeForNetworkUse(optimize);
        auto video = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Video,
                                                                     videoSettings(kVideoCodecH264, 320, 240));
        writer->addInput(video);
        ASSERT_TRUE(writer->startWriting());
        feed(video, nullptr, 0.5, 0, 0);
        ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes.indexOf("moov") < bytes.indexOf("mdat"), optimize);
        EXPECT_EQ(movieprobe::probeMovie(path).tracks.at(0).decodedFrames, 15);
    }
}

// A movie with pictures, sound, a text track and a timecode track, made by
// the command-line encoder, keeps all four and every packet through a copy.
TEST(MediaRemuxTest, CopiesEveryTrackNotOnlyPicturesAndSound)
{
    QTemporaryDir dir;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty()) << "the ffmpeg program is missing";
    QFile subtitles(dir.filePath(QStringLiteral("text.srt")));
    ASSERT_TRUE(subtitles.open(QIODevice::WriteOnly));
    subtitles.write("1\n00:00:00,000 --> 00:00:00,800\nHello\n");
    subtitles.close();
    const QString source = dir.filePath(QStringLiteral("four-tracks.mov"));
    QProcess make;
    make.start(ffmpeg, {"-v",        "error",       "-f",   "lavfi",     "-i",   "testsrc=d=1:s=64x48:r=10",
                        "-f",        "lavfi",       "-i",   "sine=d=1",  "-i",   subtitles.fileName(),
                        "-map",      "0",           "-map", "1",         "-map", "2",
                        "-c:v",      "mjpeg",       "-c:a", "pcm_s16le", "-c:s", "mov_text",
                        "-timecode", "01:00:00:00", source});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    // (type, packets) of every track, sorted.
    auto tracksOf = [](const QString &path) {
        std::vector<std::pair<int, int>> tracks;
        AVFormatContext *format = nullptr;
        if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
            return tracks;
        avformat_find_stream_info(format, nullptr);
        for (unsigned i = 0; i < format->nb_streams; ++i)
            tracks.emplace_back(format->streams[i]->codecpar->codec_type, 0);
        AVPacket *packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++tracks[std::size_t(packet->stream_index)].second;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
        std::sort(tracks.begin(), tracks.end());
        return tracks;
    };
    const auto before = tracksOf(source);
    ASSERT_EQ(before.size(), 4u);
    const QString copy = dir.filePath(QStringLiteral("copy.mov"));
    ErrorPtr error;
    ASSERT_TRUE(remuxMovie(source, copy, &error)) << error->description().toStdString();
    EXPECT_EQ(tracksOf(copy), before);
}

TEST(MediaAssetWriterCancelTest, CancelStopsWorkersAndKeepsTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cancelled.mov");
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    auto video = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Video,
                                                                 videoSettings(kVideoCodecH264, 320, 240));
    writer->addInput(video);
    ASSERT_TRUE(writer->startWriting());
    feed(video, nullptr, 0.5, 0, 0);
    writer->cancelWriting();
    EXPECT_EQ(writer->status(), AssetWriterStatus::Cancelled);
    EXPECT_FALSE(video->appendSampleBuffer(syntheticmedia::videoFrameAt(5)));
    EXPECT_TRUE(QFile::exists(path));
    // Finishing after a cancel still reports, once.
    EXPECT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
    EXPECT_EQ(writer->status(), AssetWriterStatus::Cancelled);
}

} // namespace

// Once its encoder has filled its own pools, a video track maps no fresh
// memory for a picture: its frame is reused (never copied because the
// encoder still holds it), the picture is converted into it in place, and
// neither the encoder nor the container writes a picture into new pages.
// Fresh pages would be zeroed by the kernel on every picture (about 800 4K
// pages for a 1080p frame, 96,000 over the pictures counted). x264 may still
// touch a few new pages when a busy machine puts one more picture in flight
// on one of its threads than the warm-up did (145 seen at a load of 30, in
// one frame thread and the writer's); what the rest of the process does in
// the meantime adds a few more. Both stay far below a fresh frame a picture.
TEST(MediaAssetWriterMemoryTest, APictureOnceTheEncoderIsWarmTouchesNoFreshPages)
{
    struct Case
    {
        const char *name;
        QString codec;
        int width, height; // the movie's
        int pictureWidth, pictureHeight;
        std::uint32_t format;
    };
    const Case cases[] = {
        {"screen into H.264", kVideoCodecH264, 1920, 1080, 1920, 1080, kPixelFormat32BGRX},
        {"scaled into Motion-JPEG", kVideoCodecJPEG, 640, 360, 1280, 720, kPixelFormat32BGRA},
    };
    constexpr int kWarmUp = 90;
    constexpr int kMeasured = 120;
    // In 4K pages (x264 asks for huge pages), so a fresh frame shows as
    // hundreds of faults rather than two; put back at the end.
    const int hugePagesWereOff = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    struct HugePagesBack
    {
        int wereOff;
        ~HugePagesBack() { prctl(PR_SET_THP_DISABLE, wereOff, 0, 0, 0); }
    } hugePagesBack {hugePagesWereOff};
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Four moving pictures, so the encoder has work on every one.
        std::vector<PixelBufferPtr> pictures;
        for (int n = 0; n < 4; ++n) {
            PixelBufferPtr picture = PixelBuffer::create(c.pictureWidth, c.pictureHeight, c.format);
            picture->lockBaseAddress();
            for (int y = 0; y < c.pictureHeight; ++y) {
                std::uint8_t *row = picture->baseAddress() + std::size_t(y) * picture->bytesPerRow();
                for (int x = 0; x < c.pictureWidth; ++x) {
                    row[4 * x + 0] = std::uint8_t(x + 8 * n);
                    row[4 * x + 1] = std::uint8_t(y * 3 + ((x * 7 + y * 13 + n) & 31));
                    row[4 * x + 2] = std::uint8_t((x + y) / 4 + 16 * n);
                    row[4 * x + 3] = 255;
                }
            }
            picture->unlockBaseAddress();
            pictures.push_back(std::move(picture));
        }
        auto writer = AssetWriter::assetWriterWithPath(dir.filePath(QString::fromUtf8(c.name) + ".mov"),
                                                       kFileTypeQuickTimeMovie);
        auto video = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Video,
                                                                     videoSettings(c.codec, c.width, c.height, true));
        writer->addInput(video);
        ASSERT_TRUE(writer->startWriting());
        const auto append = [&](int i) {
            return video->appendSampleBuffer(
                syntheticmedia::videoSample(pictures[std::size_t(i % 4)], i / 60.0, 1 / 60.0));
        };
        for (int i = 0; i < kWarmUp; ++i)
            ASSERT_TRUE(append(i));
        // The queue empties, so what is counted is the encoding of the
        // pictures appended from here.
        ASSERT_TRUE(vktest::waitUntil([&] { return video->pendingSampleCount() == 0; }, 60000));
        rusage before {};
        getrusage(RUSAGE_SELF, &before);
        for (int i = kWarmUp; i < kWarmUp + kMeasured; ++i)
            ASSERT_TRUE(append(i));
        ASSERT_TRUE(vktest::waitUntil([&] { return video->pendingSampleCount() == 0; }, 60000));
        rusage after {};
        getrusage(RUSAGE_SELF, &after);
        const long faults = after.ru_minflt - before.ru_minflt;
        EXPECT_LT(faults, kMeasured * 8) << faults << " page faults in " << kMeasured << " pictures";
        ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
    }
}

namespace {

// The threads of this process that carry the given name.
int threadsNamed(const QByteArray &name)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

int usableProcessorsForTest()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

} // namespace

// A picture track fed in real time runs the H.264 encoder with the frame
// threads its picture rate needs, not x264's one and a half a processor:
// every further frame thread holds its own pictures (zeroed by the kernel
// as the recording starts) and competes with the screen grab for the
// recording's share of a busy machine. An export (not real time) keeps
// x264's own count. x264's threads are started by the thread that starts
// the writer and carry its name, which each case makes its own.
TEST(MediaAssetWriterEncoderThreadsTest, ARealTimeTrackStartsTheFrameThreadsItsRateNeeds)
{
    struct Case
    {
        const char *name;
        int width, height;
        double fps;
        bool realTime;
        int frameThreads; // before x264's own limit
    };
    const int ownCount = usableProcessorsForTest() * 3 / 2;
    const Case cases[] = {
        {"1080p60 recording", 1920, 1080, 60, true, 4},
        {"720p30 recording", 1280, 720, 30, true, 4},
        {"1440p60 recording", 2560, 1440, 60, true, 8},
        {"1080p60 export", 1920, 1080, 60, false, ownCount},
    };
    char ownName[16] = {};
    pthread_getname_np(pthread_self(), ownName, sizeof ownName);
    QTemporaryDir dir;
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap settings = videoSettings(kVideoCodecH264, c.width, c.height);
        settings.insert(kVideoCompressionPropertiesKey, QVariantMap {{kVideoExpectedSourceFrameRateKey, c.fps}});
        auto writer = AssetWriter::assetWriterWithPath(dir.filePath(QString::fromUtf8(c.name) + ".mov"),
                                                       kFileTypeQuickTimeMovie);
        auto video = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Video, settings);
        video->setExpectsMediaDataInRealTime(c.realTime);
        writer->addInput(video);
        const QByteArray starter = "vk.enc.case" + QByteArray::number(index++);
        pthread_setname_np(pthread_self(), starter.constData());
        const bool started = writer->startWriting();
        // Less this thread itself.
        const int encoderThreads = threadsNamed(starter) - 1;
        pthread_setname_np(pthread_self(), ownName);
        ASSERT_TRUE(started);
        // Besides the frame threads: x264's look-ahead thread and, with
        // more frame threads, look-ahead helpers (about one for every three).
        const int frameThreads = std::min(c.frameThreads, ownCount);
        EXPECT_GE(encoderThreads, frameThreads + 1);
        EXPECT_LE(encoderThreads, frameThreads + 1 + frameThreads / 2)
            << encoderThreads << " encoder threads for " << frameThreads << " frame threads";
        ASSERT_TRUE(video->appendSampleBuffer(syntheticmedia::videoFrameAt(0)));
        ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
        EXPECT_EQ(writer->status(), AssetWriterStatus::Completed);
    }
}
