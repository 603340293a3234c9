// The sound of compositions: the renderer places each segment at its target
// time with the source's own samples, applies the mix's ramps (RMS per
// section) and leaves gaps silent; a player plays it to the null sink
// "speakers", its time follows what the sink's monitor hears, the mix's ramp
// is heard section by section, and a new mix applies while it plays.
#include "Platform/Media/AssetReader.h"
#include "Platform/Media/Playback/CompositionAudioRenderer.h"
#include "Platform/Media/Playback/Player.h"
#include "Platform/Media/Playback/PlayerItem.h"

#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/Platform/Audio/Units/UnitTestSignals.h"
#include "tests/Platform/Media/Playback/NumberedClip.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace plat;

namespace {

constexpr double kSoundRate = 48000;

MediaTime at(double s) { return MediaTime::makeWithSeconds(s, 48000); }

std::vector<float> renderAll(CompositionAudioRenderer &renderer, double seconds)
{
    std::vector<float> out(std::size_t(seconds * kSoundRate) * 2);
    ErrorPtr error;
    EXPECT_TRUE(renderer.render(out.data(), int(out.size() / 2), &error))
        << (error ? error->localizedDescription().toStdString() : "");
    std::vector<float> left(out.size() / 2);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = out[2 * i];
    return left;
}

std::vector<float> slice(const std::vector<float> &samples, double from, double to)
{
    return std::vector<float>(samples.begin() + std::ptrdiff_t(from * kSoundRate),
                              samples.begin() + std::ptrdiff_t(to * kSoundRate));
}

// The left channel of the file's sound over a source range, as the reader decodes it.
std::vector<float> sourceSound(const numberedclip::Clip &clip, double from, double to)
{
    auto reader = AssetReader::audioReader(clip.path, clip.audio->trackID(), {});
    EXPECT_TRUE(reader);
    if (!reader)
        return {};
    reader->setTimeRange(MediaTimeRange::makeFromTimeToTime(at(from), at(to)));
    reader->startReading();
    std::vector<float> left;
    while (auto sample = reader->copyNextSampleBuffer()) {
        const auto *data = reinterpret_cast<const float *>(sample->audioData().constData());
        for (std::int64_t i = 0; i < sample->numSamples(); ++i)
            left.push_back(data[2 * i]);
    }
    return left;
}

// The sink "speakers" heard through its monitor, 5 ms at a time, on a
// thread of its own from construction to stop(): every sample heard, and
// where the tone began (its first sample louder than 0.02) as a host time
// and as an index into what was heard.
class SpeakersMonitor
{
public:
    SpeakersMonitor()
    {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, quint32(kSoundRate), 1};
        pa_buffer_attr attributes {};
        attributes.maxlength = std::uint32_t(-1);
        attributes.fragsize = std::uint32_t(kSoundRate / 200 * sizeof(float)); // 5 ms
        int error = 0;
        m_monitor = pa_simple_new(nullptr, "vk-tests", PA_STREAM_RECORD, "speakers.monitor", "monitor", &spec, nullptr,
                                  &attributes, &error);
        if (!m_monitor) {
            m_openError = pa_strerror(error);
            return;
        }
        m_listener = std::thread([this] { listen(); });
    }
    ~SpeakersMonitor() { stop(); }

    bool isOpen() const { return m_monitor != nullptr; }
    const std::string &openError() const { return m_openError; }

    // Ends the listening and closes the monitor; what was heard stays.
    void stop()
    {
        m_stop = true;
        if (m_listener.joinable())
            m_listener.join();
        if (m_monitor)
            pa_simple_free(m_monitor);
        m_monitor = nullptr;
    }

    // 0 until the tone was heard.
    HostClock::Ticks onset() const { return m_onset.load(); }
    // -1 until the tone was heard.
    std::int64_t onsetIndex() const { return m_onsetIndex; }
    std::size_t heardCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_heard.size();
    }
    // Everything heard; after stop().
    const std::vector<float> &heard() const { return m_heard; }

private:
    void listen()
    {
        std::vector<float> block(std::size_t(kSoundRate / 200));
        int error = 0;
        while (!m_stop) {
            if (pa_simple_read(m_monitor, block.data(), block.size() * sizeof(float), &error) < 0)
                return;
            const HostClock::Ticks now = HostClock::now();
            std::lock_guard lock(m_mutex);
            if (m_onset.load() == 0) {
                for (std::size_t i = 0; i < block.size(); ++i) {
                    if (std::abs(block[i]) > 0.02f) {
                        // The thread always waits in the read, so a block arrives
                        // as the sink renders it: its last sample is now. (The
                        // record stream's latency figure counts the silence
                        // buffered before the tone and would move the onset
                        // back by as much.)
                        m_onsetIndex = std::int64_t(m_heard.size() + i);
                        m_onset = now - HostClock::fromSeconds(double(block.size() - i) / kSoundRate);
                        break;
                    }
                }
            }
            m_heard.insert(m_heard.end(), block.begin(), block.end());
        }
    }

    pa_simple *m_monitor = nullptr;
    std::string m_openError;
    std::thread m_listener;
    std::atomic<bool> m_stop {false};
    std::atomic<HostClock::Ticks> m_onset {0};
    std::atomic<std::int64_t> m_onsetIndex {-1};
    mutable std::mutex m_mutex;
    std::vector<float> m_heard;
};

// The PulseAudio server with "speakers" not muted, a 3 s movie of a 1 kHz
// tone, and an empty composition with one sound track.
class SpeakersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_PULSE();
        ASSERT_EQ(pulsetest::sinkMute(QStringLiteral("speakers")), QStringLiteral("no"));
        clip = numberedclip::make(folder, "tone.mov", "30", 3.0, 1000);
        ASSERT_TRUE(clip.audio);
        composition = std::make_shared<Composition>();
        track = &composition->addMutableTrack(MediaAssetTrack::MediaType::Audio);
    }

    // Prerolls the player at the rate: whether the preroll finished, or -1
    // when it did not answer within 10 s.
    static int preroll(Player &player, float rate)
    {
        const auto prerolled = std::make_shared<std::atomic<int>>(-1);
        player.prerollAtRate(rate, [prerolled](bool finished) { *prerolled = finished; });
        vktest::waitUntil([&] { return prerolled->load() >= 0; }, 10000);
        return prerolled->load();
    }

    QTemporaryDir folder;
    numberedclip::Clip clip;
    std::shared_ptr<Composition> composition;
    Composition::Track *track = nullptr;
};

class PlayerSound : public SpeakersTest
{};

} // namespace

TEST(CompositionAudioRenderer, PlacesSegmentsAtTheirOffsetsAndAppliesRamps)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "tone.mov", "30", 3.0, 1000);
    ASSERT_TRUE(clip.audio);
    auto composition = std::make_shared<Composition>();
    auto &track = composition->addMutableTrack(MediaAssetTrack::MediaType::Audio);
    ErrorPtr error;
    // 0-1 s: source 0-1 s; 1-1.5 s: nothing; 1.5-2.5 s: source 0.5-1.5 s.
    ASSERT_TRUE(track.placeTimeRange(MediaTimeRange::make(at(0), at(1)), *clip.asset, *clip.audio, at(0), &error));
    ASSERT_TRUE(track.addEmptySegment(MediaTimeRange::make(at(1), at(0.5)), &error));
    ASSERT_TRUE(track.placeTimeRange(MediaTimeRange::make(at(0.5), at(1)), *clip.asset, *clip.audio, at(1.5), &error));
    auto mix = std::make_shared<AudioMix>();
    AudioMixInputParameters parameters(track.trackID());
    parameters.setVolumeRamp(0.0f, 1.0f, MediaTimeRange::make(at(0), at(1)));
    parameters.setVolume(0.5f, at(1.5));
    mix->inputParameters.push_back(parameters);

    CompositionAudioRenderer renderer(composition, mix);
    ASSERT_TRUE(renderer.hasAudio());
    const std::vector<float> sound = renderAll(renderer, 2.5);
    const double full = unittest::rms(sourceSound(clip, 0.5, 1.5));
    ASSERT_GT(full, 0.05);
    // The ramp: each tenth of a second at the ramp's mean volume there.
    for (int section = 0; section < 10; ++section) {
        const double expected = full * (section + 0.5) / 10.0;
        EXPECT_NEAR(unittest::rms(slice(sound, section / 10.0, (section + 1) / 10.0)), expected, full * 0.02)
            << "section " << section;
    }
    EXPECT_LT(unittest::rms(slice(sound, 1.0, 1.5)), 1e-6) << "the gap is silent";
    // From 1.5 s: the source's samples from 0.5 s on, at half volume,
    // sample for sample (not the source's start, not late).
    const std::vector<float> source = sourceSound(clip, 0.5, 1.5);
    const std::vector<float> placed = slice(sound, 1.5, 2.5);
    ASSERT_EQ(source.size(), placed.size());
    double worst = 0;
    for (std::size_t i = 0; i < source.size(); ++i)
        worst = std::max(worst, double(std::abs(placed[i] - 0.5f * source[i])));
    EXPECT_LT(worst, 1e-4);

    // A seek into the middle renders the same samples; a new mix applies at once.
    renderer.seek(at(2.0));
    auto louder = std::make_shared<AudioMix>();
    renderer.setAudioMix(louder);
    const std::vector<float> again = renderAll(renderer, 0.2);
    for (std::size_t i = 0; i < again.size(); i += 997)
        EXPECT_NEAR(again[i], source[std::size_t(0.5 * kSoundRate) + i], 1e-4);
}

TEST_F(PlayerSound, PlaysToTheSpeakersAndItsTimeIsWhatIsHeard)
{
    // Silence for 0.5 s, then the tone.
    ASSERT_TRUE(track->addEmptySegment(MediaTimeRange::make(at(0), at(0.5))));
    ASSERT_TRUE(track->placeTimeRange(MediaTimeRange::make(at(0), at(2.5)), *clip.asset, *clip.audio, at(0.5)));
    auto item = PlayerItem::playerItemWithComposition(composition);
    auto player = Player::playerWithPlayerItem(item);
    player->setAudioOutputSinkName("speakers");

    SpeakersMonitor monitor;
    ASSERT_TRUE(monitor.isOpen()) << monitor.openError();
    const int prerolled = preroll(*player, 1.0f);
    ASSERT_GE(prerolled, 0) << "the preroll never finished";
    EXPECT_EQ(prerolled, 1);
    player->play();
    ASSERT_TRUE(vktest::waitUntil([&] { return monitor.onset() != 0; }, 15000))
        << "the tone never reached the speakers";
    const double atOnset = player->itemTimeForHostTime(monitor.onset()).seconds();
    std::printf("player time when the monitor heard the tone start: %.4f s (the tone starts at 0.5 s)\n", atOnset);
    EXPECT_NEAR(atOnset, 0.5, 0.020);
    vktest::spinEventLoop(400);
    // A quieter mix while playing.
    auto quieter = std::make_shared<AudioMix>();
    AudioMixInputParameters parameters(track->trackID());
    parameters.setVolume(0.25f, MediaTime::zero());
    quieter->inputParameters.push_back(parameters);
    const std::size_t before = monitor.heardCount();
    item->setAudioMix(quieter);
    vktest::spinEventLoop(1000);
    monitor.stop();
    player->pause();
    const std::vector<float> &heard = monitor.heard();
    ASSERT_GT(heard.size(), before + std::size_t(kSoundRate * 0.9));
    const std::vector<float> loud(heard.begin() + std::ptrdiff_t(before - std::size_t(kSoundRate * 0.2)),
                                  heard.begin() + std::ptrdiff_t(before));
    const std::vector<float> soft(heard.end() - std::ptrdiff_t(kSoundRate * 0.3), heard.end());
    const double ratio = unittest::rms(soft) / unittest::rms(loud);
    std::printf("level after the new mix: %.3f of before\n", ratio);
    EXPECT_NEAR(ratio, 0.25, 0.05);
    // The pitch, less the silences of a playback stream the machine starved.
    EXPECT_NEAR(unittest::estimateFrequency(unittest::withoutSilentMilliseconds(soft, kSoundRate), kSoundRate), 1000.0,
                10.0);
}

TEST_F(PlayerSound, TheSpeakersPlayTheRampSectionBySection)
{
    // Silence for 0.5 s, then the tone: 0.3 s at full volume, a ramp down to
    // 0.2 over 1 s, 0.2 held to the end. The monitor's recording, measured
    // from the tone's onset, has each tenth of a second at the ramp's level
    // there (relative to the full-volume start).
    ASSERT_TRUE(track->addEmptySegment(MediaTimeRange::make(at(0), at(0.5))));
    ASSERT_TRUE(track->placeTimeRange(MediaTimeRange::make(at(0), at(2.5)), *clip.asset, *clip.audio, at(0.5)));
    auto mix = std::make_shared<AudioMix>();
    AudioMixInputParameters parameters(track->trackID());
    parameters.setVolume(1.0f, MediaTime::zero());
    parameters.setVolumeRamp(1.0f, 0.2f, MediaTimeRange::make(at(0.8), at(1.0)));
    mix->inputParameters.push_back(parameters);
    auto item = PlayerItem::playerItemWithComposition(composition);
    item->setAudioMix(mix);
    auto player = Player::playerWithPlayerItem(item);
    player->setAudioOutputSinkName("speakers");

    SpeakersMonitor monitor;
    ASSERT_TRUE(monitor.isOpen()) << monitor.openError();
    ASSERT_GE(preroll(*player, 1.0f), 0) << "the preroll never finished";
    player->play();
    ASSERT_TRUE(vktest::waitUntil([&] { return monitor.onset() != 0; }, 15000))
        << "the tone never reached the speakers";
    // The tone is 2.5 s long; wait until it has been heard whole.
    ASSERT_TRUE(vktest::waitUntil([&] { return player->currentTime().seconds() >= 2.95; }, 20000));
    vktest::spinEventLoop(300);
    monitor.stop();
    player->pause();
    const std::vector<float> &heard = monitor.heard();

    // From the onset, without the silences of a starved stream (the server
    // plays silence and the sound resumes after it, late but whole): a run
    // of a millisecond or more of exact zeros is no 1 kHz tone's.
    const auto onset = std::find_if(heard.begin(), heard.end(), [](float v) { return std::abs(v) > 0.02f; });
    ASSERT_NE(onset, heard.end());
    std::vector<float> tone;
    std::size_t holes = 0;
    for (auto i = onset; i != heard.end() && tone.size() < std::size_t(2.0 * kSoundRate);) {
        auto run = i;
        while (run != heard.end() && *run == 0.0f)
            ++run;
        if (run - i >= std::ptrdiff_t(kSoundRate / 1000)) {
            holes += std::size_t(run - i);
            i = run;
            continue;
        }
        tone.insert(tone.end(), i, run == heard.end() ? run : run + 1);
        i = run == heard.end() ? run : run + 1;
    }
    std::printf("%.3f s of starved silence left out\n", double(holes) / kSoundRate);
    ASSERT_GE(tone.size(), std::size_t(2.0 * kSoundRate));
    const double full = unittest::rms(slice(tone, 0.0, 0.3));
    ASSERT_GT(full, 0.02);
    auto volumeAt = [](double t) { // seconds from the onset
        if (t < 0.3)
            return 1.0;
        if (t < 1.3)
            return 1.0 - 0.8 * (t - 0.3);
        return 0.2;
    };
    for (int section = 0; section < 20; ++section) {
        const double from = section / 10.0;
        const double a = volumeAt(from);
        const double b = volumeAt(from + 0.1 - 1e-9);
        const double expected = full * std::sqrt((a * a + a * b + b * b) / 3.0);
        EXPECT_NEAR(unittest::rms(slice(tone, from, from + 0.1)), expected, full * 0.05) << "section " << section;
    }
}

TEST(CompositionAudioRenderer, ADoubleSpeedSegmentKeepsItsPitch)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "tone.mov", "30", 3.0, 1000);
    ASSERT_TRUE(clip.audio);
    auto composition = std::make_shared<Composition>();
    auto &track = composition->addMutableTrack(MediaAssetTrack::MediaType::Audio);
    ErrorPtr error;
    // Source 0-2 s played over 0-1 s.
    ASSERT_TRUE(track.placeTimeRange(MediaTimeRange::make(at(0), at(2)), *clip.asset, *clip.audio, at(0), &error));
    ASSERT_TRUE(track.scaleTimeRange(MediaTimeRange::make(at(0), at(2)), at(1), &error));
    CompositionAudioRenderer renderer(composition, nullptr);
    const std::vector<float> sound = renderAll(renderer, 1.5);
    const double full = unittest::rms(sourceSound(clip, 0.5, 1.5));
    EXPECT_NEAR(unittest::estimateFrequency(slice(sound, 0.2, 0.8), kSoundRate), 1000.0, 10.0) << "the pitch is kept";
    EXPECT_NEAR(unittest::rms(slice(sound, 0.2, 0.8)), full, full * 0.1);
    EXPECT_GT(unittest::rms(slice(sound, 0.0, 0.05)), full * 0.5) << "the sound starts at the segment's start";
    EXPECT_LT(unittest::rms(slice(sound, 1.05, 1.5)), full * 0.05) << "and ends with it";
}

namespace {

// The power of one frequency in the samples (Goertzel).
double powerAt(const std::vector<float> &samples, double hz)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / kSoundRate);
    double previous = 0, beforePrevious = 0;
    for (float x : samples) {
        const double s = x + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = s;
    }
    return (previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious)
           / double(samples.size());
}

class PlayerSoundRates : public SpeakersTest, public ::testing::WithParamInterface<float>
{};

} // namespace

// Away from rate 1 the sound is stretched to the rate with its pitch kept:
// the monitor hears the 1 kHz tone (not 2 kHz or 500 Hz), for its item
// duration divided by the rate, and the player's time when the tone starts
// is the tone's item time.
TEST_P(PlayerSoundRates, TheSoundIsStretchedToTheRateWithItsPitchKept)
{
    const float rate = GetParam();
    // Silence for 0.5 s, the tone for 1 s, silence to 2 s.
    ASSERT_TRUE(track->addEmptySegment(MediaTimeRange::make(at(0), at(0.5))));
    ASSERT_TRUE(track->placeTimeRange(MediaTimeRange::make(at(0), at(1.0)), *clip.asset, *clip.audio, at(0.5)));
    ASSERT_TRUE(track->addEmptySegment(MediaTimeRange::make(at(1.5), at(0.5))));
    auto item = PlayerItem::playerItemWithComposition(composition);
    auto player = Player::playerWithPlayerItem(item);
    player->setAudioOutputSinkName("speakers");

    SpeakersMonitor monitor;
    ASSERT_TRUE(monitor.isOpen()) << monitor.openError();
    const int prerolled = preroll(*player, rate);
    ASSERT_GE(prerolled, 0) << "the preroll never finished";
    EXPECT_EQ(prerolled, 1);
    player->setRate(rate);
    ASSERT_TRUE(vktest::waitUntil([&] { return monitor.onset() != 0; }, 15000))
        << "the tone never reached the speakers";
    const double atOnset = player->itemTimeForHostTime(monitor.onset()).seconds();
    // Until the tone has been heard whole and the silence after it.
    vktest::spinEventLoop(int(1000.0 / rate) + 400);
    monitor.stop();
    player->pause();
    const std::vector<float> &heard = monitor.heard();
    const std::int64_t onsetIndex = monitor.onsetIndex();

    std::printf("rate %.2f: player time when the tone was heard: %.4f s (it starts at 0.5 s)\n", rate, atOnset);
    EXPECT_NEAR(atOnset, 0.5, 0.020 * std::max(1.0f, rate));
    // How long the tone sounded: from its onset to the last loud sample,
    // less the silences of a playback stream the machine starved (the
    // server plays silence and the sound resumes after it, late but whole):
    // milliseconds without a loud sample do not count.
    std::int64_t last = onsetIndex;
    for (std::int64_t i = onsetIndex; i < std::int64_t(heard.size()); ++i)
        if (std::abs(heard[std::size_t(i)]) > 0.02f)
            last = i;
    const std::int64_t millisecond = std::int64_t(kSoundRate / 1000);
    std::int64_t silentPieces = 0;
    for (std::int64_t piece = onsetIndex; piece + millisecond <= last; piece += millisecond) {
        const auto begin = heard.begin() + std::ptrdiff_t(piece);
        if (std::none_of(begin, begin + std::ptrdiff_t(millisecond), [](float v) { return std::abs(v) > 0.02f; }))
            ++silentPieces;
    }
    const double lasted = double(last - onsetIndex - silentPieces * millisecond) / kSoundRate;
    std::printf("rate %.2f: the 1 s tone lasted %.3f s (%lld ms of starved silence left out)\n", rate, lasted,
                static_cast<long long>(silentPieces));
    EXPECT_NEAR(lasted, 1.0 / rate, 0.05);
    EXPECT_LT(silentPieces, 250) << "a quarter of a second of holes in the tone is no starved stream's";
    // The pitch, in the middle of the tone.
    const std::int64_t middle = onsetIndex + std::int64_t(0.5 / rate * kSoundRate);
    const std::int64_t half = std::int64_t(0.2 / rate * kSoundRate);
    ASSERT_LT(middle + half, std::int64_t(heard.size()));
    const std::vector<float> steady(heard.begin() + std::ptrdiff_t(middle - half),
                                    heard.begin() + std::ptrdiff_t(middle + half));
    const double tone = powerAt(steady, 1000.0);
    EXPECT_GT(tone, 20.0 * powerAt(steady, 1000.0 * rate)) << "the pitch moved with the rate";
    EXPECT_GT(tone, 20.0 * powerAt(steady, 1000.0 / rate));
    EXPECT_GT(tone, 20.0 * powerAt(steady, 1100.0));
}

INSTANTIATE_TEST_SUITE_P(Rates, PlayerSoundRates, ::testing::Values(2.0f, 0.5f));
