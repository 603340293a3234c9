// The main display's colour as the X session publishes it in the root
// window's "_ICC_PROFILE", and the sRGB fallback when it publishes none.
//
// One test changes the property in steps: suites run side by side on one X
// server, and only this one writes "_ICC_PROFILE".
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/CIE XYZ/CIEXYZ.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Color Space/ColorSpace.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/ICCProfile.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/QLXColourMethodsImpl.h"
#include "QLXShared/Source/Colour/QLXColourCorrection.h"

#include "Platform/Display/DisplayProfile.h"
#include "tests/Platform/Display/XcbTestConnection.h"
#include "tests/QLXShared/Colour/TestProfiles.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

using namespace testprofiles;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Published Rec. 709 / sRGB RGB -> XYZ with a D65 white, column form.
constexpr double kDisplayRec709Forward[3][3] = {
    {0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};
// Published sRGB RGB -> XYZ Bradford-adapted to the D50 connection space, column form.
constexpr double kSRGBD50Forward[3][3] = {
    {0.4360747, 0.3850649, 0.1430804}, {0.2225045, 0.7168786, 0.0606169}, {0.0139322, 0.0971045, 0.7141733}};
// Published Bradford adaptation from D50 to D65, column form.
constexpr double kDisplayD50ToD65[3][3] = {
    {0.9555766, -0.0230393, 0.0631636}, {-0.0282895, 1.0099416, 0.0210077}, {0.0122982, -0.0204830, 1.3299098}};
constexpr double kDisplayD65[3] = {0.950472, 1.0, 1.088830};

template <typename M> void expectRowVectorForm(const Matrix<float> *matrix, const M &columnForm, double tolerance)
{
    ASSERT_NE(matrix, nullptr);
    ASSERT_EQ(matrix->matrixData().count, 9u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double((*matrix)(r, c)), columnForm[c][r], tolerance) << "(" << r << ", " << c << ")";
}

void expectSameMatrix(const Matrix<float> *a, const Matrix<float> *b, double tolerance)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double((*a)(r, c)), double((*b)(r, c)), tolerance) << "(" << r << ", " << c << ")";
}

// The white point times the matrix (row vector).
std::array<double, 3> adapt(const Matrix<float> &matrix, const float white[3])
{
    std::array<double, 3> out {};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[std::size_t(c)] += double(white[r]) * double(matrix(r, c));
    return out;
}

} // namespace

TEST(DisplayColour, FollowsThePublishedProfileAndFallsBackToSRGB)
{
    VK_REQUIRE_DISPLAY();
    vktest::XcbTestConnection x;
    ASSERT_TRUE(x.isValid());
    ASSERT_NE(plat::DisplayIdentity::mainDisplayID(), 0u);
    QLXColourMethods *methods = QLXColourCorrection::defaultInstanceForMainDisplay();

    ProfileSpec rec709;
    rec709.rawTags = colorantTags(kRec709);
    rec709.gamma = 2.4;
    rec709.description = QStringLiteral("Published display");
    const QByteArray rec709Bytes = rgbProfileBytes(rec709);
    {
        const vktest::ScopedRootProperty published(x, "_ICC_PROFILE", rec709Bytes);
        EXPECT_EQ(plat::DisplayProfile::iccProfileForScreen(0), rec709Bytes);

        // A display profile with the Rec. 709 chromaticities gives the Rec. 709
        // forward matrix, to single precision and the tags' fixed-point steps.
        const ColorProfileBase base;
        EXPECT_EQ(base.GetProfileDescription(), QStringLiteral("Published display"));
        EXPECT_EQ(ICCProfile::descriptionForDisplayID(plat::DisplayIdentity::mainDisplayID()),
                  QStringLiteral("Published display"));
        EXPECT_EQ(base.GetDirectDisplayID(), plat::DisplayIdentity::mainDisplayID());
        const CIEXYZ<float> colorants;
        const Matrix3 npm = referenceNPM(kRec709);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double(colorants.GetGreenColorant()[c]), npm[std::size_t(c)][1], 1e-5);
        EXPECT_NEAR(methods->gammaForMainDisplay(), 2.4f, 5e-3f);
        const auto display = methods->displayMatrix();
        const ColorSpace<float> workingSpace(ColorSpace<float>::TRec709WorkingSpace);
        expectSameMatrix(display.get(), workingSpace.CIEMatrix(), 3e-5);
        expectRowVectorForm(display.get(), kDisplayRec709Forward, 5e-4);
        // That white is within 1e-4 of D65 in each of X, Y and Z: no adaptation.
        const auto identity = methods->chromaticAdaptationMatrix();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ((*identity)(r, c), r == c ? 1.0f : 0.0f);

        // The same primaries with the profile connection space white.
        ProfileSpec d50 = rec709;
        d50.rawTags[3] = {"wtpt", xyzTag(0.9642, 1.0, 0.8249)};
        published.set(rgbProfileBytes(d50));
        expectRowVectorForm(methods->chromaticAdaptationMatrix().get(), kDisplayD50ToD65, 1e-3);

        // A white just outside the tolerance is carried onto D65.
        ProfileSpec apart = rec709;
        apart.rawTags[3] = {"wtpt", xyzTag(kDisplayD65[0], kDisplayD65[1], kDisplayD65[2] + 3e-4)};
        published.set(rgbProfileBytes(apart));
        const CIEXYZ<float> apartColorants;
        const auto adaptation = methods->chromaticAdaptationMatrix();
        EXPECT_NE((*adaptation)(2, 2), 1.0f);
        const std::array<double, 3> adapted = adapt(*adaptation, apartColorants.GetMediaWhitePoint());
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(adapted[std::size_t(c)], kDisplayD65[c], 1e-5);

        // No tone curves: no gamma to estimate, so 2.2 with the log lines.
        ProfileSpec curveless = rec709;
        curveless.gamma = 0;
        published.set(rgbProfileBytes(curveless));
        CaptureStderr();
        EXPECT_EQ(methods->gammaForMainDisplay(), 2.2f);
        const std::string log = GetCapturedStderr();
        EXPECT_NE(log.find(">> The gamma of the profile cannot be estimated"), std::string::npos) << log;
        EXPECT_NE(log.find("Couldn't get gamma for current display profile. Defaulting to 2.20\n"), std::string::npos)
            << log;

        // Bytes that are no profile are logged and the display counts as sRGB.
        published.set("not a profile");
        CaptureStderr();
        const ColorProfileBase garbage;
        const std::string garbageLog = GetCapturedStderr();
        EXPECT_EQ(garbage.GetProfileDescription(), QStringLiteral("sRGB built-in"));
        EXPECT_EQ(garbageLog.rfind(">> The data is not an ICC profile", 0), 0u) << garbageLog;

        // Another profile published after the name was read once: the new name.
        rec709.description = QStringLiteral("Published again");
        published.set(rgbProfileBytes(rec709));
        EXPECT_EQ(ICCProfile::descriptionForDisplayID(plat::DisplayIdentity::mainDisplayID()),
                  QStringLiteral("Published again"));
    }

    // Nothing published: LittleCMS's sRGB, whose colorants and white are
    // stored adapted to D50.
    EXPECT_TRUE(plat::DisplayProfile::iccProfileForScreen(0).isEmpty());
    const ColorProfile<float> fallback;
    EXPECT_EQ(fallback.GetProfileDescription(), QStringLiteral("sRGB built-in"));
    // The name alone, as the profile gives it; none for a display no monitor has.
    for (int twice = 0; twice < 2; ++twice)
        EXPECT_EQ(ICCProfile::descriptionForDisplayID(plat::DisplayIdentity::mainDisplayID()),
                  QStringLiteral("sRGB built-in"));
    EXPECT_EQ(ICCProfile::descriptionForDisplayID(0x5eedf00d), QString());
    const double d50[3] = {0.9642, 1.0, 0.8249};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(double(fallback.GetMediaWhitePoint()[c]), d50[c], 1e-4);
    EXPECT_NEAR(fallback.GetDisplayGamma(), 2.2f, 0.01f);
    expectRowVectorForm(methods->displayMatrix().get(), kSRGBD50Forward, 5e-4);
    expectRowVectorForm(methods->chromaticAdaptationMatrix().get(), kDisplayD50ToD65, 1e-3);
}
