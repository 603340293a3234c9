#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Color Space/ColorProfile.h"

#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/Logging/ErrorLine.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/Logging/LogErrorDescription.h"

#include <new>

template <typename T>
ColorProfile<T>::ColorProfile()
    : ColorProfile(plat::DisplayIdentity::mainDisplayID())
{}

template <typename T>
ColorProfile<T>::ColorProfile(plat::DisplayID displayID)
    : ColorProfileBase(displayID)
    , CIEXYZ<T>(displayID)
    , m_profileData(new (std::nothrow) ColorProfileData<T>())
{
    SetDisplayData(GetProfileRef());
}

template <typename T>
ColorProfile<T>::ColorProfile(const ICCProfileRef &profile)
    : ColorProfileBase(profile)
    , CIEXYZ<T>(profile)
    , m_profileData(new (std::nothrow) ColorProfileData<T>())
{
    SetDisplayData(profile);
}

template <typename T>
ColorProfile<T>::ColorProfile(const ColorProfile &other)
    : ColorProfileBase(other)
    , CIEXYZ<T>(other)
{
    if (other.m_profileData)
        m_profileData = new (std::nothrow) ColorProfileData<T>(*other.m_profileData);
}

template <typename T> ColorProfile<T> &ColorProfile<T>::operator=(const ColorProfile &other)
{
    if (this == &other || !other.m_profileData)
        return *this;
    delete m_profileData;
    m_profileData = nullptr;
    ColorProfileBase::operator=(other);
    CIEXYZ<T>::operator=(other);
    m_profileData = new (std::nothrow) ColorProfileData<T>(*other.m_profileData);
    return *this;
}

template <typename T> ColorProfile<T>::~ColorProfile() { delete m_profileData; }

template <typename T> void ColorProfile<T>::SetDisplayData(const ICCProfileRef &profile)
{
    if (!profile)
        return;
    GetDisplayGammaFromProfile(profile);
    GetDisplayPrimaries(profile);
}

template <typename T> void ColorProfile<T>::GetDisplayGammaFromProfile(const ICCProfileRef &profile)
{
    plat::ErrorPtr error;
    float gamma = 0;
    if (profile) {
        gamma = profile->estimateGamma(&error);
    } else {
        gamma = ICCProfile::estimateGammaWithDisplayID(plat::DisplayIdentity::mainDisplayID(), &error);
        ReportColourError(">> ERROR: ColorSync profile reference is NULL!");
        ReportColourError(">> WARNING: Returning gamma for the main display!");
    }
    if (m_profileData)
        m_profileData->gamma = static_cast<T>(gamma);
    LogErrorDescription(error);
}

template <typename T> void ColorProfile<T>::GetDisplayPrimaries(const ICCProfileRef &)
{
    const T *rows[4] = {this->GetRedColorant(), this->GetGreenColorant(), this->GetBlueColorant(),
                        this->GetMediaWhitePoint()};
    for (unsigned n = 0; n < 4; ++n)
        SetDisplayPrimaries(rows[n], n);
}

template <typename T> void ColorProfile<T>::SetDisplayPrimaries(const T *xyz, unsigned n)
{
    if (!xyz || n > 3 || !m_profileData)
        return;
    const T s = xyz[0] + xyz[1] + xyz[2];
    m_profileData->chromaticity[2 * n] = xyz[0] / s;
    m_profileData->chromaticity[2 * n + 1] = xyz[1] / s;
}

template <typename T> T ColorProfile<T>::GetDisplayGamma() const { return m_profileData ? m_profileData->gamma : T(0); }

template <typename T> const T *ColorProfile<T>::GetDisplayChromaticity() const
{
    return m_profileData ? m_profileData->chromaticity : nullptr;
}

template class ColorProfile<float>;
template class ColorProfile<double>;
