// Output settings of the recorder's inputs, and what registration refuses.
#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <QtCore/QFile>
#include <QtCore/QRectF>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::shared_ptr<QLXAVAssetWriterRecorder> makeRecorder(const QTemporaryDir &dir, const QString &name = "movie.mov")
{
    return std::make_shared<QLXAVAssetWriterRecorder>(dir.filePath(name));
}

TEST(QLXAVRecorderSettingsTest, AudioSettingsPerPreset)
{
    const QVariantMap pcm = QLXAVAssetWriterRecorder::audioSettingsForPreset(kAudioCodecPCM);
    EXPECT_EQ(pcm.value(plat::kAudioFormatIDKey).toUInt(), plat::kAudioFormatIDLinearPCM);
    EXPECT_EQ(pcm.value(plat::kAudioSampleRateKey).toDouble(), 48000.0);
    EXPECT_EQ(pcm.value(plat::kAudioLinearPCMBitDepthKey).toInt(), 32);
    EXPECT_TRUE(pcm.value(plat::kAudioLinearPCMIsFloatKey).toBool());
    EXPECT_FALSE(pcm.value(plat::kAudioLinearPCMIsBigEndianKey).toBool());
    EXPECT_FALSE(pcm.value(plat::kAudioLinearPCMIsNonInterleavedKey).toBool());
    EXPECT_FALSE(pcm.contains(plat::kAudioEncoderBitRateKey));
    const struct
    {
        QString preset;
        int bitRate;
    } aac[] = {{kAudioCodecLow, 64000}, {kAudioCodecMed, 128000}, {kAudioCodecHigh, 256000}, {"unknown", 128000}};
    for (const auto &row : aac) {
        const QVariantMap settings = QLXAVAssetWriterRecorder::audioSettingsForPreset(row.preset);
        EXPECT_EQ(settings.value(plat::kAudioFormatIDKey).toUInt(), plat::kAudioFormatIDMPEG4AAC)
            << row.preset.toStdString();
        EXPECT_EQ(settings.value(plat::kAudioSampleRateKey).toDouble(), 44100.0);
        EXPECT_EQ(settings.value(plat::kAudioEncoderBitRateKey).toInt(), row.bitRate);
    }
    EXPECT_EQ(QLXAVAssetWriterRecorder::audioFormatForAVFPresetString(kAudioCodecPCM), plat::kAudioFormatIDLinearPCM);
    EXPECT_EQ(QLXAVAssetWriterRecorder::audioFormatForAVFPresetString(kAudioCodecHigh), plat::kAudioFormatIDMPEG4AAC);
}

TEST(QLXAVRecorderSettingsTest, VideoSettingsAndCompressionProperties)
{
    QTemporaryDir dir;
    auto recorder = makeRecorder(dir);
    const QVariantMap tagged = recorder->videoSettingsForSize(QSizeF(127.9, 64), plat::kVideoScalingModeResizeAspect,
                                                              QVariantMap(),
                                                              QLXAVAssetWriterRecorder::kColourTypeITU709);
    EXPECT_EQ(tagged.value(plat::kVideoWidthKey).toInt(), 127);
    EXPECT_EQ(tagged.value(plat::kVideoCodecKey).toString(), plat::kVideoCodecJPEG) << "default codec";
    EXPECT_EQ(tagged.value(plat::kVideoColorPropertiesKey).toMap().value(plat::kVideoYCbCrMatrixKey).toString(),
              plat::kVideoColor_ITU_R_709_2);
    EXPECT_FALSE(tagged.contains(plat::kVideoCompressionPropertiesKey));
    EXPECT_FALSE(recorder->videoSettingsForSize(QSizeF(64, 64), QString(), QVariantMap(), 1)
                     .contains(plat::kVideoColorPropertiesKey));

    struct Row
    {
        const char *label;
        QString codec;
        QVariantMap parameters;
        QString key;
        QVariant expected; // invalid: the key is absent
    };
    const Row rows[] = {
        {"jpeg quality clamps up", plat::kVideoCodecJPEG, {{kAWRParameterQuality, 1.7}}, plat::kVideoQualityKey, 1.0},
        {"jpeg quality clamps down",
         plat::kVideoCodecJPEG,
         {{kAWRParameterQuality, -0.2}},
         plat::kVideoQualityKey,
         0.0},
        {"no quality, no bit rate", plat::kVideoCodecH264, {}, plat::kVideoAverageBitRateKey, QVariant()},
        {"h264 bit rate",
         plat::kVideoCodecH264,
         {{kAWRParameterQuality, 0.5}},
         plat::kVideoAverageBitRateKey,
         20250000.0},
        {"h264 profile",
         plat::kVideoCodecH264,
         {{kAWRParameterQuality, 0.5}},
         plat::kVideoProfileLevelKey,
         plat::kVideoProfileLevelH264HighAutoLevel},
        {"h264 frame rate",
         plat::kVideoCodecH264,
         {{kAWRParameterQuality, 0.5}, {kAWRParameterExpectedSourceFrameRate, 60.0}},
         plat::kVideoExpectedSourceFrameRateKey,
         60.0},
        {"hevc main with an encoder",
         plat::kVideoCodecHEVC,
         {{kAWRParameterQuality, 0.5}},
         plat::kVideoProfileLevelKey,
         plat::kVideoProfileLevelHEVCMainAutoLevel},
        {"prores ignores quality",
         plat::kVideoCodecProRes422,
         {{kAWRParameterQuality, 0.5}},
         plat::kVideoQualityKey,
         QVariant()},
        {"aperture that is no rectangle",
         plat::kVideoCodecJPEG,
         {{kAWRParameterCleanAperture, "0 0 10 10"}},
         plat::kVideoCleanApertureKey,
         QVariant()},
    };
    for (const Row &row : rows) {
        recorder->setVideoPreset(row.codec);
        const QVariantMap properties = recorder->createVideoCompressionPropertiesFromAdditionalParams(row.parameters);
        if (row.expected.isValid())
            EXPECT_EQ(properties.value(row.key), row.expected) << row.label;
        else
            EXPECT_FALSE(properties.contains(row.key)) << row.label;
    }
    recorder->setVideoPreset(plat::kVideoCodecH264);
    const QVariantMap apertureOnly = recorder->createVideoCompressionPropertiesFromAdditionalParams(
        {{kAWRParameterCleanAperture, QRectF(2, 4, 100, 50)}});
    ASSERT_EQ(apertureOnly.size(), 1);
    const QVariantMap aperture = apertureOnly.value(plat::kVideoCleanApertureKey).toMap();
    EXPECT_EQ(aperture.value(plat::kVideoCleanApertureWidthKey).toDouble(), 100.0);
    EXPECT_EQ(aperture.value(plat::kVideoCleanApertureVerticalOffsetKey).toDouble(), 4.0);
}

TEST(QLXAVRecorderSettingsTest, DefaultChannelLayouts)
{
    using namespace plat::audio;
    struct Row
    {
        quint32 format;
        quint32 channels;
        quint32 expectedTag; // 0 with expectedSize 0: none
        quint64 expectedSize;
    };
    const Row rows[] = {
        {plat::kAudioFormatIDMPEG4AAC, 2, kChannelLayoutTagStereo, 12},
        {plat::kAudioFormatIDMPEG4AAC, 6, kChannelLayoutTagMPEG_5_1_A, 12},
        {plat::kAudioFormatIDMPEG4AAC, 10, 0, 0},
        {plat::kAudioFormatIDLinearPCM, 10, kChannelLayoutTagUseChannelDescriptions, channelLayoutByteSize(10)},
        {plat::kAudioFormatIDLinearPCM, 0, kChannelLayoutTagStereo, 12},
        {plat::kAudioFormatIDLinearPCM, 65, 0, 0},
    };
    for (const Row &row : rows) {
        ChannelLayout *layout = nullptr;
        plat::ErrorPtr error;
        const quint64 size = QLXAVAssetWriterRecorder::createDefaultAudioLayout(&layout, row.format, row.channels,
                                                                                &error);
        EXPECT_EQ(size, row.expectedSize) << row.channels;
        if (size) {
            EXPECT_EQ(layout->channelLayoutTag, row.expectedTag);
        } else {
            EXPECT_EQ(layout, nullptr);
            EXPECT_TRUE(error);
        }
        std::free(layout);
    }
}

TEST(QLXAVRecorderSetupTest, LocationChecksNeverRemoveTheUsersFile)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("mine.mov");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("user data");
    }
    try {
        QLXAVAssetWriterRecorder recorder(existing);
        FAIL() << "an existing file must not be replaced";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), "QLXAVAssetWriter");
        EXPECT_TRUE(exception.reason().contains("Please check that this is a valid filesystem location"));
    }
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("user data"));

    try {
        QLXAVAssetWriterRecorder recorder(dir.filePath("no/such/folder/movie.mov"));
        FAIL() << "a missing folder cannot hold a movie";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), "QLXAVAssetWriter");
        EXPECT_TRUE(exception.reason().contains("is this a valid filepath?"));
    }
    EXPECT_THROW(QLXAVAssetWriterRecorder(dir.filePath("movie.avi"), QStringLiteral("avi")), plat::Exception);
    EXPECT_FALSE(QFile::exists(dir.filePath("movie.avi")));
}

TEST(QLXAVRecorderSetupTest, RegistrationRefusalsAndSizes)
{
    QTemporaryDir dir;
    auto recorder = makeRecorder(dir);
    plat::ErrorPtr error;
    ASSERT_TRUE(recorder->addVideoInput(QSizeF(1280, 720), kTrackNameScreenInput, 1.0, &error));
    EXPECT_FALSE(recorder->addVideoInput(QSizeF(1280, 720), kTrackNameScreenInput, 1.0, &error));
    EXPECT_EQ(error->localizedDescription(), "An input with name screen already exists");
    EXPECT_EQ(error->domain(), "QLXAVAssetWriterRecorder");

    EXPECT_FALSE(recorder->addVideoInput(QSizeF(0, 100), kTrackNameCamera, 1.0, &error));
    EXPECT_EQ(error->domain(), v3AppErrorDomain);
    EXPECT_TRUE(error->localizedDescription().startsWith("Size for camera is empty. Scale: 1.00"));
    EXPECT_FALSE(recorder->lookupInputWithName(kTrackNameCamera));

    EXPECT_FALSE(recorder->addAudioInput(nullptr, kTrackNameMicrophone, &error));
    EXPECT_EQ(error->localizedDescription(), "Cannot add a nil audio device.");

    recorder->setOverallScale(0.5);
    ASSERT_TRUE(recorder->addVideoInput(QSizeF(1280, 720), kTrackNameCamera, 2.0, &error));
    const auto camera = recorder->lookupInputWithName(kTrackNameCamera);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->outputSettings().value(plat::kVideoWidthKey).toInt(), 1280);
    EXPECT_EQ(camera->outputSettings().value(plat::kVideoHeightKey).toInt(), 720);
    EXPECT_EQ(camera->naturalSize(), QSize(1280, 720));
    EXPECT_EQ(camera->trackName(), kTrackNameCamera);
    EXPECT_EQ(recorder->description(), "QLXAVAssetWriterRecorder (2 video inputs, 0 audio inputs)");

    // H.264 too large for the encoder becomes JPEG, and stays so.
    recorder->setOverallScale(1.0);
    recorder->setVideoPreset(plat::kVideoCodecH264);
    ASSERT_TRUE(recorder->addVideoInput(QSizeF(3842, 2446), kTrackNameiOSVideo, 1.0, &error));
    EXPECT_EQ(recorder->videoPreset(), plat::kVideoCodecJPEG);
}

TEST(QLXAVRecorderSetupTest, MovieFragmentsFollowTheUserDefaults)
{
    QTemporaryDir dir;
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    EXPECT_EQ(makeRecorder(dir, "plain.mov")->movieWriter()->movieFragmentInterval(), 0.0);
    defaults.setBool(true, QStringLiteral("kSaveMovieFragments"));
    defaults.setObject(7, QStringLiteral("kSaveMovieFragmentsTimeInSeconds"));
    EXPECT_EQ(makeRecorder(dir, "fragmented.mov")->movieWriter()->movieFragmentInterval(), 7.0);
    defaults.setObject(QVariant(), QStringLiteral("kSaveMovieFragments"));
    defaults.setObject(QVariant(), QStringLiteral("kSaveMovieFragmentsTimeInSeconds"));
}

TEST(QLXAVRecorderSetupTest, IOSAudioInputGetsADefaultLayout)
{
    QTemporaryDir dir;
    auto recorder = std::make_shared<QLXAVAssetWriterRecorder>(dir.filePath("ios.mp4"), plat::kFileTypeMPEG4);
    recorder->setAudioPreset(kAudioCodecHigh);
    plat::ErrorPtr error;
    ASSERT_TRUE(recorder->addiOSVideoAndAudioInput(QSizeF(640, 480), kTrackNameiOSVideo, kTrackNameiOSAudio, 1.0,
                                                   QVariantMap(), &error))
        << (error ? error->description().toStdString() : "");
    const auto audio = recorder->lookupInputWithName(kTrackNameiOSAudio);
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->outputSettings().contains(plat::kAudioChannelLayoutKey));
    EXPECT_EQ(recorder->description(), "QLXAVAssetWriterRecorder (1 video inputs, 0 audio inputs)");
}

} // namespace
