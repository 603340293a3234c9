#pragma once
// The storage holder of one Matrix: its shape, its element array, the work
// arrays of the LU factoring and the state of the last factoring.
//
// Threads: owned by exactly one Matrix; never shared. Not thread-safe:
// concurrent use of one matrix needs outside locking.
#include <cstdint>

// The singularity threshold a matrix has unless it is given another.
inline constexpr double kMatrixDefaultTolerance = 1e-7;

template <typename T> struct MatrixData
{
    // Storage present: the element array and the four work arrays exist.
    // A holder without storage is "empty".
    bool allocated = false;
    bool square = false; // rows == cols
    bool colsAboveTwo = false; // cols > 2
    bool rowsAboveTwo = false; // rows > 2
    bool singular = false; // the last factoring met an exactly zero pivot
    bool nearSingular = false; // the last factoring met pivots below the tolerance
    bool decomposed = false; // elements hold the LU factors, not the plain matrix

    std::uint64_t byteCount = 0; // count * elementSize
    std::uint64_t elementSize = 0; // 4 or 8
    std::uint64_t columnBytes = 0; // rows * elementSize
    std::uint64_t rowBytes = 0; // cols * elementSize
    std::int64_t cols = 0;
    std::int64_t rows = 0;
    std::uint64_t count = 0; // rows * cols
    std::int64_t smallPivotCount = 0; // pivots below the tolerance in the last factoring

    std::uint64_t *pivotIndex = nullptr; // cols entries: row interchanges of the factoring
    T tolerance = T(kMatrixDefaultTolerance);
    T parity = 0; // sign of the factoring's row permutation; 0 before any
    T *scratch = nullptr; // cols entries: work column of the order-N inverse
    T *rowScale = nullptr; // cols entries: implicit pivoting scale of each row
    T *diagonal = nullptr; // cols entries: diagonal of the upper factor
    T *elements = nullptr; // count entries, row-major: (r, c) at r * cols + c

    // Takes the place of element (0, 0) when the holder has no elements, so
    // that writes through the element access of such a matrix change nothing.
    // Reset to 0 whenever it is handed out.
    T noElement = 0;
};
