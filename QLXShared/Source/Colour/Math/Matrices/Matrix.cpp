#include "QLXShared/Source/Colour/Math/Matrices/Matrix.h"

#include "QLXShared/Source/Colour/Math/Matrices/MatrixDataFunctions.h"
#include "QLXShared/Source/Colour/Math/Matrices/MatrixLUFactoring.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

template <typename T> T inverse2x2Determinant(const T *a) { return a[0] * a[3] - a[1] * a[2]; }

template <typename T> T determinant3x3(const T *a)
{
    return a[0] * (a[4] * a[8] - a[5] * a[7]) + a[1] * (a[5] * a[6] - a[3] * a[8]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
}

template <typename T> void MatrixInverse2x2(MatrixData<T> *data)
{
    T *a = data->elements;
    const T d = inverse2x2Determinant(a);
    if (std::fabs(d) < data->tolerance) {
        MatrixReportError("ERROR: 2x2 matrix is singular!");
        return;
    }
    const T r = MatrixReciprocal(d);
    const T a00 = a[0], a01 = a[1], a10 = a[2], a11 = a[3];
    a[0] = r * a11;
    a[1] = -r * a01;
    a[2] = -r * a10;
    a[3] = r * a00;
}

template <typename T> void MatrixInverse3x3(MatrixData<T> *data)
{
    T *a = data->elements;
    const T a00 = a[0], a01 = a[1], a02 = a[2];
    const T a10 = a[3], a11 = a[4], a12 = a[5];
    const T a20 = a[6], a21 = a[7], a22 = a[8];
    const T c00 = a11 * a22 - a12 * a21;
    const T c01 = a12 * a20 - a10 * a22;
    const T c02 = a10 * a21 - a11 * a20;
    const T c10 = a21 * a02 - a22 * a01;
    const T c11 = a22 * a00 - a20 * a02;
    const T c12 = a20 * a01 - a21 * a00;
    const T c20 = a01 * a12 - a02 * a11;
    const T c21 = a02 * a10 - a00 * a12;
    const T c22 = a00 * a11 - a01 * a10;
    const T d = a00 * c00 + a01 * c01 + a02 * c02;
    if (std::fabs(d) < data->tolerance) {
        MatrixReportError("ERROR: 3x3 matrix is singular!");
        return;
    }
    const T r = MatrixReciprocal(d);
    a[0] = r * c00;
    a[1] = r * c10;
    a[2] = r * c20;
    a[3] = r * c01;
    a[4] = r * c11;
    a[5] = r * c21;
    a[6] = r * c02;
    a[7] = r * c12;
    a[8] = r * c22;
}

} // namespace

template <typename T>
Matrix<T>::Matrix()
    : m_data(MatrixDataCreateDefault<T>())
{}

template <typename T>
Matrix<T>::Matrix(std::int64_t rows, std::int64_t cols)
    : Matrix(rows, cols, T(kMatrixDefaultTolerance), nullptr)
{}

template <typename T>
Matrix<T>::Matrix(std::int64_t rows, std::int64_t cols, T tolerance)
    : Matrix(rows, cols, tolerance, nullptr)
{}

template <typename T>
Matrix<T>::Matrix(std::int64_t rows, std::int64_t cols, T tolerance, const T *values)
    : m_data(MatrixDataCreateDefault<T>())
{
    m_data->tolerance = tolerance;
    MatrixDataCreate(m_data, rows, cols, values);
}

template <typename T>
Matrix<T>::Matrix(const Matrix &other)
    : m_data(MatrixDataCreateWithCopy(other.m_data))
{}

template <typename T> Matrix<T> &Matrix<T>::operator=(const Matrix &other)
{
    if (this != &other)
        adoptHolder(MatrixDataCreateWithCopy(other.m_data));
    return *this;
}

template <typename T> Matrix<T>::~Matrix() { MatrixDataRelease(m_data); }

template <typename T> void Matrix<T>::adoptHolder(MatrixData<T> *data)
{
    MatrixDataRelease(m_data);
    m_data = data;
}

template <typename T> void Matrix<T>::create(std::int64_t rows, std::int64_t cols)
{
    if (m_data->allocated)
        return;
    MatrixDataCreate(m_data, rows, cols, static_cast<const T *>(nullptr));
}

template <typename T> Matrix<T> Matrix<T>::elementWise(const Matrix &b, bool subtract) const
{
    Matrix result;
    MatrixData<T> *sum = subtract ? MatrixSubMxN(m_data, b.m_data) : MatrixAddMxN(m_data, b.m_data);
    if (sum)
        result.adoptHolder(sum);
    return result;
}

template <typename T> Matrix<T> &Matrix<T>::elementWiseInPlace(const Matrix &b, bool subtract)
{
    if (!m_data->allocated || !b.m_data->allocated || m_data->rows != b.m_data->rows || m_data->cols != b.m_data->cols)
        return *this;
    for (std::uint64_t i = 0; i < m_data->count; ++i) {
        if (subtract)
            m_data->elements[i] -= b.m_data->elements[i];
        else
            m_data->elements[i] += b.m_data->elements[i];
    }
    return *this;
}

template <typename T> Matrix<T> Matrix<T>::operator+(const Matrix &b) const { return elementWise(b, false); }

template <typename T> Matrix<T> Matrix<T>::operator-(const Matrix &b) const { return elementWise(b, true); }

template <typename T> Matrix<T> Matrix<T>::operator+=(const Matrix &b) { return elementWiseInPlace(b, false); }

template <typename T> Matrix<T> Matrix<T>::operator-=(const Matrix &b) { return elementWiseInPlace(b, true); }

template <typename T> Matrix<T> Matrix<T>::scalarResult(MatrixScalarKind kind, T s) const
{
    Matrix result;
    if (!m_data->allocated)
        return result;
    MatrixData<T> *data = MatrixDataCreateWithMatrixCopy(m_data->rows, m_data->cols, m_data->elements);
    if (!data->allocated) {
        MatrixDataRelease(data);
        return result;
    }
    MatrixScalarOperation operation = MatrixScalarOperation::Multiply;
    switch (kind) {
    case MatrixScalarKind::Add: operation = MatrixScalarOperation::Add; break;
    case MatrixScalarKind::Subtract: operation = MatrixScalarOperation::Subtract; break;
    case MatrixScalarKind::Multiply: operation = MatrixScalarOperation::Multiply; break;
    }
    MatrixScalarMxN(data, operation, s);
    result.adoptHolder(data);
    return result;
}

template <typename T> Matrix<T> Matrix<T>::operator+(T s) const { return scalarResult(MatrixScalarKind::Add, s); }

template <typename T> Matrix<T> Matrix<T>::operator-(T s) const { return scalarResult(MatrixScalarKind::Subtract, s); }

template <typename T> Matrix<T> Matrix<T>::operator*(T s) const { return scalarResult(MatrixScalarKind::Multiply, s); }

template <typename T> Matrix<T> Matrix<T>::operator/(T s) const { return *this * MatrixReciprocal(s); }

template <typename T> Matrix<T> Matrix<T>::operator+=(T s)
{
    MatrixScalarMxN(m_data, MatrixScalarOperation::Add, s);
    return *this;
}

template <typename T> Matrix<T> Matrix<T>::operator-=(T s)
{
    MatrixScalarMxN(m_data, MatrixScalarOperation::Subtract, s);
    return *this;
}

template <typename T> Matrix<T> Matrix<T>::operator*=(T s)
{
    MatrixScalarMxN(m_data, MatrixScalarOperation::Multiply, s);
    return *this;
}

template <typename T> Matrix<T> Matrix<T>::operator/=(T s)
{
    MatrixScalarMxN(m_data, MatrixScalarOperation::Multiply, MatrixReciprocal(s));
    return *this;
}

template <typename T> Matrix<T> Matrix<T>::operator*(const Matrix &b) const
{
    Matrix result;
    if (MatrixData<T> *product = MatrixMultMxN(m_data, b.m_data))
        result.adoptHolder(product);
    return result;
}

template <typename T> Matrix<T> Matrix<T>::operator*=(const Matrix &b)
{
    // The product is formed from a copy of this matrix, so b may be this matrix.
    const Matrix left = *this;
    if (MatrixData<T> *product = MatrixMultMxN(left.m_data, b.m_data))
        adoptHolder(product);
    return *this;
}

template <typename T> T &Matrix<T>::operator()(std::int64_t row, std::int64_t col)
{
    const bool rowValid = row >= 0 && row < m_data->rows;
    const bool colValid = col >= 0 && col < m_data->cols;
    if (!rowValid)
        MatrixReportError("ERROR: Row index ", row, " is outside the row bounds of this matrix!");
    else if (!colValid)
        MatrixReportError("ERROR: Column index ", col, " is outside the column bounds of this matrix!");
    if (!m_data->allocated || m_data->count == 0) {
        m_data->noElement = 0;
        return m_data->noElement;
    }
    if (!rowValid || !colValid)
        return m_data->elements[0];
    return m_data->elements[row * m_data->cols + col];
}

template <typename T> T Matrix<T>::operator()(std::int64_t row, std::int64_t col) const
{
    if (!m_data->allocated)
        return 0;
    const T *fallback = m_data->count > 0 ? m_data->elements : nullptr;
    if (row < 0 || row >= m_data->rows) {
        MatrixReportError("ERROR: Row index ", row, " is outside the row bounds of this matrix!");
        return fallback ? *fallback : T(0);
    }
    if (col < 0 || col >= m_data->cols) {
        MatrixReportError("ERROR: Column index ", col, " is outside the column bounds of this matrix!");
        return fallback ? *fallback : T(0);
    }
    return m_data->elements[row * m_data->cols + col];
}

template <typename T> T *Matrix<T>::getMatrix() { return m_data->allocated ? m_data->elements : nullptr; }

template <typename T> const T *Matrix<T>::getMatrix() const { return m_data->allocated ? m_data->elements : nullptr; }

template <typename T> std::unique_ptr<T[]> Matrix<T>::copyMatrix() const
{
    if (!m_data->allocated)
        return nullptr;
    std::unique_ptr<T[]> copy(new (std::nothrow) T[m_data->count == 0 ? 1 : m_data->count]);
    if (copy)
        std::copy_n(m_data->elements, m_data->count, copy.get());
    return copy;
}

template <typename T> void Matrix<T>::setMatrix(const T *values)
{
    if (!values || !m_data->allocated)
        return;
    std::copy_n(values, m_data->count, m_data->elements);
    // The storage now holds a plain matrix, not factors.
    m_data->decomposed = false;
}

template <typename T> void Matrix<T>::setTolerance(T tolerance) { m_data->tolerance = tolerance; }

template <typename T> Matrix<T> &Matrix<T>::transpose()
{
    if (!m_data->allocated)
        return *this;
    MatrixRecompose(m_data);
    if (m_data->decomposed)
        return *this; // the plain form could not be restored
    MatrixTransposeMxN(m_data);
    return *this;
}

template <typename T> Matrix<T> &Matrix<T>::transpose(const Matrix &other)
{
    if (this == &other || (m_data->elements && m_data->elements == other.m_data->elements))
        return transpose();
    if (!m_data->allocated || !other.m_data->allocated || m_data->rows != other.m_data->cols
        || m_data->cols != other.m_data->rows) {
        MatrixReportError("ERROR: Matrix has wrong row column size for the transpose operation!");
        return *this;
    }
    const std::int64_t rows = m_data->rows;
    const std::int64_t cols = m_data->cols;
    for (std::int64_t c = 0; c < rows; ++c)
        for (std::int64_t r = 0; r < cols; ++r)
            m_data->elements[c * cols + r] = other.m_data->elements[r * rows + c];
    // The storage now holds a plain matrix, not factors.
    m_data->decomposed = false;
    return *this;
}

template <typename T> T Matrix<T>::det()
{
    if (!m_data->allocated || !m_data->square)
        return 0;
    switch (m_data->rows) {
    case 2: return inverse2x2Determinant(m_data->elements);
    case 3: return determinant3x3(m_data->elements);
    default: return MatrixDetNxN(m_data);
    }
}

template <typename T> Matrix<T> &Matrix<T>::inv()
{
    if (!m_data->allocated || !m_data->square)
        return *this;
    switch (m_data->rows) {
    case 2: MatrixInverse2x2(m_data); break;
    case 3: MatrixInverse3x3(m_data); break;
    default: MatrixInverseNxN(m_data); break;
    }
    return *this;
}

template <typename T> std::unique_ptr<T[]> Matrix<T>::solve(const T *b) { return MatrixSolve(b, m_data); }

template class Matrix<float>;
template class Matrix<double>;
