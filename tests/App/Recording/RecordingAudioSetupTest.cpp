// Application sound from a preset on the test PulseAudio server: the default
// output switched to the capture sink once for a display preset that records
// application sound and back for one that does not, the capture object's
// application-sound input attached and detached, volumes and click sounds.
#include "Presets/Preset.h"
#include "Recording/RecordingAudioSetup.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "VortiqAudioCapture/Source/AudioDeviceSwitcher.h"
#include "VortiqAudioCapture/Source/AudioOutputGuard.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"

#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/support/VkTest.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

TEST(RecordingAudioSetup, SystemSoundSwitchesTheOutputOnceAndBack)
{
    const QString captureSink = QString::fromLatin1(plat::audio::kCaptureSinkName);
    const QString ownSink = pulsetest::uniqueName(QStringLiteral("vk_audio_setup_out"));
    const QString ownModule = pulsetest::pactl(QStringList {QStringLiteral("load-module")}
                                               + pulsetest::nullSinkArguments(ownSink, 2, QStringLiteral("Setup_Out")));
    ASSERT_FALSE(ownModule.isEmpty());
    QString captureModule;
    if (!pulsetest::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
             .contains(captureSink))
        captureModule = pulsetest::pactl(QStringList {QStringLiteral("load-module")}
                                         + pulsetest::nullSinkArguments(captureSink));
    ASSERT_TRUE(pulsetest::setDefaultSink(ownSink));
    AudioDevice::useTheNewVortiqAudioCaptureDevicePleaseFallback(false);
    ASSERT_TRUE(vktest::waitUntil([] { return bool(AudioDevice::VortiqAudioCaptureDevice()); }, 10000));

    QTemporaryDir guardFolder;
    auto switcher = std::make_shared<AudioDeviceSwitcher>();
    switcher->setDaemonConnection(std::make_shared<AudioOutputGuard>(guardFolder.path()));
    switcher->init();
    std::shared_ptr<QLXAVCaptureImpl> session = QLXAVFoundationSession::createSession();
    ASSERT_TRUE(session);

    RecordingAudioSetup setup;
    setup.setAudioDeviceSwitcher(switcher);
    setup.setRecordingSession(session);
    int presented = 0;
    setup.setErrorPresenter([&presented](const plat::ErrorPtr &) { ++presented; });

    auto display = Preset::initWithName(QStringLiteral("Display"));
    display->setCaptureFromDisplay(true);
    display->setRecordApplicationAudio(true);
    display->setMonitorApplicationAudio(false);
    display->setApplicationAudioVolume(0.5f);
    EXPECT_TRUE(RecordingAudioSetup::recordsSystemSound(display.get()));
    EXPECT_FALSE(RecordingAudioSetup::recordsIOSSound(display.get()));

    // Applied twice: switched once, the output before the switch kept.
    setup.setupAudioForRecordingWithPreset(display);
    setup.setRecordApplicationAudioForPreset(display);
    EXPECT_TRUE(switcher->isSwitched());
    EXPECT_TRUE(vktest::waitUntil([&] { return pulsetest::defaultSink() == captureSink; }, 5000));
    ASSERT_TRUE(switcher->deviceBeforeSwitch());
    EXPECT_EQ(switcher->deviceBeforeSwitch()->deviceName(), QStringLiteral("Setup_Out"));
    EXPECT_TRUE(
        vktest::waitUntil([&] { return session->audioDeviceForSession(kTrackNameApplicationAudio) != nullptr; }, 10000))
        << "the application sound input is attached";
    EXPECT_FLOAT_EQ(session->applicationAudioVolume(), 0.5f);
    EXPECT_TRUE(setup.mouseClickSoundsEnabled());
    setup.setRecordingPreset(display);
    EXPECT_EQ(setup.iosDeviceLevels(), 0.0f) << "a display preset has no iOS level";

    // A preset without a display and without an iOS device records no
    // application sound: the output goes back and the input is detached.
    auto noDisplay = Preset::initWithName(QStringLiteral("Camera only"));
    noDisplay->setCaptureFromDisplay(false);
    noDisplay->setRecordApplicationAudio(true);
    EXPECT_FALSE(RecordingAudioSetup::recordsIOSSound(noDisplay.get()));
    setup.setRecordApplicationAudioForPreset(noDisplay);
    EXPECT_FALSE(switcher->isSwitched());
    EXPECT_TRUE(vktest::waitUntil([&] { return pulsetest::defaultSink() == ownSink; }, 5000));
    EXPECT_TRUE(
        vktest::waitUntil([&] { return session->audioDeviceForSession(kTrackNameApplicationAudio) == nullptr; }, 10000))
        << "the application sound input is detached";

    // Switched again, then turned off: back on the user's output, no clicks.
    setup.setRecordApplicationAudioForPreset(display);
    EXPECT_TRUE(switcher->isSwitched());
    setup.turnOffAudioPlaythrough();
    EXPECT_FALSE(switcher->isSwitched());
    EXPECT_TRUE(vktest::waitUntil([&] { return pulsetest::defaultSink() == ownSink; }, 5000));
    EXPECT_FALSE(setup.mouseClickSoundsEnabled());
    setup.setupAudioForRecordingWithPreset(nullptr);
    EXPECT_FALSE(switcher->isSwitched()) << "no preset does nothing";
    EXPECT_FALSE(setup.mouseClickSoundsEnabled());
    EXPECT_EQ(presented, 0);

    session->cleanUp();
    pulsetest::pactl({QStringLiteral("unload-module"), ownModule});
    if (!captureModule.isEmpty())
        pulsetest::pactl({QStringLiteral("unload-module"), captureModule});
}
