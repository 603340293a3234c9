#include "QLXSharedEditing/Source/Thumbnailing/WaveformBlockGenerator.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Media/WaveformSampleReader.h"

#include <cstdlib>
#include <vector>

namespace waveform_generator_detail {

QString waveformTrackText(const plat::MediaAssetTrackPtr &track)
{
    return track ? QStringLiteral("track %1").arg(track->trackID()) : QStringLiteral("(no track)");
}

} // namespace waveform_generator_detail

using namespace waveform_generator_detail;

WaveformBlockGenerator::WaveformBlockGenerator() = default;
WaveformBlockGenerator::~WaveformBlockGenerator() = default;

std::unique_ptr<WaveformBlockGenerator> WaveformBlockGenerator::readerWithAsset(const std::shared_ptr<Asset> &asset,
                                                                                const plat::MediaAssetTrackPtr &track,
                                                                                plat::ErrorPtr *error)
{
    std::unique_ptr<WaveformBlockGenerator> generator(new WaveformBlockGenerator());
    generator->m_asset = asset;
    generator->m_track = track;
    if (!asset || !track || !asset->avasset()) {
        ErrorDomain::setError(error, "Cannot create reader output for track %@", waveformTrackText(track));
        return nullptr;
    }
    const QList<plat::FormatDescriptionPtr> descriptions = track->formatDescriptions();
    if (descriptions.size() > 1) {
        ErrorDomain::setError(error, "The waveform generator can handle tracks with a single format description");
        return nullptr;
    }
    if (track->isAudio()) {
        generator->m_channelCount = std::max(generator->m_channelCount, track->channelCount());
        generator->m_maximumSampleRate = std::max(generator->m_maximumSampleRate, track->sampleRate());
    }
    const plat::MediaTime trackDuration = asset->timeRangeForTrack(track).duration();
    if (trackDuration.isNumeric() && trackDuration > plat::MediaTime::zero())
        generator->m_duration = trackDuration;
    if (generator->m_maximumSampleRate <= 0.0) {
        ErrorDomain::setError(error, "Could not find the sample rate of the provided track %@, can't create waveform",
                              waveformTrackText(track));
        return nullptr;
    }
    generator->m_numberOfSamplesPerPixel = kSamplesPerPixel;
    plat::ErrorPtr readerError;
    generator->m_reader = plat::WaveformSampleReader::readerForTrack(asset->avasset()->path(), track->trackID(),
                                                                     &readerError);
    if (!generator->m_reader) {
        ErrorDomain::setErrorCausedBy(error, readerError, "Cannot create reader output for track %@",
                                      waveformTrackText(track));
        return nullptr;
    }
    return generator;
}

void WaveformBlockGenerator::setFramesPerBuffer(int frames)
{
    if (m_reader)
        m_reader->setFramesPerBuffer(frames);
}

bool WaveformBlockGenerator::createImageBlocks(const BlockCallback &callback, plat::ErrorPtr *error)
{
    if (!callback)
        return false;
    if (!m_reader->startReading()) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Can't begin reading from %@",
                     waveformTrackText(m_track));
        ErrorDomain::setErrorCausedBy(error, m_reader->error(), "Can't begin reading from %@",
                                      waveformTrackText(m_track));
        return false;
    }
    const int rate = m_reader->sampleRate();
    const int channels = m_reader->channelCount();
    // Times are kept as frame counts at the track's rate and turned into
    // media times only when a block closes, so no rounding accumulates.
    std::int64_t blockStartFrames = 0;
    std::int64_t elapsedFrames = 0;
    const auto timeOfFrames = [rate](std::int64_t frames) { return plat::MediaTime::make(frames, rate); };
    bool goOn = true;
    WaveformImageBlockPtr current;
    int pixelCount = 0;
    int peak = 0;
    const auto addPeak = [&]() {
        if (!current)
            current = std::make_shared<WaveformImageBlock>(plat::MediaTimeRange::invalid(),
                                                           static_cast<std::size_t>(m_widthOfBlocksInPixels));
        current->addSample(static_cast<std::int16_t>(peak));
        pixelCount = 0;
        peak = 0;
        if (!current->isComplete())
            return;
        current->completeBlockWithRange(
            plat::MediaTimeRange(timeOfFrames(blockStartFrames), timeOfFrames(elapsedFrames)));
        blockStartFrames += elapsedFrames;
        elapsedFrames = 0;
        const WaveformImageBlockPtr finished = std::move(current);
        current.reset();
        goOn = callback(*this, finished, false);
    };
    std::vector<std::int16_t> buffer;
    while (goOn && m_reader->copyNextBuffer(buffer)) {
        const std::size_t frames = buffer.size() / static_cast<std::size_t>(channels);
        const std::int16_t *sample = buffer.data();
        for (std::size_t frame = 0; frame < frames && goOn; ++frame) {
            for (int channel = 0; channel < channels; ++channel, ++sample) {
                const int magnitude = *sample == -32768 ? 32767 : std::abs(static_cast<int>(*sample));
                peak = std::max(peak, magnitude);
            }
            ++elapsedFrames;
            if (++pixelCount == m_numberOfSamplesPerPixel)
                addPeak();
        }
    }
    // Frames at the very end that fill no whole pixel still give one peak.
    if (goOn && pixelCount > 0)
        addPeak();
    if (current && !current->isComplete()) {
        current->completePartialBlockWithRange(
            plat::MediaTimeRange(timeOfFrames(blockStartFrames), timeOfFrames(elapsedFrames)));
    }
    const bool stopped = !goOn;
    callback(*this, current, true);
    if (m_reader->status() == plat::WaveformSampleReader::Status::Failed) {
        const plat::ErrorPtr readerError = m_reader->error();
        QLXLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync,
                     "Reader failed with code %d, error: %@ - waveform's may be incomplete",
                     static_cast<int>(m_reader->status()),
                     readerError ? readerError->localizedDescription() : QString());
        ErrorDomain::setErrorCausedBy(error, readerError, "The sound of %@ could not be read to its end",
                                      waveformTrackText(m_track));
        return false;
    }
    return !stopped;
}
