// Offline encodes of a project scene into real movies, decoded again with
// FFmpeg: a clip whose every frame shows its own number (plus one, so that
// no frame is black) as blocks, with a tone at a known time and a flash with
// its click. The movie (.mov and .mp4) must have the format's size, one
// frame per frame time from 0, each frame the picture of its time (no
// one-frame shift), the tone where the project has it, and the click within
// one frame of its flash, also for a range that starts later. Both parts
// ending at once merge once. A cancel part-way leaves
// nothing under the final name or beside it and ends with one report;
// failures are reported as failures, once, with an error (also a sound
// part that fails inside the start); a writer that stops taking frames
// fails the encode without a frame dropped; a cancel as the merge begins
// ends it once and leaves nothing. Four coloured quarters keep their colours,
// from an untagged Rec. 601 clip and from a Rec. 709 one. The progress
// weighs rendering 71.25 %, the sound 3.75 % and the merge 25 %.
#include "QLXSharedEditing/Source/Encoding/AVAssetWriterOSGSceneEncoder.h"
#include "QLXSharedEditing/Source/Encoding/AVExportSessionAssetCombiner.h"
#include "QLXSharedEditing/Source/Encoding/AudioAndVideoOSGSceneEncoder.h"
#include "QLXSharedEditing/Source/Encoding/IAudioCreatorForOSGScene.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedModern/Publication/ExportOption.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/support/FFmpegCommand.h"
#include "tests/support/PixelBufferBytes.h"
#include "tests/support/VkTest.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

constexpr int kClipWidth = 160;
constexpr int kClipHeight = 32;
constexpr double kToneStart = 1.0;
// Frame 45 of the clip (1.5 s) flashes its top rows white; a click (10 ms of
// 3 kHz) sounds at the same time.
constexpr int kFlashFrame = 45;
constexpr double kClickStart = 1.5;
constexpr int kFlashRows = 4;

MediaTime encoderSeconds(double s) { return MediaTime::makeWithSeconds(s, 600); }

std::string encoderText(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription().toStdString() : std::string("(no error)");
}

QByteArray encoderToolOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    return process.readAllStandardOutput();
}

// Every report of one encode, from whichever thread.
struct EncodeReports
{
    std::mutex mutex;
    int finals = 0;
    int afterFinal = 0;
    bool success = false;
    plat::ErrorPtr error;
    std::vector<double> progress;
    double cancelAbove = 2.0; // answer "cancel" once progress passes this

    AVAssetWriterOSGSceneEncoder::ProgressHandler handler()
    {
        return [this](AVAssetWriterOSGSceneEncoder &, bool completed, bool, bool ok, plat::ErrorPtr failure,
                      double value) {
            std::lock_guard lock(mutex);
            if (finals > 0)
                ++afterFinal;
            if (completed) {
                ++finals;
                success = ok;
                error = failure;
                return false;
            }
            progress.push_back(value);
            return value > cancelAbove;
        };
    }
    int finalCount()
    {
        std::lock_guard lock(mutex);
        return finals;
    }
    double lastProgress()
    {
        std::lock_guard lock(mutex);
        return progress.empty() ? 0.0 : progress.back();
    }
};

// A movie writer that takes the first frames and then nothing more: each
// later wait for its input lasts the time asked for and ends unready.
class RefusingRecorder : public QLXAVAssetWriterRecorder
{
public:
    RefusingRecorder(const QString &path, int taken)
        : QLXAVAssetWriterRecorder(path, false, plat::kFileTypeQuickTimeMovie)
        , m_taken(taken)
    {}
    bool waitForInputToBeReady(const QString &name, float seconds) const override
    {
        if (m_looks++ < m_taken)
            return QLXAVAssetWriterRecorder::waitForInputToBeReady(name, seconds);
        ++refusals;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return false;
    }
    mutable std::atomic<int> refusals {0};

private:
    const int m_taken;
    mutable std::atomic<int> m_looks {0};
};

// The encoder with a movie writer the test makes, and keeps a hold of.
template <typename Recorder> class MadeWriterEncoder : public AudioAndVideoOSGSceneEncoder
{
public:
    using Make = std::function<std::shared_ptr<Recorder>(const QString &path)>;
    MadeWriterEncoder(const std::shared_ptr<OSGProjectScene> &scene, Make make)
        : AudioAndVideoOSGSceneEncoder(scene)
        , m_make(std::move(make))
    {}
    std::shared_ptr<Recorder> madeRecorder() const
    {
        std::lock_guard lock(m_made);
        return m_recorder;
    }

protected:
    std::shared_ptr<QLXAVAssetWriterRecorder> makeVideoRecorder(const QString &path) const override
    {
        std::lock_guard lock(m_made);
        m_recorder = m_make(path);
        return m_recorder;
    }

private:
    const Make m_make;
    mutable std::mutex m_made;
    mutable std::shared_ptr<Recorder> m_recorder;
};

class RefusedWriterEncoder : public MadeWriterEncoder<RefusingRecorder>
{
public:
    RefusedWriterEncoder(const std::shared_ptr<OSGProjectScene> &scene, int taken)
        : MadeWriterEncoder(scene,
                            [taken](const QString &path) { return std::make_shared<RefusingRecorder>(path, taken); })
    {}
    std::shared_ptr<RefusingRecorder> refusingRecorder() const { return madeRecorder(); }
};

// A writer that keeps every picture it takes until the test lets it go,
// with the pixels it showed when it was handed over.
class PictureKeepingRecorder : public QLXAVAssetWriterRecorder
{
public:
    struct Held
    {
        plat::PixelBufferPtr picture;
        QByteArray pixels;
    };
    explicit PictureKeepingRecorder(const QString &path)
        : QLXAVAssetWriterRecorder(path, false, plat::kFileTypeQuickTimeMovie)
    {}
    bool recordSampleBuffer(const plat::SampleBufferPtr &buffer, const QString &inputName,
                            plat::ErrorPtr *error = nullptr) override
    {
        const plat::PixelBufferPtr picture = buffer ? buffer->imageBuffer() : nullptr;
        const QByteArray pixels = picture ? vktest::pixelBufferBytes(*picture) : QByteArray();
        if (!QLXAVAssetWriterRecorder::recordSampleBuffer(buffer, inputName, error))
            return false;
        if (picture) {
            std::lock_guard lock(m_heldMutex);
            m_held.push_back({picture, pixels});
        }
        return true;
    }
    std::vector<Held> takeHeld()
    {
        std::lock_guard lock(m_heldMutex);
        return std::exchange(m_held, {});
    }

private:
    std::mutex m_heldMutex;
    std::vector<Held> m_held;
};

// A sound part that runs until it is told to fail or is cancelled, then
// ends (on a thread of its own, as the sound export does) with that error.
class EndlessAudio : public IAudioCreatorForOSGScene
{
public:
    ~EndlessAudio() override
    {
        if (m_ender.joinable())
            m_ender.join();
    }
    void cancelExport() override
    {
        ++cancels;
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, 3072, "The sound export was cancelled");
        fail(error);
    }
    void fail(const plat::ErrorPtr &error)
    {
        std::lock_guard lock(m_mutex);
        if (!m_handler || m_ender.joinable())
            return;
        m_ender = std::thread([handler = m_handler, error, this] {
            {
                std::lock_guard lock(m_mutex);
                m_error = error;
            }
            m_completed = true;
            handler(false, error);
        });
    }
    void beginAudioExport(CompletionHandler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
        started = true;
    }
    void _cleanupTemporaryFiles() override {}
    bool completed() const override { return m_completed.load(); }
    plat::ErrorPtr audioEncodingError() const override
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    QString audioURL() const override { return {}; }
    double audioProgress() const override { return m_completed.load() ? 1.0 : 0.5; }
    void setProgressObserver(ProgressObserver) override {}
    std::atomic<int> cancels {0};
    std::atomic<bool> started {false};

private:
    mutable std::mutex m_mutex;
    CompletionHandler m_handler; // m_mutex
    plat::ErrorPtr m_error; // m_mutex
    std::thread m_ender; // m_mutex
    std::atomic<bool> m_completed {false};
};

// A sound part that fails as it is started, on the starting thread, as the
// project's mix does when its composition cannot be built: it never reports
// itself completed.
class FailingAtOnceAudio : public IAudioCreatorForOSGScene
{
public:
    void cancelExport() override { ++cancels; }
    void beginAudioExport(CompletionHandler handler) override
    {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, 16, "The sound could not be made");
        {
            std::lock_guard lock(m_mutex);
            m_error = error;
        }
        started = true;
        handler(false, error);
    }
    void _cleanupTemporaryFiles() override {}
    bool completed() const override { return false; }
    plat::ErrorPtr audioEncodingError() const override
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    QString audioURL() const override { return {}; }
    double audioProgress() const override { return 0.0; }
    void setProgressObserver(ProgressObserver) override {}
    std::atomic<int> cancels {0};
    std::atomic<bool> started {false};

private:
    mutable std::mutex m_mutex;
    plat::ErrorPtr m_error; // m_mutex
};

// A sound part the test drives: its progress is set by hand and it ends when
// told, on a thread of its own, with a real sound file (a copy of `source`)
// beside the final movie; a cancel ends it with an error. Its clean-up
// removes that file.
class HeldAudio : public IAudioCreatorForOSGScene
{
public:
    HeldAudio(QString source, QString url)
        : m_source(std::move(source))
        , m_url(std::move(url))
    {}
    ~HeldAudio() override
    {
        if (m_ender.joinable())
            m_ender.join();
    }
    void cancelExport() override
    {
        ++cancels;
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, 3072, "The sound export was cancelled");
        end(false, error);
    }
    void beginAudioExport(CompletionHandler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
        started = true;
    }
    // Writes the sound file and ends with success.
    void succeed()
    {
        QFile::remove(m_url);
        if (QFile::copy(m_source, m_url))
            end(true, nullptr);
    }
    void setProgress(double progress)
    {
        m_progress = progress;
        ProgressObserver observer;
        {
            std::lock_guard lock(m_mutex);
            observer = m_observer;
        }
        if (observer)
            observer(progress);
    }
    void _cleanupTemporaryFiles() override { QFile::remove(m_url); }
    bool completed() const override { return m_completed.load(); }
    plat::ErrorPtr audioEncodingError() const override
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    QString audioURL() const override { return m_url; }
    double audioProgress() const override { return m_progress.load(); }
    void setProgressObserver(ProgressObserver observer) override
    {
        std::lock_guard lock(m_mutex);
        m_observer = std::move(observer);
    }
    // Runs on the ending thread once the part reports itself completed and
    // before it tells the encoder.
    void setBeforeReport(std::function<void()> beforeReport)
    {
        std::lock_guard lock(m_mutex);
        m_beforeReport = std::move(beforeReport);
    }
    // Joins the thread the end ran on.
    void waitForEnd()
    {
        std::thread ender;
        {
            std::lock_guard lock(m_mutex);
            ender = std::move(m_ender);
        }
        if (ender.joinable())
            ender.join();
    }
    std::atomic<int> cancels {0};
    std::atomic<bool> started {false};

private:
    void end(bool success, const plat::ErrorPtr &error)
    {
        std::lock_guard lock(m_mutex);
        if (!m_handler || m_ended)
            return;
        m_ended = true;
        m_ender = std::thread([handler = m_handler, beforeReport = m_beforeReport, success, error, this] {
            {
                std::lock_guard lock(m_mutex);
                m_error = error;
            }
            m_completed = true;
            if (beforeReport)
                beforeReport();
            handler(success, error);
        });
    }

    const QString m_source;
    const QString m_url;
    mutable std::mutex m_mutex;
    CompletionHandler m_handler; // m_mutex
    ProgressObserver m_observer; // m_mutex
    std::function<void()> m_beforeReport; // m_mutex
    plat::ErrorPtr m_error; // m_mutex
    std::thread m_ender; // m_mutex
    bool m_ended = false; // m_mutex
    std::atomic<bool> m_completed {false};
    std::atomic<double> m_progress {0.0};
};

// A movie writer that takes the first frames at once and waits, before
// taking more, until it is let go (or a minute has passed).
class HoldingRecorder : public QLXAVAssetWriterRecorder
{
public:
    HoldingRecorder(const QString &path, int taken)
        : QLXAVAssetWriterRecorder(path, false, plat::kFileTypeQuickTimeMovie)
        , m_taken(taken)
    {}
    bool waitForInputToBeReady(const QString &name, float seconds) const override
    {
        if (m_looks++ >= m_taken) {
            std::unique_lock lock(m_mutex);
            held = true;
            m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_released; });
        }
        return QLXAVAssetWriterRecorder::waitForInputToBeReady(name, seconds);
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    mutable std::atomic<bool> held {false};

private:
    const int m_taken;
    mutable std::atomic<int> m_looks {0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_released = false; // m_mutex
};

// The encoder with the held sound part, and optionally the holding writer.
class HeldPartsEncoder : public AudioAndVideoOSGSceneEncoder
{
public:
    HeldPartsEncoder(const std::shared_ptr<OSGProjectScene> &scene, QString soundSource, int framesBeforeHold)
        : AudioAndVideoOSGSceneEncoder(scene)
        , m_soundSource(std::move(soundSource))
        , m_framesBeforeHold(framesBeforeHold)
    {}
    std::shared_ptr<HeldAudio> audio() const
    {
        std::lock_guard lock(m_made);
        return m_audio;
    }
    std::shared_ptr<HoldingRecorder> holdingRecorder() const
    {
        std::lock_guard lock(m_made);
        return m_recorder;
    }

protected:
    std::shared_ptr<IAudioCreatorForOSGScene> makeAudioCreator(plat::ErrorPtr *) override
    {
        const QFileInfo final(finalURL());
        std::lock_guard lock(m_made);
        m_audio = std::make_shared<HeldAudio>(m_soundSource,
                                              final.dir().filePath(final.completeBaseName() + "-audio.m4a"));
        return m_audio;
    }
    std::shared_ptr<QLXAVAssetWriterRecorder> makeVideoRecorder(const QString &path) const override
    {
        if (m_framesBeforeHold < 0)
            return AudioAndVideoOSGSceneEncoder::makeVideoRecorder(path);
        std::lock_guard lock(m_made);
        m_recorder = std::make_shared<HoldingRecorder>(path, m_framesBeforeHold);
        return m_recorder;
    }

private:
    const QString m_soundSource;
    const int m_framesBeforeHold;
    mutable std::mutex m_made;
    std::shared_ptr<HeldAudio> m_audio;
    mutable std::shared_ptr<HoldingRecorder> m_recorder;
};

// The encoder with one of the sound parts above.
template <class Audio> class ScriptedAudioEncoder : public AudioAndVideoOSGSceneEncoder
{
public:
    using AudioAndVideoOSGSceneEncoder::AudioAndVideoOSGSceneEncoder;
    std::shared_ptr<Audio> audio() const
    {
        std::lock_guard lock(m_made);
        return m_audio;
    }

protected:
    std::shared_ptr<IAudioCreatorForOSGScene> makeAudioCreator(plat::ErrorPtr *) override
    {
        std::lock_guard lock(m_made);
        m_audio = std::make_shared<Audio>();
        return m_audio;
    }

private:
    mutable std::mutex m_made;
    std::shared_ptr<Audio> m_audio;
};

class SceneEncoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        OSGHostView::registerSceneViewInterface();
        // Frame N shows N + 1; the sound is a 1 kHz tone from 1.0 s to 1.3 s
        // and a click at 1.5 s.
        const QString clip = scratch.filePath(QStringLiteral("numbered.mov"));
        ASSERT_TRUE(ffmpegcommand::madeOnceOrFail(
            QStringList {"-f", "lavfi", "-i",
                         QStringLiteral("color=black:size=%1x%2:rate=30:duration=2,format=yuv420p,geq=%3")
                             .arg(kClipWidth)
                             .arg(kClipHeight)
                             .arg(clipPicture()),
                         "-f", "lavfi", "-i", QStringLiteral("aevalsrc=exprs='%1|%1':s=48000:d=2").arg(clipSound()),
                         "-c:v", "libx264", "-preset", "ultrafast", "-g", "12", "-pix_fmt", "yuv420p", "-c:a",
                         "pcm_s16le"}
            + clipTags() + QStringList {clip}));
        const QString inProject = folder.inAssets(QStringLiteral("numbered.mov"));
        ASSERT_TRUE(QFile::copy(clip, inProject));
        asset = folder.manager->loadAndWaitForAsset(inProject);
        ASSERT_TRUE(asset && asset->avasset());
        project = Project::project();
        project->setAssetManager(folder.manager);
        const QRectF area(0, 0, kClipWidth, kClipHeight);
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(area.size(), 1.0), false);
        project->setInitialRecordedRect(area);
        project->setAbsoluteCropRect(ZephroRect::rectWithPoints(area, 1.0, 1.0), false);
        segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(
            asset, MediaTimeRange::make(MediaTime::zero(), encoderSeconds(2)),
            MediaTimeRange::make(MediaTime::zero(), encoderSeconds(2)));
        segment->setSize(ZephroSize::sizeWithPoints(area.size(), 1.0));
        project->addSegment(segment);
        plat::ErrorPtr error;
        scene = OSGProjectScene::initWithProject(project, nullptr, &error);
        ASSERT_TRUE(scene && scene->osgViewController()) << encoderText(error);
        scene->makeOSGViewVisibleInstantly();
        ASSERT_TRUE(vktest::waitUntil([&] { return scene->numberOfNodesInScene() == 1; }, 5000));
        ASSERT_TRUE(scene->setOffline(true, &error)) << encoderText(error);
        finalPath = output.filePath(QStringLiteral("Clip.mov"));
    }
    // The clip's picture (a geq expression): frame N shows N + 1 as blocks;
    // the top rows are black but in the flash frame.
    virtual QString clipPicture() const
    {
        return QStringLiteral("lum='if(lt(Y,%1),if(eq(N,%2),235,16),16+219*mod(floor((N+1)/pow(2,floor(X*10/W))),2))'"
                              ":cb=128:cr=128")
            .arg(kFlashRows)
            .arg(kFlashFrame);
    }
    // The clip's sound (an aevalsrc expression of t): the tone and the click.
    static QString clipSound()
    {
        return QStringLiteral("if(between(t,1,1.3),0.5*sin(2*PI*1000*t),0)"
                              "+if(between(t,%1,%2),0.8*sin(2*PI*3000*t),0)")
            .arg(kClickStart)
            .arg(kClickStart + 0.01);
    }

    // Colour tags of the clip (ffmpeg arguments); none by default.
    virtual QStringList clipTags() const { return {}; }

    void TearDown() override
    {
        if (scene)
            scene->cleanUp();
        scene.reset();
        QCoreApplication::processEvents();
    }

    static std::shared_ptr<ExportOption> format(double fps = 30.0)
    {
        if (fps == 30.0)
            return ExportOption::optionWithSize(QSizeF(kClipWidth, kClipHeight), MediaTime::make(1, 30),
                                                plat::kVideoCodecH264, plat::kVideoScalingModeResizeAspect, QString(),
                                                std::nullopt);
        return ExportOption::initWithSize(QSizeF(kClipWidth, kClipHeight), float(fps), plat::kVideoCodecH264,
                                          plat::kVideoScalingModeResizeAspect, std::nullopt);
    }

    // Waits (the main thread turning) until the final report.
    static bool waitForEnd(EncodeReports &reports, int milliseconds = 120000)
    {
        return vktest::waitUntil([&] { return reports.finalCount() > 0; }, milliseconds);
    }

    // Hidden ones too: a merge writes under a hidden temporary name.
    QStringList filesBesideFinal() const { return QDir(output.path()).entryList(QDir::Files | QDir::Hidden); }

    // The frame times (seconds) of the first video stream.
    static std::vector<double> frameTimes(const QString &path)
    {
        std::vector<double> times;
        const QByteArray text = encoderToolOutput("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                              "frame=pts_time", "-of", "csv=p=0", path});
        for (const QByteArray &line : text.split('\n'))
            if (!line.trimmed().isEmpty())
                times.push_back(line.trimmed().toDouble());
        return times;
    }
    // The number each decoded frame shows (-1: not such a picture).
    static std::vector<int> frameNumbers(const QString &path)
    {
        std::vector<int> numbers;
        const QByteArray gray = encoderToolOutput(
            "ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-"});
        const int frameBytes = kClipWidth * kClipHeight;
        for (int offset = 0; offset + frameBytes <= gray.size(); offset += frameBytes) {
            const auto *row = reinterpret_cast<const unsigned char *>(gray.constData() + offset
                                                                      + kClipWidth * (kClipHeight / 2));
            int number = 0;
            for (int bit = 0; bit < 10; ++bit) {
                const int value = row[(2 * bit + 1) * kClipWidth / 20];
                if (value > 170)
                    number |= 1 << bit;
                else if (value > 80)
                    number = -1000;
            }
            numbers.push_back(number < 0 ? -1 : number);
        }
        return numbers;
    }
    // Seconds from the start of the movie (not of its sound track, which may
    // begin later) to the first loud sample of each loud stretch (stretches
    // apart by 50 ms of quiet or more).
    static std::vector<double> soundOnsets(const QString &path)
    {
        const QByteArray pcm = encoderToolOutput("ffmpeg",
                                                 {"-v", "error", "-i", path, "-vn", "-ac", "1", "-af",
                                                  "aresample=async=1:first_pts=0", "-ar", "48000", "-f", "f32le", "-"});
        const auto *samples = reinterpret_cast<const float *>(pcm.constData());
        const qsizetype count = pcm.size() / qsizetype(sizeof(float));
        std::vector<double> onsets;
        qsizetype lastLoud = -48000;
        for (qsizetype i = 0; i < count; ++i) {
            if (std::fabs(samples[i]) <= 0.1f)
                continue;
            if (i - lastLoud > 48000 / 20)
                onsets.push_back(double(i) / 48000.0);
            lastLoud = i;
        }
        return onsets;
    }
    // Seconds from the start of the movie to the tone's first loud sample
    // (-1: none).
    static double toneOnset(const QString &path)
    {
        const std::vector<double> onsets = soundOnsets(path);
        return onsets.empty() ? -1.0 : onsets.front();
    }
    // The indexes of the frames whose top rows flash white.
    static std::vector<int> flashFrames(const QString &path)
    {
        std::vector<int> flashes;
        const QByteArray gray = encoderToolOutput(
            "ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-"});
        const int frameBytes = kClipWidth * kClipHeight;
        for (int offset = 0, frame = 0; offset + frameBytes <= gray.size(); offset += frameBytes, ++frame) {
            // The middle of the band, away from the edge the scaler blurs.
            const auto *row = reinterpret_cast<const unsigned char *>(gray.constData() + offset
                                                                      + kClipWidth * (kFlashRows / 2));
            int bright = 0;
            for (int x = 0; x < kClipWidth; ++x)
                bright += row[x] > 170 ? 1 : 0;
            if (bright > kClipWidth * 9 / 10)
                flashes.push_back(frame);
        }
        return flashes;
    }
    static QString probe(const QString &path, const QString &entries, const QString &stream = QStringLiteral("v:0"))
    {
        return QString::fromUtf8(encoderToolOutput("ffprobe", {"-v", "error", "-select_streams", stream,
                                                               "-show_entries", entries, "-of", "csv=p=0", path}))
            .trimmed();
    }

    // A 2 s AAC tone in the scratch folder (empty: not made).
    QString makeSound()
    {
        const QString path = scratch.filePath(QStringLiteral("tone.m4a"));
        if (!ffmpegcommand::runOrFail(
                {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=2", "-c:a", "aac", path}))
            return {};
        return path;
    }

    QTemporaryDir scratch;
    QTemporaryDir output;
    assetfixtures::ProjectFolder folder;
    AssetPtr asset;
    std::shared_ptr<Project> project;
    std::shared_ptr<AudioVisualSegment> segment;
    std::shared_ptr<OSGProjectScene> scene;
    QString finalPath;
};

// Cancels the encode and waits for the cancel's answer: exactly one, and
// not a late one.
void expectOneTimelyCancelAnswer(AudioAndVideoOSGSceneEncoder &encoder)
{
    int called = 0;
    bool timedOut = true;
    encoder.cancelEncodingAndWait([&](bool late, double) {
        ++called;
        timedOut = late;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return called > 0; }, 20000)) << "the cancel was never answered";
    vktest::spinEventLoop(500);
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(timedOut);
}

} // namespace

TEST_F(SceneEncoderTest, EachFrameTimeGetsItsOwnPictureTheToneStaysInPlaceAndTheClickMeetsItsFlash)
{
    struct Case
    {
        const char *name;
        const char *file; // .mov or .mp4, in that container
        double rangeStart; // < 0: the whole project
        double rangeSeconds;
        double fps;
        int frames;
        int firstNumber; // shown by the first frame
        bool renderOnMain; // the main queue renders (else the encoder's worker)
    };
    const Case cases[] = {
        {"whole project at 30 fps", "Clip.mov", -1, 0, 30.0, 60, 1, false},
        {"whole project at 30 fps into MPEG-4", "Clip.mp4", -1, 0, 30.0, 60, 1, false},
        {"from 1 s on, rendered on the main queue", "Clip.mov", 1.0, 1.0, 30.0, 30, 31, true},
        {"from 1 s on into MPEG-4", "Clip.mp4", 1.0, 1.0, 30.0, 30, 31, false},
        {"29.97 fps by rate", "Clip.mov", 0.0, 0.9, 29.97, 27, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString moviePath = output.filePath(QString::fromUtf8(c.file));
        const bool mpeg4 = moviePath.endsWith(QStringLiteral(".mp4"));
        QFile::remove(moviePath);
        auto encoder = AudioAndVideoOSGSceneEncoder::sceneEncoderWith(scene);
        EncodeReports reports;
        const MediaTimeRange range = c.rangeStart < 0 ? MediaTimeRange::invalid()
                                                      : MediaTimeRange::make(encoderSeconds(c.rangeStart),
                                                                             encoderSeconds(c.rangeSeconds));
        const auto option = format(c.fps);
        if (mpeg4)
            option->setAvExportSessionOutputFileType(plat::kFileTypeMPEG4);
        if (c.renderOnMain)
            encoder->encodeSceneTo(moviePath, option, range, reports.handler());
        else
            encoder->encodeSceneTo(moviePath, nullptr, option, range, reports.handler());
        ASSERT_TRUE(waitForEnd(reports));
        vktest::spinEventLoop(300);
        ASSERT_TRUE(reports.success) << encoderText(reports.error);
        EXPECT_EQ(reports.finals, 1);
        EXPECT_EQ(reports.afterFinal, 0) << "nothing after the final report";
        // Rendering 71.25 %, mixing 3.75 %, merging 25 %: the last report
        // before the final one is the merge's end.
        ASSERT_FALSE(reports.progress.empty());
        for (const double value : reports.progress)
            EXPECT_TRUE(value >= 0.0 && value <= 1.0 + 1e-9) << value;
        EXPECT_NEAR(reports.progress.back(), 1.0, 1e-6);
        EXPECT_FALSE(scene->encoding());
        EXPECT_EQ(filesBesideFinal(), QStringList {QString::fromUtf8(c.file)}) << "temporary files are gone";
        // An MPEG-4 file, not a QuickTime movie under another name.
        EXPECT_EQ(
            QString::fromUtf8(encoderToolOutput("ffprobe", {"-v", "error", "-show_entries", "format_tags=major_brand",
                                                            "-of", "csv=p=0", moviePath}))
                .trimmed(),
            mpeg4 ? QStringLiteral("isom") : QStringLiteral("qt"));
        if (c.fps != 30.0) {
            EXPECT_EQ(encoder->encodingFrameDuration().timescale(), 29970);
        }

        EXPECT_EQ(probe(moviePath, "stream=width,height"), QStringLiteral("%1,%2").arg(kClipWidth).arg(kClipHeight));
        const std::vector<double> times = frameTimes(moviePath);
        ASSERT_EQ(int(times.size()), c.frames);
        for (int i = 0; i < c.frames; ++i)
            EXPECT_NEAR(times[i], i / c.fps, 0.002) << "frame " << i;
        const std::vector<int> numbers = frameNumbers(moviePath);
        ASSERT_EQ(int(numbers.size()), c.frames);
        for (int i = 0; i < c.frames; ++i) {
            // The source frame shown at output time i / fps (30 fps source).
            const int expected = c.fps == 30.0 ? c.firstNumber + i : int(std::floor(i / c.fps * 30.0 + 1e-6)) + 1;
            EXPECT_EQ(numbers[i], expected) << "frame " << i;
        }
        // The tone starts 1.0 s into the project: at its offset from the
        // range's start in the movie.
        const double expectedTone = kToneStart - std::max(0.0, c.rangeStart);
        const double rangeSeconds = c.rangeStart < 0 ? 2.0 : c.rangeSeconds;
        const std::vector<double> onsets = soundOnsets(moviePath);
        if (expectedTone < rangeSeconds) {
            ASSERT_FALSE(onsets.empty()) << "the tone is missing";
            EXPECT_NEAR(onsets.front(), expectedTone, 1.0 / 30.0) << "within one frame";
        } else {
            EXPECT_TRUE(onsets.empty()) << "no tone inside the range";
        }
        // The flash shows in exactly one frame, and its click sounds within
        // one frame of it.
        const double expectedClick = kClickStart - std::max(0.0, c.rangeStart);
        const std::vector<int> flashes = flashFrames(moviePath);
        if (expectedClick < rangeSeconds) {
            ASSERT_EQ(flashes.size(), 1u) << "one flash";
            EXPECT_EQ(flashes.front(), int(std::lround(expectedClick * c.fps))) << "the flash at its time";
            ASSERT_EQ(onsets.size(), 2u) << "the tone and the click";
            const double flashSeconds = times[std::size_t(flashes.front())];
            std::printf("%s: flash at %.4f s, click at %.4f s\n", c.name, flashSeconds, onsets.back());
            EXPECT_NEAR(onsets.back(), flashSeconds, 1.0 / c.fps) << "the click within one frame of its flash";
            EXPECT_NEAR(onsets.back(), expectedClick, 1.0 / c.fps);
        } else {
            EXPECT_TRUE(flashes.empty()) << "no flash inside the range";
        }
        QFile::remove(moviePath);
    }
}

// The clip in four coloured quarters (Rec. 601 video range, untagged): red,
// green on top, blue, white below.
class SceneEncoderColourTest : public SceneEncoderTest
{
protected:
    QString clipPicture() const override
    {
        return QStringLiteral("lum='if(lt(Y,H/2),if(lt(X,W/2),81,145),if(lt(X,W/2),41,235))'"
                              ":cb='if(lt(Y,H/2),if(lt(X,W/2),90,54),if(lt(X,W/2),240,128))'"
                              ":cr='if(lt(Y,H/2),if(lt(X,W/2),240,34),if(lt(X,W/2),110,128))'");
    }

    // Encodes the project; every frame of the movie comes at its time with
    // the clip's colours.
    void expectTheColoursInEveryFrameAtItsTime()
    {
        auto encoder = AudioAndVideoOSGSceneEncoder::sceneEncoderWith(scene);
        EncodeReports reports;
        encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
        ASSERT_TRUE(waitForEnd(reports));
        ASSERT_TRUE(reports.success) << encoderText(reports.error);

        const std::vector<double> times = frameTimes(finalPath);
        ASSERT_EQ(times.size(), 60u);
        for (int i = 0; i < 60; ++i)
            EXPECT_NEAR(times[i], i / 30.0, 0.002) << "frame " << i;
        // Decoded with the movie's own (Rec. 709) matrix.
        const QByteArray rgb = encoderToolOutput(
            "ffmpeg", {"-v", "error", "-i", finalPath, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        const int frameBytes = kClipWidth * kClipHeight * 3;
        ASSERT_EQ(rgb.size(), 60 * frameBytes);
        struct Spot
        {
            int x, y;
            int red, green, blue;
        };
        const Spot spots[] = {{kClipWidth / 4, kClipHeight / 4, 255, 0, 0},
                              {3 * kClipWidth / 4, kClipHeight / 4, 0, 255, 0},
                              {kClipWidth / 4, 3 * kClipHeight / 4, 0, 0, 255},
                              {3 * kClipWidth / 4, 3 * kClipHeight / 4, 255, 255, 255}};
        for (int frame = 0; frame < 60; ++frame) {
            for (const Spot &spot : spots) {
                const auto *pixel = reinterpret_cast<const unsigned char *>(rgb.constData()) + frame * frameBytes
                                    + 3 * (spot.y * kClipWidth + spot.x);
                EXPECT_NEAR(pixel[0], spot.red, 12) << "frame " << frame << " at " << spot.x << "," << spot.y;
                EXPECT_NEAR(pixel[1], spot.green, 12) << "frame " << frame << " at " << spot.x << "," << spot.y;
                EXPECT_NEAR(pixel[2], spot.blue, 12) << "frame " << frame << " at " << spot.x << "," << spot.y;
            }
        }
    }
};

// The same colours in Rec. 709 video range, and tagged so, as our own
// recordings are.
class SceneEncoderRec709ColourTest : public SceneEncoderColourTest
{
protected:
    QString clipPicture() const override
    {
        return QStringLiteral("lum='if(lt(Y,H/2),if(lt(X,W/2),63,173),if(lt(X,W/2),32,235))'"
                              ":cb='if(lt(Y,H/2),if(lt(X,W/2),102,42),if(lt(X,W/2),240,128))'"
                              ":cr='if(lt(Y,H/2),if(lt(X,W/2),240,26),if(lt(X,W/2),118,128))'");
    }
    QStringList clipTags() const override
    {
        return {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"};
    }
};

TEST_F(SceneEncoderColourTest, TheColoursOfTheClipSurviveInEveryFrameAtItsTime)
{
    expectTheColoursInEveryFrameAtItsTime();
}

TEST_F(SceneEncoderRec709ColourTest, TheColoursOfARec709ClipSurviveInEveryFrameAtItsTime)
{
    expectTheColoursInEveryFrameAtItsTime();
}

TEST_F(SceneEncoderTest, ACancelPartWayLeavesNothingBehindAndReportsOnce)
{
    auto encoder = AudioAndVideoOSGSceneEncoder::sceneEncoderWith(scene);
    EncodeReports reports;
    encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
    ASSERT_TRUE(vktest::waitUntil([&] { return reports.lastProgress() > 0.15 || reports.finalCount() > 0; }, 60000));
    ASSERT_EQ(reports.finalCount(), 0) << "the encode ended before the cancel";
    expectOneTimelyCancelAnswer(*encoder);
    EXPECT_EQ(reports.finals, 1);
    EXPECT_FALSE(reports.success);
    EXPECT_TRUE(reports.error);
    EXPECT_EQ(reports.afterFinal, 0);
    EXPECT_TRUE(filesBesideFinal().isEmpty()) << filesBesideFinal().join(", ").toStdString();
    EXPECT_FALSE(scene->encoding());
}

TEST_F(SceneEncoderTest, ACancelKeepsAUsersFileAtTheFinalPath)
{
    {
        QFile user(finalPath);
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write("the user's own movie");
    }
    auto encoder = AudioAndVideoOSGSceneEncoder::sceneEncoderWith(scene);
    EncodeReports reports;
    reports.cancelAbove = 0.1; // a progress answer asks to stop: the files stay then
    encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
    ASSERT_TRUE(waitForEnd(reports, 60000));
    vktest::spinEventLoop(300);
    EXPECT_EQ(reports.finals, 1);
    EXPECT_FALSE(reports.success);
    QFile user(finalPath);
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), QByteArray("the user's own movie"));
    // The cancel that removes files still keeps it.
    int called = 0;
    encoder->cancelEncodingAndWait([&](bool, double) { ++called; });
    ASSERT_TRUE(vktest::waitUntil([&] { return called > 0; }, 20000));
    EXPECT_TRUE(QFile::exists(finalPath));
}

TEST_F(SceneEncoderTest, FailuresAreReportedOnceWithAnErrorAndLeaveNoPlaceholder)
{
    struct Case
    {
        const char *name;
        std::function<std::shared_ptr<ExportOption>()> makeFormat;
        QString path;
    };
    auto badCodec = [] {
        auto option = format();
        option->setAvfCodec(QStringLiteral("zzzz"));
        return option;
    };
    auto noRate = [] {
        return ExportOption::initWithSize(QSizeF(kClipWidth, kClipHeight), 0.0f, plat::kVideoCodecH264,
                                          plat::kVideoScalingModeResizeAspect, std::nullopt);
    };
    const Case cases[] = {
        {"no format", [] { return std::shared_ptr<ExportOption>(); }, finalPath},
        {"unknown codec", badCodec, finalPath},
        {"no frame rate", noRate, finalPath},
        {"folder missing", [] { return format(); }, output.filePath(QStringLiteral("missing/Clip.mov"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto encoder = AudioAndVideoOSGSceneEncoder::sceneEncoderWith(scene);
        EncodeReports reports;
        encoder->encodeSceneTo(c.path, nullptr, c.makeFormat(), MediaTimeRange::invalid(), reports.handler());
        ASSERT_TRUE(waitForEnd(reports, 30000));
        vktest::spinEventLoop(200);
        EXPECT_EQ(reports.finals, 1);
        EXPECT_FALSE(reports.success);
        EXPECT_TRUE(reports.error);
        EXPECT_FALSE(scene->encoding());
        EXPECT_TRUE(filesBesideFinal().isEmpty()) << filesBesideFinal().join(", ").toStdString();
    }
    // Programming errors are exceptions.
    auto encoder = AudioAndVideoOSGSceneEncoder::sceneEncoderWith(scene);
    EXPECT_THROW(encoder->encodeSceneTo(finalPath, format(), nullptr), plat::Exception);
    EXPECT_THROW(encoder->setPassthroughAudioFromURL(QString()), plat::Exception);
    EXPECT_THROW(AudioAndVideoOSGSceneEncoder::sceneEncoderWith(nullptr), plat::Exception);
}

TEST_F(SceneEncoderTest, AWriterThatStopsTakingFramesFailsTheEncodeWithoutDroppingOne)
{
    // Five frames go in; the sixth is offered through three waits of 0.2 s
    // and the encode fails with the writer's code. Nothing is written past
    // it: the temporary movie ends with frame five.
    constexpr int kTaken = 5;
    constexpr int kWaits = 3;
    auto encoder = std::make_shared<RefusedWriterEncoder>(scene, kTaken);
    encoder->setWriterWait(0.2, kWaits);
    EXPECT_EQ(encoder->maximumWriterWaits(), kWaits);
    EncodeReports reports;
    QElapsedTimer elapsed;
    elapsed.start();
    encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
    ASSERT_TRUE(waitForEnd(reports, 60000));
    const double seconds = elapsed.elapsed() / 1000.0;
    vktest::spinEventLoop(300);
    EXPECT_EQ(reports.finals, 1);
    EXPECT_EQ(reports.afterFinal, 0);
    EXPECT_FALSE(reports.success);
    ASSERT_TRUE(reports.error);
    EXPECT_EQ(reports.error->code(), kErrorEncodingProject) << encoderText(reports.error);
    EXPECT_FALSE(scene->encoding());
    const auto recorder = encoder->refusingRecorder();
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->refusals.load(), kWaits) << "one frame, offered through every wait";
    EXPECT_GE(seconds, 0.2 * kWaits);
    EXPECT_LT(seconds, 30.0) << "the short waits were used";
    // The frames taken are in the temporary movie, in order, and no later
    // one: the refused frame was neither dropped nor skipped.
    const QString video = encoder->videoURL();
    ASSERT_TRUE(QFile::exists(video)) << "a failure keeps the encode's temporary files";
    const std::vector<int> numbers = frameNumbers(video);
    ASSERT_EQ(int(numbers.size()), kTaken);
    for (int i = 0; i < kTaken; ++i)
        EXPECT_EQ(numbers[i], i + 1) << "frame " << i;
    EXPECT_EQ(QFileInfo(finalPath).size(), 0) << "no movie stands at the final path";
}

// The pictures read back reach the writer without a copy where they can:
// a picture the writer (or anyone) still holds is never read into again, so
// each keeps what it showed when handed over, to the end of the encode, and
// the movie has every frame's own picture.
TEST_F(SceneEncoderTest, PicturesTheWriterStillHoldsKeepTheirPixelsToTheEnd)
{
    auto encoder = std::make_shared<MadeWriterEncoder<PictureKeepingRecorder>>(
        scene, [](const QString &path) { return std::make_shared<PictureKeepingRecorder>(path); });
    EncodeReports reports;
    encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
    ASSERT_TRUE(waitForEnd(reports));
    vktest::spinEventLoop(300);
    ASSERT_TRUE(reports.success) << encoderText(reports.error);
    const auto recorder = encoder->madeRecorder();
    ASSERT_TRUE(recorder);
    std::vector<PictureKeepingRecorder::Held> held = recorder->takeHeld();
    ASSERT_EQ(int(held.size()), 60);
    std::set<const plat::PixelBuffer *> distinct;
    for (std::size_t i = 0; i < held.size(); ++i) {
        distinct.insert(held[i].picture.get());
        EXPECT_EQ(vktest::pixelBufferBytes(*held[i].picture), held[i].pixels) << "picture " << i;
    }
    EXPECT_EQ(distinct.size(), held.size()) << "no held picture was handed over again";
    held.clear();
    const std::vector<int> numbers = frameNumbers(finalPath);
    ASSERT_EQ(int(numbers.size()), 60);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(numbers[i], i + 1) << "frame " << i;
}

TEST_F(SceneEncoderTest, ASoundPartFailingWhileThePicturesRenderEndsTheEncodeOnceWithItsError)
{
    auto encoder = std::make_shared<ScriptedAudioEncoder<EndlessAudio>>(scene);
    EncodeReports reports;
    encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
    ASSERT_TRUE(vktest::waitUntil([&] { return reports.lastProgress() > 0 || reports.finalCount() > 0; }, 60000));
    ASSERT_EQ(reports.finalCount(), 0) << "the encode ended before the sound part failed";
    const auto audio = encoder->audio();
    ASSERT_TRUE(audio && audio->started.load());
    plat::ErrorPtr failure;
    ErrorDomain::setError(&failure, 16, "The sound could not be made");
    audio->fail(failure);
    ASSERT_TRUE(waitForEnd(reports, 60000)) << "the caller is not left waiting";
    vktest::spinEventLoop(500);
    EXPECT_EQ(reports.finals, 1);
    EXPECT_EQ(reports.afterFinal, 0);
    EXPECT_FALSE(reports.success);
    ASSERT_TRUE(reports.error);
    EXPECT_EQ(reports.error->code(), 16) << encoderText(reports.error);
    EXPECT_TRUE(reports.error->localizedDescription().contains(QStringLiteral("The sound could not be made")))
        << encoderText(reports.error);
    EXPECT_FALSE(scene->encoding());
    EXPECT_TRUE(encoder->videoCompleted()) << "the picture part was stopped and ended";
    EXPECT_FALSE(encoder->flattener()) << "no merge after a failed part";
    EXPECT_EQ(QFileInfo(finalPath).size(), 0) << "no movie stands at the final path";
}

TEST_F(SceneEncoderTest, ASoundPartFailingAsTheEncodeStartsEndsItOnceWithItsError)
{
    // The sound part fails inside the start, while the picture loop begins
    // its first pass on its own thread.
    auto encoder = std::make_shared<ScriptedAudioEncoder<FailingAtOnceAudio>>(scene);
    EncodeReports reports;
    encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
    const auto audio = encoder->audio();
    ASSERT_TRUE(audio && audio->started.load());
    ASSERT_TRUE(waitForEnd(reports, 60000)) << "the caller is not left waiting";
    vktest::spinEventLoop(300);
    EXPECT_EQ(reports.finals, 1);
    EXPECT_EQ(reports.afterFinal, 0);
    EXPECT_FALSE(reports.success);
    ASSERT_TRUE(reports.error);
    EXPECT_TRUE(reports.error->localizedDescription().contains(QStringLiteral("The sound could not be made")))
        << encoderText(reports.error);
    EXPECT_FALSE(scene->encoding());
    EXPECT_TRUE(encoder->videoCompleted()) << "the picture part was stopped and ended";
    EXPECT_FALSE(encoder->flattener()) << "no merge after a failed part";
    EXPECT_EQ(QFileInfo(finalPath).size(), 0) << "no movie stands at the final path";
    // A failure keeps the encode's own files (its placeholder, its temporary
    // movie) and makes no other.
    const QStringList own = {QStringLiteral("Clip.mov"), QFileInfo(encoder->videoURL()).fileName()};
    for (const QString &name : filesBesideFinal())
        EXPECT_TRUE(own.contains(name)) << name.toStdString();
}

TEST_F(SceneEncoderTest, ACancelWhileOnlyTheSoundRunsStopsItReportsOnceAndLeavesNothing)
{
    auto encoder = std::make_shared<ScriptedAudioEncoder<EndlessAudio>>(scene);
    EncodeReports reports;
    encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
    // The picture part ends; the sound part runs on.
    ASSERT_TRUE(vktest::waitUntil([&] { return encoder->videoCompleted() || reports.finalCount() > 0; }, 60000));
    ASSERT_EQ(reports.finalCount(), 0) << "the encode ended before the sound part did";
    const auto audio = encoder->audio();
    ASSERT_TRUE(audio && audio->started.load());
    expectOneTimelyCancelAnswer(*encoder);
    EXPECT_GE(audio->cancels.load(), 1) << "the sound part was told to stop";
    EXPECT_EQ(reports.finals, 1);
    EXPECT_EQ(reports.afterFinal, 0);
    EXPECT_FALSE(reports.success);
    EXPECT_TRUE(reports.error);
    EXPECT_FALSE(encoder->flattener()) << "no merge after a cancel";
    EXPECT_FALSE(scene->encoding());
    EXPECT_TRUE(filesBesideFinal().isEmpty()) << filesBesideFinal().join(", ").toStdString();
}

TEST_F(SceneEncoderTest, ACancelDuringTheMergeEndsItOnceAndLeavesNoPartialMovie)
{
    const QString sound = makeSound();
    ASSERT_FALSE(sound.isEmpty());
    struct Case
    {
        const char *name;
        // Before the merge's work runs on the main queue (it then never
        // exports), else queued behind that work (the export has begun: it
        // is cancelled, or it finished first and the movie is whole).
        bool beforeTheMergeRuns;
    };
    const Case cases[] = {{"before the merge's work runs", true}, {"as the export runs", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(filesBesideFinal().isEmpty());
        auto encoder = std::make_shared<HeldPartsEncoder>(scene, sound, -1);
        EncodeReports reports;
        encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
        ASSERT_TRUE(vktest::waitUntil([&] { return encoder->videoCompleted() || reports.finalCount() > 0; }, 60000));
        ASSERT_EQ(reports.finalCount(), 0) << encoderText(reports.error);
        const auto audio = encoder->audio();
        ASSERT_TRUE(audio && audio->started.load());
        // The sound part ends last, on its own thread, and starts the merge,
        // whose work waits for the main queue: this thread does not turn it
        // until the cancel has been asked for or queued.
        audio->succeed();
        audio->waitForEnd();
        ASSERT_TRUE(encoder->flattener()) << "the merge began";
        ASSERT_EQ(reports.finalCount(), 0);
        int answers = 0;
        bool timedOut = true;
        auto cancel = [&, encoder] {
            encoder->cancelEncodingAndWait([&](bool late, double) {
                ++answers;
                timedOut = late;
            });
        };
        if (c.beforeTheMergeRuns)
            cancel();
        else
            Serializer::asyncOnMain(cancel);
        ASSERT_TRUE(vktest::waitUntil([&] { return answers > 0; }, 20000)) << "the cancel was never answered";
        EXPECT_FALSE(timedOut);
        EXPECT_TRUE(encoder->encodingCompleted());
        const QStringList filesAtAnswer = filesBesideFinal();
        // Nothing more happens after the answer.
        vktest::spinEventLoop(1000);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(reports.finals, 1);
        EXPECT_EQ(reports.afterFinal, 0);
        EXPECT_TRUE(encoder->flattener()->completed());
        EXPECT_FALSE(scene->encoding());
        EXPECT_EQ(filesBesideFinal(), filesAtAnswer);
        if (c.beforeTheMergeRuns || !reports.success) {
            EXPECT_FALSE(reports.success);
            EXPECT_TRUE(reports.error);
            EXPECT_TRUE(filesAtAnswer.isEmpty()) << filesAtAnswer.join(", ").toStdString();
            const auto session = encoder->flattener()->flatteningExportSession();
            if (c.beforeTheMergeRuns) {
                EXPECT_FALSE(session) << "no export was made";
            } else {
                ASSERT_TRUE(session);
                EXPECT_EQ(session->status(), plat::ExportSession::Status::Cancelled)
                    << "the running export was cancelled";
            }
        } else {
            // The export finished before the cancel reached it: the whole
            // movie, and nothing else.
            std::cout << "The export finished before the cancel reached it\n";
            EXPECT_EQ(filesAtAnswer, QStringList {QStringLiteral("Clip.mov")});
            EXPECT_EQ(frameTimes(finalPath).size(), 60u);
            QFile::remove(finalPath);
        }
    }
}

TEST_F(SceneEncoderTest, PartsEndingTogetherMergeOnce)
{
    // The sound part counts itself completed, then waits until the pictures
    // are done before it tells the encoder: the picture part's end then
    // finds the sound completed, yet the sound's own end is still to come.
    // The end is decided once: one merge, one final report.
    const QString sound = makeSound();
    ASSERT_FALSE(sound.isEmpty());
    auto encoder = std::make_shared<HeldPartsEncoder>(scene, sound, -1);
    EncodeReports reports;
    encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
    const auto audio = encoder->audio();
    ASSERT_TRUE(audio && audio->started.load());
    const std::weak_ptr<HeldPartsEncoder> weakEncoder = encoder;
    // The combiner of a merge that began before the sound part reported.
    std::shared_ptr<AVExportSessionAssetCombiner> early;
    audio->setBeforeReport([weakEncoder, &early] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            const auto encoder = weakEncoder.lock();
            if (!encoder || encoder->videoCompleted())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Let the picture part's end run its course first.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (const auto encoder = weakEncoder.lock())
            early = encoder->flattener();
    });
    audio->succeed();
    ASSERT_TRUE(waitForEnd(reports));
    audio->waitForEnd();
    // Room for a second merge to report.
    vktest::spinEventLoop(1500);
    EXPECT_TRUE(encoder->videoCompleted());
    ASSERT_TRUE(encoder->flattener()) << "the merge began";
    EXPECT_TRUE(!early || early == encoder->flattener()) << "a second merge followed the first";
    ASSERT_TRUE(reports.success) << encoderText(reports.error);
    EXPECT_EQ(reports.finals, 1);
    EXPECT_EQ(reports.afterFinal, 0);
    EXPECT_EQ(filesBesideFinal(), QStringList {QStringLiteral("Clip.mov")});
    EXPECT_EQ(frameTimes(finalPath).size(), 60u);
}

TEST_F(SceneEncoderTest, SavedDebugFramesLeaveTheFolderAsTheUserHadIt)
{
    // With the debugging default on, each read-back picture is saved as
    // "<pass>-<project>-encode.png" in ~/Desktop/OSGEncoding; what the user
    // kept there (and pictures of an earlier encode) stays.
    const QString folderPath = QDir::home().filePath(QStringLiteral("Desktop/OSGEncoding"));
    ASSERT_TRUE(QDir().mkpath(folderPath));
    const QDir dumps(folderPath);
    const QString notes = dumps.filePath(QStringLiteral("notes.txt"));
    const QString earlier = dumps.filePath(QStringLiteral("7-Earlier Project-encode.png"));
    for (const QString &path : {notes, earlier}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own");
    }
    ASSERT_TRUE(dumps.mkdir(QStringLiteral("kept")));
    project->setName(QStringLiteral("Dumped"));
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setBool(true, kDebuggingSaveEncodedPixelBuffers);
    auto encoder = AudioAndVideoOSGSceneEncoder::sceneEncoderWith(scene);
    EncodeReports reports;
    encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
    const bool ended = waitForEnd(reports);
    defaults.removeObjectForKey(kDebuggingSaveEncodedPixelBuffers);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(reports.success) << encoderText(reports.error);
    EXPECT_EQ(frameTimes(finalPath).size(), 60u);

    for (const QString &path : {notes, earlier}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString() << " was removed";
        EXPECT_EQ(file.readAll(), QByteArray("the user's own"));
    }
    EXPECT_TRUE(dumps.exists(QStringLiteral("kept")));
    const QStringList saved = dumps.entryList({QStringLiteral("*-Dumped-encode.png")}, QDir::Files);
    EXPECT_GE(saved.size(), 60) << "a picture for every frame written";
    // The picture saved for each pass is the scene's, at its size; the
    // pictures of the frames written show their numbers.
    std::set<int> numbers;
    for (const QString &name : saved) {
        const QImage image(dumps.filePath(name));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_EQ(image.size(), QSize(kClipWidth, kClipHeight)) << name.toStdString();
        int number = 0;
        for (int bit = 0; bit < 10; ++bit)
            if (qGray(image.pixel((2 * bit + 1) * kClipWidth / 20, kClipHeight / 2)) > 170)
                number |= 1 << bit;
        numbers.insert(number);
    }
    for (int number = 1; number <= 60; ++number)
        EXPECT_TRUE(numbers.count(number)) << "no saved picture shows frame " << number;
}

TEST_F(SceneEncoderTest, TheProgressWeighsRenderingMixingAndMergingAsThreeQuartersAndAQuarter)
{
    // Rendering is held after 30 of the 60 frames (0.5), the sound part's
    // progress is set by hand, and it ends only when told.
    const QString sound = makeSound();
    ASSERT_FALSE(sound.isEmpty());
    auto encoder = std::make_shared<HeldPartsEncoder>(scene, sound, 30);
    EXPECT_EQ(encoder->combinedProgress(), 0.0) << "idle before the start";
    EncodeReports reports;
    encoder->encodeSceneTo(finalPath, nullptr, format(), MediaTimeRange::invalid(), reports.handler());
    const auto recorder = encoder->holdingRecorder();
    const auto audio = encoder->audio();
    ASSERT_TRUE(recorder && audio);
    ASSERT_TRUE(vktest::waitUntil([&] { return recorder->held.load() || reports.finalCount() > 0; }, 60000));
    ASSERT_EQ(reports.finalCount(), 0) << encoderText(reports.error);
    ASSERT_DOUBLE_EQ(encoder->encodingProgress(), 0.5);
    struct Stage
    {
        const char *name;
        double audioProgress;
        double expected; // (0.05 a + 0.95 v) x 0.75 + 0.25 m
    };
    const Stage held[] = {
        {"sound 0, rendering 0.5", 0.0, 0.35625},
        {"sound 0.4, rendering 0.5", 0.4, 0.37125},
        {"sound 1, rendering 0.5", 1.0, 0.39375},
    };
    for (const Stage &stage : held) {
        SCOPED_TRACE(stage.name);
        audio->setProgress(stage.audioProgress);
        EXPECT_NEAR(encoder->combinedProgress(), stage.expected, 1e-9);
        EXPECT_NEAR(reports.lastProgress(), stage.expected, 1e-9) << "the change reached the caller";
    }
    recorder->release();
    ASSERT_TRUE(vktest::waitUntil([&] { return encoder->videoCompleted() || reports.finalCount() > 0; }, 60000));
    ASSERT_EQ(reports.finalCount(), 0) << encoderText(reports.error);
    EXPECT_NEAR(encoder->combinedProgress(), 0.75, 1e-9) << "both parts at 1, no merge yet";
    EXPECT_NEAR(reports.lastProgress(), 0.75, 1e-9);
    audio->succeed();
    ASSERT_TRUE(waitForEnd(reports));
    vktest::spinEventLoop(300);
    ASSERT_TRUE(reports.success) << encoderText(reports.error);
    EXPECT_EQ(reports.finals, 1);
    EXPECT_EQ(reports.afterFinal, 0);
    {
        std::lock_guard lock(reports.mutex);
        // Never backwards, and the merge's end is the whole.
        for (std::size_t i = 1; i < reports.progress.size(); ++i)
            EXPECT_GE(reports.progress[i], reports.progress[i - 1] - 1e-9) << "report " << i;
        ASSERT_FALSE(reports.progress.empty());
        EXPECT_NEAR(reports.progress.back(), 1.0, 1e-9);
    }
    EXPECT_EQ(encoder->combinedProgress(), 0.0) << "idle after the end";
    EXPECT_EQ(frameTimes(finalPath).size(), 60u);
}

TEST(SceneEncoderRates, AFormatWithoutFrameDurationTakesItsRateTimesAThousand)
{
    EXPECT_EQ(AVAssetWriterOSGSceneEncoder::frameDurationForRate(25.0).compare(MediaTime::make(1000, 25000)), 0);
    EXPECT_EQ(AVAssetWriterOSGSceneEncoder::frameDurationForRate(29.97).timescale(), 29970);
    EXPECT_FALSE(AVAssetWriterOSGSceneEncoder::frameDurationForRate(0.0).isValid());
}
