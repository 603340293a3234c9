#include "QLXShared/Source/Colour/Math/Matrices/MatrixLUFactoring.h"

#include "QLXShared/Source/Colour/Math/Matrices/MatrixDataFunctions.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace {

template <typename T> struct Elements
{
    T *a;
    std::int64_t n;
    T &operator()(std::int64_t row, std::int64_t col) const { return a[row * n + col]; }
};

template <typename T> Elements<T> elementsOf(MatrixData<T> *data) { return {data->elements, data->cols}; }

template <typename T> void reportFailedFactoring(const MatrixData<T> *data)
{
    MatrixReportError("ERROR: Matrix is singular, ", data->smallPivotCount,
                      " elements are of tolerance = ", data->tolerance);
}

template <typename T> void computeRowScales(MatrixData<T> *data)
{
    const Elements<T> a = elementsOf(data);
    for (std::int64_t i = 0; i < a.n; ++i) {
        T big = 0;
        for (std::int64_t j = 0; j < a.n; ++j)
            big = std::max(big, T(std::fabs(a(i, j))));
        data->rowScale[i] = big != 0 ? MatrixReciprocal(big) : T(0);
    }
}

template <typename T> void swapRows(const Elements<T> &a, std::int64_t first, std::int64_t second)
{
    for (std::int64_t k = 0; k < a.n; ++k)
        std::swap(a(first, k), a(second, k));
}

template <typename T> void swapColumns(const Elements<T> &a, std::int64_t first, std::int64_t second)
{
    for (std::int64_t k = 0; k < a.n; ++k)
        std::swap(a(k, first), a(k, second));
}

// The upper part of column j, then the candidates for its pivot; answers the
// row of the largest scaled candidate (ties go to the later row).
template <typename T> std::int64_t reduceColumn(MatrixData<T> *data, std::int64_t j)
{
    const Elements<T> a = elementsOf(data);
    for (std::int64_t i = 0; i < j; ++i) {
        T sum = a(i, j);
        for (std::int64_t k = 0; k < i; ++k)
            sum -= a(i, k) * a(k, j);
        a(i, j) = sum;
    }
    T best = 0;
    // Every finite candidate scores at least 0, so row j is always a candidate;
    // starting there keeps a column of not-a-number values from reaching back
    // into rows that are already factored.
    std::int64_t pivotRow = j;
    for (std::int64_t i = j; i < a.n; ++i) {
        T sum = a(i, j);
        for (std::int64_t k = 0; k < j; ++k)
            sum -= a(i, k) * a(k, j);
        a(i, j) = sum;
        const T score = data->rowScale[i] * T(std::fabs(sum));
        if (score >= best) {
            best = score;
            pivotRow = i;
        }
    }
    return pivotRow;
}

template <typename T> void dividePivotColumn(MatrixData<T> *data, std::int64_t j)
{
    const Elements<T> a = elementsOf(data);
    const T pivot = a(j, j);
    if (pivot == 0) {
        MatrixReportError("ERROR: Matrix is singular!");
        data->singular = true;
        return;
    }
    if (std::fabs(pivot) < data->tolerance)
        ++data->smallPivotCount;
    if (j == a.n - 1)
        return;
    const T reciprocal = MatrixReciprocal(pivot);
    for (std::int64_t i = j + 1; i < a.n; ++i)
        a(i, j) *= reciprocal;
}

// Inverts the upper factor in place, column by column.
template <typename T> void invertUpperFactor(const Elements<T> &a)
{
    for (std::int64_t i = 0; i < a.n; ++i) {
        a(i, i) = MatrixReciprocal(a(i, i));
        for (std::int64_t j = 0; j < i; ++j) {
            const T d = a(j, i);
            if (d == 0)
                continue;
            for (std::int64_t k = 0; k < j; ++k)
                a(k, i) += d * a(k, j);
            a(j, i) = a(j, j) * d;
        }
        const T negatedPivot = -a(i, i);
        for (std::int64_t j = 0; j < i; ++j)
            a(j, i) = negatedPivot * a(j, i);
    }
}

// Solves inverse(A) L = inverse(U) for inverse(A), column by column from the right.
template <typename T> void applyInverseLowerFactor(const Elements<T> &a, T *scratch)
{
    for (std::int64_t i = a.n - 1; i >= 0; --i) {
        for (std::int64_t j = i + 1; j < a.n; ++j) {
            scratch[j] = a(j, i);
            a(j, i) = 0;
        }
        if (i == a.n - 1)
            continue;
        for (std::int64_t r = 0; r < a.n; ++r) {
            T sum = a(r, i);
            for (std::int64_t k = i + 1; k < a.n; ++k)
                sum -= a(r, k) * scratch[k];
            a(r, i) = sum;
        }
    }
}

} // namespace

template <typename T> void MatrixLUDecompose(MatrixData<T> *data)
{
    data->parity = 1;
    data->smallPivotCount = 0;
    data->singular = false;
    computeRowScales(data);
    const Elements<T> a = elementsOf(data);
    for (std::int64_t j = 0; j < a.n; ++j) {
        const std::int64_t pivotRow = reduceColumn(data, j);
        if (pivotRow != j) {
            swapRows(a, pivotRow, j);
            data->parity = -data->parity;
            data->rowScale[pivotRow] = data->rowScale[j];
        }
        data->pivotIndex[j] = static_cast<std::uint64_t>(pivotRow);
        dividePivotColumn(data, j);
    }
    data->decomposed = true;
}

template <typename T> bool MatrixDecompose(MatrixData<T> *data)
{
    if (data->decomposed)
        return true;
    if (!(data->allocated && data->square && data->colsAboveTwo && data->rowsAboveTwo))
        return false;
    MatrixLUDecompose(data);
    data->nearSingular = data->smallPivotCount > 0;
    if (data->singular || data->nearSingular) {
        reportFailedFactoring(data);
        return false;
    }
    return true;
}

template <typename T> void MatrixRecompose(MatrixData<T> *data)
{
    if (!data->decomposed)
        return;
    MatrixData<T> *lower = MatrixDataCreateWithCopy(data);
    MatrixData<T> *upper = MatrixDataCreateWithCopy(data);
    MatrixData<T> *product = nullptr;
    if (lower->allocated && upper->allocated) {
        const Elements<T> l = elementsOf(lower);
        const Elements<T> u = elementsOf(upper);
        for (std::int64_t r = 0; r < l.n; ++r) {
            for (std::int64_t c = 0; c < l.n; ++c) {
                if (c > r)
                    l(r, c) = 0;
                else if (c == r)
                    l(r, c) = 1;
                else
                    u(r, c) = 0;
            }
        }
        product = MatrixMultMxN(lower, upper);
    }
    if (product) {
        std::copy_n(product->elements, data->count, data->elements);
        const Elements<T> a = elementsOf(data);
        for (std::int64_t i = a.n - 1; i >= 0; --i) {
            const auto pivotRow = static_cast<std::int64_t>(data->pivotIndex[i]);
            if (pivotRow != i)
                swapRows(a, i, pivotRow);
        }
        data->decomposed = false;
    }
    MatrixDataRelease(product);
    MatrixDataRelease(upper);
    MatrixDataRelease(lower);
}

template <typename T> void MatrixDiagonals(MatrixData<T> *data)
{
    if (!data->allocated)
        return;
    const Elements<T> a = elementsOf(data);
    for (std::int64_t i = 0; i < a.n; ++i)
        data->diagonal[i] = a(i, i);
}

template <typename T> void MatrixDiagonalProduct(const MatrixData<T> *data, T *mantissa, T *exponent)
{
    T m = 1;
    T e = 0;
    for (std::int64_t i = 0; i < data->cols && m != 0; ++i) {
        const T d = data->diagonal[i];
        if (std::fabs(d) > data->tolerance) {
            m *= d;
            // An infinite factor makes the product infinite, which no
            // scaling brings back into range: the result is that infinity.
            if (!std::isfinite(m)) {
                e = 0;
                break;
            }
            while (std::fabs(m) > 1) {
                m *= T(0.0625);
                e += 4;
            }
            while (std::fabs(m) < T(0.0625)) {
                m *= 16;
                e -= 4;
            }
        } else {
            m = 0;
            e = 0;
        }
    }
    *mantissa = m;
    *exponent = e;
}

template <typename T> T MatrixDetNxN(MatrixData<T> *data)
{
    if (!MatrixDecompose(data))
        return 0;
    MatrixDiagonals(data);
    T mantissa = 0;
    T exponent = 0;
    MatrixDiagonalProduct(data, &mantissa, &exponent);
    return static_cast<T>((data->parity * mantissa) * std::pow(2.0, static_cast<double>(exponent)));
}

template <typename T> std::unique_ptr<T[]> MatrixSolve(const T *b, MatrixData<T> *data)
{
    if (!b || !MatrixDecompose(data))
        return nullptr;
    const Elements<T> a = elementsOf(data);
    std::unique_ptr<T[]> x(new (std::nothrow) T[static_cast<std::size_t>(a.n)]);
    if (!x)
        return nullptr;
    std::copy_n(b, a.n, x.get());

    for (std::int64_t i = 0; i < a.n; ++i) {
        if (std::fabs(a(i, i)) < data->tolerance) {
            MatrixReportError("ERROR: Matrix element (", i, ",", i, ") = ", a(i, i), " < ", data->tolerance);
            return nullptr;
        }
    }

    // Forward substitution with the row interchanges, skipping leading zeros of b.
    std::int64_t first = -1;
    for (std::int64_t j = 0; j < a.n; ++j) {
        const auto pivotRow = static_cast<std::int64_t>(data->pivotIndex[j]);
        T sum = x[pivotRow];
        x[pivotRow] = x[j];
        if (first >= 0) {
            for (std::int64_t k = first; k < j; ++k)
                sum -= a(j, k) * x[k];
        } else if (sum != 0) {
            first = j;
        }
        x[j] = sum;
    }
    // Back substitution.
    for (std::int64_t j = a.n - 1; j >= 0; --j) {
        T sum = x[j];
        for (std::int64_t k = j + 1; k < a.n; ++k)
            sum -= a(j, k) * x[k];
        x[j] = sum / a(j, j);
    }
    return x;
}

template <typename T> bool MatrixInverseNxN(MatrixData<T> *data)
{
    // Factors kept from a failed factoring have zero or tiny pivots; inverting
    // them would divide by those pivots.
    if (data->decomposed && (data->singular || data->nearSingular)) {
        reportFailedFactoring(data);
        return false;
    }
    if (!MatrixDecompose(data))
        return false;
    const Elements<T> a = elementsOf(data);
    invertUpperFactor(a);
    applyInverseLowerFactor(a, data->scratch);
    for (std::int64_t i = a.n - 1; i >= 0; --i) {
        const auto pivotRow = static_cast<std::int64_t>(data->pivotIndex[i]);
        if (pivotRow != i)
            swapColumns(a, i, pivotRow);
    }
    data->decomposed = false;
    return true;
}

#define QLX_MATRIX_LU_FUNCTIONS(T)                                                                                     \
    template bool MatrixDecompose<T>(MatrixData<T> *);                                                                 \
    template void MatrixLUDecompose<T>(MatrixData<T> *);                                                               \
    template void MatrixRecompose<T>(MatrixData<T> *);                                                                 \
    template void MatrixDiagonals<T>(MatrixData<T> *);                                                                 \
    template void MatrixDiagonalProduct<T>(const MatrixData<T> *, T *, T *);                                           \
    template T MatrixDetNxN<T>(MatrixData<T> *);                                                                       \
    template std::unique_ptr<T[]> MatrixSolve<T>(const T *, MatrixData<T> *);                                          \
    template bool MatrixInverseNxN<T>(MatrixData<T> *);

QLX_MATRIX_LU_FUNCTIONS(float)
QLX_MATRIX_LU_FUNCTIONS(double)
