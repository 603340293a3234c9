#pragma once
// LU factoring of square matrices of order 3 and above (Crout's method with
// implicit, row-scaled partial pivoting), kept in the matrix's own storage and
// marked by MatrixData::decomposed; the determinant, inverse and linear
// solutions built on it, and the recomposition into the plain matrix.
//
// Internal to the library; instantiated for float and double. These functions
// touch only the holder they are given (see MatrixData.h for ownership).
#include "QLXShared/Source/Colour/Math/Matrices/MatrixData.h"

#include <memory>

// Factors the holder unless it is factored already. Answers true when usable
// factors are in the storage; false (without a message) for holders that are
// not square with rows and cols above 2, and false with the summary message
// after a factoring that met a zero pivot or pivots below the tolerance.
template <typename T> bool MatrixDecompose(MatrixData<T> *data);

// Crout factoring in place: P A = L U.
template <typename T> void MatrixLUDecompose(MatrixData<T> *data);

// Multiplies factored storage back into the plain matrix.
template <typename T> void MatrixRecompose(MatrixData<T> *data);

// Copies the diagonal of the upper factor into data->diagonal.
template <typename T> void MatrixDiagonals(MatrixData<T> *data);

// The product of data->diagonal as mantissa * 2^exponent with
// 0.0625 <= |mantissa| <= 1, or (0, 0) once a diagonal element is not above
// the tolerance in magnitude.
template <typename T> void MatrixDiagonalProduct(const MatrixData<T> *data, T *mantissa, T *exponent);

// The determinant from the factors; 0 when factoring fails.
template <typename T> T MatrixDetNxN(MatrixData<T> *data);

// The solution of A x = b by forward and back substitution; null when b is
// null, the holder cannot be factored or a diagonal element of U is below the
// tolerance.
template <typename T> std::unique_ptr<T[]> MatrixSolve(const T *b, MatrixData<T> *data);

// Replaces the storage by the inverse; answers false (the storage keeps the
// factors) when factoring fails or the factors present came from a failed
// factoring.
template <typename T> bool MatrixInverseNxN(MatrixData<T> *data);
