// Thumbnails of a 10-minute 1920x1080 H.264 movie and the waveform of a
// one-hour 48 kHz stereo AAC track, each beside decoding the same file with
// the ffmpeg command (-f null -), and the partial digest's throughput. The
// movies are made once with ffmpeg into $VK_BENCH_MEDIA (default: a folder in
// the system's temporary folder) and reused by later runs.
//
// Counters: thumbnails/s and audio seconds/s, the peak resident memory of
// the process during each benchmark alone (peakRSS_MB: the high-water mark
// is put back to the resident size as the benchmark starts), and for the
// ffmpeg runs the same rates so the two can be set side by side.
#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailGenerator.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformBlockGenerator.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <benchmark/benchmark.h>

#include "BenchPeakMemory.h"

#include <cstdio>

namespace {

QString assetBenchFolder()
{
    const QString configured = qEnvironmentVariable("VK_BENCH_MEDIA");
    const QString folder = configured.isEmpty() ? QDir::tempPath() + QStringLiteral("/vk-asset-bench") : configured;
    QDir().mkpath(folder);
    return folder;
}

bool runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList {"-v", "error", "-y", "-threads", "3"} + arguments);
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

QString benchMovie()
{
    const QString path = assetBenchFolder() + QStringLiteral("/movie-10min-1080p.mp4");
    if (!QFileInfo::exists(path))
        runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=30:duration=600", "-c:v", "libx264", "-preset",
                   "ultrafast", "-pix_fmt", "yuv420p", path});
    return path;
}

QString benchSound()
{
    const QString path = assetBenchFolder() + QStringLiteral("/sound-1h-48k-stereo.m4a");
    if (!QFileInfo::exists(path))
        runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3600", "-ac", "2", "-c:a", "aac",
                   "-b:a", "128k", path});
    return path;
}

AssetPtr benchAsset(const QString &path)
{
    const plat::MediaAssetPtr movie = plat::MediaAsset::assetWithPath(path);
    return movie ? Asset::assetWithAVAsset(movie) : nullptr;
}

void BM_VideoThumbnailsOnePerSecond(benchmark::State &state)
{
    if (!benchResetPeakMemory())
        return state.SkipWithError("cannot reset the peak memory (/proc/self/clear_refs)");
    const AssetPtr asset = benchAsset(benchMovie());
    if (!asset || asset->videoTracks().empty())
        return state.SkipWithError("no movie");
    std::int64_t thumbnails = 0;
    for (auto _ : state) {
        auto generator = VideoThumbnailGenerator::videoThumbnailerForAsset(asset, asset->videoTracks().front(), 50);
        const bool ok = generator->iterateAllThumbnails(
            [&](VideoThumbnailGenerator &, const VideoThumbnailImageBlockPtr &, bool) {
                ++thumbnails;
                return true;
            });
        if (!ok)
            return state.SkipWithError("thumbnails failed");
    }
    state.counters["thumbnails/s"] = benchmark::Counter(static_cast<double>(thumbnails), benchmark::Counter::kIsRate);
    state.counters["peakRSS_MB"] = benchPeakMegabytes();
}
BENCHMARK(BM_VideoThumbnailsOnePerSecond)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_FfmpegDecodeMovie(benchmark::State &state)
{
    const QString path = benchMovie();
    for (auto _ : state) {
        if (!runFfmpeg({"-i", path, "-f", "null", "-"}))
            return state.SkipWithError("ffmpeg failed");
    }
    // The same 601 one-per-second times, for setting beside the thumbnails.
    state.counters["thumbnails/s"] = benchmark::Counter(601.0 * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegDecodeMovie)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_WaveformOfOneHour(benchmark::State &state)
{
    if (!benchResetPeakMemory())
        return state.SkipWithError("cannot reset the peak memory (/proc/self/clear_refs)");
    const AssetPtr asset = benchAsset(benchSound());
    if (!asset || asset->audioTracks().empty())
        return state.SkipWithError("no sound");
    std::int64_t blocks = 0;
    for (auto _ : state) {
        auto generator = WaveformBlockGenerator::readerWithAsset(asset, asset->audioTracks().front());
        if (!generator)
            return state.SkipWithError("no generator");
        generator->createImageBlocks([&](WaveformBlockGenerator &, const WaveformImageBlockPtr &block, bool) {
            blocks += block ? 1 : 0;
            return true;
        });
    }
    state.counters["blocks"] = static_cast<double>(blocks) / static_cast<double>(state.iterations());
    state.counters["audio_s/s"] = benchmark::Counter(3600.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    state.counters["peakRSS_MB"] = benchPeakMegabytes();
}
BENCHMARK(BM_WaveformOfOneHour)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_FfmpegDecodeSound(benchmark::State &state)
{
    const QString path = benchSound();
    for (auto _ : state) {
        if (!runFfmpeg({"-i", path, "-f", "null", "-"}))
            return state.SkipWithError("ffmpeg failed");
    }
    state.counters["audio_s/s"] = benchmark::Counter(3600.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegDecodeSound)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_PartialDigest(benchmark::State &state)
{
    const QString path = benchMovie();
    const qint64 size = std::min<qint64>(QFileInfo(path).size(),
                                         qint64(Asset::kPartialDigestChunkBytes) * Asset::kPartialDigestChunkLimit);
    for (auto _ : state)
        benchmark::DoNotOptimize(Asset::generatePartialMD5ForFileAtPath(path));
    state.SetBytesProcessed(size * static_cast<qint64>(state.iterations()));
}
BENCHMARK(BM_PartialDigest)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
