// ICC profiles on LittleCMS: opening, raw tags, descriptions, copies,
// verification and the gamma estimate.
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/ICCProfile.h"

#include "tests/QLXShared/Colour/TestProfiles.h"

#include <gtest/gtest.h>

#include <lcms2.h>

using namespace testprofiles;

namespace {

ProfileSpec rec709Spec(double gamma = 2.2)
{
    ProfileSpec spec;
    spec.rawTags = colorantTags(kRec709);
    spec.gamma = gamma;
    return spec;
}

QByteArray grayProfileBytes(double gamma)
{
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    cmsToneCurve *curve = cmsBuildGamma(context, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfileTHR(context, cmsD50_xyY(), curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    cmsDeleteContext(context);
    return bytes;
}

QByteArray labProfileBytes()
{
    cmsHPROFILE profile = cmsCreateLab4Profile(nullptr);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

TEST(ICCProfile, BytesThatAreNoProfileGiveAnError)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("garbage"), QByteArray(200, 'x')}) {
        plat::ErrorPtr error;
        EXPECT_EQ(ICCProfile::createWithData(bytes, &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), kICCProfileErrorDomain);
        EXPECT_EQ(error->code(), kICCProfileCannotOpen);
    }
}

TEST(ICCProfile, RawTagsHaveExactlyTheirLength)
{
    ProfileSpec spec = rec709Spec();
    spec.rawTags.push_back({"zzzz", QByteArray("private tag data")});
    const ICCProfileRef profile = rgbProfile(spec);
    ASSERT_NE(profile, nullptr);
    const std::optional<QByteArray> red = profile->copyTag(QStringLiteral("rXYZ"));
    ASSERT_TRUE(red.has_value());
    EXPECT_EQ(*red, spec.rawTags[0].bytes);
    EXPECT_EQ(profile->copyTag(QStringLiteral("zzzz")), QByteArray("private tag data"));
    EXPECT_FALSE(profile->copyTag(QStringLiteral("A2B0")).has_value());
    EXPECT_FALSE(profile->copyTag(QStringLiteral("rXY")).has_value());
    EXPECT_FALSE(profile->copyTag(QStringLiteral("rXYZ1")).has_value());
}

TEST(ICCProfile, Descriptions)
{
    EXPECT_EQ(rgbProfile(rec709Spec())->copyDescriptionString(), QStringLiteral("Test display"));
    EXPECT_EQ(ICCProfile::createSRGB()->copyDescriptionString(), QStringLiteral("sRGB built-in"));
    ProfileSpec undescribed = rec709Spec();
    undescribed.description = QString();
    EXPECT_TRUE(rgbProfile(undescribed)->copyDescriptionString().isNull());
}

TEST(ICCProfile, CopiesAreIndependentAndEqual)
{
    const ICCProfileRef original = rgbProfile(rec709Spec());
    plat::ErrorPtr error;
    const ICCProfileRef copy = original->createMutableCopy(&error);
    ASSERT_NE(copy, nullptr) << (error ? error->description().toStdString() : "");
    EXPECT_NE(copy.get(), original.get());
    for (const char *tag : {"rXYZ", "gXYZ", "bXYZ", "wtpt"})
        EXPECT_EQ(copy->copyTag(QString::fromLatin1(tag)), original->copyTag(QString::fromLatin1(tag))) << tag;
    EXPECT_EQ(copy->copyDescriptionString(), original->copyDescriptionString());
}

TEST(ICCProfile, VerificationOfAUsableProfile)
{
    plat::ErrorPtr errors;
    plat::ErrorPtr warnings;
    EXPECT_TRUE(rgbProfile(rec709Spec())->verify(&errors, &warnings));
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(warnings, nullptr);
    EXPECT_TRUE(ICCProfile::createSRGB()->verify(&errors, &warnings));
    EXPECT_EQ(errors, nullptr);
}

TEST(ICCProfile, VerificationWarnsOfMissingRequiredTags)
{
    ProfileSpec spec = rec709Spec();
    spec.description = QString();
    spec.copyright = false;
    plat::ErrorPtr errors;
    plat::ErrorPtr warnings;
    EXPECT_TRUE(rgbProfile(spec)->verify(&errors, &warnings));
    EXPECT_EQ(errors, nullptr);
    ASSERT_NE(warnings, nullptr);
    EXPECT_EQ(warnings->code(), kICCProfileVerifyWarnings);
    EXPECT_TRUE(warnings->localizedDescription().contains(QStringLiteral("'desc'")));
    EXPECT_TRUE(warnings->localizedDescription().contains(QStringLiteral("'cprt'")));
}

TEST(ICCProfile, VerificationFailsWithoutColourTransformOrWithBrokenTags)
{
    struct Case
    {
        const char *name;
        ProfileSpec spec;
    };
    ProfileSpec noGreen = rec709Spec();
    noGreen.rawTags.erase(noGreen.rawTags.begin() + 1);
    ProfileSpec noCurves = rec709Spec(0);
    ProfileSpec truncated = rec709Spec();
    truncated.rawTags[0].bytes.truncate(14);
    for (const Case &c :
         {Case {"no gXYZ", noGreen}, Case {"no curves", noCurves}, Case {"truncated rXYZ", truncated}}) {
        plat::ErrorPtr errors;
        EXPECT_FALSE(rgbProfile(c.spec)->verify(&errors, nullptr)) << c.name;
        ASSERT_NE(errors, nullptr) << c.name;
        EXPECT_EQ(errors->code(), kICCProfileVerifyErrors);
        EXPECT_TRUE(errors->localizedDescription().startsWith(QStringLiteral("Profile verification failed: ")))
            << errors->localizedDescription().toStdString();
    }
}

TEST(ICCProfile, GammaOfPowerCurves)
{
    // A curveType stores a gamma as a u8Fixed8Number: steps of 1/256.
    constexpr double kStep = 1.0 / 256;
    for (double gamma : {1.0, 1.8, 2.2, 2.4}) {
        plat::ErrorPtr error;
        EXPECT_NEAR(rgbProfile(rec709Spec(gamma))->estimateGamma(&error), gamma, kStep) << gamma;
        EXPECT_EQ(error, nullptr);
        const ICCProfileRef gray = ICCProfile::createWithData(grayProfileBytes(gamma));
        EXPECT_NEAR(gray->estimateGamma(&error), gamma, kStep) << "grey " << gamma;
    }
    // Curves of their own per channel: the mean of the three.
    ProfileSpec mixed = rec709Spec();
    mixed.channelGammas = {1.8, 2.2, 2.6};
    EXPECT_NEAR(rgbProfile(mixed)->estimateGamma(), 2.2, kStep);
    // The sRGB curve is a power curve with a linear toe: it fits about 2.2.
    EXPECT_NEAR(ICCProfile::createSRGB()->estimateGamma(), 2.2, 0.01);
}

TEST(ICCProfile, NoGammaWithoutToneCurves)
{
    ProfileSpec blueless = rec709Spec();
    blueless.channelGammas = {2.2, 2.2, 0};
    for (const ICCProfileRef &profile :
         {rgbProfile(rec709Spec(0)), rgbProfile(blueless), ICCProfile::createWithData(labProfileBytes())}) {
        ASSERT_NE(profile, nullptr);
        plat::ErrorPtr error;
        EXPECT_EQ(profile->estimateGamma(&error), 0.0f);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), kICCProfileNoGamma);
        EXPECT_TRUE(
            error->localizedDescription().startsWith(QStringLiteral("The gamma of the profile cannot be estimated")));
    }
}

TEST(ICCProfile, UnknownDisplaysHaveNoProfile)
{
    // An identifier no monitor has (identifiers are hashes; this one is made up).
    const plat::DisplayID unknown = 0x5eedf00d;
    EXPECT_EQ(ICCProfile::createWithDisplayID(unknown), nullptr);
    plat::ErrorPtr error;
    EXPECT_EQ(ICCProfile::estimateGammaWithDisplayID(unknown, &error), 0.0f);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), kICCProfileNoDisplayProfile);
    // The main display always has one (its own or sRGB).
    EXPECT_NE(ICCProfile::createWithDisplayID(plat::DisplayIdentity::mainDisplayID()), nullptr);
}
