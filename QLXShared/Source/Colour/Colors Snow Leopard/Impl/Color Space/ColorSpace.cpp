#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Color Space/ColorSpace.h"

#include <new>

template <typename T>
ColorSpace<T>::ColorSpace()
    : ColorSpace(plat::DisplayIdentity::mainDisplayID())
{}

template <typename T>
ColorSpace<T>::ColorSpace(plat::DisplayID displayID)
    : Chromaticity<T>()
    , ColorProfile<T>(displayID)
{
    setUp(this->GetDisplayChromaticity());
}

template <typename T>
ColorSpace<T>::ColorSpace(const ICCProfileRef &profile)
    : Chromaticity<T>()
    , ColorProfile<T>(profile)
{
    setUp(this->GetDisplayChromaticity());
}

template <typename T>
ColorSpace<T>::ColorSpace(const T *chromaticities)
    : Chromaticity<T>(chromaticities)
    , ColorProfile<T>()
{
    setUp(chromaticities);
}

template <typename T> void ColorSpace<T>::setUp(const T *chromaticities)
{
    if (!ColorSpaceCreateData())
        return;
    ColorSpaceSetChromaticity(chromaticities);
    ColorSpaceSetData();
}

template <typename T>
ColorSpace<T>::ColorSpace(const ColorSpace &other)
    : Chromaticity<T>(other)
    , ColorProfile<T>(other)
{
    if (other.m_spaceData)
        ColorSpaceCopyData(*other.m_spaceData);
}

template <typename T> ColorSpace<T> &ColorSpace<T>::operator=(const ColorSpace &other)
{
    if (this == &other || !other.m_spaceData)
        return *this;
    ColorSpaceReleaseData();
    ColorSpaceCopyData(*other.m_spaceData);
    ColorProfile<T>::operator=(other);
    Chromaticity<T>::operator=(other);
    return *this;
}

template <typename T> ColorSpace<T>::~ColorSpace() { ColorSpaceReleaseData(); }

template <typename T> bool ColorSpace<T>::ColorSpaceCreateData()
{
    m_spaceData = new (std::nothrow) ColorSpaceData<T>();
    return m_spaceData != nullptr;
}

template <typename T> void ColorSpace<T>::ColorSpaceReleaseData()
{
    delete m_spaceData;
    m_spaceData = nullptr;
}

template <typename T> void ColorSpace<T>::ColorSpaceCopyData(const ColorSpaceData<T> &source)
{
    m_spaceData = new (std::nothrow) ColorSpaceData<T>();
    if (!m_spaceData)
        return;
    for (int i = 0; i < 3; ++i)
        m_spaceData->scale[i] = source.scale[i];
    m_spaceData->forward = source.forward;
    m_spaceData->inverse = source.inverse;
}

template <typename T> void ColorSpace<T>::ColorSpaceSetChromaticity(const T *chromaticities)
{
    this->SetChromaticity(chromaticities ? chromaticities : TRec709WorkingSpace);
}

template <typename T> void ColorSpace<T>::ColorSpaceSetData()
{
    if (!m_spaceData)
        return;
    const Chromaticity<T> &table = *this;

    // One column per primary: (x / y, 1, z / y).
    Matrix<T> primaries(3, 3, T(kMatrixDefaultTolerance));
    for (int i = 0; i < 3; ++i) {
        primaries(0, i) = table(i, 0) / table(i, 1);
        primaries(1, i) = 1;
        primaries(2, i) = table(i, 2) / table(i, 1);
    }
    Matrix<T> primariesInverse = primaries;
    primariesInverse.inv();

    Matrix<T> &forward = m_spaceData->forward;
    forward.create(3, 3);
    const T whiteX = table(3, 0) / table(3, 1);
    const T whiteZ = table(3, 2) / table(3, 1);
    for (int i = 0; i < 3; ++i) {
        const T s = primariesInverse(i, 0) * whiteX + primariesInverse(i, 1) + primariesInverse(i, 2) * whiteZ;
        m_spaceData->scale[i] = s;
        for (int r = 0; r < 3; ++r)
            forward(r, i) = primaries(r, i) * s;
    }
    forward.transpose();

    m_spaceData->inverse = forward;
    m_spaceData->inverse.inv();
}

template <typename T> const Matrix<T> *ColorSpace<T>::CIEMatrix() const
{
    return m_spaceData ? &m_spaceData->forward : nullptr;
}

template <typename T> const Matrix<T> *ColorSpace<T>::CIEMatrixInv() const
{
    return m_spaceData ? &m_spaceData->inverse : nullptr;
}

template class ColorSpace<float>;
template class ColorSpace<double>;
