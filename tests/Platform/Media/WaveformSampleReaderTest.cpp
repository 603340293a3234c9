#include "Platform/Media/WaveformSampleReader.h"
#include "tests/support/FFmpegCommand.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

struct ReadResult
{
    std::int64_t frames = 0;
    int peak = 0;
    std::vector<std::size_t> bufferFrames;
};

ReadResult readWholeTrack(plat::WaveformSampleReader &reader)
{
    ReadResult result;
    std::vector<std::int16_t> samples;
    EXPECT_TRUE(reader.startReading());
    while (reader.copyNextBuffer(samples)) {
        result.bufferFrames.push_back(samples.size() / static_cast<std::size_t>(reader.channelCount()));
        result.frames += static_cast<std::int64_t>(result.bufferFrames.back());
        for (std::int16_t sample : samples)
            result.peak = std::max(result.peak, std::abs(static_cast<int>(sample)));
    }
    return result;
}

TEST(WaveformSampleReaderTest, PcmAndAacTracksAtTheirOwnRateAndChannels)
{
    QTemporaryDir folder;
    struct Case
    {
        const char *name;
        const char *codec;
        int rate;
        int channels;
    };
    for (const Case &c : {Case {"pcm.mov", "pcm_s16le", 48000, 2}, Case {"aac.mp4", "aac", 44100, 1}}) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        ffmpegcommand::runOrFail({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
                                  QStringLiteral("sine=frequency=440:sample_rate=%1").arg(c.rate), "-t", "2", "-c:v",
                                  "libx264", "-preset", "ultrafast", "-c:a", c.codec, "-ac",
                                  QString::number(c.channels), path});
        plat::ErrorPtr error;
        auto reader = plat::WaveformSampleReader::readerForTrack(path, 1, &error);
        ASSERT_TRUE(reader) << (error ? error->description().toStdString() : "");
        EXPECT_EQ(reader->sampleRate(), c.rate);
        EXPECT_EQ(reader->channelCount(), c.channels);
        reader->setFramesPerBuffer(1024);
        const ReadResult result = readWholeTrack(*reader);
        EXPECT_EQ(reader->status(), plat::WaveformSampleReader::Status::Completed);
        // Two seconds of sound (AAC adds its priming and padding frames).
        EXPECT_NEAR(static_cast<double>(result.frames) / c.rate, 2.0, 0.05);
        // ffmpeg's sine has the amplitude 1/8; spread over two channels it
        // loses 3 dB.
        EXPECT_NEAR(result.peak, 32767 / 8 * (c.channels == 2 ? 0.7071 : 1.0), 300);
        ASSERT_FALSE(result.bufferFrames.empty());
        for (std::size_t i = 0; i + 1 < result.bufferFrames.size(); ++i)
            EXPECT_EQ(result.bufferFrames[i], 1024u);
        std::vector<std::int16_t> afterEnd;
        EXPECT_FALSE(reader->copyNextBuffer(afterEnd));
        EXPECT_TRUE(afterEnd.empty());
    }
}

TEST(WaveformSampleReaderTest, RefusesWhatIsNoReadableSoundTrack)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("movie.mov"));
    ffmpegcommand::runOrFail({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
                              "sine=sample_rate=48000", "-t", "1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                              "pcm_s16le", movie});
    // A playlist that would fetch from the network.
    const QString playlist = folder.filePath(QStringLiteral("list.m3u8"));
    QFile file(playlist);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nhttp://127.0.0.1:9/sound.aac\n#EXT-X-ENDLIST\n");
    file.close();
    const struct
    {
        QString path;
        int track;
    } cases[] = {
        {movie, 0}, {movie, 7}, {movie, -1}, {folder.filePath(QStringLiteral("missing.mov")), 0}, {playlist, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " track " + std::to_string(c.track));
        plat::ErrorPtr error;
        EXPECT_FALSE(plat::WaveformSampleReader::readerForTrack(c.path, c.track, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), plat::WaveformSampleReader::kCannotOpenTrack);
    }
}

} // namespace
