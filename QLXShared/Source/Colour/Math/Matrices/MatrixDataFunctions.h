#pragma once
// Functions on MatrixData holders shared by the matrix code and its LU
// factoring. Internal to the library (not exported); instantiated for float
// and double in MatrixDataFunctions.cpp.
//
// A holder is owned by one matrix; these functions touch only the holders
// they are given.
#include "QLXShared/Source/Colour/Math/Matrices/MatrixData.h"

#include <sstream>
#include <string>

// Writes one line ("<text>\n") on the standard error stream in one write.
void MatrixWriteErrorLine(const std::string &text);

// Builds an error line from any streamable values in the standard stream's
// default formatting (six significant digits) and writes it.
template <typename... Parts> void MatrixReportError(const Parts &...parts)
{
    std::ostringstream line;
    (line << ... << parts);
    MatrixWriteErrorLine(line.str());
}

// 1 / value for the element type: for single precision the reciprocal is
// formed in double precision and then converted.
template <typename T> T MatrixReciprocal(T value) { return static_cast<T>(1.0 / static_cast<double>(value)); }

// Clears every field as for an empty holder and sets the tolerance.
template <typename T> void MatrixDataInitialize(MatrixData<T> *data, T tolerance);

// A new empty holder with the default tolerance.
template <typename T> MatrixData<T> *MatrixDataCreateDefault();

// Gives an empty holder storage for rows x cols, copied from values (count
// elements) or zero-filled. Refused (the holder stays empty) when rows <= 1
// and cols <= 1 together, for a negative count, for a size that does not fit
// in memory or when an allocation fails. Answers whether storage was made.
template <typename T> bool MatrixDataCreate(MatrixData<T> *data, std::int64_t rows, std::int64_t cols, const T *values);

// MatrixDataCreateDefault followed by MatrixDataCreate.
template <typename T>
MatrixData<T> *MatrixDataCreateWithMatrixCopy(std::int64_t rows, std::int64_t cols, const T *values);

// A deep copy of a holder, with its factoring state and work arrays.
template <typename T> MatrixData<T> *MatrixDataCreateWithCopy(const MatrixData<T> *source);

// Frees the arrays of a holder and makes it empty (the tolerance stays).
template <typename T> void MatrixDataFreeStorage(MatrixData<T> *data);

// Frees the arrays and the holder.
template <typename T> void MatrixDataRelease(MatrixData<T> *data);

// Element-wise sum or difference of two holders of one shape into a new
// holder; null when either has no storage or the shapes differ.
template <typename T> MatrixData<T> *MatrixAddMxN(const MatrixData<T> *a, const MatrixData<T> *b);
template <typename T> MatrixData<T> *MatrixSubMxN(const MatrixData<T> *a, const MatrixData<T> *b);

// The matrix product a * b into a new holder; null when either has no storage
// or a.cols differs from b.rows.
template <typename T> MatrixData<T> *MatrixMultMxN(const MatrixData<T> *a, const MatrixData<T> *b);

// Element-wise scalar operations in place on a holder with storage.
enum class MatrixScalarOperation { Add, Subtract, Multiply };
template <typename T> void MatrixScalarMxN(MatrixData<T> *data, MatrixScalarOperation operation, T s);

// Transposes a holder in place; a non-square holder takes the new shape.
// Answers false (nothing changed) when the new work arrays cannot be made.
template <typename T> bool MatrixTransposeMxN(MatrixData<T> *data);
