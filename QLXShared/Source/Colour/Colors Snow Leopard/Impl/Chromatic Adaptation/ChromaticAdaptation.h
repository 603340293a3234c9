#pragma once
// The Bradford chromatic adaptation matrix that carries CIE XYZ values seen
// under a display's white point to the same colours seen under D65. It serves
// row vectors: (X, Y, Z) under the source white times CAMatrix() gives
// (X, Y, Z) under D65.
//
// Computed once, while the object is constructed.
//
// Threads: not thread-safe.
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Chromatic Adaptation/ConeResponseDomain.h"
#include "QLXShared/Source/Colour/Math/Matrices/Matrix.h"
#include "QLXSharedExport.h"

template <typename T> class QLXSHARED_EXPORT ChromaticAdaptation : public ConeResponseDomain<T>
{
public:
    // The 3 x 3 identity, row by row.
    static constexpr T pCAIdentityMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    // From the main display's profile.
    ChromaticAdaptation();
    explicit ChromaticAdaptation(plat::DisplayID displayID);
    // From a profile; no profile (no source white) gives the identity.
    explicit ChromaticAdaptation(const ICCProfileRef &profile);
    ChromaticAdaptation(const ChromaticAdaptation &other);
    // Copies unless other is this object or has no matrix.
    ChromaticAdaptation &operator=(const ChromaticAdaptation &other);
    virtual ~ChromaticAdaptation();

    // Computes the adaptation matrix from the scale vector.
    void GetMatrix();
    // Null when there is none.
    const Matrix<T> *CAMatrix() const;

private:
    Matrix<T> *m_matrix = nullptr;
};

extern template class ChromaticAdaptation<float>;
extern template class ChromaticAdaptation<double>;
