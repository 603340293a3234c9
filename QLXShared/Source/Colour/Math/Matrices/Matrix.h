#pragma once
// A dense rows x cols matrix of single- or double-precision numbers, stored
// row-major, owning its storage and copied deeply. Offers element access,
// element-wise arithmetic, the matrix product, transposition, determinant,
// inverse and the solution of linear systems (closed forms for order 2 and 3,
// LU factoring for order 4 and above).
//
// Misuse (an index out of range, a singular matrix, sizes that do not fit) is
// reported as one line beginning "ERROR: " on the standard error stream; the
// operation then does nothing or gives an empty or fallback result. Nothing
// throws except a failed allocation of the small holder itself.
//
// Threads: a Matrix has no shared or global state; concurrent use of one
// matrix needs outside locking.
#include "QLXShared/Source/Colour/Math/Matrices/MatrixData.h"
#include "QLXSharedExport.h"

#include <cstdint>
#include <memory>

template <typename T> class QLXSHARED_EXPORT Matrix
{
public:
    // An empty matrix (no storage), tolerance 1e-7.
    Matrix();
    // rows x cols of zeros. 1 x 1 and smaller, and negative sizes, give an
    // empty matrix; 1 x N and N x 1 have storage.
    Matrix(std::int64_t rows, std::int64_t cols);
    Matrix(std::int64_t rows, std::int64_t cols, T tolerance);
    // rows x cols from rows * cols values, row-major; null values give zeros.
    Matrix(std::int64_t rows, std::int64_t cols, T tolerance, const T *values);
    Matrix(const Matrix &other);
    Matrix &operator=(const Matrix &other);
    ~Matrix();

    // Gives an empty matrix storage of rows x cols zeros (the tolerance stays);
    // a matrix that already has storage is left as it is.
    void create(std::int64_t rows, std::int64_t cols);

    // Element-wise with another matrix of the same shape; a missing storage or
    // a shape that differs gives an empty result (the compound forms leave this
    // matrix unchanged). New results have the default tolerance; the compound
    // forms return a copy of this matrix.
    Matrix operator+(const Matrix &b) const;
    Matrix operator-(const Matrix &b) const;
    Matrix operator+=(const Matrix &b);
    Matrix operator-=(const Matrix &b);

    // Element-wise with a scalar; division is multiplication by 1 / s (a zero
    // divisor gives infinities).
    Matrix operator+(T s) const;
    Matrix operator-(T s) const;
    Matrix operator*(T s) const;
    Matrix operator/(T s) const;
    Matrix operator+=(T s);
    Matrix operator-=(T s);
    Matrix operator*=(T s);
    Matrix operator/=(T s);

    // The matrix product; empty (without a message) when this.cols differs
    // from b.rows. The compound form replaces this matrix by the product (with
    // the default tolerance) and returns a copy of it.
    Matrix operator*(const Matrix &b) const;
    Matrix operator*=(const Matrix &b);

    // Element (row, col). An index out of range writes its message and element
    // (0, 0) is used instead; a matrix without elements hands out a stand-in
    // that is not part of the matrix (reads 0, writes are dropped).
    T &operator()(std::int64_t row, std::int64_t col);
    // The value of element (row, col): 0 for an empty matrix; an index out of
    // range writes its message and gives element (0, 0).
    T operator()(std::int64_t row, std::int64_t col) const;

    // The matrix's own row-major storage (owned by the matrix); null when empty.
    T *getMatrix();
    const T *getMatrix() const;
    // A copy of the elements for the caller; null when empty.
    std::unique_ptr<T[]> copyMatrix() const;
    // Copies rows * cols values into the storage, which then holds a plain
    // matrix again; nothing happens for null values or an empty matrix.
    void setMatrix(const T *values);
    void setTolerance(T tolerance);

    // Transposes in place (a factored matrix is first multiplied back).
    Matrix &transpose();
    // Makes this matrix the transpose of other, whose shape must fit.
    Matrix &transpose(const Matrix &other);

    // The determinant; 0 for an empty or non-square matrix. Order 4 and above
    // leaves the matrix factored.
    T det();
    // Inverts in place; failure is reported on standard error only.
    Matrix &inv();
    // The solution x of A x = b (b has rows values) for order 3 and above; null
    // when b is null, the matrix is smaller or it is singular. Leaves the
    // matrix factored, so later solves reuse the factors.
    std::unique_ptr<T[]> solve(const T *b);

    // Read-only view of the holder: shape, flags and factoring state.
    const MatrixData<T> &matrixData() const { return *m_data; }

private:
    enum class MatrixScalarKind { Add, Subtract, Multiply };
    Matrix scalarResult(MatrixScalarKind kind, T s) const;
    void adoptHolder(MatrixData<T> *data);
    Matrix elementWise(const Matrix &b, bool subtract) const;
    Matrix &elementWiseInPlace(const Matrix &b, bool subtract);

    MatrixData<T> *m_data;
};

extern template class Matrix<float>;
extern template class Matrix<double>;
