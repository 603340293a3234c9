// The movie writer on a disk that runs out of room: a small tmpfs of its
// own that another process fills while a movie is written, and a file
// already at the movie's path. Every movie is decoded again.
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
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace plat;

namespace {

// A tmpfs of `megabytes` mounted on a folder of the test's own; unmounted
// again at the end.
struct DiskRoomSmallDisk
{
    QString path;
    bool mounted = false;
    DiskRoomSmallDisk(const QString &folder, int megabytes)
        : path(folder)
    {
        QDir().mkpath(path);
        const QByteArray options = "size=" + QByteArray::number(megabytes) + "m";
        mounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                          options.constData())
                  == 0;
    }
    ~DiskRoomSmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
    std::int64_t freeBytes() const
    {
        struct statvfs volume
        {};
        ::statvfs(QFile::encodeName(path).constData(), &volume);
        return std::int64_t(volume.f_bavail) * std::int64_t(volume.f_frsize);
    }
};

// Another process fills the disk of `path` until `leaveBytes` are free (0:
// until writing fails). True when it got there.
bool diskRoomFillBy2ndProcess(const QString &path, std::int64_t leaveBytes)
{
    const QByteArray file = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            _exit(2);
        static char chunk[64 * 1024];
        std::memset(chunk, 0x5a, sizeof chunk);
        for (;;) {
            struct statvfs volume
            {};
            ::fstatvfs(fd, &volume);
            const std::int64_t left = std::int64_t(volume.f_bavail) * std::int64_t(volume.f_frsize) - leaveBytes;
            if (leaveBytes > 0 && left <= 0)
                _exit(0);
            const std::size_t size = leaveBytes > 0 ? std::size_t(std::min<std::int64_t>(left, sizeof chunk))
                                                    : sizeof chunk;
            if (::write(fd, chunk, size) < 0)
                _exit(errno == ENOSPC ? 0 : 3);
        }
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Pictures of noise, which compress badly: about 100 kB each in motion JPEG.
std::vector<PixelBufferPtr> diskRoomNoiseFrames()
{
    std::vector<PixelBufferPtr> frames;
    std::mt19937 random(7);
    for (int i = 0; i < 4; ++i) {
        auto buffer = PixelBuffer::create(640, 480, kPixelFormat32BGRA);
        buffer->lockBaseAddress();
        for (int y = 0; y < 480; ++y) {
            std::uint8_t *row = buffer->baseAddress() + std::size_t(y) * buffer->bytesPerRow();
            for (int x = 0; x < 640 * 4; ++x)
                row[x] = std::uint8_t(random());
        }
        buffer->unlockBaseAddress();
        frames.push_back(buffer);
    }
    return frames;
}

AssetWriterInputPtr diskRoomJpegInput()
{
    auto video = AssetWriterInput::assetWriterInputWithMediaType(
        FormatDescription::MediaType::Video,
        {{kVideoCodecKey, kVideoCodecJPEG}, {kVideoWidthKey, 640}, {kVideoHeightKey, 480}});
    video->setTrackName(QStringLiteral("screen"));
    return video;
}

bool diskRoomWaitWhileWriting(const AssetWriterPtr &writer)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (writer->status() == AssetWriterStatus::Writing && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return writer->status() != AssetWriterStatus::Writing;
}

// Waits until the writer has taken every queued picture: it is idle then,
// and the file holds all of them.
void diskRoomWaitUntilWritten(const AssetWriterInputPtr &input)
{
    ASSERT_TRUE(vktest::waitUntil([&] { return input->pendingSampleCount() == 0; }, 60000));
}

// Another program fills the disk mid-recording, after every check the
// writer made: the room it keeps reserved completes the movie, the writer
// says that it did, and the reserved room is given back.
TEST(MediaAssetWriterSmallDiskTest, AnotherProgramFillingTheDiskLeavesACompletedMovie)
{
    VK_REQUIRE(::geteuid() == 0, "root (to mount a small tmpfs)");
    QTemporaryDir dir;
    DiskRoomSmallDisk disk(dir.filePath(QStringLiteral("small")), 24);
    ASSERT_TRUE(disk.mounted) << "cannot mount a tmpfs: " << std::strerror(errno);
    const QString path = disk.path + QStringLiteral("/full.mov");
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    auto video = diskRoomJpegInput();
    writer->addInput(video);
    ASSERT_TRUE(writer->startWriting());
    const auto frames = diskRoomNoiseFrames();
    int appended = 0;
    for (; appended < 40; ++appended)
        ASSERT_TRUE(video->appendSampleBuffer(syntheticmedia::videoSample(frames[appended % 4], appended / 30.0)));
    // The writer is idle while the disk fills: one still at work would meet
    // the full disk, complete the movie and give its reserved room back.
    ASSERT_NO_FATAL_FAILURE(diskRoomWaitUntilWritten(video));
    ASSERT_EQ(writer->status(), AssetWriterStatus::Writing);
    ASSERT_TRUE(diskRoomFillBy2ndProcess(disk.path + QStringLiteral("/filler"), 0));
    ASSERT_LT(disk.freeBytes(), 64 * 1024) << "the disk is full";
    for (; appended < 1000 && writer->status() == AssetWriterStatus::Writing; ++appended) {
        if (!video->appendSampleBuffer(syntheticmedia::videoSample(frames[appended % 4], appended / 30.0)))
            break;
    }
    ASSERT_TRUE(diskRoomWaitWhileWriting(writer));
    EXPECT_EQ(writer->status(), AssetWriterStatus::Failed);
    ASSERT_TRUE(writer->error());
    EXPECT_EQ(writer->error()->code(), AssetWriter::kMovieCompletedOnFullDisk)
        << writer->error()->description().toStdString();
    EXPECT_TRUE(writer->error()->localizedDescription().contains(QStringLiteral("movie written so far was completed")));

    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened) << "the movie written so far plays";
    ASSERT_TRUE(movie.track("screen"));
    EXPECT_GE(movie.track("screen")->decodedFrames, 10);
    EXPECT_EQ(movie.track("screen")->decodedFrames, movie.track("screen")->packetCount);
    // The room reserved past the movie's end went back to the disk.
    struct stat info
    {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_LE(std::int64_t(info.st_blocks) * 512, std::int64_t(info.st_size) + 64 * 1024);
}

// A fragmented recording stopped on a nearly full disk: there is no room
// to rewrite it as an ordinary movie, so the fragmented movie stays, plays,
// and the writer completes with a warning instead of failing.
TEST(MediaAssetWriterSmallDiskTest, AFragmentedMovieStoppedOnANearlyFullDiskIsKept)
{
    VK_REQUIRE(::geteuid() == 0, "root (to mount a small tmpfs)");
    QTemporaryDir dir;
    DiskRoomSmallDisk disk(dir.filePath(QStringLiteral("small")), 48);
    ASSERT_TRUE(disk.mounted) << "cannot mount a tmpfs: " << std::strerror(errno);
    const QString path = disk.path + QStringLiteral("/fragmented.mov");
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    writer->setMovieFragmentInterval(0.5);
    auto video = diskRoomJpegInput();
    writer->addInput(video);
    ASSERT_TRUE(writer->startWriting());
    const auto frames = diskRoomNoiseFrames();
    constexpr int kFrames = 100;
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(video->appendSampleBuffer(syntheticmedia::videoSample(frames[i % 4], i / 30.0)));
    ASSERT_NO_FATAL_FAILURE(diskRoomWaitUntilWritten(video));
    const qint64 written = QFileInfo(path).size();
    ASSERT_GT(written, 12 * 1024 * 1024);
    // Room for the rest of the recording, not for a copy of it.
    ASSERT_TRUE(diskRoomFillBy2ndProcess(disk.path + QStringLiteral("/filler"), 8 * 1024 * 1024));
    ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
    EXPECT_EQ(writer->status(), AssetWriterStatus::Completed) << writer->error()->description().toStdString();
    ASSERT_TRUE(writer->warning());
    EXPECT_TRUE(writer->warning()->localizedDescription().contains(QStringLiteral("in fragments")))
        << writer->warning()->localizedDescription().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("moof")) << "the fragmented movie is the one kept";
    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened);
    ASSERT_TRUE(movie.track("screen"));
    EXPECT_EQ(movie.track("screen")->decodedFrames, kFrames);
    EXPECT_EQ(QDir(disk.path).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no copy is left behind";
}

// A file at the movie's path (also one that appears after the writer was
// made) is never truncated or replaced: starting fails and says so.
TEST(MediaAssetWriterCreationTest, NeverWritesOverAFileThatIsThere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("taken.mov"));
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    writer->addInput(diskRoomJpegInput());
    {
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("the user's own file");
    }
    EXPECT_FALSE(writer->startWriting());
    EXPECT_EQ(writer->status(), AssetWriterStatus::Failed);
    ASSERT_TRUE(writer->error());
    EXPECT_EQ(writer->error()->code(), AssetWriter::kFileExists);
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("the user's own file"));
}

} // namespace
