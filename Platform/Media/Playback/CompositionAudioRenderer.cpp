#include "Platform/Media/Playback/CompositionAudioRenderer.h"

#include "Platform/Media/AssetReader.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

constexpr int kRate = CompositionAudioRenderer::kSampleRate;
constexpr int kCh = CompositionAudioRenderer::kChannels;
// The mix's volume is looked up every this many samples and interpolated between.
constexpr int kVolumeStep = 32;

std::int64_t toSamples(const MediaTime &time)
{
    if (!time.isNumeric() || time.timescale() <= 0)
        return 0;
    const __int128 scaled = static_cast<__int128>(time.value()) * kRate;
    const __int128 half = time.timescale() / 2;
    return static_cast<std::int64_t>(scaled >= 0 ? (scaled + half) / time.timescale()
                                                 : (scaled - half) / time.timescale());
}

MediaTime fromSamples(std::int64_t samples) { return MediaTime::make(samples, kRate); }

} // namespace

// One sound track: the segment being read and what it decoded that is not
// yet rendered (at the target's rate, already placed and resampled).
struct CompositionAudioRenderer::TrackState
{
    const Composition::Track *track = nullptr;
    int segmentIndex = -1;
    std::unique_ptr<AssetReader> reader;
    std::vector<float> pending; // interleaved, starting at pendingStart (target samples)
    std::int64_t pendingStart = 0;
    // A scaled segment: source samples per target sample, and the
    // stretcher that changes its speed with the pitch kept.
    double step = 1.0;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    std::size_t discard = 0; // the stretcher's start delay still to drop
    std::vector<float> planes[2];
    bool readerDone = false;

    void reset()
    {
        segmentIndex = -1;
        reader.reset();
        stretcher.reset();
        pending.clear();
        readerDone = false;
    }
};

CompositionAudioRenderer::CompositionAudioRenderer(CompositionPtr composition, AudioMixPtr audioMix)
    : m_mix(std::move(audioMix))
{
    if (!composition)
        return;
    for (const auto &track : composition->tracks()) {
        if (track->mediaType() != MediaAssetTrack::MediaType::Audio)
            continue;
        auto state = std::make_unique<TrackState>();
        state->track = track.get();
        m_tracks.push_back(std::move(state));
        const MediaTimeRange range = track->timeRange();
        if (range.isValid())
            m_end = std::max(m_end, toSamples(range.end()));
    }
    // The composition is kept alive by whoever handed it over for as long as
    // the renderer lives: tracks point into it.
    m_keepAlive = std::move(composition);
}

CompositionAudioRenderer::~CompositionAudioRenderer() = default;

void CompositionAudioRenderer::setAudioMix(AudioMixPtr audioMix)
{
    std::lock_guard lock(m_mixMutex);
    m_mix = std::move(audioMix);
}

AudioMixPtr CompositionAudioRenderer::audioMix() const
{
    std::lock_guard lock(m_mixMutex);
    return m_mix;
}

void CompositionAudioRenderer::seek(const MediaTime &time)
{
    m_position = std::max<std::int64_t>(0, toSamples(time));
    for (auto &track : m_tracks)
        track->reset();
}

MediaTime CompositionAudioRenderer::position() const { return fromSamples(m_position); }

namespace {

// Opens the reader of segment `index` for target samples from `from` on.
bool openSegment(CompositionAudioRenderer::TrackState &state, int index, std::int64_t from, ErrorPtr *error)
{
    const Composition::Segment &segment = state.track->segments()[std::size_t(index)];
    state.segmentIndex = index;
    state.reader.reset();
    state.stretcher.reset();
    state.pending.clear();
    state.readerDone = false;
    const std::int64_t targetStart = toSamples(segment.targetRange.start());
    const std::int64_t targetLength = toSamples(segment.targetRange.duration());
    from = std::max(from, targetStart);
    state.pendingStart = from;
    if (segment.isEmpty() || targetLength <= 0) {
        state.readerDone = true;
        return true;
    }
    const double sourceSeconds = segment.sourceRange.duration().seconds();
    const double targetSeconds = segment.targetRange.duration().seconds();
    state.step = targetSeconds > 0 ? sourceSeconds / targetSeconds : 1.0;
    if (std::abs(state.step - 1.0) < 1e-9)
        state.step = 1.0;
    // The source time of the target sample `from`.
    const MediaTime sourceFrom = segment.sourceRange.start()
                                 + MediaTime::make(std::llround(double(from - targetStart) * state.step), kRate);
    if (state.step != 1.0) {
        using Stretcher = RubberBand::RubberBandStretcher;
        state.stretcher = std::make_unique<Stretcher>(std::size_t(kRate), std::size_t(kCh),
                                                      Stretcher::OptionProcessRealTime | Stretcher::OptionThreadingNever
                                                          | Stretcher::OptionPitchHighConsistency,
                                                      1.0 / state.step, 1.0);
        // Padded at the start and its delay dropped, so the output starts
        // with the segment's first sample.
        const std::size_t pad = state.stretcher->getPreferredStartPad();
        std::vector<float> silence(std::max<std::size_t>(pad, 1), 0.0f);
        const float *zeros[kCh] = {silence.data(), silence.data()};
        if (pad > 0)
            state.stretcher->process(zeros, pad, false);
        state.discard = state.stretcher->getStartDelay();
    }
    AssetReader::AudioSettings settings;
    settings.sampleRate = kRate;
    settings.channels = kCh;
    state.reader = AssetReader::audioReader(segment.sourcePath, segment.sourceTrackID, settings, error);
    const MediaTime sourceEnd = segment.sourceRange.end();
    if (!state.reader || sourceFrom >= sourceEnd
        || !state.reader->setTimeRange(MediaTimeRange::makeFromTimeToTime(sourceFrom, sourceEnd), error)
        || !state.reader->startReading(error)) {
        const bool failed = state.reader == nullptr || sourceFrom < sourceEnd;
        state.reader.reset();
        state.readerDone = true;
        return !failed;
    }
    return true;
}

// Moves what the stretcher has ready into `pending`, dropping its start delay.
void drainStretcher(CompositionAudioRenderer::TrackState &state)
{
    for (;;) {
        const int available = state.stretcher->available();
        if (available <= 0)
            return;
        for (auto &plane : state.planes)
            plane.resize(std::size_t(available));
        float *out[kCh] = {state.planes[0].data(), state.planes[1].data()};
        const std::size_t got = state.stretcher->retrieve(out, std::size_t(available));
        std::size_t from = std::min(got, state.discard);
        state.discard -= from;
        for (std::size_t i = from; i < got; ++i)
            for (int c = 0; c < kCh; ++c)
                state.pending.push_back(state.planes[c][i]);
    }
}

// Decodes more of the segment into `pending`; false at its end.
bool decodeMore(CompositionAudioRenderer::TrackState &state, ErrorPtr *error)
{
    if (!state.reader || state.readerDone)
        return false;
    SampleBufferPtr sample = state.reader->copyNextSampleBuffer();
    if (!sample) {
        state.readerDone = true;
        if (state.reader->status() == AssetReader::Status::Failed && error)
            *error = state.reader->error();
        if (state.stretcher) {
            // The stretcher's tail.
            float silence[1] = {0.0f};
            const float *none[kCh] = {silence, silence};
            state.stretcher->process(none, 0, true);
            drainStretcher(state);
            return !state.pending.empty();
        }
        return false;
    }
    const QByteArray &data = sample->audioData();
    const auto *samples = reinterpret_cast<const float *>(data.constData());
    const std::size_t count = std::size_t(sample->numSamples()) * kCh;
    if (state.step == 1.0) {
        state.pending.insert(state.pending.end(), samples, samples + count);
        return true;
    }
    // Stretched to the target's duration, the pitch kept.
    const std::size_t frames = std::size_t(sample->numSamples());
    for (int c = 0; c < kCh; ++c) {
        state.planes[c].resize(frames);
        for (std::size_t i = 0; i < frames; ++i)
            state.planes[c][i] = samples[i * kCh + std::size_t(c)];
    }
    const float *in[kCh] = {state.planes[0].data(), state.planes[1].data()};
    state.stretcher->process(in, frames, false);
    drainStretcher(state);
    return true;
}

} // namespace

bool CompositionAudioRenderer::render(float *out, int frames, ErrorPtr *error)
{
    std::memset(out, 0, sizeof(float) * std::size_t(frames) * kCh);
    if (frames <= 0)
        return true;
    const AudioMixPtr mix = audioMix();
    bool ok = true;
    const std::int64_t start = m_position;
    const std::int64_t end = start + frames;
    m_scratch.assign(std::size_t(frames) * kCh, 0.0f);
    for (auto &statePtr : m_tracks) {
        TrackState &state = *statePtr;
        const auto &segments = state.track->segments();
        std::fill(m_scratch.begin(), m_scratch.end(), 0.0f);
        std::int64_t at = start;
        while (at < end) {
            // The segment playing at `at`.
            int index = -1;
            for (std::size_t i = 0; i < segments.size(); ++i) {
                const std::int64_t s = toSamples(segments[i].targetRange.start());
                const std::int64_t e = s + toSamples(segments[i].targetRange.duration());
                if (at >= s && at < e) {
                    index = int(i);
                    break;
                }
                if (s > at)
                    break;
            }
            if (index < 0) {
                // Silence until the next segment starts.
                std::int64_t next = end;
                for (const auto &segment : segments) {
                    const std::int64_t s = toSamples(segment.targetRange.start());
                    if (s > at) {
                        next = std::min(next, s);
                        break;
                    }
                }
                at = next;
                continue;
            }
            const Composition::Segment &segment = segments[std::size_t(index)];
            const std::int64_t segmentEnd = toSamples(segment.targetRange.start())
                                            + toSamples(segment.targetRange.duration());
            if (state.segmentIndex != index || state.pendingStart > at
                || state.pendingStart + std::int64_t(state.pending.size() / kCh) < at - kRate) {
                ErrorPtr failure;
                if (!openSegment(state, index, at, &failure)) {
                    ok = false;
                    if (error && !*error)
                        *error = failure;
                }
            }
            const std::int64_t until = std::min(end, segmentEnd);
            // Drop what lies before `at`, decode up to `until`.
            for (;;) {
                const std::int64_t held = std::int64_t(state.pending.size() / kCh);
                const std::int64_t skip = std::min(held, at - state.pendingStart);
                if (skip > 0) {
                    state.pending.erase(state.pending.begin(), state.pending.begin() + std::ptrdiff_t(skip * kCh));
                    state.pendingStart += skip;
                }
                if (state.pendingStart + std::int64_t(state.pending.size() / kCh) >= until)
                    break;
                ErrorPtr failure;
                if (!decodeMore(state, &failure)) {
                    if (failure) {
                        ok = false;
                        if (error && !*error)
                            *error = failure;
                    }
                    break;
                }
            }
            const std::int64_t available = std::int64_t(state.pending.size() / kCh);
            const std::int64_t count = std::max<std::int64_t>(
                0, std::min(until - at, state.pendingStart + available - at));
            if (state.pendingStart == at && count > 0) {
                std::memcpy(m_scratch.data() + (at - start) * kCh, state.pending.data(),
                            sizeof(float) * std::size_t(count) * kCh);
                state.pending.erase(state.pending.begin(), state.pending.begin() + std::ptrdiff_t(count * kCh));
                state.pendingStart += count;
            }
            at = until; // what the file did not hold stays silent
        }
        // Volumes of the mix, interpolated between looked-up points.
        const int trackID = state.track->trackID();
        const AudioMixInputParameters *parameters = mix ? mix->parametersForTrack(trackID) : nullptr;
        if (parameters) {
            float before = parameters->volumeAtTime(fromSamples(start));
            for (int i = 0; i < frames; i += kVolumeStep) {
                const int n = std::min(kVolumeStep, frames - i);
                const float after = parameters->volumeAtTime(fromSamples(start + i + n));
                for (int k = 0; k < n; ++k) {
                    const float v = before + (after - before) * float(k) / float(n);
                    for (int c = 0; c < kCh; ++c)
                        m_scratch[std::size_t(i + k) * kCh + c] *= v;
                }
                before = after;
            }
        }
        for (std::size_t i = 0; i < m_scratch.size(); ++i)
            out[i] += m_scratch[i];
    }
    m_position = end;
    return ok;
}

} // namespace plat
