// The shared colour methods: the shared instance, the working-space inverse
// matrices and the text form of a matrix.
#include "QLXShared/Source/Colour/Colors Snow Leopard/QLXColourMethodsImpl.h"
#include "QLXShared/Source/Colour/QLXColourCorrection.h"

#include <gtest/gtest.h>

namespace {

// Published XYZ -> RGB matrices, column form: IEC 61966-2-1 (Rec. 709
// primaries, D65) and SMPTE-C (SMPTE RP 145 primaries, D65).
constexpr double kMethodsRec709Inverse[3][3] = {
    {3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
constexpr double kMethodsSMPTECInverse[3][3] = {
    {3.5058, -1.7397, -0.5440}, {-1.0690, 1.9778, 0.0352}, {0.0563, -0.1970, 1.0501}};

void expectRowVectorForm(const Matrix<float> *matrix, const double (&columnForm)[3][3], double tolerance)
{
    ASSERT_NE(matrix, nullptr);
    ASSERT_EQ(matrix->matrixData().count, 9u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double((*matrix)(r, c)), columnForm[c][r], tolerance) << "(" << r << ", " << c << ")";
}

} // namespace

TEST(QLXColourMethodsImpl, OneSharedInstanceRecordingTheDisplay)
{
    QLXColourMethodsImpl *first = QLXColourMethodsImpl::defaultInstance(0);
    EXPECT_EQ(first->usingDisplayWithID(), plat::DisplayIdentity::mainDisplayID());
    EXPECT_EQ(_sharedQLXColourMethodsImplInstance.load(), first);
    QLXColourMethodsImpl *second = QLXColourMethodsImpl::defaultInstance(42);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->usingDisplayWithID(), 42u);
    second->setUsingDisplayWithID(7);
    EXPECT_EQ(first->usingDisplayWithID(), 7u);

    QLXColourMethods *forMain = QLXColourCorrection::defaultInstanceForMainDisplay();
    EXPECT_EQ(forMain, static_cast<QLXColourMethods *>(first));
    EXPECT_EQ(first->usingDisplayWithID(), plat::DisplayIdentity::mainDisplayID());
}

TEST(QLXColourMethodsImpl, WorkingSpaceInverseMatrices)
{
    QLXColourMethods *methods = QLXColourMethodsImpl::defaultInstance(0);
    const auto rec709 = methods->rec709MatrixInv();
    expectRowVectorForm(rec709.get(), kMethodsRec709Inverse, 5e-4);
    const auto smptec = methods->smtpecMatrixInv();
    expectRowVectorForm(smptec.get(), kMethodsSMPTECInverse, 5e-4);
    // The published matrix values, made with the six-place white point.
    EXPECT_NEAR((*rec709)(0, 0), 3.2408, 1e-4);
    EXPECT_NEAR((*smptec)(1, 1), 1.9778, 1e-4);
    // Every call gives the caller a matrix of its own.
    const auto again = methods->rec709MatrixInv();
    EXPECT_NE(again.get(), rec709.get());
    EXPECT_NE(again->getMatrix(), rec709->getMatrix());
}

TEST(QLXColourMethodsImpl, DisplayMatricesAreThreeByThree)
{
    QLXColourMethods *methods = QLXColourMethodsImpl::defaultInstance(0);
    const auto display = methods->displayMatrix();
    const auto adaptation = methods->chromaticAdaptationMatrix();
    ASSERT_NE(display, nullptr);
    ASSERT_NE(adaptation, nullptr);
    EXPECT_EQ(display->matrixData().count, 9u);
    EXPECT_EQ(adaptation->matrixData().count, 9u);
    EXPECT_GT(methods->gammaForMainDisplay(), 0.0f);
}

TEST(QLXColourMethodsImpl, TextOfAMatrix)
{
    const QLXColourMethodsImpl *methods = QLXColourMethodsImpl::defaultInstance(0);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Matrix<float> three(3, 3, 1e-7f, identity);
    EXPECT_EQ(methods->printMatrix(&three),
              QStringLiteral("\r\n1.00000, 0.00000, 0.00000, \r\n0.00000, 1.00000, 0.00000, \r\n"
                             "0.00000, 0.00000, 1.00000, \r\n"));

    float sixteen[16];
    for (int i = 0; i < 16; ++i)
        sixteen[i] = float(i) + 0.5f;
    const Matrix<float> four(4, 4, 1e-7f, sixteen);
    EXPECT_EQ(methods->printMatrix(&four),
              QStringLiteral("\r\n0.50000, 1.50000, 2.50000, \r\n3.50000, 4.50000, 5.50000, \r\n"
                             "6.50000, 7.50000, 8.50000, \r\n"));

    const float four_values[4] = {-1.25f, 2, 3, 10};
    const Matrix<float> two(2, 2, 1e-7f, four_values);
    EXPECT_EQ(methods->printMatrix(&two), QStringLiteral("\r\n-1.25000, 2.00000, 3.00000, \r\n10.00000, \r\n\r\n"));
    const Matrix<float> empty;
    EXPECT_EQ(methods->printMatrix(&empty), QStringLiteral("\r\n\r\n\r\n\r\n"));
    EXPECT_EQ(methods->printMatrix(nullptr), QStringLiteral("\r\n\r\n\r\n\r\n"));
}
