// A re-encode of a recent recording through the real scene encoder, end to
// end: a movie whose frames show their own numbers, with a tone at 1 s,
// becomes a recording; its copy renders the project into
// "<name>-encoded.mov", which FFmpeg decodes again: the preset's size and
// codec, one frame per frame time, each showing its own source frame, and
// the tone in place, with the movie's own sound passed through or with the
// project's mix. A cancel leaves nothing beside the source.
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingSceneEncoder.h"
#include "Presets/Preset.h"
#include "tests/support/FFmpegCommand.h"
#include "tests/support/VkTest.h"

#include "QLXSharedEditing/Source/Encoding/AudioAndVideoOSGSceneEncoder.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Publication/ExportOption.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QByteArray reencodeToolOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    return process.readAllStandardOutput();
}

QString reencodeProbe(const QString &path, const QString &stream, const QString &entries)
{
    return QString::fromUtf8(reencodeToolOutput("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                                                            entries, "-of", "csv=p=0", path}))
        .trimmed();
}

// Frame N of the 640 x 480 (the preset's size), 30 fps, 2 s movie shows N + 1 as ten blocks
// across its middle; a 1 kHz tone sounds from 1.0 s to 1.3 s. The blocks are
// drawn a pixel each and widened by nearest-neighbour scaling: the same
// pictures as drawing them at 640 x 480, for a small part of the time.
QString makeNumberedRecording(const QString &folder)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath("talk.mov");
    ffmpegcommand::madeOnceOrFail(
        {"-f", "lavfi", "-i",
         "color=black:size=10x2:rate=30:duration=2,format=yuv420p,"
         "geq=lum='16+219*mod(floor((N+1)/pow(2,floor(X*10/W))),2)':cb=128:cr=128,"
         "scale=640:480:flags=neighbor",
         "-f", "lavfi", "-i",
         "aevalsrc=exprs='if(between(t,1,1.3),0.5*sin(2*PI*1000*t),0)|if(between(t,1,1.3),0.5*sin(2*PI*1000*t),0)'"
         ":s=48000:d=2",
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path});
    return path;
}

// The numbers the decoded frames show, read at 320 x 240.
std::vector<int> reencodedNumbers(const QString &path)
{
    std::vector<int> numbers;
    const QByteArray gray = reencodeToolOutput(
        "ffmpeg", {"-v", "error", "-i", path, "-vf", "scale=320:240", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    constexpr int width = 320;
    constexpr int height = 240;
    for (qsizetype offset = 0; offset + width * height <= gray.size(); offset += width * height) {
        const auto *row = reinterpret_cast<const unsigned char *>(gray.constData() + offset + width * (height / 2));
        int number = 0;
        for (int bit = 0; bit < 10 && number >= 0; ++bit) {
            const int value = row[(2 * bit + 1) * width / 20];
            if (value > 170)
                number |= 1 << bit;
            else if (value > 80)
                number = -1;
        }
        numbers.push_back(number);
    }
    return numbers;
}

double reencodedToneOnset(const QString &path)
{
    const QByteArray pcm = reencodeToolOutput(
        "ffmpeg", {"-v", "error", "-i", path, "-vn", "-ac", "1", "-ar", "48000", "-f", "f32le", "-"});
    const auto *samples = reinterpret_cast<const float *>(pcm.constData());
    for (qsizetype i = 0; i < pcm.size() / qsizetype(sizeof(float)); ++i)
        if (std::fabs(samples[i]) > 0.1f)
            return double(i) / 48000.0;
    return -1.0;
}

class RecentRecordingSceneEncoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        OSGHostView::registerSceneViewInterface();
        RecentRecordingSceneEncoder::install();
        m_movies = m_folder.filePath("movies");
        m_movie = makeNumberedRecording(m_movies);
        ASSERT_TRUE(QFile::exists(m_movie));
    }
    void TearDown() override
    {
        RecentRecording::setEncoderMaker(nullptr);
        QCoreApplication::processEvents();
    }
    RecentRecordingPtr recording(bool mergeAudio)
    {
        auto preset = Preset::initWithName("Re-encode test");
        preset->setOutputVideoSize(kExportPreset640x480);
        preset->setMergeAudioTracks(mergeAudio);
        auto made = RecentRecording::projectWithPreset(preset, m_movie, QDateTime::currentDateTimeUtc());
        EXPECT_TRUE(vktest::waitUntil([&] { return !made->thumbnailImage().isNull(); }, 20000));
        return made;
    }

    QTemporaryDir m_folder;
    QString m_movies;
    QString m_movie;
};

} // namespace

TEST_F(RecentRecordingSceneEncoderTest, AReencodeRendersTheProjectIntoADecodableMovieWithItsSound)
{
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "the project's mix" : "the movie's own sound");
        const auto copy = recording(merge)->copyForEncoding();
        ASSERT_TRUE(copy);
        int started = 0;
        int finished = 0;
        bool finishedOK = false;
        plat::ErrorPtr finishedError;
        copy->kickOffEditedProjectEncoding([&](bool ok, const plat::ErrorPtr &) { started += ok ? 1 : 100; },
                                           [&](bool ok, const plat::ErrorPtr &error) {
                                               ++finished;
                                               finishedOK = ok;
                                               finishedError = error;
                                           });
        ASSERT_TRUE(vktest::waitUntil([&] { return finished > 0; }, 240000));
        vktest::spinEventLoop(300);
        EXPECT_EQ(started, 1);
        EXPECT_EQ(finished, 1);
        ASSERT_TRUE(finishedOK) << (finishedError ? finishedError->localizedDescription().toStdString() : "");
        const auto encoder = std::dynamic_pointer_cast<RecentRecordingSceneEncoder>(copy->encoder());
        ASSERT_TRUE(encoder) << "the scene encoder stands behind the re-encode";
        EXPECT_EQ(encoder->sceneEncoder()->passthroughAudioEncoding(), !merge);
        EXPECT_FALSE(encoder->scene()) << "the scene is cleaned up at the end";

        const QString destination = copy->movieFile()->path();
        EXPECT_TRUE(destination.endsWith(merge ? "talk-encoded-2.mov" : "talk-encoded.mov"));
        EXPECT_EQ(reencodeProbe(destination, "v:0", "stream=codec_name,width,height"), QStringLiteral("h264,640,480"));
        const QStringList rate = reencodeProbe(destination, "v:0", "stream=r_frame_rate").split('/');
        ASSERT_EQ(rate.size(), 2);
        const double fps = rate[0].toDouble() / rate[1].toDouble();
        const std::vector<int> numbers = reencodedNumbers(destination);
        EXPECT_NEAR(double(numbers.size()), 2.0 * fps, 1.0);
        for (std::size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(numbers[i], int(std::floor(double(i) / fps * 30.0 + 1e-6)) + 1) << "frame " << i;
        EXPECT_NEAR(reencodedToneOnset(destination), 1.0, 1.0 / fps) << "within one frame";
        QStringList beside = QDir(m_movies).entryList(QDir::Files);
        beside.sort();
        EXPECT_TRUE(beside.first() == "talk-encoded-2.mov" || beside.first() == "talk-encoded.mov")
            << beside.join(", ").toStdString();
        EXPECT_EQ(beside.filter("-video").size() + beside.filter("-audio").size(), 0)
            << "no temporary files stay: " << beside.join(", ").toStdString();
    }
}

TEST_F(RecentRecordingSceneEncoderTest, ACancelledReencodeLeavesOnlyTheSource)
{
    const auto copy = recording(true)->copyForEncoding();
    int finished = 0;
    copy->kickOffEditedProjectEncoding(nullptr, [&](bool, const plat::ErrorPtr &) { ++finished; });
    ASSERT_TRUE(vktest::waitUntil([&] { return copy->isEncoding() && copy->progressAsDouble() > 0.05; }, 60000));
    copy->cancelEncoding();
    ASSERT_TRUE(vktest::waitUntil([&] { return !copy->isEncoding(); }, 20000));
    const auto encoder = std::dynamic_pointer_cast<RecentRecordingSceneEncoder>(copy->encoder());
    ASSERT_TRUE(encoder);
    EXPECT_TRUE(vktest::waitUntil([&] { return encoder->sceneEncoder()->encodingCompleted(); }, 20000));
    vktest::spinEventLoop(500);
    EXPECT_EQ(finished, 0) << "a cancelled re-encode does not report its end";
    EXPECT_FALSE(copy->encodingError());
    EXPECT_EQ(QDir(m_movies).entryList(QDir::Files), QStringList {"talk.mov"});
}
