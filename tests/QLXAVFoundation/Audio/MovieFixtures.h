#pragma once
// Test helper: small movies made with the platform writer (1 s of 30 fps
// video unless asked otherwise, and audio tracks of given channel counts,
// formats and tone frequencies).
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/AssetWriterSettings.h"

#include "tests/Platform/Media/SyntheticMedia.h"
#include "tests/support/MediaWriterSupport.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace moviefixtures {

struct AudioTrackSpec
{
    int channels = 1;
    double hz = 440;
    bool aac = false;
};

inline bool writeFixture(const QString &path, const QString &fileType, const QString &videoCodec,
                         const std::vector<AudioTrackSpec> &audio, double seconds = 1.0)
{
    auto writer = plat::AssetWriter::assetWriterWithPath(path, fileType);
    if (!writer)
        return false;
    plat::AssetWriterInputPtr video;
    if (!videoCodec.isEmpty()) {
        video = plat::AssetWriterInput::assetWriterInputWithMediaType(
            plat::FormatDescription::MediaType::Video,
            {{plat::kVideoCodecKey, videoCodec}, {plat::kVideoWidthKey, 160}, {plat::kVideoHeightKey, 120}});
        video->setTrackName(QStringLiteral("screen"));
        writer->addInput(video);
    }
    std::vector<plat::AssetWriterInputPtr> inputs;
    int n = 0;
    for (const auto &spec : audio) {
        QVariantMap settings {{plat::kAudioSampleRateKey, 48000.0}, {plat::kAudioNumberOfChannelsKey, spec.channels}};
        if (spec.aac) {
            settings.insert(plat::kAudioFormatIDKey, plat::kAudioFormatIDMPEG4AAC);
        } else {
            settings.insert(plat::kAudioFormatIDKey, plat::kAudioFormatIDLinearPCM);
            settings.insert(plat::kAudioLinearPCMBitDepthKey, 16);
        }
        auto input = plat::AssetWriterInput::assetWriterInputWithMediaType(plat::FormatDescription::MediaType::Audio,
                                                                           settings);
        input->setTrackName(QStringLiteral("audio%1").arg(++n));
        writer->addInput(input);
        inputs.push_back(input);
    }
    if (!writer->startWriting())
        return false;
    for (int i = 0; video && i < int(seconds * 30); ++i)
        video->appendSampleBuffer(syntheticmedia::videoFrameAt(i / 30.0, 160, 120));
    for (std::size_t t = 0; t < inputs.size(); ++t) {
        for (std::int64_t index = 0; index < std::int64_t(seconds * 48000); index += 1024)
            inputs[t]->appendSampleBuffer(
                syntheticmedia::toneSample(index / 48000.0, index, 1024, 48000, audio[t].channels, audio[t].hz));
    }
    return vktest::finishWriterAndWait(writer, std::chrono::seconds(60))
           && writer->status() == plat::AssetWriterStatus::Completed;
}

// Waits for a completion called from another thread.
template <typename Result> struct Awaited
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Result> results;
    void add(Result result)
    {
        std::lock_guard lock(mutex);
        results.push_back(std::move(result));
        changed.notify_all();
    }
    bool wait(std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return !results.empty(); });
    }
};

} // namespace moviefixtures
