// Colour profiles and colour spaces: chromaticities from a profile's
// colorants, gamma, and the RGB <-> XYZ matrices checked against the
// published Rec. 709 (ITU-R BT.709 / IEC 61966-2-1) and SMPTE-C values and an
// independent SMPTE RP 177 derivation.
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Color Space/ColorSpace.h"

#include "tests/QLXShared/Colour/TestProfiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testprofiles;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Published RGB -> XYZ (column form) of Rec. 709 primaries with a D65 white.
constexpr double kRec709Forward[3][3] = {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};
// Published XYZ -> RGB (column form) of IEC 61966-2-1.
constexpr double kRec709Inverse[3][3] = {
    {3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
// Published SMPTE-C (SMPTE RP 145 primaries, D65) matrices, column form.
constexpr double kSMPTECForward[3][3] = {{0.3935, 0.3653, 0.1916}, {0.2124, 0.7011, 0.0866}, {0.0187, 0.1119, 0.9582}};
constexpr double kSMPTECInverse[3][3] = {
    {3.5058, -1.7397, -0.5440}, {-1.0690, 1.9778, 0.0352}, {0.0563, -0.1970, 1.0501}};
// CIE D65 tristimulus values with Y = 1.
constexpr double kCIED65[3] = {0.95047, 1.0, 1.08883};

// The library's matrices serve row vectors: they are the transpose of the
// column form, so element (r, c) is compared with columnForm[c][r].
template <typename T, typename M>
void expectRowVectorForm(const Matrix<T> *matrix, const M &columnForm, double tolerance)
{
    ASSERT_NE(matrix, nullptr);
    ASSERT_EQ(matrix->matrixData().rows, 3);
    ASSERT_EQ(matrix->matrixData().cols, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double((*matrix)(r, c)), columnForm[c][r], tolerance) << "(" << r << ", " << c << ")";
}

template <typename T> std::vector<T> asType(const double (&values)[8])
{
    return std::vector<T>(std::begin(values), std::end(values));
}

ProfileSpec specFor(const double chromaticities[8], double gamma = 2.2)
{
    ProfileSpec spec;
    spec.rawTags = colorantTags(chromaticities);
    spec.gamma = gamma;
    return spec;
}

} // namespace

template <typename T> class ColorSpaceTyped : public testing::Test
{
protected:
    static double eps() { return std::is_same_v<T, float> ? 2e-6 : 1e-12; }
};
using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(ColorSpaceTyped, Precisions);

TYPED_TEST(ColorSpaceTyped, Rec709IsTheDefaultWorkingSpace)
{
    using T = TypeParam;
    const ColorSpace<T> space(static_cast<const T *>(nullptr));
    expectRowVectorForm(space.CIEMatrix(), kRec709Forward, 5e-4);
    expectRowVectorForm(space.CIEMatrixInv(), kRec709Inverse, 5e-4);
    // Against the derivation done here, to the element type's precision.
    const Matrix3 npm = referenceNPM(kRec709);
    expectRowVectorForm(space.CIEMatrix(), npm, 10 * this->eps());
    expectRowVectorForm(space.CIEMatrixInv(), inverse(npm), 100 * this->eps());
    // The scale factors are the luminances of the primaries: the Y column.
    const double luminance[3] = {0.212649, 0.715169, 0.072182};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(double((*space.CIEMatrix())(i, 1)), luminance[i], 1e-6);

    // (1, 1, 1) times the forward matrix is the white, Y = 1: CIE D65.
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int r = 0; r < 3; ++r)
            sum += double((*space.CIEMatrix())(r, c));
        EXPECT_NEAR(sum, kCIED65[c], 5e-4) << c;
    }
    EXPECT_NEAR(double((*space.CIEMatrix())(0, 1) + (*space.CIEMatrix())(1, 1) + (*space.CIEMatrix())(2, 1)), 1.0,
                this->eps());
}

TYPED_TEST(ColorSpaceTyped, SMPTECFromAList)
{
    using T = TypeParam;
    const std::vector<T> list = asType<T>(kSMPTEC);
    const ColorSpace<T> space(list.data());
    expectRowVectorForm(space.CIEMatrix(), kSMPTECForward, 5e-4);
    expectRowVectorForm(space.CIEMatrixInv(), kSMPTECInverse, 5e-4);
    expectRowVectorForm(space.CIEMatrix(), referenceNPM(kSMPTEC), 10 * this->eps());
    // The table holds the list with z = 1 - x - y.
    EXPECT_NEAR(double(space(2, 2)), 1 - 0.155 - 0.07, this->eps());
    EXPECT_EQ(space(0, 0), T(0.63));
}

TYPED_TEST(ColorSpaceTyped, MatricesFromAProfilesColorants)
{
    using T = TypeParam;
    const ICCProfileRef profile = rgbProfile(specFor(kSMPTEC, 1.8));
    const ColorSpace<T> space(profile);
    const T *chromaticity = space.GetDisplayChromaticity();
    ASSERT_NE(chromaticity, nullptr);
    // The colorants are stored as s15Fixed16 numbers: about 1e-5 of rounding.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(double(chromaticity[i]), kSMPTEC[i], 2e-5) << i;
    EXPECT_NEAR(double(space.GetDisplayGamma()), 1.8, 5e-3);
    expectRowVectorForm(space.CIEMatrix(), kSMPTECForward, 5e-4);
    expectRowVectorForm(space.CIEMatrix(), referenceNPM(kSMPTEC), 5e-5);
}

TEST(ColorProfile, ChromaticityOfAnXYZValue)
{
    ColorProfile<double> profile {ICCProfileRef()};
    const double d50[3] = {0.9642, 1.0, 0.8249};
    profile.SetDisplayPrimaries(d50, 3);
    // CIE D50 is (0.3457, 0.3585).
    EXPECT_NEAR(profile.GetDisplayChromaticity()[6], 0.3457, 5e-5);
    EXPECT_NEAR(profile.GetDisplayChromaticity()[7], 0.3585, 5e-5);
    profile.SetDisplayPrimaries(nullptr, 0);
    profile.SetDisplayPrimaries(d50, 4);
    EXPECT_EQ(profile.GetDisplayChromaticity()[0], 0.64);
}

TEST(ColorProfile, WithoutAProfile)
{
    const ColorProfile<float> profile {ICCProfileRef()};
    EXPECT_EQ(profile.GetProfileRef(), nullptr);
    EXPECT_EQ(profile.GetDirectDisplayID(), 0u);
    EXPECT_EQ(profile.GetProfileDescriptionEncoding(), ColorProfileBase::kStringEncodingUTF8);
    EXPECT_TRUE(profile.GetProfileDescription().isNull());
    EXPECT_EQ(profile.GetRedColorant(), nullptr);
    // Never read: gamma 0, and the Rec. 709 working space as chromaticities.
    EXPECT_EQ(profile.GetDisplayGamma(), 0.0f);
    const float *chromaticity = profile.GetDisplayChromaticity();
    ASSERT_NE(chromaticity, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(chromaticity[i], ColorSpace<float>::TRec709WorkingSpace[i]);
    // So a colour space built that way has the Rec. 709 matrices.
    const ColorSpace<float> space {ICCProfileRef()};
    expectRowVectorForm(space.CIEMatrix(), kRec709Forward, 5e-4);
}

TEST(ColorProfile, FromAProfile)
{
    const ICCProfileRef icc = rgbProfile(specFor(kRec709, 2.4));
    const ColorProfile<double> profile(icc);
    EXPECT_EQ(profile.GetProfileRef(), icc);
    EXPECT_EQ(profile.GetDirectDisplayID(), 0u);
    EXPECT_EQ(profile.GetProfileDescriptionEncoding(), ColorProfileBase::kStringEncodingUTF8);
    EXPECT_EQ(profile.GetProfileDescription(), QStringLiteral("Test display"));
    EXPECT_NEAR(profile.GetDisplayGamma(), 2.4, 5e-3);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(profile.GetDisplayChromaticity()[i], kRec709[i], 2e-5);
}

TEST(ColorProfile, DisplayObjectsKeepTheMacRomanEncodingValue)
{
    const ColorProfileBase display(plat::DisplayIdentity::mainDisplayID());
    EXPECT_EQ(display.GetProfileDescriptionEncoding(), ColorProfileBase::kStringEncodingMacRoman);
    EXPECT_EQ(display.GetDirectDisplayID(), plat::DisplayIdentity::mainDisplayID());
    EXPECT_NE(display.GetProfileRef(), nullptr);
    const ColorProfileBase unknown(plat::DisplayID(0x5eedf00d));
    EXPECT_EQ(unknown.GetProfileRef(), nullptr);
    EXPECT_EQ(unknown.GetDirectDisplayID(), 0x5eedf00du);
    EXPECT_TRUE(unknown.GetProfileDescription().isNull());
}

TEST(ColorProfile, UnestimatedGammaIsLoggedAndStoredAsZero)
{
    CaptureStderr();
    const ColorProfile<float> profile(rgbProfile(specFor(kRec709, 0)));
    const std::string log = GetCapturedStderr();
    EXPECT_EQ(profile.GetDisplayGamma(), 0.0f);
    EXPECT_EQ(log.rfind(">> The gamma of the profile cannot be estimated", 0), 0u) << log;
}

TEST(ColorProfile, GammaWithoutAProfileFallsBackToTheMainDisplay)
{
    ColorProfile<double> profile(rgbProfile(specFor(kRec709, 1.8)));
    CaptureStderr();
    profile.GetDisplayGammaFromProfile(nullptr);
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find(">> ERROR: ColorSync profile reference is NULL!\n"
                       ">> WARNING: Returning gamma for the main display!\n"),
              std::string::npos)
        << log;
    // The main display's own gamma is checked where its profile is set up
    // (DisplayColourTest); here it only has to have replaced the profile's 1.8.
    EXPECT_NE(profile.GetDisplayGamma(), double(rgbProfile(specFor(kRec709, 1.8))->estimateGamma()));
}

TEST(ColorProfile, CopiesHoldACopyOfTheProfile)
{
    const ICCProfileRef icc = rgbProfile(specFor(kRec709));
    auto source = std::make_unique<ColorProfile<double>>(icc);
    CaptureStderr();
    ColorProfile<double> copy(*source);
    EXPECT_EQ(GetCapturedStderr(), "");
    ASSERT_NE(copy.GetProfileRef(), nullptr);
    EXPECT_NE(copy.GetProfileRef(), icc);
    EXPECT_EQ(copy.GetProfileRef()->copyTag(QStringLiteral("rXYZ")), icc->copyTag(QStringLiteral("rXYZ")));
    EXPECT_EQ(copy.GetProfileDescription(), QStringLiteral("Test display"));
    source.reset();
    EXPECT_NEAR(copy.GetDisplayGamma(), 2.2, 5e-3);
    EXPECT_NEAR(copy.GetDisplayChromaticity()[2], 0.30, 2e-5);
    ASSERT_NE(copy.GetDictionary(), nullptr);
}

TEST(ColorProfile, CopyOfAnUnusableProfileReportsTheFailedVerification)
{
    ProfileSpec unusable = specFor(kRec709);
    unusable.rawTags.erase(unusable.rawTags.begin() + 2); // no bXYZ
    const ColorProfileBase source(rgbProfile(unusable));
    CaptureStderr();
    const ColorProfileBase copy(source);
    const std::string log = GetCapturedStderr();
    EXPECT_EQ(log.rfind(">> Profile verification failed: ", 0), 0u) << log;
    const std::string ending = ">> ERROR: Cloning the profile reference during object copy failed!\n";
    ASSERT_GE(log.size(), ending.size());
    EXPECT_EQ(log.substr(log.size() - ending.size()), ending);
    // The copy keeps the profile all the same.
    EXPECT_NE(copy.GetProfileRef(), nullptr);
    EXPECT_NE(copy.GetProfileRef(), source.GetProfileRef());
}

TEST(ColorProfile, Assignment)
{
    const ICCProfileRef icc = rgbProfile(specFor(kRec709, 2.4));
    ColorProfile<double> target(icc);
    ColorProfileBase base(icc);
    base = ColorProfileBase(ICCProfileRef());
    const auto &targetItself = target; // assigned to itself through another name
    target = targetItself;
    EXPECT_EQ(target.GetProfileRef(), icc);
    EXPECT_EQ(base.GetProfileRef(), icc);
    EXPECT_NEAR(target.GetDisplayGamma(), 2.4, 5e-3);

    ColorProfile<double> other(rgbProfile(specFor(kSMPTEC, 1.8)));
    other = target;
    EXPECT_NEAR(other.GetDisplayGamma(), 2.4, 5e-3);
    EXPECT_NEAR(other.GetDisplayChromaticity()[0], 0.64, 2e-5);
    EXPECT_NEAR(other.GetRedColorant()[1], referenceNPM(kRec709)[1][0], 1e-5);
    EXPECT_NE(other.GetProfileRef(), icc);
}

TEST(Chromaticity, TableAndIndexMessages)
{
    const double list[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    Chromaticity<double> table(list);
    EXPECT_DOUBLE_EQ(table(3, 2), 1 - 0.3127 - 0.3290);
    EXPECT_EQ(table.GetChromaticity()[4], 0.60);
    table.SetChromaticity(nullptr);
    EXPECT_EQ(table(0, 0), 0.64);

    struct Case
    {
        std::int64_t colour, coordinate;
        const char *message;
    };
    const Case cases[] = {
        {4, 0, ">> ERROR: Color 4 is not part of the Chromaticity matrix!\n"},
        {1, 3, ">> ERROR: The coordinate 3 is not part of the Chromaticity matrix!\n"},
        {5, 7, ">> ERROR: Color 5 is not part of the Chromaticity matrix!\n"},
        {-1, 0, ">> ERROR: Color -1 is not part of the Chromaticity matrix!\n"},
    };
    const Chromaticity<double> &readOnly = table;
    for (const Case &c : cases) {
        CaptureStderr();
        EXPECT_EQ(table(c.colour, c.coordinate), 0.64);
        EXPECT_EQ(readOnly(c.colour, c.coordinate), 0.64);
        EXPECT_EQ(GetCapturedStderr(), std::string(c.message) + c.message);
    }
    CaptureStderr();
    table(9, 9) = 0.5; // the fallback element is (0, 0)
    GetCapturedStderr();
    EXPECT_EQ(table(0, 0), 0.5);
    EXPECT_EQ(Chromaticity<float>()(2, 1), 0.0f);
}

TEST(ColorSpace, CopiesOwnTheirMatrices)
{
    const std::vector<double> list = asType<double>(kSMPTEC);
    auto first = std::make_unique<ColorSpace<double>>(list.data());
    auto second = std::make_unique<ColorSpace<double>>(*first);
    EXPECT_NE(second->CIEMatrix(), first->CIEMatrix());
    EXPECT_NE(second->CIEMatrix()->getMatrix(), first->CIEMatrix()->getMatrix());
    first.reset();
    expectRowVectorForm(second->CIEMatrix(), kSMPTECForward, 5e-4);
    expectRowVectorForm(second->CIEMatrixInv(), kSMPTECInverse, 5e-4);

    ColorSpace<double> assigned(static_cast<const double *>(nullptr));
    assigned = *second;
    second.reset();
    expectRowVectorForm(assigned.CIEMatrix(), kSMPTECForward, 5e-4);
    EXPECT_EQ(assigned(1, 0), 0.31);
}

TEST(ColorSpace, RecomputesOnlyWhenAsked)
{
    ColorSpace<double> space(static_cast<const double *>(nullptr));
    space.ColorSpaceSetChromaticity(kSMPTEC);
    expectRowVectorForm(space.CIEMatrix(), kRec709Forward, 5e-4);
    space.ColorSpaceSetData();
    expectRowVectorForm(space.CIEMatrix(), kSMPTECForward, 5e-4);
    space.ColorSpaceSetChromaticity(nullptr);
    space.ColorSpaceSetData();
    expectRowVectorForm(space.CIEMatrix(), kRec709Forward, 5e-4);
}

TEST(ColorSpace, CollinearPrimariesAreReportedAsSingular)
{
    const double collinear[8] = {0.2, 0.2, 0.3, 0.3, 0.4, 0.4, 0.3127, 0.3290};
    CaptureStderr();
    const ColorSpace<double> space(collinear);
    const std::string log = GetCapturedStderr();
    // Once for the primaries, once for the forward matrix made from them.
    const std::string message = "ERROR: 3x3 matrix is singular!\n";
    const auto first = log.find(message);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(message, first + message.size()), std::string::npos) << log;
    ASSERT_NE(space.CIEMatrix(), nullptr);
}
