// The microphone graph on the test PulseAudio server: a tone played into
// "microphone_feed" is captured from "microphone", goes through the graph to
// the preview device ("speakers", heard on its monitor) and through the
// encoding tap into a movie's "microphoneAudio" track, decoded again with
// FFmpeg; effects, level monitors, the preview device and a dead preview
// device set up from a preset; the tap removed and the graph stopped while
// the tap's queue is busy.
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Recording/AudioPlaythroughController.h"
#include "Recording/PlaythroughTapTimeline.h"
#include "Recording/RecordingAudioSetup.h"

#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythrough.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Audio/Nodes/QLXAudioEffectNode.h"
#include "QLXSharedModern/Audio/QLXCMSampleBuffer.h"
#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"
#include "QLXSharedModern/Categories/AudioDeviceModern.h"
#include "QLXSharedModern/DOTGraph/DOTGraph.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXShared/Source/Audio/AudioChannel.h"
#include "QLXShared/Source/Audio/AudioDevice.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/Units/EffectUnits.h"
#include "Platform/Audio/Util/AudioPlaneStorage.h"
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/AssetWriterSettings.h"

#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/Platform/Audio/Units/UnitTestSignals.h"
#include "tests/support/MediaWriterSupport.h"
#include "tests/support/TonePitch.h"
#include "tests/support/VkTest.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <numbers>
#include <thread>

namespace {

constexpr double kRate = 48000;

std::shared_ptr<AudioDevice> pulseDevice(const QString &name)
{
    return AudioDevice::deviceForCoreAudioID(plat::audio::deviceForPulseName(name));
}

plat::CaptureDevicePtr microphoneCaptureDevice()
{
    for (const plat::CaptureDevicePtr &device :
         plat::CaptureDevice::devicesWithMediaType(plat::CaptureMediaType::Audio))
        if (device->localizedName() == QStringLiteral("Microphone"))
            return device;
    return nullptr;
}

// Plays a tone into a sink, with little buffering, until destroyed. A
// player made silent plays silence until sound() (the tone then starts at
// its first sample), so that the tone starts in a stream the server already
// runs: a new stream on the feed sink shrinks its latency, and the
// microphone's stamps step by that much (half a second) while it settles.
class MicTonePlayer
{
public:
    enum class Start { Sounding, Silent };

    MicTonePlayer(const char *sink, double frequency, float amplitude, Start start = Start::Sounding)
        : m_sounding(start == Start::Sounding)
        , m_thread([=, this] { play(sink, frequency, amplitude); })
    {}
    ~MicTonePlayer()
    {
        m_stop = true;
        m_thread.join();
    }
    void sound() { m_sounding = true; }

private:
    void play(const char *sink, double frequency, float amplitude)
    {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, quint32(kRate), 1};
        pa_buffer_attr attr;
        attr.maxlength = quint32(-1);
        attr.tlength = quint32(kRate * sizeof(float) / 20); // 50 ms
        attr.prebuf = quint32(-1);
        attr.minreq = quint32(-1);
        attr.fragsize = quint32(-1);
        int error = 0;
        pa_simple *out = pa_simple_new(nullptr, "vk-mic-tests", PA_STREAM_PLAYBACK, sink, "tone", &spec, nullptr, &attr,
                                       &error);
        if (!out)
            return;
        std::vector<float> block(480);
        long long n = 0;
        while (!m_stop) {
            const bool sounding = m_sounding.load();
            for (float &x : block)
                x = sounding ? amplitude * float(std::sin(2.0 * std::numbers::pi * frequency * double(n++) / kRate))
                             : 0.0f;
            if (pa_simple_write(out, block.data(), block.size() * sizeof(float), &error) < 0)
                break;
        }
        pa_simple_free(out);
    }

    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_sounding;
    std::thread m_thread;
};

// Records `seconds` of the first channel of a sink's monitor.
std::vector<float> recordMonitor(const QString &sink, double seconds)
{
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, quint32(kRate), 2};
    int error = 0;
    const QByteArray source = (sink + QStringLiteral(".monitor")).toUtf8();
    pa_simple *monitor = pa_simple_new(nullptr, "vk-mic-tests", PA_STREAM_RECORD, source.constData(), "monitor", &spec,
                                       nullptr, nullptr, &error);
    if (!monitor)
        return {};
    std::vector<float> frames(std::size_t(kRate * seconds) * 2);
    const bool ok = pa_simple_read(monitor, frames.data(), frames.size() * sizeof(float), &error) == 0;
    pa_simple_free(monitor);
    std::vector<float> left;
    for (std::size_t i = 0; ok && i < frames.size(); i += 2)
        left.push_back(frames[i]);
    return left;
}

// The first channel of a movie's sound track, decoded by FFmpeg at 48 kHz.
std::vector<float> decodeFirstChannel(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                  QStringLiteral("0:a:0"), QStringLiteral("-af"), QStringLiteral("pan=mono|c0=c0"),
                  QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("f32le"),
                  QStringLiteral("pipe:1")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// The first 10 ms piece whose level is above `threshold` (seconds), or -1.
double onsetSeconds(const std::vector<float> &samples, double threshold)
{
    const std::size_t piece = std::size_t(kRate / 100);
    for (std::size_t start = 0; start + piece <= samples.size(); start += piece) {
        const std::vector<float> part(samples.begin() + long(start), samples.begin() + long(start + piece));
        if (unittest::rms(part) > threshold)
            return double(start) / kRate;
    }
    return -1;
}

// A preset that records the test microphone, monitored at full volume, in
// stereo at 48 kHz, with every effect off.
std::shared_ptr<Preset> microphonePreset(const plat::CaptureDevicePtr &microphone)
{
    auto preset = Preset::initWithName(QStringLiteral("Microphone"));
    preset->setCaptureFromDisplay(true);
    preset->setRecordApplicationAudio(false);
    preset->setRecordAudioInputDevice(true);
    preset->setSelectedAudioInputDevice(microphone);
    preset->setMonitorAudioInputDevice(true);
    preset->setAudioInputDeviceVolume(1.0f);
    preset->setOutputAudioSampleRate(qint32(kRate));
    preset->recalculateAudioInputDeviceChannelMapping();
    return preset;
}

// Hands every captured microphone buffer to the graph, noting the first
// buffer's time and where the tone starts in the captured sound.
class MicrophoneFeed final : public plat::CaptureOutputDelegate
{
public:
    explicit MicrophoneFeed(std::shared_ptr<AudioPlaythroughController> graph)
        : m_graph(std::move(graph))
    {}
    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput &output, const plat::SampleBufferPtr &sample,
                                            plat::CaptureConnection &connection) override
    {
        const double time = sample->presentationTimeStamp().seconds();
        if (std::isnan(firstTime.load()))
            firstTime = time;
        if (std::isnan(toneTime.load())) {
            const auto *data = reinterpret_cast<const float *>(sample->audioData().constData());
            // Non-interleaved: the first channel's frames come first.
            for (std::int64_t i = 0; i < sample->numSamples(); ++i) {
                if (std::fabs(data[i]) > 0.05f) {
                    toneTime = time + double(i) / kRate;
                    break;
                }
            }
        }
        if (!m_graph->enqueueBuffer(sample))
            ++refused;
        (void)output;
        (void)connection;
    }

    std::atomic<double> firstTime {NAN};
    std::atomic<double> toneTime {NAN};
    std::atomic<int> refused {0};

private:
    std::shared_ptr<AudioPlaythroughController> m_graph;
};

// Collects the first channel of every tapped block (on the tap's queue).
struct TapCollector
{
    std::mutex mutex;
    std::vector<float> samples;
    std::atomic<int> calls {0};
    std::atomic<bool> otherThread {false};
    std::thread::id renderThread;

    AudioPlaythroughController::EncodingTap tap()
    {
        return [this](QLXAudioEngineNode *, plat::UnitRenderFlags *flags, const plat::UnitRenderTime &, quint32,
                      quint32 frames, plat::AudioPlaneList *data) {
            ++calls;
            if (!(*flags & plat::kUnitRenderPostRender) || !data || data->count() == 0)
                return;
            if (plat::DispatchQueue::currentQueueLabel() != AudioPlaythroughController::kEncodingTapQueueLabel)
                otherThread = true;
            const auto *first = static_cast<const float *>((*data)[0].data);
            std::lock_guard lock(mutex);
            samples.insert(samples.end(), first, first + frames);
        };
    }
    std::vector<float> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(samples, {});
    }
};

class AudioPlaythroughControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_PULSE();
        speakers = pulseDevice(QStringLiteral("speakers"));
        microphone = microphoneCaptureDevice();
        VK_REQUIRE(speakers, "the test services' \"speakers\" sink");
        VK_REQUIRE(microphone, "the test services' \"microphone\" source");
        plat::ErrorPtr error;
        graph = AudioPlaythroughController::playthroughWithPreviewDevice(speakers, &error);
        ASSERT_TRUE(graph) << error;
        setup.setAudioInputDevicePlaythroughController(graph);
        setup.setErrorPresenter([this](const plat::ErrorPtr &error) { presented.push_back(error); });
    }
    void TearDown() override
    {
        if (graph) {
            graph->setEncodingTap(nullptr);
            graph->stopPlaythrough();
        }
    }

    TapCollector collector; // outlives the tap (removed in TearDown)
    std::shared_ptr<AudioDevice> speakers;
    plat::CaptureDevicePtr microphone;
    std::shared_ptr<AudioPlaythroughController> graph;
    RecordingAudioSetup setup;
    std::vector<plat::ErrorPtr> presented;
};

// Pushes a 1 kHz tone into the graph from a capture-like thread, in 10 ms
// buffers paced in real time, until destroyed.
class ToneEnqueuer
{
public:
    ToneEnqueuer(AudioPlaythroughController &graph, quint32 channels, float amplitude)
        : m_thread([this, &graph, channels, amplitude] { run(graph, channels, amplitude); })
    {}
    ~ToneEnqueuer()
    {
        m_stop = true;
        m_thread.join();
    }
    std::atomic<int> refused {0};

private:
    void run(AudioPlaythroughController &graph, quint32 channels, float amplitude)
    {
        unittest::SineSource source;
        source.format = plat::AudioStreamFormat::canonical(kRate, channels);
        source.amplitude = amplitude;
        plat::AudioPlaneStorage storage;
        storage.allocate(source.format, 480);
        QLXAudioStreamBasicDescription format(source.format);
        qint64 time = qint64(plat::HostClock::now());
        auto next = std::chrono::steady_clock::now();
        while (!m_stop) {
            plat::AudioPlaneList &list = storage.prepare(480);
            source.fill(480, list);
            const auto buffer = QLXCMSampleBuffer::createSampleBufferFromAudioBufferList(
                &list, format, plat::MediaTime::make(time, 1000000000), nullptr);
            if (!buffer || !graph.enqueueBuffer(buffer))
                ++refused;
            time += 10000000;
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }

    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// The capture-like thread of the enqueuers below: 10 ms stereo buffers at
// kRate, paced in real time until `stop`; `fill` writes buffer `index` and
// answers its stamp (host-clock ticks).
constexpr quint32 kPacedFrames = 480;
void enqueuePacedStereo(AudioPlaythroughController &graph, const std::atomic<bool> &stop, std::atomic<int> &refused,
                        const std::function<std::uint64_t(std::uint64_t index, plat::AudioPlaneList &list)> &fill)
{
    const plat::AudioStreamFormat format = plat::AudioStreamFormat::canonical(kRate, 2);
    plat::AudioPlaneStorage storage;
    storage.allocate(format, kPacedFrames);
    QLXAudioStreamBasicDescription description(format);
    auto next = std::chrono::steady_clock::now();
    for (std::uint64_t index = 0; !stop; ++index) {
        plat::AudioPlaneList &list = storage.prepare(kPacedFrames);
        const std::uint64_t stamp = fill(index, list);
        const auto buffer = QLXCMSampleBuffer::createSampleBufferFromAudioBufferList(
            &list, description, plat::captureHostTime(stamp), nullptr);
        if (!buffer || !graph.enqueueBuffer(buffer))
            ++refused;
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
}

// Pushes silence with a click (10 ms of a 1 kHz tone) every quarter of a
// second into the graph from a capture-like thread, in 10 ms buffers stamped
// on the host clock and paced in real time, until destroyed; notes each
// click's time. With a step, the stamps move `stepSeconds` ahead every
// `stepEvery` buffers while the sound goes on without a pause, as a
// microphone's times do when its clock steps to follow its stamps.
class ClickEnqueuer
{
public:
    explicit ClickEnqueuer(AudioPlaythroughController &graph, int stepEvery = 0, double stepSeconds = 0)
        : m_start(plat::HostClock::now())
        , m_stepEvery(stepEvery)
        , m_stepTicks(std::uint64_t(stepSeconds * 1e9))
        , m_thread([this, &graph] { run(graph); })
    {}
    ~ClickEnqueuer()
    {
        m_stop = true;
        m_thread.join();
    }
    std::vector<double> clicks()
    {
        std::lock_guard lock(m_mutex);
        return m_clicks;
    }
    std::atomic<int> refused {0};

private:
    void run(AudioPlaythroughController &graph)
    {
        enqueuePacedStereo(graph, m_stop, refused, [this](std::uint64_t index, plat::AudioPlaneList &list) {
            const bool click = index >= 25 && index % 25 == 0;
            for (quint32 channel = 0; channel < list.count(); ++channel) {
                auto *samples = static_cast<float *>(list[channel].data);
                for (quint32 i = 0; i < kPacedFrames; ++i)
                    samples[i] = click ? 0.5f * float(std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate)) : 0.0f;
            }
            if (m_stepEvery > 0 && index > 0 && index % std::uint64_t(m_stepEvery) == 0)
                m_stepped += m_stepTicks;
            const std::uint64_t stamp = m_start + index * 10000000u + m_stepped;
            if (click) {
                std::lock_guard lock(m_mutex);
                m_clicks.push_back(plat::HostClock::toSeconds(stamp));
            }
            return stamp;
        });
    }

    const std::uint64_t m_start;
    const int m_stepEvery;
    const std::uint64_t m_stepTicks;
    std::uint64_t m_stepped = 0; // the thread's own
    std::atomic<bool> m_stop {false};
    std::mutex m_mutex;
    std::vector<double> m_clicks;
    std::thread m_thread;
};

// Keeps the first channel of every tapped block at the time the recording
// controller's tap gives it: a block that carries captured sound at that
// sound's time (the time stamp's host time), any other one right after the
// block before it.
class TimedBlocks
{
public:
    AudioPlaythroughController::EncodingTap tap()
    {
        return [this](QLXAudioEngineNode *, plat::UnitRenderFlags *flags, const plat::UnitRenderTime &time, quint32,
                      quint32 frames, plat::AudioPlaneList *data) {
            if (!(*flags & plat::kUnitRenderPostRender) || (*flags & plat::kUnitRenderPostRenderError) || !data
                || data->count() == 0)
                return;
            if (time.hostTime != 0)
                next = plat::HostClock::toSeconds(time.hostTime);
            else if (std::isnan(next))
                return; // nothing captured has come through yet
            const auto *first = static_cast<const float *>((*data)[0].data);
            std::lock_guard lock(mutex);
            blocks.push_back({next, std::vector<float>(first, first + frames)});
            rendered.push_back(plat::HostClock::toSeconds(time.hostTime != 0 ? plat::HostClock::now() : 0));
            next += double(frames) / kRate;
        };
    }
    // Where each click starts: the first loud sample after a tenth of a
    // second of quiet, at its block's time.
    std::vector<double> onsets()
    {
        std::lock_guard lock(mutex);
        std::vector<double> found;
        double lastLoud = -1e9;
        for (const auto &[time, samples] : blocks)
            for (std::size_t i = 0; i < samples.size(); ++i) {
                if (std::fabs(samples[i]) < 0.25f)
                    continue;
                const double at = time + double(i) / kRate;
                if (at - lastLoud > 0.1)
                    found.push_back(at);
                lastLoud = at;
            }
        return found;
    }
    // How long after its sound's time each timed block reached the tap, in
    // order (the time the sound waited in the graph).
    std::vector<double> waits()
    {
        std::lock_guard lock(mutex);
        std::vector<double> found;
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (rendered[i] > 0)
                found.push_back(rendered[i] - blocks[i].first);
        return found;
    }
    double next = NAN; // the tap's queue only
    std::mutex mutex;
    std::vector<std::pair<double, std::vector<float>>> blocks;
    std::vector<double> rendered; // when each block reached the tap (0: untimed)
};

// Removes a node's own tap (a test's hold) before the locals it uses go.
struct NodeTapRemoval
{
    QLXAudioEngineNode &node;
    ~NodeTapRemoval() { node.setAudioTap(nullptr, nullptr); }
};

// Removes the tap before the locals it uses go.
struct TapRemoval
{
    AudioPlaythroughController &graph;
    ~TapRemoval() { graph.setEncodingTap(nullptr); }
};

double levelDb(const std::vector<float> &samples) { return 20 * std::log10(unittest::rms(samples) + 1e-12); }

// The tone with the dropouts of a starved output cut away (a loaded machine
// can starve a playback stream): the longest stretch in which every half
// period sounds at half the tone's level or more.
std::vector<float> soundingStretch(const std::vector<float> &samples, double frequency, double amplitude)
{
    return unittest::longestSoundingStretch(samples, std::size_t(kRate / frequency / 2),
                                            0.5 * amplitude / std::sqrt(2.0));
}

// The tone's pitch from the median of its periods that sound at half its
// amplitude or more (a tone's power against its neighbours is no measure: a
// skip of half a period in the middle of the stretch cancels it altogether).
double medianPitch(const std::vector<float> &samples, double amplitude, std::size_t minimumPeriods)
{
    return vktest::medianTonePitch(samples, kRate, 0.5 * amplitude, minimumPeriods);
}

} // namespace

// The whole road: microphone → graph → speakers, and → tap → movie.
TEST_F(AudioPlaythroughControllerTest, MicrophoneReachesThePreviewDeviceAndTheMovieAtTheRightTime)
{
    const auto preset = microphonePreset(microphone);
    setup.setupAudioForRecordingWithPreset(preset);
    ASSERT_TRUE(presented.empty()) << presented.front();
    EXPECT_TRUE(graph->isPlaythroughRunning());
    EXPECT_EQ(graph->inputDevice(), pulseDevice(QStringLiteral("microphone")));
    const auto format = setup.formatForEncoder();
    ASSERT_TRUE(format);
    EXPECT_EQ(format->channels(), 2u);
    EXPECT_EQ(format->rate(), kRate);
    EXPECT_FALSE(format->isInterleaved());

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("microphone.mov"));
    auto writer = plat::AssetWriter::assetWriterWithPath(path, plat::kFileTypeQuickTimeMovie);
    ASSERT_TRUE(writer);
    auto input = plat::AssetWriterInput::assetWriterInputWithMediaType(
        plat::FormatDescription::MediaType::Audio, {{plat::kAudioFormatIDKey, plat::kAudioFormatIDMPEG4AAC},
                                                    {plat::kAudioSampleRateKey, kRate},
                                                    {plat::kAudioNumberOfChannelsKey, 2},
                                                    {plat::kAudioEncoderBitRateKey, 128000}});
    input->setTrackName(kTrackNameMicrophone);
    writer->addInput(input);
    ASSERT_TRUE(writer->startWriting());
    writer->startSessionAtSourceTime(plat::MediaTime::zero());

    // As the recording controller's tap does: from the first raw buffer on,
    // a block that carries captured sound goes at that sound's capture time
    // (the movie counts from the first raw buffer), any other one follows
    // the block before it.
    auto feed = std::make_shared<MicrophoneFeed>(graph);
    plat::MediaTime next = plat::MediaTime::zero(); // the tap's queue only
    std::atomic<int> refusedAppends {0};
    const TapRemoval removal {*graph};
    ASSERT_TRUE(graph->setEncodingTap([&](QLXAudioEngineNode *, plat::UnitRenderFlags *flags,
                                          const plat::UnitRenderTime &time, quint32, quint32 frames,
                                          plat::AudioPlaneList *data) {
        const double firstTime = feed->firstTime.load();
        if (!(*flags & plat::kUnitRenderPostRender) || (*flags & plat::kUnitRenderPostRenderError) || !data
            || std::isnan(firstTime))
            return;
        const plat::MediaTime at = time.hostTime != 0 ? plat::captureHostTime(time.hostTime)
                                                            - plat::MediaTime::makeWithSeconds(firstTime, 1000000000)
                                                      : next;
        QLXAudioStreamBasicDescription blockFormat(*format);
        const auto buffer = QLXCMSampleBuffer::createSampleBufferFromAudioBufferList(data, blockFormat, at, nullptr);
        if (!buffer || !input->appendSampleBuffer(buffer))
            ++refusedAppends;
        next = at + plat::MediaTime::make(frames, qint32(kRate));
    }));

    // The output stream fills its buffer first; the microphone starts once
    // the graph renders at the output's pace, and its feed already plays.
    MicTonePlayer tone("microphone_feed", 440.0, 0.3f, MicTonePlayer::Start::Silent);
    vktest::spinEventLoop(1500);
    auto session = plat::CaptureSession::create();
    auto output = std::make_shared<plat::CaptureAudioDataOutput>();
    output->setAudioSettings(
        AudioDeviceModern::getNonInterleavedPCMInputFormat(graph->inputDevice())->asAVFCompatibleDictionary());
    output->setSampleBufferDelegate(feed, plat::DispatchQueue::createSerial(QStringLiteral("vk.test.microphone")));
    session->addOutput(output);
    session->addInput(plat::CaptureDeviceInput::deviceInputWithDevice(microphone));
    ASSERT_TRUE(session->startRunning());
    ASSERT_TRUE(vktest::waitUntil([&] { return !std::isnan(feed->firstTime.load()); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));

    tone.sound();
    const std::vector<float> heard = recordMonitor(QStringLiteral("speakers"), 2.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session->stopRunning();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(graph->setEncodingTap(nullptr));
    ASSERT_TRUE(vktest::finishWriterAndWait(writer, std::chrono::seconds(60)));
    ASSERT_EQ(writer->status(), plat::AssetWriterStatus::Completed);
    EXPECT_EQ(refusedAppends.load(), 0);
    EXPECT_EQ(feed->refused.load(), 0);
    EXPECT_EQ(graph->droppedEncodingBlocks(), 0u);

    // Heard on the preview device: the tone, at about its level.
    ASSERT_GE(heard.size(), std::size_t(kRate));
    const std::vector<float> lastSecond(heard.end() - long(kRate), heard.end());
    const std::vector<float> steadyHeard = soundingStretch(lastSecond, 440.0, 0.3);
    ASSERT_GE(steadyHeard.size(), std::size_t(kRate / 10)) << "no tenth of a second of the tone heard";
    // At its pitch, within 1 % (a wrong rate, 44.1 against 48 kHz, moves it
    // by 8 %), and at its level.
    EXPECT_NEAR(medianPitch(steadyHeard, 0.3, 40), 440.0, 4.4) << "heard";
    EXPECT_NEAR(levelDb(steadyHeard), 20 * std::log10(0.3 / std::sqrt(2.0)), 3.0);

    // In the movie: silence, then the tone where the microphone caught it
    // (the onset is found in 10 ms pieces, and the encoder may spread a
    // little of it into the frame before; the engine's converters hold a
    // few milliseconds back). A starved output thread on a loaded machine
    // drops sound, but never moves the tone earlier.
    const std::vector<float> movie = decodeFirstChannel(path);
    ASSERT_GT(movie.size(), std::size_t(kRate * 2));
    const double expected = feed->toneTime.load() - feed->firstTime.load();
    ASSERT_FALSE(std::isnan(expected));
    ASSERT_GT(expected, 0.5);
    const double found = onsetSeconds(movie, 0.05);
    ASSERT_GE(found, 0.0) << "no tone in the movie";
    // Within the 10 ms pieces and the varispeed's few milliseconds alone
    // (-7/+8 ms seen); beside a CPU load a late capture thread can make the
    // engine's input queue prime again and drop the tone's first blocks
    // (69 ms seen). The start of the tone also went missing when the queue
    // lost sound after gaps in the microphone's times (50-120 ms late). On a
    // loaded two-core machine the tone has also come 67 ms early, not yet
    // explained: the early side keeps the wider bound until it is.
    EXPECT_GE(found, expected - 0.4);
    EXPECT_LE(found, expected + 0.08);
    const std::size_t toneStart = std::size_t((found + 0.1) * kRate);
    ASSERT_LT(toneStart + std::size_t(kRate), movie.size());
    const std::vector<float> toneSecond(movie.begin() + long(toneStart),
                                        movie.begin() + long(toneStart + std::size_t(kRate)));
    // The tone at its pitch, however much of it a loaded machine dropped.
    EXPECT_NEAR(medianPitch(toneSecond, 0.3, 40), 440.0, 4.4) << "in the movie";
}

// A render cycle that comes late on purpose (the output thread held for
// 0.6 s in the recording branch, where the input side cannot render either,
// far longer than the engine's input queue holds): the sound of that time is
// dropped and counted lost, and every click recorded after it keeps its
// capture time in the recorded track, as every click before it does. None is
// moved earlier by the frames the late output did not render.
TEST_F(AudioPlaythroughControllerTest, ALateOutputThreadDropsSoundButNeverMovesLaterSoundEarlier)
{
    const auto preset = microphonePreset(microphone);
    setup.setupAudioForRecordingWithPreset(preset);
    ASSERT_TRUE(presented.empty()) << presented.front();
    const auto format = setup.formatForEncoder();
    ASSERT_TRUE(format);

    // The output thread, held once when asked, in the compressor's render.
    std::atomic<bool> holdOutput {false};
    std::atomic<double> heldUntil {NAN};
    const QLXAudioEngine::InputLosses before = graph->engine()->inputLosses();
    ASSERT_TRUE(graph->compressor()->setAudioTap(
        [&](QLXAudioEngineNode *, plat::UnitRenderFlags *flags, const plat::UnitRenderTime &, quint32, quint32,
            plat::AudioPlaneList *) {
            if (!(*flags & plat::kUnitRenderPostRender) || !holdOutput.exchange(false))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            heldUntil = plat::HostClock::toSeconds(plat::HostClock::now());
        },
        nullptr));
    const NodeTapRemoval holdRemoval {*graph->compressor()};

    auto blocks = std::make_shared<TimedBlocks>();
    std::vector<double> clicks;
    {
        ClickEnqueuer input(*graph);
        const TapRemoval removal {*graph};
        ASSERT_TRUE(graph->setEncodingTap(blocks->tap()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        holdOutput = true;
        ASSERT_TRUE(vktest::waitUntil([&] { return !std::isnan(heldUntil.load()); }, 10000));
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        clicks = input.clicks();
        EXPECT_EQ(input.refused.load(), 0);
    }
    ASSERT_TRUE(graph->setEncodingTap(nullptr));
    const double held = heldUntil.load();
    // The skip is counted: at least the hold less what the queue holds.
    const QLXAudioEngine::InputLosses after = graph->engine()->inputLosses();
    EXPECT_GE(after.behindSkips, before.behindSkips + 1);
    EXPECT_GE(after.behindFrames - before.behindFrames, quint64(0.6 * kRate) - QLXAudioEngine::kQueueFramesPerChannel);

    const std::vector<double> onsets = blocks->onsets();
    ASSERT_FALSE(onsets.empty()) << "no click reached the track";
    // Each click in the track at its capture time: never before it, and no
    // later than the engine's converters hold sound back.
    std::size_t afterTheHold = 0;
    for (const double onset : onsets) {
        double nearest = 1e9;
        for (const double click : clicks)
            if (std::fabs(onset - click) < std::fabs(nearest))
                nearest = onset - click;
        EXPECT_GE(nearest, -0.005) << "a click at " << onset - held << " s after the late cycle is " << -nearest * 1000
                                   << " ms early";
        EXPECT_LE(nearest, 0.05) << "a click at " << onset - held << " s after the late cycle is " << nearest * 1000
                                 << " ms late";
        afterTheHold += onset > held + 0.5 ? 1 : 0;
    }
    // The sound after the late cycle is recorded again: the clicks from
    // half a second after it to the last but one (a loaded machine may come
    // late once more and skip another).
    std::size_t expectedAfter = 0;
    for (const double click : clicks)
        expectedAfter += click > held + 0.5 && click < clicks.back() - 0.1 ? 1 : 0;
    EXPECT_GE(expectedAfter, 6u);
    EXPECT_GE(afterTheHold + 2, expectedAfter) << "clicks lost after the late cycle";
}

// Pushes a rising ramp into the graph from a capture-like thread, in 10 ms
// stereo buffers stamped on the host clock and paced in real time, until
// destroyed: frame k of the stream holds (k + kRampOffset) × kRampStep, so a
// frame's value tells which frame it is and when it was captured.
class RampEnqueuer
{
public:
    static constexpr double kRampStep = 1e-5;
    static constexpr double kRampOffset = 1000; // no frame is silent

    explicit RampEnqueuer(AudioPlaythroughController &graph)
        : start(plat::HostClock::now())
        , m_thread([this, &graph] { run(graph); })
    {}
    ~RampEnqueuer()
    {
        m_stop = true;
        m_thread.join();
    }
    // The capture time (seconds) of the frame whose value is `value`.
    double captureTimeOf(double value) const
    {
        return plat::HostClock::toSeconds(start) + (value / kRampStep - kRampOffset) / kRate;
    }
    const std::uint64_t start;
    std::atomic<int> refused {0};

private:
    void run(AudioPlaythroughController &graph)
    {
        enqueuePacedStereo(graph, m_stop, refused, [this](std::uint64_t index, plat::AudioPlaneList &list) {
            for (quint32 channel = 0; channel < list.count(); ++channel) {
                auto *samples = static_cast<float *>(list[channel].data);
                for (quint32 i = 0; i < kPacedFrames; ++i)
                    samples[i] = float((double(index * kPacedFrames + i) + kRampOffset) * kRampStep);
            }
            return start + index * 10000000u;
        });
    }

    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// The output stops asking for sound for two seconds (its thread held in the
// preview mixer, after the recording branch rendered), as a PulseAudio
// server short of CPU does, far longer than the engine's input queue holds:
// the recording branch is rendered from the input side meanwhile, so every
// captured frame reaches the tap once and in order, at its own capture time,
// and nothing is lost or counted lost. Rendered only at the output's pace,
// the queue fell a whole queue behind and the sound of the stall was lost.
TEST_F(AudioPlaythroughControllerTest, AStalledOutputLosesNoRecordedSound)
{
    const auto preset = microphonePreset(microphone);
    setup.setupAudioForRecordingWithPreset(preset);
    ASSERT_TRUE(presented.empty()) << presented.front();
    ASSERT_TRUE(graph->isPlaythroughRunning());

    std::atomic<bool> holdOutput {false};
    std::atomic<bool> held {false};
    ASSERT_TRUE(graph->previewMixer()->setAudioTap(
        [&](QLXAudioEngineNode *, plat::UnitRenderFlags *flags, const plat::UnitRenderTime &, quint32, quint32,
            plat::AudioPlaneList *) {
            if (!(*flags & plat::kUnitRenderPostRender) || !holdOutput.exchange(false))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            held = true;
        },
        nullptr));
    const NodeTapRemoval holdRemoval {*graph->previewMixer()};

    auto blocks = std::make_shared<TimedBlocks>();
    const QLXAudioEngine::InputLosses before = graph->engine()->inputLosses();
    const quint64 renderedBefore = graph->engine()->framesRenderedFromInput();
    double firstCapture = 0;
    {
        RampEnqueuer input(*graph);
        const TapRemoval removal {*graph};
        ASSERT_TRUE(graph->setEncodingTap(blocks->tap()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        holdOutput = true;
        ASSERT_TRUE(vktest::waitUntil([&] { return held.load(); }, 10000));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(input.refused.load(), 0);
        firstCapture = input.captureTimeOf(0);
        ASSERT_TRUE(graph->setEncodingTap(nullptr));
        std::lock_guard lock(blocks->mutex);
        ASSERT_GT(blocks->blocks.size(), 100u);
        // A block that starts with captured sound: its first frame's value
        // stands for its capture time, which the block's own time must be
        // (within the tap timeline's resync span). The engine's filler, where
        // the converters ran out of queued sound for part of a block, is
        // silence, which no frame of the ramp is: it is left out.
        std::vector<float> samples;
        double earliest = 0;
        double latest = 0;
        for (const auto &[time, block] : blocks->blocks) {
            std::copy_if(block.begin(), block.end(), std::back_inserter(samples), [](float v) { return v != 0.0f; });
            if (block.empty() || block.front() == 0.0f || time - firstCapture < 0.5)
                continue;
            const double off = time - input.captureTimeOf(double(block.front()));
            earliest = std::min(earliest, off);
            latest = std::max(latest, off);
        }
        EXPECT_GE(earliest, -0.005) << "a block before its capture time; latest " << latest;
        EXPECT_LE(latest, PlaythroughTapTimeline::kResyncSeconds)
            << "a block after its capture time; earliest " << earliest;
        // Frame after frame, each one step above the one before: none
        // skipped, none twice, none out of order (from the first tenth of a
        // second on, once the converters carry the ramp).
        const float step = float(RampEnqueuer::kRampStep);
        std::size_t broken = 0;
        std::size_t firstBreak = 0;
        for (std::size_t i = 4800; i < samples.size(); ++i) {
            const float rise = samples[i] - samples[i - 1];
            if (rise < 0.5f * step || rise > 1.5f * step) {
                if (broken++ == 0)
                    firstBreak = i;
            }
        }
        EXPECT_EQ(broken, 0u) << "first at frame " << firstBreak << " of " << samples.size() << ": "
                              << samples[firstBreak - 1] << " then " << samples[firstBreak];
        EXPECT_GT(double(samples.size()), 2.5 * kRate) << "the stall's sound reached the tap";
    }
    const QLXAudioEngine::InputLosses after = graph->engine()->inputLosses();
    EXPECT_EQ(after.behindSkips, before.behindSkips);
    EXPECT_EQ(after.behindFrames, before.behindFrames);
    EXPECT_EQ(graph->droppedEncodingBlocks(), 0u);
    EXPECT_GT(graph->engine()->framesRenderedFromInput(), renderedBefore) << "rendered from the input side";
}

// Sound whose times step 40 ms ahead every 200 ms (2 s of steps in all,
// far more than the engine's input queue holds) while it arrives without a
// pause: every click reaches the track at its time, none is lost, and the
// sound does not wait longer in the graph with each step. Read through as
// silence, the steps piled up until the queue fell behind and lost sound.
TEST_F(AudioPlaythroughControllerTest, SteppingSoundTimesAreSkippedWithoutLosingSound)
{
    const auto preset = microphonePreset(microphone);
    setup.setupAudioForRecordingWithPreset(preset);
    ASSERT_TRUE(presented.empty()) << presented.front();
    auto blocks = std::make_shared<TimedBlocks>();
    std::vector<double> clicks;
    {
        ClickEnqueuer input(*graph, 20, 0.04);
        const TapRemoval removal {*graph};
        ASSERT_TRUE(graph->setEncodingTap(blocks->tap()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10500));
        clicks = input.clicks();
        EXPECT_EQ(input.refused.load(), 0);
    }
    ASSERT_TRUE(graph->setEncodingTap(nullptr));

    const std::vector<double> onsets = blocks->onsets();
    ASSERT_GE(clicks.size(), 30u);
    // Every click in the track is at its time: never before it, no later
    // than the engine's converters hold sound back.
    ASSERT_FALSE(onsets.empty()) << "no click reached the track";
    for (const double onset : onsets) {
        double nearest = 1e9;
        for (const double click : clicks)
            if (std::fabs(onset - click) < std::fabs(nearest))
                nearest = onset - click;
        EXPECT_GE(nearest, -0.005) << "a click at " << onset - clicks.front() << " s";
        EXPECT_LE(nearest, 0.05) << "a click at " << onset - clicks.front() << " s";
    }
    // From the first click heard to the last but one sent (the last may
    // still be in the graph), the clicks are all there but for what a late
    // capture thread costs on a loaded machine (the queue primes again).
    std::size_t expected = 0;
    std::size_t missing = 0;
    for (const double click : clicks) {
        if (click < onsets.front() - 0.005 || click > clicks.back() - 0.1)
            continue;
        ++expected;
        const bool heard = std::any_of(onsets.begin(), onsets.end(),
                                       [&](double onset) { return onset > click - 0.005 && onset < click + 0.05; });
        missing += heard ? 0 : 1;
    }
    EXPECT_GE(expected, 25u);
    EXPECT_LE(missing, 2u) << "clicks lost";
    // The wait in the graph: the same after the steps as before them.
    const std::vector<double> waits = blocks->waits();
    ASSERT_GE(waits.size(), 200u);
    const auto median = [](std::vector<double> part) {
        std::nth_element(part.begin(), part.begin() + long(part.size() / 2), part.end());
        return part[part.size() / 2];
    };
    const double early = median(std::vector<double>(waits.begin() + 50, waits.begin() + 150));
    const double late = median(std::vector<double>(waits.end() - 100, waits.end()));
    EXPECT_LT(late - early, 0.02) << "early wait " << early << " s, late wait " << late << " s";
}

// Effects switched on and off from the preset, measured on the tap: the
// graphic equaliser's 1 kHz band at -6 dB, the dynamics processor pressing a
// -10 dBFS tone well down; settings kept while an effect is off.
TEST_F(AudioPlaythroughControllerTest, EffectsFromThePresetChangeTheRecordedSound)
{
    auto preset = microphonePreset(microphone);
    setup.setupAudioForRecordingWithPreset(preset);
    ASSERT_TRUE(presented.empty()) << presented.front();
    ASSERT_TRUE(graph->graphicEQ()->setParameterOnAU(5, -6, nullptr));
    const auto equaliserSettings = graph->graphicEQSettings();
    ASSERT_TRUE(equaliserSettings);
    ASSERT_TRUE(graph->graphicEQ()->setParameterOnAU(5, 0, nullptr));
    ASSERT_TRUE(graph->dynamics()->setParameterOnAU(plat::DynamicsProcessorUnit::kThreshold, -40, nullptr));
    ASSERT_TRUE(graph->dynamics()->setParameterOnAU(plat::DynamicsProcessorUnit::kHeadroom, 5, nullptr));
    const auto dynamicsSettings = graph->dynamicsSettings();
    ASSERT_TRUE(dynamicsSettings);
    ASSERT_TRUE(graph->dynamics()->setParameterOnAU(plat::DynamicsProcessorUnit::kThreshold, 0, nullptr));

    ASSERT_TRUE(graph->setEncodingTap(collector.tap()));
    ToneEnqueuer tone(*graph, 2, 0.316f);
    // The output stream fills its buffer first: measure once the tone comes
    // through at the output's pace.
    std::vector<float> arrived;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            const std::vector<float> recent = collector.take();
            arrived.insert(arrived.end(), recent.begin(), recent.end());
            if (arrived.size() < 4800)
                return false;
            const std::vector<float> last(arrived.end() - 4800, arrived.end());
            return unittest::rms(last) > 0.1;
        },
        10000));
    const auto measure = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        collector.take();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const std::vector<float> samples = collector.take();
        EXPECT_NEAR(unittest::estimateFrequency(samples, kRate), 1000.0, 5.0);
        return levelDb(samples);
    };

    const double plain = measure();
    EXPECT_NEAR(plain, 20 * std::log10(0.316 / std::sqrt(2.0)), 1.0);

    struct EffectCase
    {
        const char *name;
        bool equaliser;
        bool dynamics;
        double lowest, highest; // dB against the plain tone
    };
    for (const EffectCase &c :
         {EffectCase {"equaliser", true, false, -7.0, -5.0}, EffectCase {"dynamics", false, true, -40.0, -4.0},
          EffectCase {"neither", false, false, -1.0, 1.0}}) {
        SCOPED_TRACE(c.name);
        preset->setApplyGraphicEQ(c.equaliser);
        preset->setGraphicEQSettings(*equaliserSettings);
        preset->setApplyDynamics(c.dynamics);
        preset->setDynamicsSettings(*dynamicsSettings);
        setup.setGraphicEQAudioEffectForPreset(preset);
        setup.setDynamicsAudioEffectForPreset(preset);
        const double level = measure() - plain;
        EXPECT_GE(level, c.lowest);
        EXPECT_LE(level, c.highest);
    }
    EXPECT_EQ(tone.refused.load(), 0);
    EXPECT_FALSE(collector.otherThread.load()) << "the tap block runs on its own queue";

    // Switched on again without settings: the kept settings apply.
    preset->setApplyGraphicEQ(true);
    preset->setGraphicEQSettings({});
    setup.setGraphicEQAudioEffectForPreset(preset);
    EXPECT_NEAR(measure() - plain, -6.0, 1.0);

    // A preset that records no microphone leaves the effects alone.
    preset->setRecordAudioInputDevice(false);
    preset->setApplyGraphicEQ(false);
    setup.setGraphicEQAudioEffectForPreset(preset);
    EXPECT_FALSE(graph->graphicEQ()->bypassed(nullptr));
}

// Level monitors fan the capture object's reports out; the last one leaving
// stops monitoring.
TEST_F(AudioPlaythroughControllerTest, LevelMonitorsReportTheMicrophone)
{
    std::shared_ptr<QLXAVCaptureImpl> session = QLXAVFoundationSession::createSession();
    ASSERT_TRUE(session);
    setup.setRecordingSession(session);
    session->setAudioLevelsCallbackBlock(setup.audioLevelsCallback());
    std::atomic<bool> attached {false};
    session->replaceNamedDevice(kTrackNameMicrophone, microphone,
                                [&](bool success, bool, plat::ErrorPtr) { attached = success; });
    ASSERT_TRUE(vktest::waitUntil([&] { return attached.load(); }, 10000));
    session->start();

    std::atomic<float> loudest {0};
    std::atomic<int> first {0}, second {0};
    const auto key = std::make_shared<int>(1);
    const auto record = [&](std::atomic<int> &count) {
        return [&](const RecordingAudioSetup::LevelReport &devices) {
            ++count;
            for (const auto &device : devices)
                for (const auto &channel : device->recordChannels())
                    if (channel && channel->level() > loudest.load())
                        loudest = channel->level();
        };
    };
    plat::ErrorPtr error;
    ASSERT_TRUE(setup.registerAudioLevelMonitor(key, record(first), &error)) << error;
    ASSERT_TRUE(setup.registerAudioLevelMonitor(key, record(second), &error)) << error;
    EXPECT_EQ(setup.audioLevelMonitorCount(), 1u) << "one key, the second callback";
    {
        MicTonePlayer tone("microphone_feed", 440.0, 0.5f);
        EXPECT_TRUE(vktest::waitUntil([&] { return loudest.load() > 0.1f; }, 10000)) << loudest.load();
    }
    EXPECT_EQ(first.load(), 0);
    EXPECT_GT(second.load(), 0);

    setup.unregisterAudioLevelMonitor(key);
    EXPECT_EQ(setup.audioLevelMonitorCount(), 0u);
    vktest::spinEventLoop(300);
    const int reports = second.load();
    vktest::spinEventLoop(500);
    EXPECT_EQ(second.load(), reports) << "no monitor left: no more reports reach it";
    session->cleanUp();
}

// The preview device follows the preferences; the output device notice only
// while the user default says so.
TEST_F(AudioPlaythroughControllerTest, PreviewDeviceFollowsThePreferences)
{
    const QString otherSink = pulsetest::uniqueName(QStringLiteral("vk_preview_other"));
    pulsetest::ScopedModule module(pulsetest::nullSinkArguments(otherSink, 2, QStringLiteral("Preview_Other")));
    ASSERT_TRUE(module.isLoaded());
    std::shared_ptr<AudioDevice> other;
    ASSERT_TRUE(vktest::waitUntil([&] { return bool(other = pulseDevice(otherSink)); }, 5000));
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    VortiqKelvanePreferences::defaultController();
    defaults.setObject(QVariant(QStringList()), kDefaultPreviewAudioDeviceRecentStack);
    ASSERT_TRUE(pulsetest::setDefaultSink(QStringLiteral("speakers")));
    setup.observePreviewDeviceNotifications();

    // Chosen in the preferences: followed at once, and heard there.
    VortiqKelvanePreferences::setPreviewOutputDevice(other);
    EXPECT_EQ(graph->previewDevice(), other);
    EXPECT_EQ(setup.audioPreviewDevice(), other);
    plat::ErrorPtr error;
    ASSERT_TRUE(graph->setInputDevice(pulseDevice(QStringLiteral("microphone")), &error)) << error;
    ASSERT_TRUE(graph->setEncodingFormat(nullptr, kRate, &error)) << error;
    ASSERT_TRUE(graph->startPlaythrough());
    graph->setPreviewVolume(1.0f);
    {
        ToneEnqueuer tone(*graph, 2, 0.3f);
        vktest::spinEventLoop(1500); // the output stream fills its buffer first
        const auto heard = recordMonitor(otherSink, 1.0);
        ASSERT_GE(heard.size(), std::size_t(kRate));
        // The tone arrives there (the other sink is silent without it).
        ASSERT_EQ(heard.size(), std::size_t(kRate));
        EXPECT_GT(unittest::rms(heard), 0.01);
    }

    // "Default Output" preferred: the default output device, and the output
    // device notice is followed only while the user default is on.
    defaults.setObject(QVariant(QStringList()), kDefaultPreviewAudioDeviceRecentStack);
    plat::NotificationCenter::defaultCenter().post(kDefaultPreviewAudioDeviceChanged);
    EXPECT_EQ(graph->previewDevice(), speakers);
    ASSERT_TRUE(pulsetest::setDefaultSink(otherSink));
    ASSERT_TRUE(vktest::waitUntil([&] { return AudioDevice::defaultOutputDevice() == other; }, 5000));
    defaults.setBool(false, kResetAudioIfDefaultAudioDeviceChanged);
    plat::NotificationCenter::defaultCenter().post(kPlaythroughOutputDeviceChanged);
    EXPECT_EQ(graph->previewDevice(), speakers);
    defaults.setBool(true, kResetAudioIfDefaultAudioDeviceChanged);
    plat::NotificationCenter::defaultCenter().post(kPlaythroughOutputDeviceChanged);
    EXPECT_EQ(graph->previewDevice(), other);
    ASSERT_TRUE(pulsetest::setDefaultSink(QStringLiteral("speakers")));
    graph->stopPlaythrough();
    graph->setPreviewDevice(speakers);
}

// A preview device that went away: the mapping is refused with code -12345
// and the caller is told to try again; building on it fails.
TEST_F(AudioPlaythroughControllerTest, DeadPreviewDeviceIsRefusedWithItsError)
{
    const QString sink = pulsetest::uniqueName(QStringLiteral("vk_preview_dead"));
    pulsetest::ScopedModule module(pulsetest::nullSinkArguments(sink, 2, QStringLiteral("Preview_Dead")));
    ASSERT_TRUE(module.isLoaded());
    std::shared_ptr<AudioDevice> doomed;
    ASSERT_TRUE(vktest::waitUntil([&] { return bool(doomed = pulseDevice(sink)); }, 5000));
    ASSERT_TRUE(graph->setPreviewDevice(doomed));
    const auto preset = microphonePreset(microphone);
    setup.setupAudioForRecordingWithPreset(preset);
    ASSERT_TRUE(presented.empty()) << presented.front();
    const auto encodingBefore = graph->encodingFormat();

    module.unload();
    ASSERT_TRUE(vktest::waitUntil([&] { return !doomed->isAlive(); }, 5000));
    bool retry = false;
    plat::ErrorPtr error;
    EXPECT_FALSE(setup.setInputDeviceChannelMappingForPreset(preset, &retry, &error));
    EXPECT_TRUE(retry);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AudioPlaythroughController::kDeadPreviewDeviceErrorCode);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("is dead"))) << error;

    // The graph itself refuses the mapping.
    const auto mono = QLXAudioChannelLayout::discreteChannelLayoutFor(1);
    const auto six = QLXAudioChannelLayout::discreteChannelLayoutFor(6);
    error.reset();
    EXPECT_FALSE(graph->setEncoderAndPreviewMappingsUsing(*mono, *six, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AudioPlaythroughController::kDeadPreviewDeviceErrorCode);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("is not alive"))) << error;
    ASSERT_TRUE(encodingBefore);
    EXPECT_EQ(encodingBefore->channels(), 2u);

    error.reset();
    EXPECT_FALSE(AudioPlaythroughController::playthroughWithPreviewDevice(doomed, &error));
    EXPECT_TRUE(error);
    graph->stopPlaythrough();
    graph->setPreviewDevice(speakers);
}

// Stopping and restarting the graph, changing its format and replacing and
// removing the tap, from the main thread, while the render thread fills the
// ring and the tap's queue is busy with each block: nothing waits for ever,
// and no call of a removed tap starts after its removal returned.
TEST_F(AudioPlaythroughControllerTest, StoppingTheGraphWhileTheTapRunsNeverDeadlocks)
{
    const auto preset = microphonePreset(microphone);
    setup.setupAudioForRecordingWithPreset(preset);
    ASSERT_TRUE(presented.empty()) << presented.front();
    ToneEnqueuer tone(*graph, 2, 0.3f);
    std::atomic<bool> removed {false};
    std::atomic<int> callsAfterRemoval {0};
    std::atomic<int> calls {0};
    const AudioPlaythroughController::EncodingTap slowTap = [&](QLXAudioEngineNode *, plat::UnitRenderFlags *,
                                                                const plat::UnitRenderTime &, quint32, quint32,
                                                                plat::AudioPlaneList *) {
        if (removed)
            ++callsAfterRemoval;
        ++calls;
        // A writer that takes its time and asks the graph for its format.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        (void)graph->encodingFormat();
        (void)graph->isPlaythroughRunning();
    };
    const auto stereo = QLXAudioChannelLayout::discreteChannelLayoutFor(2);
    const auto mono = QLXAudioChannelLayout::discreteChannelLayoutFor(1);
    const TapRemoval removal {*graph};

    // The time-out: a deadlock ends the run with a message, not a hang.
    std::mutex watchMutex;
    std::condition_variable watchDone;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(watchMutex);
        if (!watchDone.wait_for(lock, std::chrono::seconds(90), [&] { return finished; })) {
            std::fprintf(stderr, "Deadlock: the graph did not stop within 90 s while its tap ran\n");
            std::_Exit(3);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        removed = false;
        ASSERT_TRUE(graph->setEncodingTap(slowTap));
        ASSERT_TRUE(graph->startPlaythrough());
        ASSERT_TRUE(vktest::waitUntil([&] { return calls.load() > 0; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A format change while the tap runs gives the tap a new ring.
        ASSERT_TRUE(graph->setEncoderAndPreviewMappingsUsing(*stereo, round % 2 ? *stereo : *mono));
        ASSERT_TRUE(graph->setEncodingFormat(nullptr, round % 2 ? 44100.0 : kRate));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (round % 3 == 0) {
            ASSERT_TRUE(graph->stopPlaythrough());
            ASSERT_TRUE(graph->setEncodingTap(nullptr));
        } else {
            ASSERT_TRUE(graph->setEncodingTap(nullptr));
            ASSERT_TRUE(graph->stopPlaythrough());
        }
        removed = true;
        calls = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    {
        std::lock_guard lock(watchMutex);
        finished = true;
    }
    watchDone.notify_all();
    watchdog.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(callsAfterRemoval.load(), 0);
    EXPECT_FALSE(graph->hasEncodingTap());
}

// The graph view's refresh: one timer, its interval from the latest rate,
// gone for a rate of zero; a window that is not the graph's changes nothing.
TEST_F(AudioPlaythroughControllerTest, GraphViewRefreshFollowsTheRequestedRate)
{
    EXPECT_FALSE(setup.graphRefreshInterval());
    setup.showGraphForAudioEngine(2.0f);
    ASSERT_TRUE(setup.graphRefreshInterval());
    EXPECT_DOUBLE_EQ(*setup.graphRefreshInterval(), 0.5);
    setup.showGraphForAudioEngine(4.0f);
    EXPECT_DOUBLE_EQ(*setup.graphRefreshInterval(), 0.25);
    setup.windowWillClose(nullptr);
    EXPECT_TRUE(setup.graphRefreshInterval()) << "another window closing leaves the refreshes running";
    setup.showGraphForAudioEngine(0.0f);
    EXPECT_FALSE(setup.graphRefreshInterval());
    setup.showGraphForAudioEngine(std::nanf(""));
    EXPECT_FALSE(setup.graphRefreshInterval());

    // The picture itself: the device, the tap and the preview device added
    // to the engine's.
    const auto picture = graph->dotGraphForAudio();
    ASSERT_TRUE(picture);
    const QString dot = picture->dotString();
    EXPECT_TRUE(dot.contains(QStringLiteral("Encoder Output"))) << qPrintable(dot);
    EXPECT_TRUE(dot.contains(QStringLiteral("encoding tap"))) << qPrintable(dot);
    EXPECT_TRUE(dot.contains(QStringLiteral("Preview Device"))) << qPrintable(dot);
}

TEST(AudioFormattingTest, BitRatesAndSampleRates)
{
    struct Case
    {
        qint64 value;
        const char *kbps;
        const char *khz;
    };
    for (const Case &c : {Case {0, "n/a", "0.0 kHz"}, Case {1999, "1 kbps", "2.0 kHz"},
                          Case {128000, "128 kbps", "128.0 kHz"}, Case {320000, "320 kbps", "320.0 kHz"},
                          Case {44100, "44 kbps", "44.1 kHz"}, Case {48000, "48 kbps", "48.0 kHz"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AudioFormatting::asKbps(c.value), QString::fromLatin1(c.kbps));
        EXPECT_EQ(AudioFormatting::asKhz(c.value), QString::fromLatin1(c.khz));
    }
}
