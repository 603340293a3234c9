#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Chromatic Adaptation/ChromaticAdaptation.h"

#include <new>

template <typename T>
ChromaticAdaptation<T>::ChromaticAdaptation()
    : ChromaticAdaptation(plat::DisplayIdentity::mainDisplayID())
{}

template <typename T>
ChromaticAdaptation<T>::ChromaticAdaptation(plat::DisplayID displayID)
    : ConeResponseDomain<T>(displayID)
    , m_matrix(new (std::nothrow) Matrix<T>())
{
    GetMatrix();
}

template <typename T>
ChromaticAdaptation<T>::ChromaticAdaptation(const ICCProfileRef &profile)
    : ConeResponseDomain<T>(profile)
    , m_matrix(new (std::nothrow) Matrix<T>())
{
    GetMatrix();
}

template <typename T>
ChromaticAdaptation<T>::ChromaticAdaptation(const ChromaticAdaptation &other)
    : ConeResponseDomain<T>(other)
{
    if (other.m_matrix)
        m_matrix = new (std::nothrow) Matrix<T>(*other.m_matrix);
}

template <typename T> ChromaticAdaptation<T> &ChromaticAdaptation<T>::operator=(const ChromaticAdaptation &other)
{
    if (this == &other || !other.m_matrix)
        return *this;
    delete m_matrix;
    m_matrix = nullptr;
    ConeResponseDomain<T>::operator=(other);
    m_matrix = new (std::nothrow) Matrix<T>(*other.m_matrix);
    return *this;
}

template <typename T> ChromaticAdaptation<T>::~ChromaticAdaptation() { delete m_matrix; }

template <typename T> void ChromaticAdaptation<T>::GetMatrix()
{
    if (!m_matrix)
        return;
    const T *s = this->GetScale();
    // Without a source white there is nothing to adapt: the identity.
    if (!s || (s[0] == 1 && s[1] == 1 && s[2] == 1)) {
        m_matrix->create(3, 3);
        m_matrix->setMatrix(pCAIdentityMatrix);
        return;
    }
    T scaledInverse[9];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            scaledInverse[k * 3 + c] = s[k] * this->m_inverse[k][c];
    const Matrix<T> a(3, 3, T(kMatrixDefaultTolerance), scaledInverse);
    const Matrix<T> b(3, 3, T(kMatrixDefaultTolerance), &this->m_forward[0][0]);
    *m_matrix = b * a;
}

template <typename T> const Matrix<T> *ChromaticAdaptation<T>::CAMatrix() const { return m_matrix; }

template class ChromaticAdaptation<float>;
template class ChromaticAdaptation<double>;
