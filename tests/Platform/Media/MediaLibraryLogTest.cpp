// FFmpeg's own messages never reach the terminal: they go to the installed
// handler, or to a debug-level Qt category that is off by default.
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/MediaLibraryLog.h"

#include "tests/Platform/Media/SyntheticMedia.h"
#include "tests/support/MediaWriterSupport.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace plat;

namespace {

// Everything written to the process's standard error while `body` runs.
template <typename Body> QByteArray libraryLogStandardError(Body body)
{
    QTemporaryFile capture;
    if (!capture.open())
        return "cannot capture standard error";
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    body();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

struct LibraryLogQtMessages
{
    static inline std::mutex mutex;
    static inline QStringList lines;
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        std::lock_guard lock(mutex);
        lines << QStringLiteral("%1 %2 %3").arg(int(type)).arg(QString::fromUtf8(context.category), text);
    }
};

// A movie with AAC sound: the encoder reports its statistics when it closes.
void libraryLogWriteAacMovie(const QString &path)
{
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    auto audio = AssetWriterInput::assetWriterInputWithMediaType(FormatDescription::MediaType::Audio,
                                                                 {{kAudioFormatIDKey, kAudioFormatIDMPEG4AAC},
                                                                  {kAudioSampleRateKey, 44100.0},
                                                                  {kAudioNumberOfChannelsKey, 1},
                                                                  {kAudioEncoderBitRateKey, 64000}});
    writer->addInput(audio);
    ASSERT_TRUE(writer->startWriting());
    writer->startSessionAtSourceTime(MediaTime::zero());
    for (std::int64_t i = 0; i < 44100; i += 1024)
        ASSERT_TRUE(audio->appendSampleBuffer(syntheticmedia::toneSample(i / 44100.0, i, 1024, 44100, 1, 440)));
    ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
    ASSERT_EQ(writer->status(), AssetWriterStatus::Completed);
    // The encoder reports when it is closed, which is when the last owner of
    // its input lets go; the finishing block may still hold it after its
    // completion has run.
    const std::weak_ptr<AssetWriterInput> input = audio;
    audio.reset();
    writer.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!input.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(input.expired()) << "the finished writer's input is still held";
}

TEST(MediaLibraryLogTest, EncoderMessagesGoToTheHandlerNotTheTerminal)
{
    std::mutex mutex;
    QStringList received;
    std::vector<int> levels;
    MediaLibraryLog::setHandler([&](int level, const QString &line) {
        std::lock_guard lock(mutex);
        received << line;
        levels.push_back(level);
    });
    QTemporaryDir dir;
    const QByteArray terminal = libraryLogStandardError([&] {
        libraryLogWriteAacMovie(dir.filePath(QStringLiteral("sound.mov")));
        av_log(nullptr, AV_LOG_WARNING, "a warning in %d ", 2);
        av_log(nullptr, AV_LOG_WARNING, "pieces\n");
        av_log(nullptr, AV_LOG_DEBUG, "below the level: dropped\n");
    });
    MediaLibraryLog::setHandler({});
    EXPECT_EQ(terminal, QByteArray());
    std::lock_guard lock(mutex);
    EXPECT_TRUE(received.filter(QStringLiteral("[aac @ ")).size() >= 1) << received.join('\n').toStdString();
    ASSERT_TRUE(received.contains(QStringLiteral("a warning in 2 pieces"))) << received.join('\n').toStdString();
    EXPECT_EQ(levels.at(std::size_t(received.indexOf(QStringLiteral("a warning in 2 pieces")))), AV_LOG_WARNING);
    EXPECT_TRUE(received.filter(QStringLiteral("below the level")).isEmpty());
}

TEST(MediaLibraryLogTest, WithoutAHandlerMessagesAreDebugLinesOfTheirCategory)
{
    {
        std::lock_guard lock(LibraryLogQtMessages::mutex);
        LibraryLogQtMessages::lines.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(&LibraryLogQtMessages::collect);
    const QByteArray terminal = libraryLogStandardError([] {
        av_log(nullptr, AV_LOG_ERROR, "not shown by default\n");
        QLoggingCategory::setFilterRules(QStringLiteral("vk.media.ffmpeg.debug=true"));
        av_log(nullptr, AV_LOG_ERROR, "shown when asked for\n");
        QLoggingCategory::setFilterRules(QString());
    });
    qInstallMessageHandler(previous);
    EXPECT_EQ(terminal, QByteArray());
    std::lock_guard lock(LibraryLogQtMessages::mutex);
    const QStringList ours = LibraryLogQtMessages::lines.filter(QStringLiteral("vk.media.ffmpeg"));
    ASSERT_EQ(ours.size(), 1) << LibraryLogQtMessages::lines.join('\n').toStdString();
    EXPECT_EQ(ours.first(), QStringLiteral("%1 vk.media.ffmpeg shown when asked for").arg(int(QtDebugMsg)));
}

} // namespace
