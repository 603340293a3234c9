// Bradford chromatic adaptation from a profile's media white point to D65,
// checked against the published Bradford transform (ICC.1 Annex E) and a
// von Kries computation done here.
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Chromatic Adaptation/ChromaticAdaptation.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/CIE XYZ/CIEXYZ.h"

#include "tests/QLXShared/Colour/TestProfiles.h"

#include <gtest/gtest.h>

using namespace testprofiles;

namespace {

// The Bradford cone-response matrix as published.
constexpr Matrix3 kBradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
// The published Bradford adaptation from D50 to D65, column form.
constexpr double kD50ToD65[3][3] = {
    {0.9555766, -0.0230393, 0.0631636}, {-0.0282895, 1.0099416, 0.0210077}, {0.0122982, -0.0204830, 1.3299098}};
constexpr double kAdaptationD50[3] = {0.9642, 1.0, 0.8249};
constexpr double kD65[3] = {0.950472, 1.0, 1.088830};

ICCProfileRef profileWithWhite(double x, double y, double z)
{
    ProfileSpec spec;
    spec.rawTags = colorantTags(kRec709);
    spec.rawTags[3] = {"wtpt", xyzTag(x, y, z)};
    return rgbProfile(spec);
}

// inverse(M) diag(s) M, the column form of the adaptation, with s the ratios
// of the cone responses of the two whites.
Matrix3 referenceAdaptation(const double source[3], const double destination[3])
{
    Matrix3 scale {};
    for (int k = 0; k < 3; ++k) {
        double rs = 0, rd = 0;
        for (int c = 0; c < 3; ++c) {
            rs += kBradford[k][c] * source[c];
            rd += kBradford[k][c] * destination[c];
        }
        scale[k][k] = rd / rs;
    }
    return product(inverse(kBradford), product(scale, kBradford));
}

template <typename T, typename M>
void expectAdaptationRowVectorForm(const Matrix<T> *matrix, const M &columnForm, double tolerance)
{
    ASSERT_NE(matrix, nullptr);
    ASSERT_EQ(matrix->matrixData().count, 9u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double((*matrix)(r, c)), columnForm[c][r], tolerance) << "(" << r << ", " << c << ")";
}

template <typename T> void expectIdentity(const Matrix<T> *matrix)
{
    ASSERT_NE(matrix, nullptr);
    ASSERT_EQ(matrix->matrixData().count, 9u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ((*matrix)(r, c), T(r == c ? 1 : 0));
}

} // namespace

template <typename T> class AdaptationTyped : public testing::Test
{};
using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(AdaptationTyped, Precisions);

TYPED_TEST(AdaptationTyped, FromTheProfileConnectionSpaceWhiteToD65)
{
    using T = TypeParam;
    const ChromaticAdaptation<T> adaptation(profileWithWhite(kAdaptationD50[0], kAdaptationD50[1], kAdaptationD50[2]));
    const T *scale = adaptation.GetScale();
    ASSERT_NE(scale, nullptr);
    const double expectedScale[3] = {0.944910, 1.019585, 1.331419};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(double(scale[k]), expectedScale[k], 1e-5) << k;

    // Against the published matrix (computed for D50 = 0.96422, 1, 0.82521).
    expectAdaptationRowVectorForm(adaptation.CAMatrix(), kD50ToD65, 1e-3);
    // Against the von Kries computation here with the exact inverse of M: the
    // library's inverse table has six decimal places.
    const double white[3] = {CIEXYZ<double>::Fixed2Float(s15Fixed16(kAdaptationD50[0])), 1.0,
                             CIEXYZ<double>::Fixed2Float(s15Fixed16(kAdaptationD50[2]))};
    expectAdaptationRowVectorForm(adaptation.CAMatrix(), referenceAdaptation(white, kD65), 2e-5);

    // The source white is carried to D65.
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int r = 0; r < 3; ++r)
            sum += white[r] * double((*adaptation.CAMatrix())(r, c));
        EXPECT_NEAR(sum, kD65[c], 1e-5) << c;
    }
}

TYPED_TEST(AdaptationTyped, AWhiteWithinTheToleranceOfD65IsNotAdapted)
{
    using T = TypeParam;
    const ChromaticAdaptation<T> same(profileWithWhite(kD65[0] + 5e-5, kD65[1], kD65[2] - 5e-5));
    const T *scale = same.GetScale();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale[0], T(1));
    EXPECT_EQ(scale[1], T(1));
    EXPECT_EQ(scale[2], T(1));
    expectIdentity(same.CAMatrix());

    const ChromaticAdaptation<T> apart(profileWithWhite(kD65[0], kD65[1], kD65[2] + 3e-4));
    EXPECT_NE(apart.GetScale()[2], T(1));
    EXPECT_NE((*apart.CAMatrix())(2, 2), T(1));
}

TEST(ChromaticAdaptation, CopiesAndAssignmentsOutliveTheirSource)
{
    auto source = std::make_unique<ChromaticAdaptation<double>>(
        profileWithWhite(kAdaptationD50[0], kAdaptationD50[1], kAdaptationD50[2]));
    const std::vector<double> matrix(source->CAMatrix()->getMatrix(), source->CAMatrix()->getMatrix() + 9);
    const std::vector<double> scale(source->GetScale(), source->GetScale() + 3);
    const ChromaticAdaptation<double> copy(*source);
    ChromaticAdaptation<double> assigned(profileWithWhite(kD65[0], kD65[1], kD65[2]));
    assigned = *source;
    EXPECT_NE(copy.CAMatrix(), source->CAMatrix());
    source.reset();
    for (const ChromaticAdaptation<double> *a : {&copy, static_cast<const ChromaticAdaptation<double> *>(&assigned)}) {
        EXPECT_EQ(std::vector<double>(a->CAMatrix()->getMatrix(), a->CAMatrix()->getMatrix() + 9), matrix);
        EXPECT_EQ(std::vector<double>(a->GetScale(), a->GetScale() + 3), scale);
    }
}

TEST(ChromaticAdaptation, AssignmentFromNoRecordLeavesTheTarget)
{
    ConeResponseDomain<double> domain(profileWithWhite(kAdaptationD50[0], kAdaptationD50[1], kAdaptationD50[2]));
    const double before = domain.GetScale()[2];
    const ConeResponseDomain<double> none {ICCProfileRef()};
    EXPECT_EQ(none.GetScale(), nullptr);
    domain = none;
    const auto &domainItself = domain; // assigned to itself through another name
    domain = domainItself;
    ASSERT_NE(domain.GetScale(), nullptr);
    EXPECT_EQ(domain.GetScale()[2], before);
}

TEST(ChromaticAdaptation, UnknownSourceWhiteMeansNoAdaptation)
{
    // No profile: no scale vector, and the identity as the adaptation.
    const ChromaticAdaptation<float> fromNothing {ICCProfileRef()};
    EXPECT_EQ(fromNothing.GetScale(), nullptr);
    expectIdentity(fromNothing.CAMatrix());

    // A display without a profile keeps D65 as its source white.
    const ChromaticAdaptation<float> unknownDisplay(plat::DisplayID(0x5eedf00d));
    ASSERT_NE(unknownDisplay.GetScale(), nullptr);
    EXPECT_EQ(unknownDisplay.GetScale()[0], 1.0f);
    expectIdentity(unknownDisplay.CAMatrix());
}
