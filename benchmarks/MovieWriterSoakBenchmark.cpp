// Soak of the movie recorder: 1920 x 1080 at 60 fps (H.264) with two stereo
// sound tracks (AAC), fed in real time from three threads as the capture
// queues do. Reports the append time on the caller's thread (p50, p99),
// dropped frames, the peak hand-off queue, CPU seconds and peak memory; then
// the ffmpeg command encodes the same frames at the same settings (raw BGRA
// in, libx264 out) and the ratio of CPU seconds is reported (goal <= 1.1).
//
// VK_SOAK_SECONDS sets the length (60 by default).
#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr int kSoakWidth = 1920;
constexpr int kSoakHeight = 1080;
constexpr int kSoakFps = 60;
constexpr int kSoakDistinctFrames = 30;
constexpr double kSoakRate = 48000;

class SoakStereoDevice : public AudioDevice
{
public:
    quint32 recordingChannelCount() override { return 2; }
};

double soakCpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A moving diagonal gradient, different in every frame of the loop.
std::vector<plat::PixelBufferPtr> soakFrames()
{
    std::vector<plat::PixelBufferPtr> frames;
    for (int f = 0; f < kSoakDistinctFrames; ++f) {
        auto buffer = plat::PixelBuffer::create(kSoakWidth, kSoakHeight, plat::kPixelFormat32BGRA);
        buffer->lockBaseAddress();
        for (int y = 0; y < kSoakHeight; ++y) {
            auto *row = buffer->baseAddress() + std::size_t(y) * buffer->bytesPerRow();
            for (int x = 0; x < kSoakWidth; ++x) {
                row[4 * x + 0] = std::uint8_t(x + f * 8);
                row[4 * x + 1] = std::uint8_t(y + f * 4);
                row[4 * x + 2] = std::uint8_t((x + y) / 8 + f);
                row[4 * x + 3] = 255;
            }
        }
        buffer->unlockBaseAddress();
        frames.push_back(buffer);
    }
    return frames;
}

plat::SampleBufferPtr soakTone(std::int64_t index, int frames, double hz)
{
    QByteArray data(qsizetype(frames) * 2 * int(sizeof(float)), '\0');
    auto *samples = reinterpret_cast<float *>(data.data());
    for (int f = 0; f < frames; ++f)
        samples[2 * f] = samples[2 * f + 1] = float(
            0.4 * std::sin(2 * std::numbers::pi * hz * double(index + f) / kSoakRate));
    static const auto format = plat::FormatDescription::audioDescription(
        kSoakRate, 2, plat::FormatDescription::AudioSampleFormat::Float32);
    plat::SampleBuffer::Timing timing;
    timing.presentationTimeStamp = plat::MediaTime::make(index, std::int32_t(kSoakRate));
    timing.duration = plat::MediaTime::make(frames, std::int32_t(kSoakRate));
    return plat::SampleBuffer::createForAudio(data, frames, format, timing);
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

void BM_MovieWriterSoak(benchmark::State &state)
{
    const int seconds = qEnvironmentVariableIsSet("VK_SOAK_SECONDS") ? qEnvironmentVariableIntValue("VK_SOAK_SECONDS")
                                                                     : 60;
    const auto frames = soakFrames();
    for (auto _ : state) {
        QTemporaryDir dir;
        auto recorder = std::make_shared<QLXAVAssetWriterRecorder>(dir.filePath("soak.mov"));
        recorder->setVideoPreset(plat::kVideoCodecH264);
        recorder->setAudioPreset(kAudioCodecHigh);
        recorder->addVideoInput(
            QSizeF(kSoakWidth, kSoakHeight), kTrackNameScreenInput, 1.0,
            QVariantMap {{kAWRParameterQuality, 0.5}, {kAWRParameterExpectedSourceFrameRate, 60.0}});
        recorder->addAudioInput(std::make_shared<SoakStereoDevice>(), kTrackNameMicrophone);
        recorder->addAudioInput(std::make_shared<SoakStereoDevice>(), kTrackNameApplicationAudio);
        recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero());
        const double cpuBefore = soakCpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();

        std::vector<double> appendMicros;
        appendMicros.reserve(std::size_t(seconds) * kSoakFps);
        std::thread video([&] {
            for (int i = 0; i < seconds * kSoakFps; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(std::int64_t(i) * 1000000 / kSoakFps));
                plat::SampleBuffer::Timing timing;
                timing.presentationTimeStamp = plat::MediaTime::make(i, kSoakFps);
                timing.duration = plat::MediaTime::make(1, kSoakFps);
                auto sample = plat::SampleBuffer::createForImageBuffer(frames[std::size_t(i % kSoakDistinctFrames)],
                                                                       timing);
                const auto before = std::chrono::steady_clock::now();
                recorder->recordSampleBuffer(sample, kTrackNameScreenInput);
                appendMicros.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
            }
        });
        auto sound = [&](const QString &track, double hz) {
            return std::thread([&, track, hz] {
                for (std::int64_t index = 0; index < std::int64_t(seconds * kSoakRate); index += 1024) {
                    std::this_thread::sleep_until(start
                                                  + std::chrono::microseconds(std::int64_t(index * 1e6 / kSoakRate)));
                    recorder->recordSampleBuffer(soakTone(index, 1024, hz), track);
                }
            });
        };
        std::thread microphone = sound(kTrackNameMicrophone, 440);
        std::thread application = sound(kTrackNameApplicationAudio, 880);
        video.join();
        microphone.join();
        application.join();
        const std::size_t peakQueue = recorder->lookupInputWithName(kTrackNameScreenInput)->peakQueueLength();
        const qint64 written = recorder->frameCountForTrack(kTrackNameScreenInput);
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false, success = false;
        recorder->stopRecordingWhenDoneCall([&](bool ok, const plat::ErrorPtr &) {
            std::lock_guard lock(mutex);
            finished = true;
            success = ok;
            done.notify_all();
        });
        {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return finished; });
        }
        const double ourCpu = soakCpuSeconds(RUSAGE_SELF) - cpuBefore;
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);

        // The ffmpeg command on the same frames: raw BGRA in, libx264 out, same preset, rate and bit rate.
        const double childBefore = soakCpuSeconds(RUSAGE_CHILDREN);
        QProcess ffmpeg;
        const QString bitRate = QString::number(
            qint64(QLXAVSystem::bitRateForFormat(plat::kVideoCodecH264, 0.5, {}, 0)));
        ffmpeg.start("ffmpeg", {"-v",        "error",
                                "-y",        "-f",
                                "rawvideo",  "-pix_fmt",
                                "bgra",      "-s",
                                "1920x1080", "-r",
                                "60",        "-i",
                                "-",         "-c:v",
                                "libx264",   "-preset",
                                "veryfast",  "-bf",
                                "0",         "-g",
                                "120",       "-profile:v",
                                "high",      "-b:v",
                                bitRate,     "-pix_fmt",
                                "yuv420p",   "-colorspace",
                                "bt709",     "-color_primaries",
                                "bt709",     "-color_trc",
                                "bt709",     dir.filePath("reference.mov")});
        ffmpeg.waitForStarted();
        for (int i = 0; i < seconds * kSoakFps; ++i) {
            const auto &frame = frames[std::size_t(i % kSoakDistinctFrames)];
            frame->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
            for (int y = 0; y < kSoakHeight; ++y)
                ffmpeg.write(
                    reinterpret_cast<const char *>(frame->baseAddress() + std::size_t(y) * frame->bytesPerRow()),
                    kSoakWidth * 4);
            frame->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
            while (ffmpeg.bytesToWrite() > 64 * 1024 * 1024)
                ffmpeg.waitForBytesWritten(1000);
        }
        while (ffmpeg.bytesToWrite() > 0)
            ffmpeg.waitForBytesWritten(1000);
        ffmpeg.closeWriteChannel();
        ffmpeg.waitForFinished(-1);
        const double ffmpegCpu = soakCpuSeconds(RUSAGE_CHILDREN) - childBefore;

        state.counters["append_p50_us"] = percentile(appendMicros, 0.5);
        state.counters["append_p99_us"] = percentile(appendMicros, 0.99);
        state.counters["frames_offered"] = double(seconds * kSoakFps);
        state.counters["frames_dropped"] = double(seconds * kSoakFps - written);
        state.counters["peak_video_queue"] = double(peakQueue);
        state.counters["cpu_seconds"] = ourCpu;
        state.counters["peak_rss_mb"] = usage.ru_maxrss / 1024.0;
        state.counters["ffmpeg_cpu_seconds"] = ffmpegCpu;
        state.counters["cpu_ratio"] = ffmpegCpu > 0 ? ourCpu / ffmpegCpu : 0;
        state.counters["finished_ok"] = success ? 1 : 0;
    }
}
BENCHMARK(BM_MovieWriterSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
