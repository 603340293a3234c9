// The codec catalogue's rules and tables.
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"

#include "Platform/Capture/CaptureDeviceChangeNotifier.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

TEST(QLXAVSystemCatalogueTest, PresetListsInOrder)
{
    const auto &system = QLXAVSystem::sharedQLXAVSystem();
    const auto video = system.availableVideoSessionPresets();
    ASSERT_EQ(video.size(), 5);
    EXPECT_EQ(video[0].value(kQLXCaptureSessionPresetKey).toString(), plat::kVideoCodecH264);
    EXPECT_EQ(video[1].value(kQLXCaptureSessionPresetKey).toString(), "hvc1");
    EXPECT_EQ(video[1].value(kQLXCaptureSessionPresetInfo).toString(), "HEVC - Very intensive on CPU/Smallest File");
    const auto audio = system.availableAudioSessionPresets();
    ASSERT_EQ(audio.size(), 4);
    const QStringList order {kAudioCodecLow, kAudioCodecMed, kAudioCodecHigh, kAudioCodecPCM};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(audio[i].value(kQLXCaptureSessionPresetKey).toString(), order[i]);
    EXPECT_EQ(system.audioNameForCodecKey(kAudioCodecPCM), "PCM 48k");
    EXPECT_EQ(system.videoNameForCodecKey(plat::kVideoCodecJPEG), "Photo JPEG");
    EXPECT_TRUE(system.videoNameForCodecKey("nope").isNull());
    EXPECT_EQ(QLXAVSystem::presetDescription("nope"), "nope");
    EXPECT_EQ(QLXAVSystem::presetTip("nope"), "");
}

TEST(QLXAVSystemCatalogueTest, CodecChoiceAndBitRates)
{
    EXPECT_EQ(QLXAVSystem::validateCodecToUseWithRecordingSize(plat::kVideoCodecH264, QSizeF(3840, 2445)),
              plat::kVideoCodecH264);
    EXPECT_EQ(QLXAVSystem::validateCodecToUseWithRecordingSize(plat::kVideoCodecH264, QSizeF(3840, 2445.0001)),
              plat::kVideoCodecJPEG);
    EXPECT_EQ(QLXAVSystem::validateCodecToUseWithRecordingSize(plat::kVideoCodecProRes422, QSizeF(8000, 8000)),
              plat::kVideoCodecProRes422);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        QString codec;
        double quality;
        QSizeF size;
        double fps;
        double expected;
    };
    const Row rows[] = {
        {plat::kVideoCodecH264, 0.5, {1920, 1080}, 30, 20250000},
        {plat::kVideoCodecH264, 1.7, {0, 0}, 0, 40000000},
        {plat::kVideoCodecH264, -0.2, {0, 0}, 0, 500000},
        {plat::kVideoCodecH264, nan, {0, 0}, 0, 40000000},
        {"hvc1", 0.5, {1920, 1080}, 30, 40250000},
        {plat::kVideoCodecJPEG, 1.0, {1920, 1080}, 30, 238878720},
        {plat::kVideoCodecJPEG, 0.0, {1920, 1080}, 30, 15925248000.0 * (0.0011 + 0.0139 * std::pow(0.27, 10))},
        {plat::kVideoCodecProRes4444, 1.0, {1920, 1080}, 30, 15925248000.0 * 0.0234},
        {plat::kVideoCodecProRes4444, 1.0, {1280, 720}, 0, 32.0 * 921600 * 8 * 0.0353},
        {plat::kVideoCodecProRes4444, 1.0, {540, 648}, 1, 32.0 * 349920 * 8 * 0.038},
        {plat::kVideoCodecProRes422, 1.0, {1920, 1080}, 30, 15925248000.0 * 0.0159},
        {"other", 1.0, {1920, 1080}, 30, 10000},
    };
    for (const Row &row : rows)
        EXPECT_NEAR(QLXAVSystem::bitRateForFormat(row.codec, row.quality, row.size, row.fps), row.expected,
                    row.expected * 1e-9)
            << row.codec.toStdString() << " " << row.quality;
}

TEST(QLXAVSystemCatalogueTest, QualityTexts)
{
    const struct
    {
        QString codec;
        int quality;
        QString text;
    } rows[] = {
        {plat::kVideoCodecH264, 20, "Low (20%)"},
        {plat::kVideoCodecH264, 21, "Web (21%)"},
        {plat::kVideoCodecH264, 50, "Good (50%)"},
        {plat::kVideoCodecH264, 99, "Superb (99%)"},
        {plat::kVideoCodecH264, 100, "Spectacular (100%)"},
        {"hvc1", 70, "Great (70%)"},
        {plat::kVideoCodecProRes422, 50, "Fabulous quality 422"},
        {plat::kVideoCodecProRes4444, 50, "Utmost possible quality 4444"},
        {plat::kVideoCodecJPEG, 40, "40%"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(QLXAVSystem::describeVideoQuality(row.codec, row.quality), row.text) << row.quality;
}

TEST(QLXAVSystemCatalogueTest, ContainersAndSideFileNames)
{
    EXPECT_EQ(QLXAVSystem::containerForExtension("MP4"), plat::kFileTypeMPEG4);
    EXPECT_EQ(QLXAVSystem::containerForExtension("m4v"), plat::kFileTypeQuickTimeMovie);
    EXPECT_EQ(QLXAVSystem::containerForExtension(QString()), plat::kFileTypeQuickTimeMovie);
    EXPECT_EQ(QLXAVSystem::extensionForContainerType(plat::kFileTypeMPEG4), "mp4");
    EXPECT_EQ(QLXAVSystem::extensionForContainerType(kFileTypeAppleM4A), "m4a");
    EXPECT_TRUE(QLXAVSystem::extensionForContainerType("unknown").isEmpty());
    EXPECT_EQ(QLXAVSystem::fixExtensionForContainerType("unknown", "/m/a.mov"), "/m/a.mov");
    EXPECT_EQ(QLXAVSystem::fixExtensionForContainerType(plat::kFileTypeMPEG4, "/m/a.mov"), "/m/a.mp4");
    EXPECT_EQ(QLXAVSystem::fixExtensionForContainerType(plat::kFileTypeMPEG4, "/m/a.MP4"), "/m/a.mp4");
    EXPECT_EQ(QLXAVSystem::iosMovieURLFromNormalURL("/movies/Rec 1.mov"), "/movies/Rec 1-ios.m4v");
    EXPECT_EQ(QLXAVSystem::uniqueNamedURLFor("/movies/take.mp4", "a/b*c"), "/movies/take-a_b_c.m4v");
}

TEST(QLXAVSystemCatalogueTest, EncoderProbesAnswerOnceAndConsistently)
{
    // libx264 and libx265 are installed here and count as real-time encoders.
    EXPECT_TRUE(QLXAVSystem::sharedQLXAVSystem().canPerformHardwareH264Compression());
    EXPECT_EQ(QLXAVSystem::canPerformHardwareHEVCCompression(), QLXAVSystem::canPerformHardwareHEVCCompression());
    EXPECT_TRUE(QLXAVSystem::canPerformSoftwareHEVCCompression());
    EXPECT_FALSE(QLXAVSystem::canOptInToSeeingiOSDevicesAsCameras());
}

} // namespace

// A capture device coming or going makes the shared catalogue announce its
// four device keys, in order, on the main thread.
TEST(QLXAVSystemDevicesTest, DeviceNoticesAnnounceTheDeviceKeysInOrder)
{
    auto &system = QLXAVSystem::sharedQLXAVSystem();
    const QStringList keys {QStringLiteral("availableInputVideoDevices"), QStringLiteral("availableInputAudioDevices"),
                            QStringLiteral("availableOutputAudioDevices"), QStringLiteral("availableiOSDevices")};
    QStringList announced;
    std::vector<plat::ObservationToken> tokens;
    for (const QString &key : keys)
        tokens.push_back(system.observe(key, {}, [&announced, key](const plat::KeyValueChange &) {
            EXPECT_TRUE(plat::DispatchQueue::isMainThread());
            announced.push_back(key);
        }));
    plat::NotificationCenter::defaultCenter().post(plat::kCaptureDeviceWasConnectedNotification);
    ASSERT_TRUE(vktest::waitUntil([&] { return announced.size() >= 4; }, 5000));
    EXPECT_EQ(announced, keys);
    plat::NotificationCenter::defaultCenter().post(plat::kCaptureDeviceWasDisconnectedNotification);
    ASSERT_TRUE(vktest::waitUntil([&] { return announced.size() >= 8; }, 5000));
    EXPECT_EQ(announced.mid(4), keys);
    for (plat::ObservationToken &token : tokens)
        token.cancel();
}

// The device lists: cameras and muxed devices by media type (no muxed ones
// here), sound inputs as capture devices, with the application-audio
// capture devices only in the list that includes them.
TEST(QLXAVSystemDevicesTest, DeviceListsAreCaptureDevicesOfTheirKind)
{
    VK_REQUIRE_PULSE();
    const auto &system = QLXAVSystem::sharedQLXAVSystem();
    EXPECT_TRUE(QLXAVSystem::availableiOSDevices().empty());
    for (const plat::CaptureDevicePtr &camera : QLXAVSystem::availableInputVideoDevices())
        EXPECT_EQ(camera->mediaType(), plat::CaptureMediaType::Video);
    const auto filtered = QLXAVSystem::availableInputAudioDevices();
    ASSERT_FALSE(filtered.empty()) << "the test server's microphone is a capture device";
    const auto all = system.availableInputVideoDevicesIncludingSF2ch();
    EXPECT_GE(all.size(), filtered.size());
    for (const plat::CaptureDevicePtr &device : filtered) {
        EXPECT_EQ(device->mediaType(), plat::CaptureMediaType::Audio);
        EXPECT_NE(std::find(all.begin(), all.end(), device), all.end()) << device->uniqueID().toStdString();
    }
}
