// Pushing a preset into the capture object: the writer inputs of each preset
// state, the capture frame duration never longer than a tenth of a second,
// the start settings, and the screen step on the test X server.
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Recording/RecordingSessionSetup.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"

#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <gtest/gtest.h>

TEST(RecordingSessionSetup, WriterInputsAndFrameDurationFollowThePreset)
{
    auto preset = Preset::initWithName(QStringLiteral("Session"));
    preset->setCaptureFromDisplay(true);
    preset->setSelectedVideoCaptureFrameRate(30);
    preset->setSelectedOutputVideoFrameRate(30);
    preset->setRecordApplicationAudio(false);
    preset->setRecordAudioInputDevice(false);
    ASSERT_FALSE(preset->outputFrameRateIsDifferentToCaptureFrameRate());
    EXPECT_EQ(RecordingSessionSetup::writerOutputSetupMask(*preset), 2);
    preset->setRecordApplicationAudio(true);
    EXPECT_EQ(RecordingSessionSetup::writerOutputSetupMask(*preset), 10);
    preset->setRecordAudioInputDevice(true);
    if (!preset->selectedAudioInputAudioDevice())
        EXPECT_EQ(RecordingSessionSetup::writerOutputSetupMask(*preset), 10) << "no microphone without a device";
    else
        EXPECT_EQ(RecordingSessionSetup::writerOutputSetupMask(*preset), 26);
    EXPECT_EQ(RecordingSessionSetup::captureFrameDuration(*preset), preset->videoCaptureFrameDuration());
    EXPECT_NEAR(RecordingSessionSetup::captureFrameDuration(*preset).seconds(), 1.0 / 30, 1e-6);

    // A slow capture is clipped to ten frames a second.
    preset->setSelectedVideoCaptureFrameRate(5);
    EXPECT_NEAR(RecordingSessionSetup::captureFrameDuration(*preset).seconds(), 0.1, 1e-9);

    // A movie played at another rate than captured: video only.
    preset->setSelectedVideoCaptureFrameRate(10);
    preset->setSelectedOutputVideoFrameRate(30);
    ASSERT_TRUE(preset->outputFrameRateIsDifferentToCaptureFrameRate());
    EXPECT_EQ(RecordingSessionSetup::writerOutputSetupMask(*preset), 2);
}

TEST(RecordingSessionSetup, TheScreenStepSetsTheDisplayAndReportsOnMain)
{
    auto preset = Preset::initWithName(QStringLiteral("Screen"));
    preset->setCaptureFromDisplay(true);
    preset->setSelectedVideoCaptureFrameRate(5);
    preset->setSelectedOutputVideoFrameRate(5);
    preset->setSelectedArea(QRectF(0, 0, 320, 240));
    preset->setRecordApplicationAudio(true);
    ASSERT_TRUE(preset->selectedScreen());
    std::shared_ptr<QLXAVCaptureImpl> session = QLXAVFoundationSession::createSession();
    ASSERT_TRUE(session);

    RecordingSessionSetup::applyStartSettings(*session, *preset);
    EXPECT_EQ(session->requiredTrackNameToBeginWriting(), QStringLiteral("screen"));
    EXPECT_FALSE(session->recordMouseCursor());

    struct Report
    {
        int calls = 0;
        bool success = false;
        bool onMain = false;
    };
    auto report = std::make_shared<Report>();
    const auto handler = [report](bool success, const plat::ErrorPtr &) {
        ++report->calls;
        report->success = success;
        report->onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    RecordingSessionSetup::setRecordingSessionScreenForPreset(session, preset, true,
                                                              VortiqKelvanePreferences::defaultController(), handler);
    ASSERT_TRUE(vktest::waitUntil([&] { return report->calls > 0; }, 15000));
    EXPECT_TRUE(report->success);
    EXPECT_TRUE(report->onMain);
    EXPECT_DOUBLE_EQ(session->frameTimestampMultiplier(), 1.0);

    // The picture of an iOS device: the display is detached.
    preset->setCaptureFromDisplay(false);
    RecordingSessionSetup::applyStartSettings(*session, *preset);
    EXPECT_EQ(session->requiredTrackNameToBeginWriting(), QStringLiteral("iOSVideo"));
    *report = Report();
    RecordingSessionSetup::setRecordingSessionScreenForPreset(session, preset, true,
                                                              VortiqKelvanePreferences::defaultController(), handler);
    ASSERT_TRUE(vktest::waitUntil([&] { return report->calls > 0; }, 15000));
    EXPECT_TRUE(report->success);
    EXPECT_EQ(report->calls, 1);

    // The iOS step without a device: a preview succeeds with the source
    // cleared; a recording cannot start.
    ASSERT_FALSE(preset->selectedIOSDevice());
    preset->setSelectedVideoCaptureFrameRate(25.0f);
    *report = Report();
    RecordingSessionSetup::setRecordingSessionIOSDeviceForPreset(session, preset, false, {}, handler);
    ASSERT_TRUE(vktest::waitUntil([&] { return report->calls > 0; }, 15000));
    EXPECT_TRUE(report->success);
    EXPECT_EQ(session->expectediOSCaptureFrameRateHint(), 25u) << "the device's rate, as the preset captures";
    QString message;
    report->calls = 0;
    RecordingSessionSetup::setRecordingSessionIOSDeviceForPreset(
        session, preset, true, {}, [&](bool success, const plat::ErrorPtr &error) {
            ++report->calls;
            report->success = success;
            message = error ? error->localizedDescription() : QString();
        });
    EXPECT_EQ(report->calls, 1);
    EXPECT_FALSE(report->success);
    EXPECT_EQ(message, QStringLiteral("Unable to find connected iOS device to record from."));
    preset->setCaptureFromDisplay(true);
    *report = Report();
    RecordingSessionSetup::setRecordingSessionIOSDeviceForPreset(session, preset, true, {}, handler);
    ASSERT_TRUE(vktest::waitUntil([&] { return report->calls > 0; }, 15000));
    EXPECT_TRUE(report->success) << "a display preset only clears the iOS source";
    EXPECT_EQ(session->expectediOSCaptureFrameRateHint(), 0u);

    // No camera recorded: the camera source is cleared, reported once.
    preset->setRecordCamera(false);
    *report = Report();
    RecordingSessionSetup::setRecordingSessionCameraForPreset(session, preset, true,
                                                              VortiqKelvanePreferences::defaultController(), handler);
    ASSERT_TRUE(vktest::waitUntil([&] { return report->calls > 0; }, 15000));
    EXPECT_TRUE(report->success);
    EXPECT_EQ(report->calls, 1);

    // The writer settings of both sound tracks are fully specified.
    preset->setRecordAudioInputDevice(true);
    preset->setRecordApplicationAudio(true);
    plat::ErrorPtr error;
    EXPECT_FALSE(preset->outputAudioSettingsDictionaryForAVF().isEmpty());
    EXPECT_TRUE(RecordingSessionSetup::setupRecordingSessionMicAudioSettings(*session, *preset, &error))
        << (error ? error->localizedDescription().toStdString() : std::string());
    preset->setRecordAudioInputDevice(false);
    preset->setRecordApplicationAudio(false);
    EXPECT_TRUE(RecordingSessionSetup::setupRecordingSessionMicAudioSettings(*session, *preset, &error));
    session->cleanUp();
}
