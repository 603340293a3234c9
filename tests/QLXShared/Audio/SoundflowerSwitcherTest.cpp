// Switching the default output to the capture device and back.
#include "QLXShared/Source/Audio/SoundflowerSwitcher.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareDevice.h"
#include "tests/QLXShared/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Switches to the product's capture device, as the output-switching library does.
class CaptureDeviceSwitcher : public SoundflowerSwitcher
{
public:
    AudioDevice::Ptr defaultCaptureDevice() override { return AudioDevice::VortiqAudioCaptureDevice(); }
    void init() override { initAndObserveForAppTermination(false); }
};

std::shared_ptr<SoundflowerSwitcher> makeSwitcher()
{
    auto switcher = std::make_shared<CaptureDeviceSwitcher>();
    switcher->init();
    return switcher;
}

class SoundflowerSwitcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_PULSE();
        m_restorer = std::make_unique<pulsetest::DefaultSinkRestorer>();
        ASSERT_TRUE(pulsetest::setDefaultSink(QStringLiteral("speakers")));
        m_speakers = audiotest::waitForDevice(QStringLiteral("speakers"));
        ASSERT_TRUE(vktest::waitUntil([&] { return AudioDevice::defaultOutputDevice() == m_speakers; }, 5000));
    }
    void TearDown() override { m_restorer.reset(); }

    std::unique_ptr<pulsetest::ScopedModule> loadCaptureDevice()
    {
        auto module = std::make_unique<pulsetest::ScopedModule>(
            pulsetest::nullSinkArguments(QString::fromLatin1(plat::audio::kCaptureSinkName)));
        m_capture = audiotest::waitForDevice(QString::fromLatin1(plat::audio::kCaptureDeviceUID));
        return module;
    }

    std::unique_ptr<pulsetest::DefaultSinkRestorer> m_restorer;
    AudioDevice::Ptr m_speakers;
    AudioDevice::Ptr m_capture;
};

} // namespace

TEST_F(SoundflowerSwitcherTest, WithoutCaptureDeviceNothingSwitches)
{
    auto switcher = makeSwitcher();
    EXPECT_FALSE(switcher->canSwitch());
    EXPECT_FALSE(switcher->switchOutputToCaptureDevice());
    EXPECT_FALSE(switcher->switchOutputToPreviousDefaultDevice(true));
    EXPECT_EQ(pulsetest::defaultSink(), QStringLiteral("speakers"));
}

TEST_F(SoundflowerSwitcherTest, SwitchesToTheCaptureDeviceAndBack)
{
    const auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    m_capture->setMuted(true);
    m_capture->setVolume(0.3f);
    auto switcher = makeSwitcher();
    ASSERT_TRUE(switcher->canSwitch());
    EXPECT_FALSE(switcher->isSwitched());
    EXPECT_FALSE(switcher->switchOutputToPreviousDefaultDevice()) << "not switched, not forced";

    ASSERT_TRUE(switcher->switchOutputToCaptureDevice());
    EXPECT_EQ(pulsetest::defaultSink(), QString::fromLatin1(plat::audio::kCaptureSinkName));
    EXPECT_TRUE(switcher->isSwitched());
    EXPECT_TRUE(switcher->shouldSwitchBackToDefault());
    EXPECT_EQ(switcher->deviceBeforeSwitch(), m_speakers);
    EXPECT_FALSE(m_capture->muted());
    CAAudioHardwareDevice *hardware = m_capture->coreAudioDevice();
    for (quint32 element = 0; element <= 2; ++element) {
        EXPECT_NEAR(hardware->GetVolumeControlScalarValue(element, 0), 1.0f, 1e-4) << element;
        EXPECT_NEAR(hardware->GetVolumeControlScalarValue(element, 1), 1.0f, 1e-4) << element;
    }

    EXPECT_TRUE(switcher->switchOutputToCaptureDevice()) << "a second switch is ignored";
    EXPECT_EQ(switcher->deviceBeforeSwitch(), m_speakers);

    ASSERT_TRUE(switcher->switchOutputToPreviousDefaultDevice());
    EXPECT_EQ(pulsetest::defaultSink(), QStringLiteral("speakers"));
    EXPECT_FALSE(switcher->shouldSwitchBackToDefault());
    EXPECT_TRUE(switcher->switchOutputToPreviousDefaultDevice(true)) << "forced, it switches back anyway";
}

TEST_F(SoundflowerSwitcherTest, RememberedCaptureDeviceNeverEndsSwitchedBack)
{
    const auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    const QString builtInName = pulsetest::uniqueName(QStringLiteral("switcher_builtin"));
    pulsetest::ScopedModule builtIn(pulsetest::remapSinkArguments(builtInName, QStringLiteral("speakers")));
    const AudioDevice::Ptr builtInDevice = audiotest::waitForDevice(builtInName);
    ASSERT_TRUE(builtInDevice);

    // A process that starts while the output is left on the capture device
    // remembers the built-in output.
    m_capture->makeDefaultOutputDevice();
    auto switcher = makeSwitcher();
    EXPECT_EQ(switcher->deviceBeforeSwitch(), builtInDevice);

    // Remembering the capture device itself: switching back ends on the
    // built-in output, not on the capture device.
    switcher->setDeviceToSwitchTo(m_capture);
    ASSERT_TRUE(switcher->switchOutputToPreviousDefaultDevice());
    EXPECT_EQ(pulsetest::defaultSink(), builtInName);
    EXPECT_FALSE(switcher->isSwitched());
    EXPECT_EQ(switcher->deviceBeforeSwitch(), builtInDevice);

    // Already on the capture device with it remembered: the switch starts
    // afresh from the built-in output and really ends on the capture device.
    m_capture->makeDefaultOutputDevice();
    switcher->setDeviceToSwitchTo(m_capture);
    ASSERT_TRUE(switcher->switchOutputToCaptureDevice());
    EXPECT_TRUE(switcher->isSwitched());
    EXPECT_EQ(switcher->deviceBeforeSwitch(), builtInDevice);
}

TEST_F(SoundflowerSwitcherTest, RememberedCaptureDeviceWithoutBuiltInOutputRefuses)
{
    const auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    auto switcher = makeSwitcher();
    ASSERT_TRUE(switcher->switchOutputToCaptureDevice());
    switcher->setDeviceToSwitchTo(m_capture);
    EXPECT_FALSE(switcher->switchOutputToPreviousDefaultDevice());
    EXPECT_TRUE(switcher->isSwitched());
}

TEST_F(SoundflowerSwitcherTest, CaptureDeviceGoingAwayPutsTheOutputBack)
{
    auto module = loadCaptureDevice();
    ASSERT_TRUE(m_capture);
    auto switcher = makeSwitcher();
    // The capture device and whether a switch is possible are keys observers
    // read: the preset views follow "captureDevice".
    EXPECT_EQ(plat::Observable::observableFromValue(switcher->valueForKey(QStringLiteral("captureDevice"))),
              switcher->captureDevice().get());
    EXPECT_TRUE(switcher->captureDevice());
    EXPECT_EQ(switcher->valueForKey(QStringLiteral("canSwitch")), QVariant(true));
    std::vector<plat::KeyValueChange> deviceChanges;
    std::vector<plat::KeyValueChange> canSwitchChanges;
    auto deviceToken = switcher->observe(QStringLiteral("captureDevice"), plat::ObservingOption::New,
                                         [&](const plat::KeyValueChange &c) { deviceChanges.push_back(c); });
    auto canSwitchToken = switcher->observe(QStringLiteral("canSwitch"), plat::ObservingOption::New,
                                            [&](const plat::KeyValueChange &c) { canSwitchChanges.push_back(c); });
    ASSERT_TRUE(switcher->switchOutputToCaptureDevice());
    module.reset();
    ASSERT_TRUE(vktest::waitUntil([&] { return !switcher->canSwitch(); }, 10000));
    EXPECT_EQ(pulsetest::defaultSink(), QStringLiteral("speakers"));
    ASSERT_FALSE(deviceChanges.empty());
    EXPECT_FALSE(plat::Observable::observableFromValue(deviceChanges.back().newValue));
    ASSERT_FALSE(canSwitchChanges.empty());
    EXPECT_EQ(canSwitchChanges.back().newValue, QVariant(false));
}

TEST_F(SoundflowerSwitcherTest, DeviceChangesWithoutACaptureDeviceLeaveTheOutputAlone)
{
    // A switcher that never had a capture device, as in a program started
    // without the capture driver; the user then picks another output, and
    // the device list changes twice (a device comes and goes).
    auto switcher = makeSwitcher();
    ASSERT_FALSE(switcher->canSwitch());
    const QString chosenName = pulsetest::uniqueName(QStringLiteral("switcher_chosen"));
    pulsetest::ScopedModule chosen(pulsetest::nullSinkArguments(chosenName));
    ASSERT_TRUE(audiotest::waitForDevice(chosenName));
    ASSERT_TRUE(pulsetest::setDefaultSink(chosenName));
    const QString passingName = pulsetest::uniqueName(QStringLiteral("switcher_passing"));
    {
        pulsetest::ScopedModule passing(pulsetest::nullSinkArguments(passingName));
        ASSERT_TRUE(audiotest::waitForDevice(passingName));
    }
    ASSERT_TRUE(vktest::waitUntil([&] { return !AudioDevice::deviceForCoreAudioUID(passingName); }, 10000));
    // Let the notification queue deliver both changes to the switcher.
    vktest::spinEventLoop(300);
    EXPECT_EQ(pulsetest::defaultSink(), chosenName);
    EXPECT_FALSE(switcher->canSwitch());
}

TEST_F(SoundflowerSwitcherTest, SharedSwitcherClassIsDecidedByTheFirstRequest)
{
    SoundflowerSwitcher::releaseSharedSwitcher();
    const auto first = SoundflowerSwitcher::sharedSwitcherOfClass<CaptureDeviceSwitcher>();
    EXPECT_TRUE(std::dynamic_pointer_cast<CaptureDeviceSwitcher>(first));
    EXPECT_EQ(SoundflowerSwitcher::sharedSwitcher(), first);
    SoundflowerSwitcher::releaseSharedSwitcher();
    EXPECT_NE(SoundflowerSwitcher::sharedSwitcher(), first);
    SoundflowerSwitcher::releaseSharedSwitcher();
}
