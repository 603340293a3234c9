#pragma once
// The cone-response matrix M of the Bradford chromatic adaptation transform
// and its published inverse, each held transposed: row k of a table is
// column k of the matrix.
//
// Threads: filled by the constructor and never changed; a value type.
#include "QLXSharedExport.h"

template <typename T> class QLXSHARED_EXPORT BradfordAdaptation
{
public:
    BradfordAdaptation();

protected:
    // Row k of M is column k of the forward table.
    T matrixM(int row, int column) const { return m_forward[column][row]; }

    T m_forward[3][3];
    T m_inverse[3][3];
};

extern template class BradfordAdaptation<float>;
extern template class BradfordAdaptation<double>;
