// Switching the default output to the capture device and back, the guard
// that puts the output back after an application ended while switched, and
// the mirroring of volume and mute.
#include "VortiqAudioCapture/Source/AudioDeviceSwitcher.h"

#include "tests/QLXShared/Audio/AudioTestSupport.h"
#include "tests/support/FakeLoginManager.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <optional>
#include <thread>
#include <utility>

#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct SwitcherTestDaemonCalls : AudioDaemonProtocol
{
    std::vector<QString> calls;
    void registerApp(qint32 pid, qint32 uid, const QString &device) override
    {
        calls.push_back(QStringLiteral("register %1 %2 %3").arg(pid).arg(uid).arg(device));
    }
    void unregisterApp(qint32 pid) override { calls.push_back(QStringLiteral("unregister %1").arg(pid)); }
};

// A playthrough that notes what it is asked to do.
struct SwitcherTestPlaythrough : QLXAVAudioPlaythrough
{
    std::vector<QString> calls;
    bool running = false;
    bool followsDefault = true;
    AudioDevicePtr target;
    double level = 1.0;

    static QString name(const AudioDevicePtr &device) { return device ? device->deviceUID() : QStringLiteral("null"); }
    bool startPlaythrough(plat::ErrorPtr *) override
    {
        calls.push_back("start");
        running = true;
        return true;
    }
    void stopPlaythrough() override
    {
        calls.push_back("stop");
        running = false;
    }
    void addSourceAudioDevice(const AudioDevicePtr &device) override { calls.push_back("add " + name(device)); }
    void addSourceAudioDevice(const AudioDevicePtr &device, bool) override { addSourceAudioDevice(device); }
    void addSourceAVCaptureDevice(const plat::CaptureDevicePtr &) override {}
    void removeAudioDevice(const AudioDevicePtr &) override {}
    void removeSourceAVCaptureDevice(const plat::CaptureDevicePtr &) override {}
    void removeAllAudioDevices() override { calls.push_back("removeAll"); }
    bool isPreviewingDevice(const AudioDevicePtr &) override { return false; }
    bool isPreviewingCaptureDevice(const plat::CaptureDevicePtr &) override { return false; }
    bool reconfigureSessionInputs(plat::ErrorPtr *) override { return true; }
    float inputLevelForDeviceID(const QString &) const override { return 0; }
    bool targetDefaultOutput() const override { return followsDefault; }
    void setTargetDefaultOutput(bool follow) override
    {
        followsDefault = follow;
        calls.push_back(QStringLiteral("followDefault %1").arg(int(follow)));
    }
    AudioDevicePtr targetAudioDevice() const override { return target; }
    void setTargetAudioDevice(const AudioDevicePtr &device) override
    {
        target = device;
        calls.push_back("target " + name(device));
    }
    AudioDevicePtr targetPreviewOutputDevice() const override { return target; }
    bool isPlaythroughRunning() const override { return running; }
    bool calculateInputLevels() const override { return false; }
    void setCalculateInputLevels(bool) override {}
    double volume() const override { return level; }
    void setVolume(double volume) override
    {
        level = volume;
        calls.push_back(QStringLiteral("volume %1").arg(volume));
    }
    std::vector<QString> take() { return std::exchange(calls, {}); }
};

class SwitcherOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_PULSE();
        m_restorer = std::make_unique<pulsetest::DefaultSinkRestorer>();
        // The cases set the speakers' level and mirror the capture device's
        // onto it.
        m_levelRestorer = std::make_unique<pulsetest::SinkLevelRestorer>(QStringLiteral("speakers"));
        ASSERT_FALSE(m_levelRestorer->volumes().isEmpty());
        ASSERT_TRUE(pulsetest::setDefaultSink(QStringLiteral("speakers")));
        m_speakers = audiotest::waitForDevice(QStringLiteral("speakers"));
        ASSERT_TRUE(vktest::waitUntil([&] { return AudioDevice::defaultOutputDevice() == m_speakers; }, 5000));
    }
    void TearDown() override
    {
        m_levelRestorer.reset();
        m_restorer.reset();
    }

    std::unique_ptr<pulsetest::ScopedModule> loadCaptureDevice()
    {
        auto module = std::make_unique<pulsetest::ScopedModule>(
            pulsetest::nullSinkArguments(QString::fromLatin1(plat::audio::kCaptureSinkName)));
        m_capture = audiotest::waitForDevice(QString::fromLatin1(plat::audio::kCaptureDeviceUID));
        return module;
    }

    std::shared_ptr<AudioDeviceSwitcher> makeSwitcher(std::shared_ptr<AudioDaemonProtocol> daemon,
                                                      std::shared_ptr<QLXAVAudioPlaythrough> playthrough = nullptr)
    {
        auto switcher = std::make_shared<AudioDeviceSwitcher>();
        switcher->setDaemonConnection(std::move(daemon));
        switcher->setAudioPlaythroughController(std::move(playthrough));
        switcher->init();
        return switcher;
    }

    std::unique_ptr<pulsetest::DefaultSinkRestorer> m_restorer;
    std::unique_ptr<pulsetest::SinkLevelRestorer> m_levelRestorer;
    AudioDevice::Ptr m_speakers;
    AudioDevice::Ptr m_capture;
};

} // namespace

TEST_F(SwitcherOutputTest, SwitchesRegistersAndUnregistersWithTheGuard)
{
    const auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    auto daemon = std::make_shared<SwitcherTestDaemonCalls>();
    auto switcher = makeSwitcher(daemon);
    const QString pid = QString::number(::getpid());

    EXPECT_FALSE(switcher->switchOutputToPreviousDefaultDevice(false)) << "not switched, not forced";
    EXPECT_TRUE(daemon->calls.empty());

    m_speakers->setVolume(0.4f);
    m_speakers->setMuted(false);
    ASSERT_TRUE(switcher->switchOutputToCaptureDevice());
    EXPECT_EQ(pulsetest::defaultSink(), QString::fromLatin1(plat::audio::kCaptureSinkName));
    ASSERT_EQ(daemon->calls.size(), 1u);
    EXPECT_EQ(daemon->calls[0], QStringLiteral("register %1 %2 speakers").arg(pid).arg(::getuid()));
    // The capture device takes the level of the output the preview plays to.
    EXPECT_NEAR(m_capture->volume(), 0.4f, 0.02f);
    EXPECT_FALSE(m_capture->muted());

    m_capture->setVolume(0.9f);
    ASSERT_TRUE(switcher->switchOutputToCaptureDevice()) << "already switched";
    EXPECT_EQ(daemon->calls.size(), 2u);
    EXPECT_NEAR(m_capture->volume(), 0.9f, 0.02f) << "a repeated switch leaves the volume alone";

    ASSERT_TRUE(switcher->switchOutputToPreviousDefaultDevice(false));
    EXPECT_EQ(pulsetest::defaultSink(), QStringLiteral("speakers"));
    ASSERT_EQ(daemon->calls.size(), 3u);
    EXPECT_EQ(daemon->calls[2], QStringLiteral("unregister %1").arg(pid));
}

TEST_F(SwitcherOutputTest, MirrorsVolumeAndMuteOnlyWhileSwitched)
{
    const auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    auto switcher = makeSwitcher(std::make_shared<SwitcherTestDaemonCalls>());
    m_speakers->setVolume(0.5f);
    m_speakers->setMuted(false);

    const QVariantMap volumeChange {{kPropertyChangePropertyID, plat::fourCharCode("volm")}};
    const QVariantMap muteChange {{kPropertyChangePropertyID, plat::fourCharCode("mute")}};
    m_capture->setVolume(0.2f);
    switcher->propertyChangedOnDevice(m_capture, volumeChange);
    EXPECT_NEAR(m_speakers->volume(), 0.5f, 0.02f) << "not switched: nothing mirrored";

    ASSERT_TRUE(switcher->switchOutputToCaptureDevice());
    EXPECT_EQ(switcher->targetPreviewOutputDevice(), m_speakers);
    m_capture->setVolume(0.7f);
    switcher->propertyChangedOnDevice(m_capture, volumeChange);
    EXPECT_NEAR(m_speakers->volume(), 0.7f, 0.02f);
    m_capture->setMuted(true);
    switcher->propertyChangedOnDevice(m_capture, muteChange);
    EXPECT_TRUE(m_speakers->muted());
    m_capture->setMuted(false);
    switcher->propertyChangedOnDevice(m_speakers, muteChange);
    EXPECT_TRUE(m_speakers->muted()) << "only changes of the capture device are mirrored";
    m_speakers->setMuted(false);
    ASSERT_TRUE(switcher->switchOutputToPreviousDefaultDevice(false));
}

TEST_F(SwitcherOutputTest, PreviewDeviceAndLoginSessionChanges)
{
    const auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    auto daemon = std::make_shared<SwitcherTestDaemonCalls>();
    auto switcher = makeSwitcher(daemon);

    switcher->setPreviewAudioDevice(AudioDevice::proxiedDefaultSystemOutput());
    EXPECT_TRUE(switcher->previewFollowsDefaultOutput());
    EXPECT_EQ(switcher->targetPreviewOutputDevice(), nullptr) << "not switched: no target";
    switcher->setPreviewAudioDevice(m_speakers);
    EXPECT_FALSE(switcher->previewFollowsDefaultOutput());
    EXPECT_EQ(switcher->targetPreviewOutputDevice(), m_speakers);

    switcher->userSwitchedOut();
    EXPECT_EQ(switcher->defaultDeviceBeforeUserSwitch(), nullptr) << "not switched: nothing remembered";
    switcher->userSwitchedIn();
    EXPECT_TRUE(daemon->calls.empty());

    ASSERT_TRUE(switcher->switchOutputToCaptureDevice());
    switcher->userSwitchedOut();
    EXPECT_EQ(pulsetest::defaultSink(), QStringLiteral("speakers"));
    EXPECT_EQ(switcher->defaultDeviceBeforeUserSwitch(), m_speakers);
    switcher->userSwitchedIn();
    EXPECT_EQ(pulsetest::defaultSink(), QString::fromLatin1(plat::audio::kCaptureSinkName));
    EXPECT_EQ(switcher->defaultDeviceBeforeUserSwitch(), nullptr);
    EXPECT_EQ(switcher->deviceBeforeSwitch(), m_speakers);
    EXPECT_EQ(daemon->calls.size(), 3u);
    ASSERT_TRUE(switcher->switchOutputToPreviousDefaultDevice(false));
}

TEST_F(SwitcherOutputTest, WithoutCaptureDeviceNothingSwitchesOrRegisters)
{
    auto daemon = std::make_shared<SwitcherTestDaemonCalls>();
    auto switcher = makeSwitcher(daemon);
    EXPECT_FALSE(switcher->canSwitch());
    EXPECT_FALSE(switcher->switchOutputToCaptureDevice());
    EXPECT_FALSE(switcher->switchOutputToPreviousDefaultDevice(true));
    EXPECT_TRUE(daemon->calls.empty());
    EXPECT_EQ(pulsetest::defaultSink(), QStringLiteral("speakers"));
}

TEST_F(SwitcherOutputTest, GuardPutsTheOutputBackAfterAnApplicationEndedSwitched)
{
    const auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    QTemporaryDir folder;
    auto guard = std::make_shared<AudioOutputGuard>(folder.path());

    // A process that switched and died without switching back.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    m_capture->makeDefaultOutputDevice();
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return pulsetest::defaultSink() == QString::fromLatin1(plat::audio::kCaptureSinkName); }, 5000));
    guard->registerApp(qint32(child), qint32(::getuid()), QStringLiteral("speakers"));
    ASSERT_TRUE(guard->currentRecord());

    // The next start puts the output back and forgets the record.
    auto switcher = makeSwitcher(guard);
    EXPECT_EQ(pulsetest::defaultSink(), QStringLiteral("speakers"));
    EXPECT_FALSE(guard->currentRecord());
    EXPECT_EQ(switcher->deviceBeforeSwitch(), m_speakers);

    // A living process's record stays; its own switch back removes it.
    ASSERT_TRUE(switcher->switchOutputToCaptureDevice());
    ASSERT_TRUE(guard->currentRecord());
    EXPECT_EQ(guard->currentRecord()->processIdentifier, qint32(::getpid()));
    EXPECT_FALSE(guard->restoreAbandonedSwitch());
    EXPECT_EQ(pulsetest::defaultSink(), QString::fromLatin1(plat::audio::kCaptureSinkName));
    ASSERT_TRUE(switcher->switchOutputToPreviousDefaultDevice(false));
    EXPECT_FALSE(guard->currentRecord());

    // A malformed record is removed and switches nothing.
    {
        QFile file(guard->recordPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a record\n");
    }
    EXPECT_FALSE(guard->restoreAbandonedSwitch());
    EXPECT_FALSE(QFile::exists(guard->recordPath()));
}

// The preview plays the capture device through while switched: a switch
// starts it, the switch back stops it, and the application's running,
// volume and device choices reach the playthrough (on the main thread).
TEST_F(SwitcherOutputTest, PreviewPlaysTheCaptureDeviceThroughWhileSwitched)
{
    const auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    auto playthrough = std::make_shared<SwitcherTestPlaythrough>();
    auto switcher = makeSwitcher(std::make_shared<SwitcherTestDaemonCalls>(), playthrough);
    const QString capture = m_capture->deviceUID();
    using Calls = std::vector<QString>;

    switcher->setPreviewRunning(true);
    EXPECT_EQ(playthrough->take(), Calls {}) << "not switched: nothing";
    switcher->setPreviewAudioDevice(AudioDevice::proxiedDefaultSystemOutput());
    EXPECT_EQ(playthrough->take(), (Calls {"followDefault 1", "target null"}));

    ASSERT_TRUE(switcher->switchOutputToCaptureDevice());
    EXPECT_EQ(playthrough->take(), (Calls {"add " + capture, "start"}));
    switcher->setPreviewRunning(true);
    EXPECT_EQ(playthrough->take(), Calls {}) << "already running";
    switcher->setPreviewRunning(false);
    EXPECT_EQ(playthrough->take(), (Calls {"stop", "removeAll"}));
    switcher->setPreviewRunning(true);
    EXPECT_EQ(playthrough->take(), (Calls {"add " + capture, "start"}));
    switcher->setPreviewAudioDevice(AudioDevice::proxiedDefaultSystemOutput());
    EXPECT_EQ(playthrough->take(), (Calls {"followDefault 1", "target " + m_speakers->deviceUID()}));
    switcher->setPreviewAudioDevice(m_speakers);
    EXPECT_EQ(playthrough->take(), (Calls {"followDefault 0", "target " + m_speakers->deviceUID()}));

    // From another thread the volume waits for the main thread.
    std::thread([&] { switcher->setPreviewVolume(0.25f); }).join();
    EXPECT_EQ(playthrough->level, 1.0);
    ASSERT_TRUE(vktest::waitUntil([&] { return playthrough->level == 0.25; }, 2000));
    playthrough->take();

    ASSERT_TRUE(switcher->switchOutputToPreviousDefaultDevice(false));
    EXPECT_EQ(playthrough->take(), (Calls {"stop", "removeAll"}));
}

// With the capture library's own playthrough the preview really runs while
// switched.
TEST_F(SwitcherOutputTest, RealPlaythroughRunsOnlyWhileSwitched)
{
    const auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    auto switcher = makeSwitcher(std::make_shared<SwitcherTestDaemonCalls>());
    const auto playthrough = switcher->audioPlaythroughController();
    ASSERT_TRUE(playthrough);
    EXPECT_FALSE(playthrough->isPlaythroughRunning());
    ASSERT_TRUE(switcher->switchOutputToCaptureDevice());
    EXPECT_TRUE(vktest::waitUntil([&] { return playthrough->isPlaythroughRunning(); }, 5000));
    ASSERT_TRUE(switcher->switchOutputToPreviousDefaultDevice(false));
    EXPECT_FALSE(playthrough->isPlaythroughRunning());
}

TEST_F(SwitcherOutputTest, TheLoginSessionGoingInactiveSwitchesOutAndBackIn)
{
    VK_REQUIRE_SESSION_BUS();
    FakeLoginManager login(QStringLiteral("/org/freedesktop/login1/session/c3"));
    ASSERT_TRUE(login.isRegistered());

    const auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    auto daemon = std::make_shared<SwitcherTestDaemonCalls>();
    auto playthrough = std::make_shared<SwitcherTestPlaythrough>();
    auto switcher = makeSwitcher(daemon, playthrough);
    switcher->watchLoginSession(plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(),
                                                    QStringLiteral("test"), 2000));
    ASSERT_TRUE(switcher->isWatchingLoginSession());
    ASSERT_TRUE(switcher->switchOutputToCaptureDevice());
    ASSERT_TRUE(playthrough->running);

    // Another user takes the seat: our output goes back, the preview stops.
    ASSERT_TRUE(login.announceActive(false));
    ASSERT_TRUE(vktest::waitUntil([&] { return pulsetest::defaultSink() == QStringLiteral("speakers"); }, 5000));
    EXPECT_FALSE(playthrough->running);
    EXPECT_EQ(switcher->defaultDeviceBeforeUserSwitch(), m_speakers);

    // Back at the seat: switched in again, the preview plays again.
    ASSERT_TRUE(login.announceActive(true));
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return pulsetest::defaultSink() == QString::fromLatin1(plat::audio::kCaptureSinkName); }, 5000));
    EXPECT_TRUE(playthrough->running);
    EXPECT_EQ(switcher->defaultDeviceBeforeUserSwitch(), nullptr);
    ASSERT_TRUE(switcher->switchOutputToPreviousDefaultDevice(false));
}

// A process's start time is when it started, in clock ticks after boot, and
// stays what it was however much memory the process maps afterwards: a
// living switcher whose number is in the record must never look like a
// stranger that reused it.
TEST(AudioOutputGuardStartTime, IsTheStartAfterBootAndDoesNotMoveWithTheProcess)
{
    const std::optional<quint64> before = AudioOutputGuard::processStartTime(qint32(::getpid()));
    ASSERT_TRUE(before);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    ASSERT_GT(ticks, 0);
    QFile uptimeFile(QStringLiteral("/proc/uptime"));
    ASSERT_TRUE(uptimeFile.open(QIODevice::ReadOnly));
    const double uptime = uptimeFile.readAll().split(' ').value(0).toDouble();
    ASSERT_GT(uptime, 0.0);
    const double startedAfterBoot = double(*before) / double(ticks);
    EXPECT_LE(startedAfterBoot, uptime + 1.0);
    // This test program started less than ten minutes ago.
    EXPECT_GT(startedAfterBoot, uptime - 600.0);

    // 256 MiB more mapped and touched.
    constexpr std::size_t kBytes = std::size_t(256) << 20;
    void *block = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 1, kBytes);
    const std::optional<quint64> after = AudioOutputGuard::processStartTime(qint32(::getpid()));
    ::munmap(block, kBytes);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, *before);
    EXPECT_FALSE(AudioOutputGuard::processStartTime(-1));
}

// Whose record counts as abandoned: a process gone, a number reused by a
// process that started at another time, a record from an earlier boot; a
// record without a device puts the first real output back. The record
// lives in the state folder, and a clean exit while switched restores too.
TEST_F(SwitcherOutputTest, GuardTellsAbandonedRecordsByStartTimeAndBoot)
{
    const auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    const auto guard = std::make_shared<AudioOutputGuard>();
    qunsetenv("XDG_STATE_HOME");
    EXPECT_TRUE(guard->recordPath().startsWith(state.path() + QLatin1Char('/'))) << guard->recordPath().toStdString();

    // A living process of our own making, to stand for the switching one.
    const pid_t living = ::fork();
    if (living == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(living, 0);
    const auto livingStart = AudioOutputGuard::processStartTime(qint32(living));
    const QString boot = AudioOutputGuard::currentBootIdentifier();
    ASSERT_TRUE(livingStart);
    ASSERT_FALSE(boot.isEmpty());

    struct GuardCase
    {
        const char *what;
        quint64 start;
        QString boot;
        QString device;
        bool restored;
    };
    const GuardCase cases[] = {
        {"the process still runs", *livingStart, boot, QStringLiteral("speakers"), false},
        {"its number was reused", *livingStart + 1, boot, QStringLiteral("speakers"), true},
        {"written before a reboot", *livingStart, QStringLiteral("an-earlier-boot"), QStringLiteral("speakers"), true},
        {"no device was known", *livingStart + 1, boot, QString(), true},
    };
    for (const GuardCase &c : cases) {
        SCOPED_TRACE(c.what);
        m_capture->makeDefaultOutputDevice();
        ASSERT_TRUE(vktest::waitUntil(
            [&] { return pulsetest::defaultSink() == QString::fromLatin1(plat::audio::kCaptureSinkName); }, 5000));
        QDir().mkpath(QFileInfo(guard->recordPath()).path());
        {
            QFile file(guard->recordPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("pid=%1\nuid=%2\nstart=%3\nboot=%4\ndevice=%5\n")
                           .arg(living)
                           .arg(::getuid())
                           .arg(c.start)
                           .arg(c.boot, c.device)
                           .toUtf8());
        }
        ASSERT_TRUE(guard->currentRecord());
        EXPECT_EQ(guard->restoreAbandonedSwitch(), c.restored);
        EXPECT_EQ(bool(guard->currentRecord()), !c.restored);
        if (c.restored)
            EXPECT_NE(pulsetest::defaultSink(), QString::fromLatin1(plat::audio::kCaptureSinkName));
        else
            EXPECT_EQ(pulsetest::defaultSink(), QString::fromLatin1(plat::audio::kCaptureSinkName));
    }
    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);

    // Our own switch with no device to go back to is recorded all the same,
    // with our start and boot; quitting while switched puts the output back.
    m_capture->makeDefaultOutputDevice();
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return pulsetest::defaultSink() == QString::fromLatin1(plat::audio::kCaptureSinkName); }, 5000));
    guard->registerApp(qint32(::getpid()), qint32(::getuid()), QString());
    const auto own = guard->currentRecord();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->processStartTime, AudioOutputGuard::processStartTime(qint32(::getpid())).value_or(0));
    EXPECT_EQ(own->bootIdentifier, boot);
    EXPECT_TRUE(own->deviceUID.isEmpty());
    EXPECT_EQ(QFileInfo(state.path() + QLatin1Char('/') + QFileInfo(guard->recordPath()).dir().dirName()).permissions()
                  & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    EXPECT_FALSE(guard->restoreAbandonedSwitch()) << "we still run";
    EXPECT_TRUE(guard->restoreAtExit());
    EXPECT_NE(pulsetest::defaultSink(), QString::fromLatin1(plat::audio::kCaptureSinkName));
    EXPECT_FALSE(guard->currentRecord());
}
