#include "QLXSharedModern/Publication/ExportOption.h"

#include "PublicationTestEndPoint.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Pinned values of hashAffectingEncoding().
#define GOLDEN_1 13636751494103986326ull
#define GOLDEN_2 5143965668695970655ull
#define GOLDEN_3 12025979415028141801ull
#define GOLDEN_4 16865060183195932259ull
#define GOLDEN_5 3966909057264051641ull

namespace {

using plat::MediaTime;

struct FactoryCase
{
    const char *name;
    std::function<ExportOptionPtr()> make;
    QSizeF size;
    float fps;
    QString codec;
    QString videoExtension;
    QString fileType;
    QString label;
    QString identifier;
    bool placeholder;
    bool passthrough;
};

std::vector<FactoryCase> factoryCases()
{
    const QString mov = QStringLiteral("mov");
    const QString m4v = QStringLiteral("m4v");
    const QString qt = plat::kFileTypeQuickTimeMovie;
    const QString m4vType = plat::kFileTypeAppleM4V;
    const QString h264 = plat::kVideoCodecH264;
    return {
        {"frame duration 1/30",
         [] {
             return ExportOption::optionWithSize(QSizeF(1920, 1080), MediaTime::make(1, 30), plat::kVideoCodecH264,
                                                 plat::kVideoScalingModeResizeAspect, QString(), std::nullopt);
         },
         {1920, 1080},
         30.0f,
         h264,
         mov,
         qt,
         "1920 x 1080, 30fps",
         QString(),
         false,
         false},
        {"fps 25",
         [] {
             return ExportOption::optionWithSize(QSizeF(640, 360), 25.0f, plat::kVideoCodecH264,
                                                 plat::kVideoScalingModeResizeAspect, QString(), std::nullopt);
         },
         {640, 360},
         25.0f,
         h264,
         mov,
         qt,
         "640 x 360, 25fps",
         QString(),
         false,
         false},
        {"zero frame duration counts as unset",
         [] {
             return ExportOption::optionWithSize(QSizeF(1280, 720), MediaTime::zero(), plat::kVideoCodecH264,
                                                 plat::kVideoScalingModeResizeAspect, QString(), std::nullopt);
         },
         {1280, 720},
         0.0f,
         h264,
         mov,
         qt,
         "1280 x 720, 0fps",
         QString(),
         false,
         false},
        {"placeholder",
         [] { return ExportOption::optionAsPlaceholder(); },
         {1280, 720},
         30.0f,
         h264,
         m4v,
         m4vType,
         QString(),
         "placeholder",
         true,
         false},
        {"passthrough",
         [] { return ExportOption::optionAsPassthrough(); },
         {0, 0},
         0.0f,
         QString(),
         QString(),
         QString(),
         QString(),
         QString(),
         false,
         true},
        {"passthrough of a 1080p movie option",
         [] {
             return ExportOption::initWithSize(QSizeF(1920, 1080), 30.0f, plat::kVideoCodecH264,
                                               plat::kVideoScalingModeResizeAspect, std::nullopt)
                 ->constructPassthroughForThisFormat();
         },
         {1920, 1080},
         0.0f,
         QString(),
         mov,
         qt,
         QString(),
         QString(),
         false,
         true},
        {"retina 200%",
         [] { return ExportOption::absoluteOptionWithSize(QSizeF(1440, 900), 30.0f, plat::kVideoCodecH264, 2.0); },
         {2880, 1800},
         30.0f,
         h264,
         mov,
         qt,
         "Retina, 200% (2880 x 1800)",
         "absolute-200%",
         false,
         false},
        {"absolute 100%",
         [] { return ExportOption::absoluteOptionWithSize(QSizeF(1440, 900), 30.0f, plat::kVideoCodecH264, 1.0); },
         {1440, 900},
         30.0f,
         h264,
         mov,
         qt,
         "100% (1440 x 900)",
         "absolute-100%",
         false,
         false},
        {"absolute 50%",
         [] { return ExportOption::absoluteOptionWithSize(QSizeF(1440, 900), 24.0f, plat::kVideoCodecH264, 0.5); },
         {720, 450},
         24.0f,
         h264,
         mov,
         qt,
         "50% (720 x 450)",
         "absolute-50%",
         false,
         false},
        {"720p preset is a QuickTime movie",
         [] { return ExportOption::optionWithExportSessionPresetName(kExportPreset1280x720, 30); },
         {1280, 720},
         30.0f,
         h264,
         mov,
         qt,
         "720p (1280 x 720)",
         kExportPreset1280x720,
         false,
         false},
        {"WiFi preset stays M4V",
         [] { return ExportOption::optionWithExportSessionPresetName(kExportPresetAppleM4VWiFi, 25); },
         {1280, 720},
         25.0f,
         h264,
         m4v,
         m4vType,
         "H.264 WiFi Suitable",
         kExportPresetAppleM4VWiFi,
         false,
         false},
        {"480p SD preset is 640 wide",
         [] { return ExportOption::optionWithExportSessionPresetName(kExportPresetAppleM4V480pSD, 30); },
         {640, 480},
         30.0f,
         h264,
         m4v,
         m4vType,
         "H.264 850 x 480",
         kExportPresetAppleM4V480pSD,
         false,
         false},
        {"4K preset",
         [] {
             return ExportOption::optionWithExportSessionPresetName(avf_AVAssetExportPreset3840x2160,
                                                                    avf_AVVideoCodecHEVC, 60);
         },
         {3840, 2160},
         60.0f,
         avf_AVVideoCodecHEVC,
         mov,
         qt,
         "4K (3840 x 2160)",
         avf_AVAssetExportPreset3840x2160,
         false,
         false},
        {"HEVC 1080p preset keeps M4V",
         [] { return ExportOption::optionWithExportSessionPresetName(avf_AVAssetExportPresetHEVC1920x1080, 30); },
         {1920, 1080},
         30.0f,
         h264,
         m4v,
         m4vType,
         "1080p (1920 x 1080)",
         avf_AVAssetExportPresetHEVC1920x1080,
         false,
         false},
        {"unknown preset keeps 720p and no label",
         [] { return ExportOption::optionWithExportSessionPresetName(QStringLiteral("SomethingElse"), 30); },
         {1280, 720},
         30.0f,
         h264,
         m4v,
         m4vType,
         QString(),
         "SomethingElse",
         false,
         false},
        {"simple JPEG",
         [] { return ExportOption::constructSimpleJPEGAVAssetFormat(QSizeF(800, 600), 10.0f); },
         {800, 600},
         10.0f,
         plat::kVideoCodecJPEG,
         mov,
         qt,
         "800 x 600, 10fps",
         QString(),
         false,
         false},
    };
}

TEST(ExportOptionTest, FactoriesFillTheRecord)
{
    for (const FactoryCase &c : factoryCases()) {
        SCOPED_TRACE(c.name);
        const ExportOptionPtr option = c.make();
        ASSERT_TRUE(option);
        EXPECT_EQ(option->size(), c.size);
        EXPECT_EQ(option->fps(), c.fps);
        EXPECT_TRUE(std::isfinite(option->fps()));
        EXPECT_EQ(option->avfCodec(), c.codec);
        EXPECT_EQ(option->videoExtension(), c.videoExtension);
        EXPECT_EQ(option->avExportSessionOutputFileType(), c.fileType);
        EXPECT_EQ(option->popUpDescription(), c.label);
        EXPECT_EQ(option->popUpDescription().isNull(), c.label.isNull());
        EXPECT_EQ(option->identifier(), c.identifier);
        EXPECT_EQ(option->isPlaceholder(), c.placeholder);
        EXPECT_EQ(option->isPassthrough(), c.passthrough);
    }
}

TEST(ExportOptionTest, JpegOptionCarriesItsQualityAndProfileIsKept)
{
    const auto jpeg = ExportOption::constructSimpleJPEGAVAssetFormat(QSizeF(800, 600), 10.0f);
    ASSERT_TRUE(jpeg->qualityOptions());
    EXPECT_DOUBLE_EQ(jpeg->qualityOptions()->value(QStringLiteral("kAWRParameterQuality")).toDouble(), 0.9);
    const auto profiled = ExportOption::optionWithSize(QSizeF(1280, 720), 30.0f, plat::kVideoCodecH264,
                                                       plat::kVideoScalingModeResizeAspect,
                                                       plat::kVideoProfileLevelH264HighAutoLevel, std::nullopt);
    EXPECT_EQ(profiled->videoProfileLevel(), plat::kVideoProfileLevelH264HighAutoLevel);
    EXPECT_EQ(ExportOption::optionAsPassthrough()->audioExtension(), QString());
    EXPECT_EQ(profiled->addVideoExtensionToPath(QStringLiteral("/tmp/movie")), QStringLiteral("/tmp/movie.mov"));
    EXPECT_EQ(profiled->addAudioExtensionToPath(QStringLiteral("/tmp/movie")), QStringLiteral("/tmp/movie.m4a"));
}

TEST(ExportOptionTest, PassthroughPresetCannotDeriveASize)
{
    try {
        ExportOption::optionWithExportSessionPresetName(kExportPresetPassthrough, 30);
        FAIL() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("CantDerive"));
        EXPECT_TRUE(exception.reason().startsWith(QStringLiteral("Cannot specify this as an export option yet")));
    }
}

TEST(ExportOptionTest, WriterSuitabilityNamesTheMissingPart)
{
    plat::ErrorPtr error;
    // As the application builds it for a recording without a preset: a zero
    // frame duration and no fps. It used to pass with an infinite frame rate.
    const auto noRate = ExportOption::optionWithSize(QSizeF(1280, 720), MediaTime::zero(), plat::kVideoCodecH264,
                                                     plat::kVideoScalingModeResizeAspect, QString(), std::nullopt);
    EXPECT_FALSE(noRate->verifyIsSuitableForAVAssetWriterUsage(&error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("FPS/frameDuration hasn't been specified")));
    EXPECT_TRUE(error->localizedDescription().endsWith(QStringLiteral("on an AVAssetWriter")));

    error.reset();
    const auto noCodec = ExportOption::optionWithSize(QSizeF(1280, 720), MediaTime::zero(), QString(),
                                                      plat::kVideoScalingModeResizeAspect, QString(), std::nullopt);
    EXPECT_FALSE(noCodec->verifyIsSuitableForAVAssetWriterUsage(&error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Codec hasn't been specified. Can't use <")));

    const auto byDuration = ExportOption::optionWithSize(QSizeF(1280, 720), MediaTime::make(1001, 30000),
                                                         plat::kVideoCodecH264, plat::kVideoScalingModeResizeAspect,
                                                         QString(), std::nullopt);
    EXPECT_TRUE(byDuration->verifyIsSuitableForAVAssetWriterUsage());
    EXPECT_NEAR(byDuration->fps(), 29.97f, 0.001f);
    EXPECT_TRUE(ExportOption::initWithSize(QSizeF(10, 10), 12.0f, plat::kVideoCodecH264, QString(), std::nullopt)
                    ->verifyIsSuitableForAVAssetWriterUsage());
}

TEST(ExportOptionTest, CodecNames)
{
    const std::vector<std::pair<QString, QString>> names = {
        {plat::kVideoCodecH264, "H.264"},
        {plat::kVideoCodecJPEG, "Motion JPEG"},
        {plat::kVideoCodecProRes422, "ProRes 422"},
        {plat::kVideoCodecProRes4444, "ProRes 4444"},
        {avf_AVVideoCodecHEVC, "HEVC"},
        {QStringLiteral("xyz1"), "Unknown Codec"},
        {QString(), "Unknown Codec"},
    };
    for (const auto &[codec, name] : names)
        EXPECT_EQ(ExportOption::nameOfCodec(codec), name) << codec.toStdString();
    EXPECT_EQ(ExportOption::optionAsPlaceholder()->nameOfCodec(), QStringLiteral("H.264"));
}

ExportOptionPtr sized(int width, int height, const QString &identifier = QString(), const QString &preset = QString())
{
    auto option = ExportOption::initWithSize(QSizeF(width, height), 30.0f, plat::kVideoCodecH264,
                                             plat::kVideoScalingModeResizeAspect, std::nullopt);
    option->setIdentifier(identifier);
    option->setAvExportSessionPreset(preset);
    return option;
}

TEST(ExportOptionTest, ChoosingTheClosestOption)
{
    const auto small = sized(640, 480, "small");
    const auto mid = sized(1280, 720, "mid");
    const auto large = sized(1920, 1080, QString(), "P1080");
    const auto midTwin = sized(1280, 720, "twin");
    struct Case
    {
        const char *name;
        std::vector<ExportOptionPtr> options;
        ExportOptionPtr target;
        ExportOptionPtr expected;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, sized(1280, 720), nullptr},
        {"nearest area", {small, mid, large}, sized(1300, 700), mid},
        {"identifier beats a nearer area", {large, small, mid}, sized(1280, 720, "small"), small},
        {"preset beats a nearer area", {small, mid, large}, sized(1280, 720, QString(), "P1080"), large},
        {"tie keeps the earlier", {mid, midTwin}, sized(1280, 720), mid},
        {"options without preset do not match by preset", {small, mid}, sized(1280, 720), mid},
        {"null target takes the smallest area", {mid, small}, nullptr, small},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExportOption::chooseOptionFrom(c.options, c.target), c.expected) << c.name;
}

// Values kept by projects on disk: they must never change from one run or
// build to the next.
TEST(ExportOptionTest, HashAffectingEncodingGoldenValues)
{
    struct Golden
    {
        const char *name;
        ExportOptionPtr option;
        std::uint64_t hash;
    };
    const std::vector<Golden> golden = {
        {"1080p 1/30 H.264",
         ExportOption::optionWithSize(QSizeF(1920, 1080), MediaTime::make(1, 30), plat::kVideoCodecH264,
                                      plat::kVideoScalingModeResizeAspect, QString(), std::nullopt),
         GOLDEN_1},
        {"placeholder", ExportOption::optionAsPlaceholder(), GOLDEN_2},
        {"passthrough", ExportOption::optionAsPassthrough(), GOLDEN_3},
        {"JPEG 800x600 10fps", ExportOption::constructSimpleJPEGAVAssetFormat(QSizeF(800, 600), 10.0f), GOLDEN_4},
        {"retina 200%", ExportOption::absoluteOptionWithSize(QSizeF(1440, 900), 30.0f, avf_AVVideoCodecHEVC, 2.0),
         GOLDEN_5},
    };
    for (const Golden &g : golden)
        EXPECT_EQ(g.option->hashAffectingEncoding(), g.hash) << g.name << " " << g.option->hashAffectingEncoding();
}

TEST(ExportOptionTest, HashAffectingEncodingFollowsOnlyTheEncodedValues)
{
    const auto base = ExportOption::optionWithSize(QSizeF(1920, 1080), MediaTime::make(1, 30), plat::kVideoCodecH264,
                                                   plat::kVideoScalingModeResizeAspect, QString(), std::nullopt);
    const std::uint64_t reference = base->hashAffectingEncoding();
    const std::vector<std::pair<const char *, std::function<void(ExportOption &)>>> unrelated = {
        {"identifier", [](ExportOption &o) { o.setIdentifier(QStringLiteral("other")); }},
        {"video extension", [](ExportOption &o) { o.setVideoExtension(QStringLiteral("m4v")); }},
        {"audio extension", [](ExportOption &o) { o.setAudioExtension(QStringLiteral("aac")); }},
        {"label", [](ExportOption &o) { o.setPopUpDescription(QStringLiteral("Other")); }},
        {"profile", [](ExportOption &o) { o.setVideoProfileLevel(plat::kVideoProfileLevelH264HighAutoLevel); }},
        {"end point", [](ExportOption &o) { o.setPublishingEndPoint(PublicationTestEndPoint::make("Movie File")); }},
    };
    for (const auto &[name, change] : unrelated) {
        const auto copy = base->copy();
        change(*copy);
        EXPECT_EQ(copy->hashAffectingEncoding(), reference) << name;
        EXPECT_FALSE(copy->isEqual(base)) << name;
    }
    const std::vector<std::pair<const char *, std::function<void(ExportOption &)>>> encoded = {
        {"width + 1", [](ExportOption &o) { o.setSize(QSizeF(1921, 1080)); }},
        {"height", [](ExportOption &o) { o.setSize(QSizeF(1920, 1081)); }},
        {"codec", [](ExportOption &o) { o.setAvfCodec(avf_AVVideoCodecHEVC); }},
        {"scaling", [](ExportOption &o) { o.setScalingMode(plat::kVideoScalingModeResize); }},
        {"quality",
         [](ExportOption &o) {
             o.setQualityOptions(QVariantMap {{"kAWRParameterQuality", 0.5}});
         }},
        {"empty quality", [](ExportOption &o) { o.setQualityOptions(QVariantMap()); }},
        {"file type", [](ExportOption &o) { o.setAvExportSessionOutputFileType(plat::kFileTypeMPEG4); }},
        {"frame duration", [](ExportOption &o) { o.setFrameDuration(MediaTime::make(1, 25)); }},
        {"preset", [](ExportOption &o) { o.setAvExportSessionPreset(kExportPreset1920x1080); }},
    };
    for (const auto &[name, change] : encoded) {
        const auto copy = base->copy();
        change(*copy);
        EXPECT_NE(copy->hashAffectingEncoding(), reference) << name;
    }
}

TEST(ExportOptionTest, CopiesAreEqualIndependentAndShareTheEndPoint)
{
    const auto endPoint = PublicationTestEndPoint::make("YouTube");
    auto option = ExportOption::absoluteOptionWithSize(QSizeF(1440, 900), 30.0f, plat::kVideoCodecH264, 2.0);
    option->setQualityOptions(QVariantMap {{"kAWRParameterQuality", 0.7}});
    option->setPublishingEndPoint(endPoint);
    const auto copy = option->copy();
    EXPECT_TRUE(copy->isEqual(option));
    EXPECT_EQ(copy->hash(), option->hash());
    EXPECT_EQ(copy->publishingEndPoint(), option->publishingEndPoint());
    copy->setSize(QSizeF(10, 10));
    EXPECT_EQ(option->size(), QSizeF(2880, 1800));
    copy->cancelPublishing();
    EXPECT_EQ(endPoint->cancellations.load(), 1);
    ExportOption::optionAsPlaceholder()->cancelPublishing(); // no end point: nothing happens
}

plat::CodingPtr roundTrip(const std::shared_ptr<const plat::Coding> &object)
{
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(object, &error);
    EXPECT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    return plat::objectFromVariant<plat::Coding>(
        plat::KeyedUnarchiver::unarchivedObjectOfClasses({ExportOption::kArchiveClassName}, data, &error));
}

TEST(ExportOptionTest, ArchiveRoundTrips)
{
    auto withEndPoint = ExportOption::optionWithExportSessionPresetName(kExportPresetAppleM4VWiFi, 25);
    withEndPoint->setPublishingEndPoint(PublicationTestEndPoint::make("Vimeo"));
    auto withEmptyQuality = sized(320, 240, "q");
    withEmptyQuality->setQualityOptions(QVariantMap());
    auto withNested = ExportOption::constructSimpleJPEGAVAssetFormat(QSizeF(800, 600), 10.0f);
    withNested->setQualityOptions(QVariantMap {{"kAWRParameterQuality", 0.9}, {"list", QVariantList {1, "two"}}});
    const std::vector<std::pair<const char *, ExportOptionPtr>> options = {
        {"frame duration", ExportOption::optionWithSize(QSizeF(1920, 1080), MediaTime::make(1001, 30000),
                                                        plat::kVideoCodecH264, plat::kVideoScalingModeResizeAspect,
                                                        plat::kVideoProfileLevelH264HighAutoLevel, std::nullopt)},
        {"placeholder", ExportOption::optionAsPlaceholder()},
        {"passthrough", ExportOption::optionAsPassthrough()},
        {"retina", ExportOption::absoluteOptionWithSize(QSizeF(1440, 900), 30.0f, plat::kVideoCodecH264, 2.0)},
        {"end point", withEndPoint},
        {"empty quality options", withEmptyQuality},
        {"nested quality options", withNested},
    };
    for (const auto &[name, option] : options) {
        const auto decoded = std::dynamic_pointer_cast<ExportOption>(roundTrip(option));
        ASSERT_TRUE(decoded) << name;
        EXPECT_TRUE(decoded->isEqual(option)) << name << ": " << decoded->description().toStdString();
        EXPECT_EQ(decoded->hashAffectingEncoding(), option->hashAffectingEncoding()) << name;
        EXPECT_EQ(decoded->qualityOptions().has_value(), option->qualityOptions().has_value()) << name;
    }
}

TEST(ExportOptionTest, DescriptionsNameTheKindOfEncode)
{
    EXPECT_EQ(ExportOption::optionAsPlaceholder()->description(),
              QStringLiteral("<ExportOption: self.avExportSessionPreset=placeholder, self.size.width=1280.000000, "
                             "self.size.height=720.000000, self.videoExtension=m4v, self.audioExtension=m4a, "
                             "self.avExportSessionOutputFileType=%1>")
                  .arg(plat::kFileTypeAppleM4V));
    EXPECT_EQ(sized(2, 4)->description(),
              QStringLiteral("<ExportOption: self.avfCodec=avc1, self.scalingMode=%1, self.fps=30.000000, "
                             "self.size.width=2.000000, self.size.height=4.000000>")
                  .arg(plat::kVideoScalingModeResizeAspect));
}

} // namespace
