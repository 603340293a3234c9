#include "QLXSharedModern/Colour Correction/ColourCorrection.h"
#include "QLXSharedModern/Colour Correction/ColourProfileResources.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

ColourSpacePtr sRGBSpace() { return ColourSpace::colourSpaceWithProfile(ColourProfile::createSRGB()); }

// The name of the exception the call throws; empty when it throws none.
QString exceptionNameOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const plat::Exception &exception) {
        return exception.name();
    }
    return QString();
}

// The 16-bit output of a direct LittleCMS transform (relative colorimetric,
// black-point compensation) of RGB values, three a colour.
std::vector<std::uint16_t> directTransforms(const ColourProfilePtr &source, const ColourProfilePtr &destination,
                                            const std::vector<std::uint16_t> &rgb)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(source->iccData().constData(), cmsUInt32Number(source->iccData().size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(destination->iccData().constData(),
                                            cmsUInt32Number(destination->iccData().size()));
    cmsHTRANSFORM transform = cmsCreateTransform(in, TYPE_RGB_16, out, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_HIGHRESPRECALC);
    std::vector<std::uint16_t> result(rgb.size());
    cmsDoTransform(transform, rgb.data(), result.data(), cmsUInt32Number(rgb.size() / 3));
    cmsDeleteTransform(transform);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

std::array<std::uint16_t, 3> directTransform(const ColourProfilePtr &source, const ColourProfilePtr &destination,
                                             const std::array<std::uint16_t, 3> &rgb)
{
    const std::vector<std::uint16_t> result = directTransforms(source, destination, {rgb[0], rgb[1], rgb[2]});
    return {result[0], result[1], result[2]};
}

std::array<std::uint16_t, 3> tableEntry(const QByteArray &table, int n, int a, int b, int c)
{
    std::array<std::uint16_t, 3> entry {};
    const std::size_t offset = std::size_t((a * n + b) * n + c) * 3 * sizeof(std::uint16_t);
    std::memcpy(entry.data(), table.constData() + offset, sizeof entry);
    return entry;
}

std::uint16_t grid(int index) { return std::uint16_t(std::lround(index * 65535.0 / 31.0)); }

// A CMYK device link: no RGB colour can be sent through it.
ColourProfilePtr cmykDeviceLink()
{
    cmsHPROFILE link = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(link, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(link, bytes.data(), &size);
    cmsCloseProfile(link);
    return ColourProfile::createWithData(bytes);
}

TEST(ColourCorrectionTest, TableMatchesDirectTransformsInItsLayout)
{
    // SMPTE-C's primaries are not sRGB's: the table moves colours.
    const ColourCorrectionPtr correction = ColourCorrection::withSourceAndKnownAndBundledProfile(
        sRGBSpace(), QStringLiteral("SMPTE-C"));
    EXPECT_EQ(correction->colourCorrectionLUTGridPointSize(), 32);
    EXPECT_EQ(correction->colourCorrectionInputChannels(), 3);
    EXPECT_EQ(correction->colourCorrectionOutputChannels(), 3);
    const QByteArray table = correction->colourCorrection3DLUTData();
    ASSERT_EQ(table.size(), 196608);
    EXPECT_EQ(correction->destinationProfile()->localizedName(), QStringLiteral("SMPTE-C"));

    const ColourProfilePtr smpteC = ColourCorrection::loadICCColourSyncProfile(QStringLiteral("SMPTE-C"));
    ASSERT_TRUE(smpteC);
    // Asymmetric indices catch a swapped channel order.
    const int spots[][3] = {{0, 0, 0}, {31, 31, 31}, {31, 0, 0}, {0, 31, 0}, {0, 0, 31}, {5, 17, 29}, {29, 3, 11}};
    for (const auto &spot : spots) {
        const auto expected = directTransform(ColourProfile::createSRGB(), smpteC,
                                              {grid(spot[0]), grid(spot[1]), grid(spot[2])});
        const auto actual = tableEntry(table, 32, spot[0], spot[1], spot[2]);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(actual[channel], expected[channel], 1)
                << spot[0] << "," << spot[1] << "," << spot[2] << " channel " << channel;
    }
    int moved = 0;
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            for (int c = 0; c < 32; ++c) {
                const auto entry = tableEntry(table, 32, a, b, c);
                const int index[3] = {a, b, c};
                for (int channel = 0; channel < 3; ++channel)
                    moved = std::max(moved, std::abs(int(entry[channel]) - int(grid(index[channel]))));
            }
    EXPECT_GT(moved, 2 * 257) << "some colour moves by more than two levels";
}

TEST(ColourCorrectionTest, TheVideoProfilesKeepEveryGreyOfTheScreen)
{
    // A screen's picture recorded into a movie keeps its values, as every
    // player shows them; the camera's curve darkened grey 31 to 16.
    const ColourProfilePtr screen = ColourProfile::createSRGB();
    for (const char *name : {"HDTV", "SMPTE-C", "EBU3213_PAL"}) {
        const ColourProfilePtr video = ColourCorrection::loadICCColourSyncProfile(QString::fromLatin1(name));
        ASSERT_TRUE(video) << name;
        std::vector<std::uint16_t> greys;
        for (int level = 0; level < 256; ++level)
            greys.insert(greys.end(), 3, std::uint16_t(level * 257));
        for (const auto &[from, to] : {std::pair(screen, video), std::pair(video, screen)}) {
            const std::vector<std::uint16_t> out = directTransforms(from, to, greys);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_NEAR(out[i] / 257.0, double(i / 3), 1.0)
                    << name << (from == screen ? " from" : " to") << " the screen, grey " << i / 3;
        }
    }
}

namespace {

// An RGB profile of sRGB's primaries and white with a plain power curve.
ColourProfilePtr powerCurveProfile(double gamma)
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    const cmsCIExyY white {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return ColourProfile::createWithData(bytes);
}

// The largest difference, in 8-bit levels, between a colour and its
// transform (rounded to 8 bits) over every fifth level of each channel.
int largestChangeOfAnyColour(const ColourProfilePtr &source, const ColourProfilePtr &destination)
{
    std::vector<std::uint16_t> colours;
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5)
                colours.insert(colours.end(), {std::uint16_t(r * 257), std::uint16_t(g * 257), std::uint16_t(b * 257)});
    const std::vector<std::uint16_t> transformed = directTransforms(source, destination, colours);
    int largest = 0;
    for (std::size_t i = 0; i < colours.size(); ++i)
        largest = std::max(largest, std::abs(int(std::lround(transformed[i] / 257.0)) - colours[i] / 257));
    return largest;
}

} // namespace

TEST(ColourCorrectionTest, ATableIsLeftOutOnlyWhereItGivesEveryColourBack)
{
    struct Case
    {
        const char *name;
        ColourProfilePtr source;
        QString destination;
        bool unchanged;
    };
    const Case cases[] = {
        {"a screen into a movie", ColourProfile::createSRGB(), QStringLiteral("HDTV"), true},
        {"a movie into a movie", ColourProfile::createHDTV(), QStringLiteral("HDTV"), true},
        {"other primaries", ColourProfile::createSRGB(), QStringLiteral("SMPTE-C"), false},
        {"another curve", powerCurveProfile(1.8), QStringLiteral("HDTV"), false},
    };
    for (const Case &row : cases) {
        ASSERT_TRUE(row.source) << row.name;
        const ColourCorrectionPtr correction = ColourCorrection::withSourceAndKnownAndBundledProfile(
            ColourSpace::colourSpaceWithProfile(row.source), row.destination);
        EXPECT_EQ(correction->leavesColoursUnchanged(), row.unchanged) << row.name;
        const ColourProfilePtr destination = ColourCorrection::loadICCColourSyncProfile(row.destination);
        const int largest = largestChangeOfAnyColour(row.source, destination);
        if (row.unchanged)
            EXPECT_LE(largest, 1) << row.name;
        else
            EXPECT_GT(largest, 2) << row.name;
    }
    // A table handed in is not known to leave colours as they are.
    const ColourCorrectionPtr correction = ColourCorrection::withSourceAndKnownAndBundledProfile(
        sRGBSpace(), QStringLiteral("HDTV"));
    correction->setColourCorrection3DLUTData(correction->colourCorrection3DLUTData());
    EXPECT_FALSE(correction->leavesColoursUnchanged());
}

TEST(ColourCorrectionTest, DisplayZeroIsThePrimaryDisplay)
{
    const ColourCorrectionPtr primary = ColourCorrection::withSourceAndDisplay(sRGBSpace(), 0);
    const ColourProfilePtr displayProfile = ColourProfile::createWithDisplayID(plat::DisplayIdentity::mainDisplayID());
    ASSERT_TRUE(displayProfile);
    EXPECT_EQ(primary->destinationProfile()->colourProfile()->iccData(), displayProfile->iccData());
    const ColourCorrectionPtr explicitCorrection = ColourCorrection::withSourceAndDestinationProfile(
        sRGBSpace(), ColourSpace::colourSpaceWithProfile(displayProfile));
    EXPECT_EQ(primary->colourCorrection3DLUTData(), explicitCorrection->colourCorrection3DLUTData());
}

TEST(ColourCorrectionTest, SetForEncodingRebuildsOnlyOnChange)
{
    const ColourCorrectionPtr correction = ColourCorrection::withSourceAndKnownAndBundledProfile(
        sRGBSpace(), QStringLiteral("HDTV"));
    const QByteArray before = correction->colourCorrection3DLUTData();
    EXPECT_TRUE(correction->setForEncoding(false));
    EXPECT_EQ(correction->colourCorrection3DLUTData().constData(), before.constData()); // nothing built
    EXPECT_TRUE(correction->setForEncoding(true));
    EXPECT_NE(correction->colourCorrection3DLUTData().constData(), before.constData());
    EXPECT_EQ(correction->colourCorrection3DLUTData(), before); // the flag does not change the table
}

TEST(ColourCorrectionTest, MissingOrProfilelessColourSpacesThrow)
{
    const ColourSpacePtr source = sRGBSpace();
    const ColourSpacePtr nameOnly = ColourSpace::colourSpaceWithoutProfile(QStringLiteral("Generic Device"));
    EXPECT_EQ(exceptionNameOf([&] { ColourCorrection::withSourceAndDestinationProfile(nullptr, source); }),
              QStringLiteral("NoSourceProfile"));
    EXPECT_EQ(exceptionNameOf([&] { ColourCorrection::withSourceAndDestinationProfile(source, nullptr); }),
              QStringLiteral("NoDestProfile"));
    EXPECT_EQ(exceptionNameOf([&] { ColourCorrection::withSourceAndDestinationProfile(nameOnly, source); }),
              QStringLiteral("BadSourceProfile"));
    EXPECT_EQ(exceptionNameOf([&] { ColourCorrection::withSourceAndDestinationProfile(source, nameOnly); }),
              QStringLiteral("BadSourceProfile"));
    EXPECT_EQ(exceptionNameOf([&] {
                  ColourCorrection::withSourceAndKnownAndBundledProfile(source, QStringLiteral("NoSuchProfile"));
              }),
              QStringLiteral("CantLoadProfile"));
    EXPECT_EQ(
        exceptionNameOf([&] { ColourCorrection::withSourceAndKnownAndBundledProfile(source, QStringLiteral("../x")); }),
        QStringLiteral("CantLoadProfile"));
}

TEST(ColourCorrectionTest, ImpossibleTransformsFailWithAnErrorNotATable)
{
    const ColourProfilePtr link = cmykDeviceLink();
    ASSERT_TRUE(link);
    const ColourProfilePtr sRGB = ColourProfile::createSRGB();
    EXPECT_TRUE(ColourCorrection::canTransformFrom(sRGB, sRGB));
    EXPECT_FALSE(ColourCorrection::canTransformFrom(sRGB, link));

    plat::ErrorPtr error;
    EXPECT_FALSE(ColourCorrection::createSyncTransformCodeFragment(sRGB, link, true, &error).has_value());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot transform from {profile = ")));

    const ColourSpacePtr linkSpace = ColourSpace::colourSpaceWithProfile(link);
    try {
        ColourCorrection::withSourceAndDestinationProfile(sRGBSpace(), linkSpace);
        FAIL() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("CannotCreateTransform"));
        EXPECT_TRUE(exception.reason().startsWith(QStringLiteral("Could not setup ColourCorrection: ")));
    }
    // A failed rebuild answers false and keeps the table it had.
    const ColourCorrectionPtr correction = ColourCorrection::withSourceAndKnownAndBundledProfile(
        sRGBSpace(), QStringLiteral("HDTV"));
    const QByteArray table = correction->colourCorrection3DLUTData();
    error.reset();
    EXPECT_FALSE(correction->setupTransformation3DLUTFrom(sRGB, link, true, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(correction->colourCorrection3DLUTData(), table);
}

// Profiles read from bytes are reused for the same bytes (a project's
// segments each carry one): every reader still gets the profile of its own
// bytes, and bytes that are no profile still fail with their error.
TEST(ColourCorrectionTest, ProfilesReadFromBytesMatchTheirBytesWhenReused)
{
    const QByteArray sRGBBytes = ColourProfile::createSRGB()->iccData();
    const QByteArray hdtvBytes = ColourProfile::createHDTV()->iccData();
    ASSERT_NE(sRGBBytes, hdtvBytes);
    QByteArray damaged = sRGBBytes;
    damaged[36] = 'x'; // the profile signature "acsp"

    struct Read
    {
        const char *what;
        QByteArray bytes;
        bool readable;
    };
    const std::vector<Read> reads {
        {"sRGB", sRGBBytes, true},       {"sRGB again", QByteArray(sRGBBytes.constData(), sRGBBytes.size()), true},
        {"HDTV", hdtvBytes, true},       {"damaged", damaged, false},
        {"sRGB after", sRGBBytes, true}, {"damaged after", damaged, false},
        {"empty", QByteArray(), false},  {"HDTV last", hdtvBytes, true},
    };
    for (const Read &read : reads) {
        SCOPED_TRACE(read.what);
        plat::ErrorPtr error;
        const ColourProfilePtr profile = ColourProfile::createWithData(read.bytes, &error);
        if (!read.readable) {
            EXPECT_FALSE(profile);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), kColourProfileNotAProfile);
            continue;
        }
        ASSERT_TRUE(profile);
        EXPECT_FALSE(error);
        EXPECT_EQ(profile->iccData(), read.bytes);
        EXPECT_EQ(profile->channelCount(), 3);
        EXPECT_EQ(profile->descriptionString(), read.bytes == sRGBBytes
                                                    ? ColourProfile::createSRGB()->descriptionString()
                                                    : ColourProfile::createHDTV()->descriptionString());
    }

    // Readers on several threads, alternating between two profiles, each
    // get the profile of the bytes they gave.
    std::atomic<int> wrong {0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const QByteArray &bytes = (i + t) % 2 ? sRGBBytes : hdtvBytes;
                const ColourProfilePtr profile = ColourProfile::createWithData(bytes);
                if (!profile || profile->iccData() != bytes)
                    ++wrong;
            }
        });
    }
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ColourCorrectionTest, TargetsCollectDestinationsOnce)
{
    ColourCorrection::clearCurrentCorrectionTargets();
    EXPECT_TRUE(ColourCorrection::currentCorrectionTargets().isEmpty());
    const ColourSpacePtr source = sRGBSpace();
    ColourCorrection::withSourceAndKnownAndBundledProfile(source, QStringLiteral("HDTV"));
    ColourCorrection::withSourceAndKnownAndBundledProfile(source, QStringLiteral("HDTV"));
    EXPECT_EQ(ColourCorrection::currentCorrectionTargets(), QSet<QString> {QStringLiteral("HDTV")});
    ColourCorrection::clearCurrentCorrectionTargets();
    EXPECT_TRUE(ColourCorrection::currentCorrectionTargets().isEmpty());
}

TEST(ColourCorrectionTest, ColourSpacesFromQtColourSpacesAndImages)
{
    const QColorSpace rec709 = ColourCorrection::rec709ColorSpace();
    ASSERT_TRUE(rec709.isValid());
    EXPECT_EQ(rec709.description(), QStringLiteral("Rec. 709"));
    const ColourSpacePtr fromRec709 = ColourCorrection::createColorSyncProfileFromCGColorSpaceRef(rec709);
    ASSERT_TRUE(fromRec709);
    ASSERT_TRUE(fromRec709->colourProfile());

    const QColorSpace fromProfile = ColourCorrection::createCGColorSpaceFromColorSyncProfile(
        ColourProfile::createSRGB());
    EXPECT_TRUE(fromProfile.isValid());

    QImage tagged(4, 4, QImage::Format_ARGB32);
    tagged.setColorSpace(QColorSpace(QColorSpace::SRgb));
    EXPECT_TRUE(ColourCorrection::createColorSyncProfileFromImage(tagged));
    const QImage untagged(4, 4, QImage::Format_ARGB32);
    EXPECT_FALSE(ColourCorrection::createColorSyncProfileFromImage(untagged));
    EXPECT_EQ(exceptionNameOf([] { ColourCorrection::createColorSyncProfileFromImage(QImage()); }),
              QStringLiteral("InvalidArgument"));
    EXPECT_EQ(exceptionNameOf([] { ColourCorrection::createColorSyncProfileFromCGColorSpaceRef(QColorSpace()); }),
              QStringLiteral("InvalidArgument"));
}

// A file among the bundled profiles that is not a profile is reported; it
// neither stops the class from starting nor hides the other profiles.
TEST(ColourCorrectionTest, BrokenBundledProfileDoesNotStopTheClass)
{
    const QDir folder(ColourProfileResources::installedProfilesFolderPath());
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    const QString name = QStringLiteral("Broken-%1").arg(QCoreApplication::applicationPid());
    QFile broken(folder.filePath(name + QStringLiteral(".icc")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not an ICC profile");
    broken.close();

    EXPECT_NO_THROW(ColourCorrection::initialize());
    plat::ErrorPtr error;
    EXPECT_FALSE(ColourCorrection::loadICCColourSyncProfile(name, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(exceptionNameOf([&] { ColourCorrection::loadICCColourSyncProfileOrThrowException(name); }),
              QStringLiteral("NoProfile"));
    error.reset();
    EXPECT_FALSE(ColourCorrection::colorSpaceforICCColourSyncProfile(QStringLiteral("NoSuchProfile"), &error));
    EXPECT_FALSE(error); // a missing resource is no error
    EXPECT_TRUE(ColourCorrection::colorSpaceforICCColourSyncProfile(QStringLiteral("HDTV")));
    broken.remove();
}

} // namespace
