// Matrices: construction, element access, arithmetic, products, transposition,
// closed-form and LU determinants and inverses, linear solutions, and the
// standard-error messages of misuse.
#include "QLXShared/Source/Colour/Math/Matrices/Matrix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

template <typename T> Matrix<T> matrixOf(std::int64_t rows, std::int64_t cols, std::vector<T> values)
{
    return Matrix<T>(rows, cols, T(1e-7), values.data());
}

template <typename T> Matrix<T> diagonal(std::vector<T> values)
{
    const auto n = std::int64_t(values.size());
    Matrix<T> m(n, n);
    for (std::int64_t i = 0; i < n; ++i)
        m(i, i) = values[std::size_t(i)];
    return m;
}

template <typename T> std::vector<T> elements(const Matrix<T> &m)
{
    const T *values = m.getMatrix();
    if (!values)
        return {};
    return std::vector<T>(values, values + m.matrixData().count);
}

void expectNear(const std::vector<double> &actual, const std::vector<double> &expected, double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

} // namespace

TEST(Matrix, SizesBelowTwoByTwoAreEmptyAndRowsOrColumnsOfOneAreNot)
{
    struct Case
    {
        std::int64_t rows, cols;
        bool hasStorage;
        std::uint64_t count;
    };
    const Case cases[] = {{0, 0, false, 0}, {1, 1, false, 0}, {-2, 3, false, 0}, {-2, -3, false, 0},
                          {1, 3, true, 3},  {3, 1, true, 3},  {0, 4, true, 0},   {2, 5, true, 10}};
    for (const Case &c : cases) {
        Matrix<double> m(c.rows, c.cols);
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols);
        EXPECT_EQ(m.matrixData().allocated, c.hasStorage);
        EXPECT_EQ(m.matrixData().count, c.count);
        EXPECT_EQ(m.copyMatrix() != nullptr, c.hasStorage);
        if (!c.hasStorage) {
            EXPECT_EQ(m.det(), 0.0);
            EXPECT_EQ(m.getMatrix(), nullptr);
            EXPECT_EQ(m.matrixData().rows, 0);
            EXPECT_DOUBLE_EQ(m.matrixData().tolerance, 1e-7);
        }
    }
}

TEST(Matrix, ShapeFieldsFollowTheSize)
{
    const Matrix<float> m(3, 4);
    const MatrixData<float> &d = m.matrixData();
    EXPECT_FALSE(d.square);
    EXPECT_TRUE(d.colsAboveTwo);
    EXPECT_TRUE(d.rowsAboveTwo);
    EXPECT_EQ(d.elementSize, 4u);
    EXPECT_EQ(d.rowBytes, 16u);
    EXPECT_EQ(d.columnBytes, 12u);
    EXPECT_EQ(d.byteCount, 48u);
    EXPECT_EQ(d.parity, 0.0f);
    EXPECT_EQ(Matrix<double>(2, 2).matrixData().elementSize, 8u);
}

TEST(Matrix, AnEmptyMatrixTakesNoWrites)
{
    Matrix<double> empty;
    CaptureStderr();
    empty(0, 0) = 5.0;
    empty(2, 3) = 7.0;
    EXPECT_EQ(GetCapturedStderr(), "ERROR: Row index 0 is outside the row bounds of this matrix!\n"
                                   "ERROR: Row index 2 is outside the row bounds of this matrix!\n");
    EXPECT_FALSE(empty.matrixData().allocated);
    EXPECT_EQ(empty.getMatrix(), nullptr);
    const Matrix<double> &readOnly = empty;
    CaptureStderr();
    EXPECT_EQ(readOnly(0, 0), 0.0);
    EXPECT_EQ(GetCapturedStderr(), "");

    // The written value is not kept anywhere a later access sees it.
    EXPECT_EQ(empty(0, 0), 0.0);
}

TEST(Matrix, OutOfRangeAccessReportsAndFallsBackToTheFirstElement)
{
    Matrix<double> m = matrixOf<double>(2, 3, {1, 2, 3, 4, 5, 6});
    const Matrix<double> &c = m;
    CaptureStderr();
    EXPECT_EQ(m(2, 0), 1.0);
    EXPECT_EQ(m(0, 3), 1.0);
    EXPECT_EQ(c(-1, 9), 1.0);
    EXPECT_EQ(c(1, -4), 1.0);
    EXPECT_EQ(GetCapturedStderr(), "ERROR: Row index 2 is outside the row bounds of this matrix!\n"
                                   "ERROR: Column index 3 is outside the column bounds of this matrix!\n"
                                   "ERROR: Row index -1 is outside the row bounds of this matrix!\n"
                                   "ERROR: Column index -4 is outside the column bounds of this matrix!\n");
    EXPECT_EQ(m(1, 2), 6.0);
    m(2, 0) = 9.0; // lands on element (0, 0)
    EXPECT_EQ(c(0, 0), 9.0);
}

TEST(Matrix, ElementWiseArithmetic)
{
    const Matrix<double> a = matrixOf<double>(2, 3, {1, 2, 3, 4, 5, 6});
    const Matrix<double> b = matrixOf<double>(2, 3, {10, 20, 30, 40, 50, 60});
    const Matrix<double> sum = a + b;
    EXPECT_EQ(sum.matrixData().rows, 2);
    EXPECT_EQ(sum.matrixData().cols, 3);
    EXPECT_EQ(sum(1, 2), a(1, 2) + b(1, 2));
    EXPECT_EQ(elements(b - a), (std::vector<double> {9, 18, 27, 36, 45, 54}));
    EXPECT_EQ(elements(a + 1.0), (std::vector<double> {2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(elements(a - 1.0), (std::vector<double> {0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(elements(a * 2.0), (std::vector<double> {2, 4, 6, 8, 10, 12}));
    expectNear(elements(a / 4.0), {0.25, 0.5, 0.75, 1, 1.25, 1.5}, 1e-15);

    Matrix<double> c = a;
    const Matrix<double> returned = (c += b);
    EXPECT_EQ(elements(c), (std::vector<double> {11, 22, 33, 44, 55, 66}));
    EXPECT_EQ(elements(returned), elements(c));
    c -= b;
    EXPECT_EQ(elements(c), elements(a));
    c *= 3.0;
    c /= 3.0;
    c += 1.0;
    c -= 1.0;
    expectNear(elements(c), elements(a), 1e-14);
}

TEST(Matrix, EmptyOrMismatchedOperandsGiveEmptyResultsOrLeaveTheTargetAlone)
{
    const Matrix<double> a = matrixOf<double>(2, 3, {1, 2, 3, 4, 5, 6});
    const Matrix<double> empty;
    const Matrix<double> other(3, 2);
    CaptureStderr();
    EXPECT_FALSE((a + empty).matrixData().allocated);
    EXPECT_FALSE((empty - a).matrixData().allocated);
    EXPECT_FALSE((a + other).matrixData().allocated);
    EXPECT_FALSE((empty * 2.0).matrixData().allocated);
    EXPECT_FALSE((empty / 2.0).matrixData().allocated);
    Matrix<double> target = a;
    target += other;
    target -= empty;
    EXPECT_EQ(elements(target), elements(a));
    Matrix<double> emptyTarget;
    emptyTarget += 1.0;
    EXPECT_FALSE(emptyTarget.matrixData().allocated);
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(Matrix, ResultsOfOperatorsHaveTheDefaultTolerance)
{
    Matrix<double> a(2, 2, 0.5);
    const Matrix<double> b(2, 2, 0.25);
    for (const Matrix<double> &result : {a + b, a - 1.0, a * 2.0, a / 2.0, a * b})
        EXPECT_DOUBLE_EQ(result.matrixData().tolerance, 1e-7);
    EXPECT_DOUBLE_EQ((a += 1.0).matrixData().tolerance, 0.5);
    a *= b;
    EXPECT_DOUBLE_EQ(a.matrixData().tolerance, 1e-7);
}

TEST(Matrix, DivisionByZeroGivesInfinities)
{
    Matrix<float> a = matrixOf<float>(1, 2, {3, -4});
    const Matrix<float> q = a / 0.0f;
    EXPECT_EQ(q(0, 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(q(0, 1), -std::numeric_limits<float>::infinity());
    a /= 0.0f;
    EXPECT_TRUE(std::isinf(a(0, 0)) && std::isinf(a(0, 1)));
}

TEST(Matrix, Products)
{
    const Matrix<double> a = matrixOf<double>(3, 2, {1, 2, 3, 4, 5, 6});
    const Matrix<double> b = matrixOf<double>(2, 4, {1, 0, 2, -1, 0, 1, 1, 3});
    const Matrix<double> p = a * b;
    EXPECT_EQ(p.matrixData().rows, 3);
    EXPECT_EQ(p.matrixData().cols, 4);
    EXPECT_EQ(elements(p), (std::vector<double> {1, 2, 4, 5, 3, 4, 10, 9, 5, 6, 16, 13}));

    CaptureStderr();
    EXPECT_FALSE((a * a).matrixData().allocated);
    Matrix<double> c = a;
    c *= a;
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(elements(c), elements(a));

    Matrix<double> square = matrixOf<double>(2, 2, {1, 2, 3, 4});
    square *= square;
    EXPECT_EQ(elements(square), (std::vector<double> {7, 10, 15, 22}));
}

TEST(Matrix, CreateSizesOnlyAnEmptyMatrix)
{
    Matrix<double> m = matrixOf<double>(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    m.create(4, 4);
    EXPECT_EQ(m.matrixData().rows, 3);
    EXPECT_EQ(elements(m), (std::vector<double> {1, 2, 3, 4, 5, 6, 7, 8, 9}));

    Matrix<double> empty(0, 0, 0.25);
    const Matrix<double> copy = empty;
    EXPECT_FALSE(copy.matrixData().allocated);
    EXPECT_DOUBLE_EQ(copy.matrixData().tolerance, 0.25);
    Matrix<double> usable = copy;
    usable.create(2, 3);
    EXPECT_EQ(usable.matrixData().count, 6u);
    EXPECT_EQ(elements(usable), std::vector<double>(6, 0.0));
}

TEST(Matrix, CopiesAreDeep)
{
    Matrix<double> a = matrixOf<double>(2, 2, {1, 2, 3, 4});
    Matrix<double> b = a;
    Matrix<double> c;
    c = a;
    a(0, 0) = 100;
    EXPECT_EQ(b(0, 0), 1.0);
    EXPECT_EQ(c(0, 0), 1.0);
    EXPECT_NE(b.getMatrix(), a.getMatrix());
    auto copied = a.copyMatrix();
    copied[1] = -1;
    EXPECT_EQ(a(0, 1), 2.0);
    const auto &cItself = c; // assigned to itself through another name
    c = cItself;
    EXPECT_EQ(c(1, 1), 4.0);
}

TEST(Matrix, SetMatrixCopiesIntoStorageOnly)
{
    const double values[] = {5, 6, 7, 8};
    Matrix<double> m(2, 2);
    m.setMatrix(values);
    EXPECT_EQ(elements(m), (std::vector<double> {5, 6, 7, 8}));
    m.setMatrix(nullptr);
    EXPECT_EQ(m(1, 1), 8.0);
    Matrix<double> empty;
    empty.setMatrix(values);
    EXPECT_EQ(empty.getMatrix(), nullptr);
}

TEST(Matrix, TransposeInPlace)
{
    std::vector<double> values(10);
    for (int i = 0; i < 10; ++i)
        values[std::size_t(i)] = i + 1;
    Matrix<double> m = matrixOf<double>(2, 5, values);
    m.transpose();
    const MatrixData<double> &d = m.matrixData();
    EXPECT_EQ(d.rows, 5);
    EXPECT_EQ(d.cols, 2);
    EXPECT_TRUE(d.rowsAboveTwo);
    EXPECT_FALSE(d.colsAboveTwo);
    EXPECT_EQ(d.rowBytes, 16u);
    EXPECT_EQ(d.columnBytes, 40u);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(m(i, j), values[std::size_t(j * 5 + i)]);
    m.transpose();
    EXPECT_EQ(elements(m), values);

    Matrix<double> square = matrixOf<double>(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(&square.transpose(), &square);
    EXPECT_EQ(elements(square), (std::vector<double> {1, 4, 7, 2, 5, 8, 3, 6, 9}));
}

TEST(Matrix, TransposeOfAnotherMatrix)
{
    const Matrix<double> other = matrixOf<double>(2, 3, {1, 2, 3, 4, 5, 6});
    Matrix<double> target(3, 2);
    target.transpose(other);
    EXPECT_EQ(elements(target), (std::vector<double> {1, 4, 2, 5, 3, 6}));

    Matrix<double> wrong(2, 3);
    CaptureStderr();
    wrong.transpose(other);
    EXPECT_EQ(GetCapturedStderr(), "ERROR: Matrix has wrong row column size for the transpose operation!\n");
    EXPECT_EQ(elements(wrong), std::vector<double>(6, 0.0));

    Matrix<double> self = matrixOf<double>(2, 3, {1, 2, 3, 4, 5, 6});
    self.transpose(self);
    EXPECT_EQ(self.matrixData().rows, 3);
    EXPECT_EQ(elements(self), (std::vector<double> {1, 4, 2, 5, 3, 6}));
}

TEST(Matrix, ClosedFormDeterminantsAndInverses)
{
    Matrix<double> m = matrixOf<double>(2, 2, {4, 7, 2, 6});
    EXPECT_DOUBLE_EQ(m.det(), 10.0);
    EXPECT_EQ(&m.inv(), &m);
    expectNear(elements(m), {0.6, -0.7, -0.2, 0.4}, 1e-15);

    Matrix<float> swap = matrixOf<float>(2, 2, {0, 1, 1, 0});
    EXPECT_EQ(swap.det(), -1.0f);
    swap.inv();
    EXPECT_EQ(elements(swap), (std::vector<float> {0, 1, 1, 0}));

    Matrix<double> three = matrixOf<double>(3, 3, {1, 2, 3, 0, 1, 4, 5, 6, 0});
    EXPECT_DOUBLE_EQ(three.det(), 1.0);
    three.inv();
    expectNear(elements(three), {-24, 18, 5, 20, -15, -4, -5, 4, 1}, 1e-12);
}

TEST(Matrix, SingularClosedFormsReportAndLeaveTheMatrix)
{
    Matrix<double> two = matrixOf<double>(2, 2, {1, 2, 2, 4});
    Matrix<double> three = matrixOf<double>(3, 3, {1, 2, 3, 2, 4, 6, 1, 1, 1});
    CaptureStderr();
    two.inv();
    three.inv();
    EXPECT_EQ(GetCapturedStderr(), "ERROR: 2x2 matrix is singular!\nERROR: 3x3 matrix is singular!\n");
    EXPECT_EQ(elements(two), (std::vector<double> {1, 2, 2, 4}));
    EXPECT_EQ(elements(three), (std::vector<double> {1, 2, 3, 2, 4, 6, 1, 1, 1}));

    // The tolerance is the singularity threshold of the determinant.
    Matrix<double> small = matrixOf<double>(2, 2, {0.1, 0, 0, 0.1});
    small.setTolerance(0.5);
    CaptureStderr();
    small.inv();
    EXPECT_EQ(GetCapturedStderr(), "ERROR: 2x2 matrix is singular!\n");
}

TEST(Matrix, NonSquareOrEmptyHasNoDeterminantOrInverse)
{
    Matrix<double> wide = matrixOf<double>(2, 3, {1, 2, 3, 4, 5, 6});
    Matrix<double> empty;
    CaptureStderr();
    EXPECT_EQ(wide.det(), 0.0);
    wide.inv();
    empty.inv();
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(elements(wide), (std::vector<double> {1, 2, 3, 4, 5, 6}));
}

// --- LU factoring -----------------------------------------------------------

TEST(MatrixLU, DeterminantsOfOrderFour)
{
    struct Case
    {
        const char *name;
        Matrix<double> m;
        double det;
    };
    Matrix<double> permutation = diagonal<double>({1, 1, 1, 1});
    permutation(0, 0) = 0;
    permutation(1, 1) = 0;
    permutation(0, 1) = 1;
    permutation(1, 0) = 1;
    std::vector<Case> cases;
    cases.push_back({"identity", diagonal<double>({1, 1, 1, 1}), 1});
    cases.push_back({"twos", diagonal<double>({2, 2, 2, 2}), 16});
    cases.push_back({"one exchange", permutation, -1});
    CaptureStderr();
    for (Case &c : cases) {
        EXPECT_DOUBLE_EQ(c.m.det(), c.det) << c.name;
        EXPECT_TRUE(c.m.matrixData().decomposed) << c.name;
    }
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(MatrixLU, DiagonalProductKeepsMantissaAndExponent)
{
    Matrix<double> m = diagonal<double>({2, 2, 2, 2});
    m.det();
    // The determinant 16 is 1 x 2^4: the factors' diagonal was copied out.
    const MatrixData<double> &d = m.matrixData();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d.diagonal[i], 2.0);
    EXPECT_EQ(d.parity, 1.0);

    // A running product of 1e400 would overflow; the mantissa and exponent do not.
    Matrix<double> wide = diagonal<double>({1e200, 1e200, 1e-50, 1e-50});
    wide.setTolerance(1e-60);
    EXPECT_NEAR(wide.det() / 1e300, 1.0, 1e-12);
}

// An infinite factor on the diagonal used to keep the product's scaling
// loop going for ever; the product is that infinity instead.
TEST(MatrixLU, InfiniteDiagonalGivesAnInfiniteDeterminant)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *name;
        std::vector<double> diagonal;
        double det;
    };
    const Case cases[] = {
        {"infinite last", {2, 1, 1, inf}, inf},
        {"negative infinity last", {3, 1, 1, -inf}, -inf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto result = std::make_shared<std::promise<double>>();
        auto answer = result->get_future();
        std::thread([m = diagonal<double>(c.diagonal), result]() mutable { result->set_value(m.det()); }).detach();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "det() never ended";
        EXPECT_EQ(answer.get(), c.det);
    }
}

TEST(MatrixLU, ExactlySingularMatrix)
{
    Matrix<double> m = diagonal<double>({1, 1, 1, 0});
    CaptureStderr();
    EXPECT_EQ(m.det(), 0.0);
    EXPECT_EQ(GetCapturedStderr(), "ERROR: Matrix is singular!\n"
                                   "ERROR: Matrix is singular, 0 elements are of tolerance = 1e-07\n");
    EXPECT_TRUE(m.matrixData().singular);
    EXPECT_FALSE(m.matrixData().nearSingular);
    EXPECT_TRUE(m.matrixData().decomposed);
}

TEST(MatrixLU, NearlySingularMatrix)
{
    Matrix<double> m = diagonal<double>({1, 1, 1, 1e-9});
    CaptureStderr();
    EXPECT_EQ(m.det(), 0.0);
    EXPECT_EQ(GetCapturedStderr(), "ERROR: Matrix is singular, 1 elements are of tolerance = 1e-07\n");
    EXPECT_TRUE(m.matrixData().nearSingular);
    EXPECT_EQ(m.matrixData().smallPivotCount, 1);
    CaptureStderr();
    EXPECT_EQ(m.det(), 0.0);
    EXPECT_EQ(GetCapturedStderr(), "");

    // A solve on the kept factors names the small diagonal element.
    const double b[] = {1, 2, 3, 4};
    CaptureStderr();
    EXPECT_EQ(m.solve(b), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "ERROR: Matrix element (3,3) = 1e-09 < 1e-07\n");
}

TEST(MatrixLU, AFailedFactoringIsNeverInverted)
{
    Matrix<double> m = diagonal<double>({1, 1, 1, 0});
    CaptureStderr();
    m.inv();
    const std::vector<double> factors = elements(m);
    m.inv();
    EXPECT_EQ(GetCapturedStderr(), "ERROR: Matrix is singular!\n"
                                   "ERROR: Matrix is singular, 0 elements are of tolerance = 1e-07\n"
                                   "ERROR: Matrix is singular, 0 elements are of tolerance = 1e-07\n");
    EXPECT_TRUE(m.matrixData().decomposed);
    EXPECT_EQ(elements(m), factors);
    for (double value : elements(m))
        EXPECT_TRUE(std::isfinite(value));

    Matrix<double> near = diagonal<double>({1, 1, 1, 1e-9});
    CaptureStderr();
    near.inv();
    near.inv();
    EXPECT_EQ(GetCapturedStderr(), "ERROR: Matrix is singular, 1 elements are of tolerance = 1e-07\n"
                                   "ERROR: Matrix is singular, 1 elements are of tolerance = 1e-07\n");
    EXPECT_EQ(near(3, 3), 1e-9);
}

TEST(MatrixLU, Solve)
{
    Matrix<double> identity = diagonal<double>({1, 1, 1});
    const double b[] = {1, 2, 3};
    const auto x = identity.solve(b);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ((std::vector<double>(x.get(), x.get() + 3)), (std::vector<double> {1, 2, 3}));

    Matrix<double> two = matrixOf<double>(2, 2, {1, 0, 0, 1});
    CaptureStderr();
    EXPECT_EQ(two.solve(b), nullptr);
    EXPECT_EQ(identity.solve(nullptr), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "");

    // Needs row interchanges; b with leading zeros.
    Matrix<double> a = matrixOf<double>(3, 3, {0, 2, 1, 1, 1, 1, 4, 0, 3});
    const double rhs[] = {0, 0, 2};
    const auto y = a.solve(rhs);
    ASSERT_NE(y, nullptr);
    // Check A y = rhs with a fresh copy of A.
    const Matrix<double> plain = matrixOf<double>(3, 3, {0, 2, 1, 1, 1, 1, 4, 0, 3});
    for (int r = 0; r < 3; ++r) {
        double sum = 0;
        for (int c = 0; c < 3; ++c)
            sum += plain(r, c) * y[std::size_t(c)];
        EXPECT_NEAR(sum, rhs[r], 1e-14);
    }
    // The factors are kept and reused.
    EXPECT_TRUE(a.matrixData().decomposed);
    const auto again = a.solve(rhs);
    EXPECT_EQ(again[0], y[0]);
}

TEST(MatrixLU, InverseOfOrderFourEndsInPlainForm)
{
    Matrix<double> m = diagonal<double>({2, 4, 5, 10});
    m.inv();
    EXPECT_FALSE(m.matrixData().decomposed);
    expectNear(elements(m), elements(diagonal<double>({0.5, 0.25, 0.2, 0.1})), 1e-15);

    Matrix<double> a = matrixOf<double>(4, 4, {0, 2, 0, 1, 1, 0, 0, 0, 0, 0, 3, 0, 0, 1, 0, 2});
    Matrix<double> inverse = a;
    inverse.inv();
    inverse.transpose();
    // A following transpose gives the transposed inverse: (A^-1)^T A^T = I.
    Matrix<double> at = a;
    at.transpose();
    expectNear(elements(inverse * at), elements(diagonal<double>({1, 1, 1, 1})), 1e-14);
}

TEST(MatrixLU, TransposeRecomposesTheFactors)
{
    const std::vector<double> values {4, 3, 2, 1, 0, 1, 2, 3, 5, 1, 0, 2, 1, 1, 1, 7};
    Matrix<double> m = matrixOf<double>(4, 4, values);
    EXPECT_NE(m.det(), 0.0);
    EXPECT_TRUE(m.matrixData().decomposed);
    m.transpose();
    EXPECT_FALSE(m.matrixData().decomposed);
    m.transpose();
    expectNear(elements(m), values, 1e-14);
}

TEST(MatrixLU, SetMatrixReplacesTheFactors)
{
    Matrix<double> m = diagonal<double>({2, 2, 2, 2});
    m.det();
    const std::vector<double> threes = elements(diagonal<double>({3, 3, 3, 3}));
    m.setMatrix(threes.data());
    EXPECT_FALSE(m.matrixData().decomposed);
    EXPECT_DOUBLE_EQ(m.det(), 81.0);
}

// --- Identities over random well-conditioned matrices, both precisions ----------

template <typename T> class MatrixIdentities : public testing::Test
{
protected:
    // Uniform entries in [-1, 1] plus n on the diagonal: diagonally dominant.
    static Matrix<T> wellConditioned(std::int64_t n, std::mt19937 &random)
    {
        std::uniform_real_distribution<double> entry(-1.0, 1.0);
        Matrix<T> m(n, n);
        for (std::int64_t r = 0; r < n; ++r)
            for (std::int64_t c = 0; c < n; ++c)
                m(r, c) = T(entry(random) + (r == c ? double(n) : 0.0));
        return m;
    }
    static double tolerance() { return std::is_same_v<T, float> ? 2e-5 : 1e-12; }
    static std::vector<std::int64_t> orders() { return {3, 4, 5, 8, 16, 32}; }
};

using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(MatrixIdentities, Precisions);

TYPED_TEST(MatrixIdentities, ProductWithTheInverseIsTheIdentity)
{
    std::mt19937 random(1234);
    CaptureStderr();
    for (std::int64_t n : TestFixture::orders()) {
        for (int trial = 0; trial < 5; ++trial) {
            const Matrix<TypeParam> a = TestFixture::wellConditioned(n, random);
            Matrix<TypeParam> inverse = a;
            inverse.inv();
            ASSERT_FALSE(inverse.matrixData().decomposed);
            const Matrix<TypeParam> product = a * inverse;
            for (std::int64_t r = 0; r < n; ++r)
                for (std::int64_t c = 0; c < n; ++c)
                    ASSERT_NEAR(double(product(r, c)), r == c ? 1.0 : 0.0, TestFixture::tolerance())
                        << "order " << n << " trial " << trial;
        }
    }
    EXPECT_EQ(GetCapturedStderr(), "");
}

TYPED_TEST(MatrixIdentities, DeterminantOfAProductIsTheProductOfDeterminants)
{
    std::mt19937 random(99);
    // Orders whose determinants stay inside the single-precision range.
    for (std::int64_t n : {3, 4, 5, 8, 12}) {
        for (int trial = 0; trial < 5; ++trial) {
            Matrix<TypeParam> a = TestFixture::wellConditioned(n, random);
            Matrix<TypeParam> b = TestFixture::wellConditioned(n, random);
            Matrix<TypeParam> ab = a * b;
            const double expected = double(a.det()) * double(b.det());
            const double relative = std::fabs(double(ab.det()) - expected) / std::fabs(expected);
            const double limit = std::is_same_v<TypeParam, float> ? 1e-4 : 1e-12;
            EXPECT_LT(relative, limit) << "order " << n << " trial " << trial;
        }
    }
}

TYPED_TEST(MatrixIdentities, FactorsRecomposeIntoTheMatrix)
{
    std::mt19937 random(7);
    for (std::int64_t n : TestFixture::orders()) {
        const Matrix<TypeParam> original = TestFixture::wellConditioned(n, random);
        Matrix<TypeParam> m = original;
        const TypeParam b0 = 1;
        std::vector<TypeParam> b(std::size_t(n), b0);
        const auto x = m.solve(b.data());
        ASSERT_NE(x, nullptr);
        ASSERT_TRUE(m.matrixData().decomposed);
        // The residual of the solution, measured on the plain matrix.
        for (std::int64_t r = 0; r < n; ++r) {
            double sum = 0;
            for (std::int64_t c = 0; c < n; ++c)
                sum += double(original(r, c)) * double(x[std::size_t(c)]);
            ASSERT_NEAR(sum, 1.0, TestFixture::tolerance() * double(n)) << "order " << n;
        }
        m.transpose();
        m.transpose();
        for (std::int64_t r = 0; r < n; ++r)
            for (std::int64_t c = 0; c < n; ++c)
                ASSERT_NEAR(double(m(r, c)), double(original(r, c)), TestFixture::tolerance() * double(n))
                    << "order " << n;
    }
}

TYPED_TEST(MatrixIdentities, ClosedFormAndFactoredDeterminantsAgree)
{
    // Order 3 uses cofactors, while a 3 x 3 block bordered by an identity row
    // and column goes through the LU factoring.
    std::mt19937 random(3);
    for (int trial = 0; trial < 20; ++trial) {
        Matrix<TypeParam> three = TestFixture::wellConditioned(3, random);
        Matrix<TypeParam> four(4, 4);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                four(r, c) = three(r, c);
        four(3, 3) = 1;
        const double closed = double(three.det());
        const double limit = std::is_same_v<TypeParam, float> ? 1e-5 : 1e-13;
        EXPECT_NEAR(double(four.det()) / closed, 1.0, limit);
    }
}
