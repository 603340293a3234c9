#include "QLXShared/Source/Colour/Math/Matrices/MatrixDataFunctions.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>
#include <utility>

void MatrixWriteErrorLine(const std::string &text)
{
    const std::string line = text + '\n';
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
}

namespace {

template <typename U> U *allocateArray(std::uint64_t count)
{
    // A zero-length array still gets a distinct allocation, so "allocated"
    // always means every array exists.
    return new (std::nothrow) U[count == 0 ? 1 : count]();
}

// rows * cols and the byte counts, refusing sizes that overflow.
bool storageSizes(std::int64_t rows, std::int64_t cols, std::uint64_t elementSize, std::uint64_t *count)
{
    std::int64_t product = 0;
    if (__builtin_mul_overflow(rows, cols, &product) || product < 0)
        return false;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(product), elementSize, &bytes))
        return false;
    *count = static_cast<std::uint64_t>(product);
    return true;
}

template <typename T> void setShape(MatrixData<T> *data, std::int64_t rows, std::int64_t cols, std::uint64_t count)
{
    data->square = rows == cols;
    data->colsAboveTwo = cols > 2;
    data->rowsAboveTwo = rows > 2;
    data->rows = rows;
    data->cols = cols;
    data->count = count;
    data->elementSize = sizeof(T);
    data->rowBytes = static_cast<std::uint64_t>(cols) * sizeof(T);
    data->columnBytes = static_cast<std::uint64_t>(rows) * sizeof(T);
    data->byteCount = count * sizeof(T);
}

template <typename T> bool sameShape(const MatrixData<T> *a, const MatrixData<T> *b)
{
    return a->allocated && b->allocated && a->rows == b->rows && a->cols == b->cols;
}

template <typename T> MatrixData<T> *elementWise(const MatrixData<T> *a, const MatrixData<T> *b, bool subtract)
{
    if (!sameShape(a, b))
        return nullptr;
    MatrixData<T> *result = MatrixDataCreateWithMatrixCopy<T>(a->rows, a->cols, nullptr);
    if (!result->allocated) {
        MatrixDataRelease(result);
        return nullptr;
    }
    for (std::uint64_t i = 0; i < a->count; ++i)
        result->elements[i] = subtract ? a->elements[i] - b->elements[i] : a->elements[i] + b->elements[i];
    return result;
}

} // namespace

template <typename T> void MatrixDataInitialize(MatrixData<T> *data, T tolerance)
{
    *data = MatrixData<T>();
    data->tolerance = tolerance;
}

template <typename T> MatrixData<T> *MatrixDataCreateDefault()
{
    auto *data = new MatrixData<T>();
    MatrixDataInitialize(data, T(kMatrixDefaultTolerance));
    return data;
}

template <typename T> bool MatrixDataCreate(MatrixData<T> *data, std::int64_t rows, std::int64_t cols, const T *values)
{
    if (data->allocated)
        return false;
    if (rows <= 1 && cols <= 1)
        return false;
    std::uint64_t count = 0;
    if (!storageSizes(rows, cols, sizeof(T), &count))
        return false;
    const auto workCount = static_cast<std::uint64_t>(std::max<std::int64_t>(cols, 0));

    T *elements = allocateArray<T>(count);
    T *scratch = allocateArray<T>(workCount);
    T *rowScale = allocateArray<T>(workCount);
    T *diagonal = allocateArray<T>(workCount);
    auto *pivotIndex = allocateArray<std::uint64_t>(workCount);
    if (!elements || !scratch || !rowScale || !diagonal || !pivotIndex) {
        delete[] elements;
        delete[] scratch;
        delete[] rowScale;
        delete[] diagonal;
        delete[] pivotIndex;
        return false;
    }
    if (values && count > 0)
        std::memcpy(elements, values, count * sizeof(T));

    setShape(data, rows, cols, count);
    data->elements = elements;
    data->scratch = scratch;
    data->rowScale = rowScale;
    data->diagonal = diagonal;
    data->pivotIndex = pivotIndex;
    data->allocated = true;
    return true;
}

template <typename T>
MatrixData<T> *MatrixDataCreateWithMatrixCopy(std::int64_t rows, std::int64_t cols, const T *values)
{
    MatrixData<T> *data = MatrixDataCreateDefault<T>();
    MatrixDataCreate(data, rows, cols, values);
    return data;
}

template <typename T> MatrixData<T> *MatrixDataCreateWithCopy(const MatrixData<T> *source)
{
    auto *copy = new MatrixData<T>();
    MatrixDataInitialize(copy, source->tolerance);
    copy->parity = source->parity;
    copy->smallPivotCount = source->smallPivotCount;
    copy->decomposed = source->decomposed;
    copy->singular = source->singular;
    copy->nearSingular = source->nearSingular;
    if (!source->allocated)
        return copy;
    if (!MatrixDataCreate(copy, source->rows, source->cols, source->elements)) {
        // No storage for the copy: an empty holder with the source's tolerance.
        MatrixDataInitialize(copy, source->tolerance);
        return copy;
    }
    const auto workCount = static_cast<std::uint64_t>(source->cols);
    std::copy_n(source->diagonal, workCount, copy->diagonal);
    std::copy_n(source->scratch, workCount, copy->scratch);
    std::copy_n(source->rowScale, workCount, copy->rowScale);
    std::copy_n(source->pivotIndex, workCount, copy->pivotIndex);
    return copy;
}

template <typename T> void MatrixDataFreeStorage(MatrixData<T> *data)
{
    delete[] data->pivotIndex;
    delete[] data->scratch;
    delete[] data->rowScale;
    delete[] data->diagonal;
    delete[] data->elements;
    MatrixDataInitialize(data, data->tolerance);
}

template <typename T> void MatrixDataRelease(MatrixData<T> *data)
{
    if (!data)
        return;
    MatrixDataFreeStorage(data);
    delete data;
}

template <typename T> MatrixData<T> *MatrixAddMxN(const MatrixData<T> *a, const MatrixData<T> *b)
{
    return elementWise(a, b, false);
}

template <typename T> MatrixData<T> *MatrixSubMxN(const MatrixData<T> *a, const MatrixData<T> *b)
{
    return elementWise(a, b, true);
}

template <typename T> MatrixData<T> *MatrixMultMxN(const MatrixData<T> *a, const MatrixData<T> *b)
{
    if (!a->allocated || !b->allocated || a->cols != b->rows)
        return nullptr;
    MatrixData<T> *result = MatrixDataCreateWithMatrixCopy<T>(a->rows, b->cols, nullptr);
    if (!result->allocated) {
        MatrixDataRelease(result);
        return nullptr;
    }
    T *out = result->elements;
    for (std::int64_t i = 0; i < a->rows; ++i) {
        const T *aRow = a->elements + i * a->cols;
        for (std::int64_t j = 0; j < b->cols; ++j) {
            T sum = 0;
            for (std::int64_t k = 0; k < a->cols; ++k)
                sum += aRow[k] * b->elements[k * b->cols + j];
            *out++ = sum;
        }
    }
    return result;
}

template <typename T> void MatrixScalarMxN(MatrixData<T> *data, MatrixScalarOperation operation, T s)
{
    if (!data->allocated)
        return;
    T *element = data->elements;
    for (std::uint64_t i = 0; i < data->count; ++i, ++element) {
        switch (operation) {
        case MatrixScalarOperation::Add: *element += s; break;
        case MatrixScalarOperation::Subtract: *element -= s; break;
        case MatrixScalarOperation::Multiply: *element *= s; break;
        }
    }
}

template <typename T> bool MatrixTransposeMxN(MatrixData<T> *data)
{
    if (!data->allocated)
        return false;
    const std::int64_t rows = data->rows;
    const std::int64_t cols = data->cols;
    T *a = data->elements;
    if (data->square) {
        for (std::int64_t r = 0; r < rows; ++r)
            for (std::int64_t c = r + 1; c < cols; ++c)
                std::swap(a[r * cols + c], a[c * cols + r]);
        return true;
    }

    // The new shape has rows work entries; make them before anything changes.
    const auto newWorkCount = static_cast<std::uint64_t>(std::max<std::int64_t>(rows, 0));
    T *laidOut = allocateArray<T>(data->count);
    T *scratch = allocateArray<T>(newWorkCount);
    T *rowScale = allocateArray<T>(newWorkCount);
    T *diagonal = allocateArray<T>(newWorkCount);
    auto *pivotIndex = allocateArray<std::uint64_t>(newWorkCount);
    if (!laidOut || !scratch || !rowScale || !diagonal || !pivotIndex) {
        delete[] laidOut;
        delete[] scratch;
        delete[] rowScale;
        delete[] diagonal;
        delete[] pivotIndex;
        return false;
    }
    // new (i, j) = old (j, i); the new matrix is cols x rows.
    for (std::int64_t i = 0; i < cols; ++i)
        for (std::int64_t j = 0; j < rows; ++j)
            laidOut[i * rows + j] = a[j * cols + i];

    delete[] data->elements;
    delete[] data->scratch;
    delete[] data->rowScale;
    delete[] data->diagonal;
    delete[] data->pivotIndex;
    data->elements = laidOut;
    data->scratch = scratch;
    data->rowScale = rowScale;
    data->diagonal = diagonal;
    data->pivotIndex = pivotIndex;
    setShape(data, cols, rows, data->count);
    return true;
}

#define QLX_MATRIX_DATA_FUNCTIONS(T)                                                                                   \
    template void MatrixDataInitialize<T>(MatrixData<T> *, T);                                                         \
    template MatrixData<T> *MatrixDataCreateDefault<T>();                                                              \
    template bool MatrixDataCreate<T>(MatrixData<T> *, std::int64_t, std::int64_t, const T *);                         \
    template MatrixData<T> *MatrixDataCreateWithMatrixCopy<T>(std::int64_t, std::int64_t, const T *);                  \
    template MatrixData<T> *MatrixDataCreateWithCopy<T>(const MatrixData<T> *);                                        \
    template void MatrixDataFreeStorage<T>(MatrixData<T> *);                                                           \
    template void MatrixDataRelease<T>(MatrixData<T> *);                                                               \
    template MatrixData<T> *MatrixAddMxN<T>(const MatrixData<T> *, const MatrixData<T> *);                             \
    template MatrixData<T> *MatrixSubMxN<T>(const MatrixData<T> *, const MatrixData<T> *);                             \
    template MatrixData<T> *MatrixMultMxN<T>(const MatrixData<T> *, const MatrixData<T> *);                            \
    template void MatrixScalarMxN<T>(MatrixData<T> *, MatrixScalarOperation, T);                                       \
    template bool MatrixTransposeMxN<T>(MatrixData<T> *);

QLX_MATRIX_DATA_FUNCTIONS(float)
QLX_MATRIX_DATA_FUNCTIONS(double)
