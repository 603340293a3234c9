#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Chromatic Adaptation/ConeResponseDomain.h"

#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/CIE XYZ/CIEXYZ.h"

#include <cmath>
#include <new>

namespace {

constexpr double kSameWhiteTolerance = 1e-4;

} // namespace

template <typename T>
ConeResponseDomain<T>::ConeResponseDomain()
    : ConeResponseDomain(plat::DisplayIdentity::mainDisplayID())
{}

template <typename T>
ConeResponseDomain<T>::ConeResponseDomain(plat::DisplayID displayID)
    : m_domainData(new (std::nothrow) ConeResponseDomainData<T>())
{
    if (!m_domainData)
        return;
    GetDstWhitePoint();
    // Until a profile says otherwise the display is taken to be white at D65.
    for (int i = 0; i < 3; ++i)
        m_domainData->sourceWhite[i] = m_domainData->destinationWhite[i];
    m_domainData->sameWhite = true;
    GetSrcWhitePoint(displayID);
    GetScaleVector();
}

template <typename T> ConeResponseDomain<T>::ConeResponseDomain(const ICCProfileRef &profile)
{
    if (!profile)
        return;
    m_domainData = new (std::nothrow) ConeResponseDomainData<T>();
    if (!m_domainData)
        return;
    GetDstWhitePoint();
    GetSrcWhitePointFromProfile(profile);
    GetScaleVector();
}

template <typename T>
ConeResponseDomain<T>::ConeResponseDomain(const ConeResponseDomain &other)
    : BradfordAdaptation<T>(other)
{
    if (other.m_domainData)
        m_domainData = new (std::nothrow) ConeResponseDomainData<T>(*other.m_domainData);
}

template <typename T> ConeResponseDomain<T> &ConeResponseDomain<T>::operator=(const ConeResponseDomain &other)
{
    if (this == &other || !other.m_domainData)
        return *this;
    delete m_domainData;
    m_domainData = new (std::nothrow) ConeResponseDomainData<T>(*other.m_domainData);
    return *this;
}

template <typename T> ConeResponseDomain<T>::~ConeResponseDomain() { delete m_domainData; }

template <typename T> void ConeResponseDomain<T>::GetDstWhitePoint()
{
    if (!m_domainData)
        return;
    const T x = D65[0];
    const T y = D65[1];
    m_domainData->destinationWhite[0] = x / y;
    m_domainData->destinationWhite[1] = 1;
    m_domainData->destinationWhite[2] = (T(1) - x - y) / y;
}

template <typename T> void ConeResponseDomain<T>::GetSrcWhitePoint(plat::DisplayID displayID)
{
    if (const ICCProfileRef profile = ICCProfile::createWithDisplayID(displayID))
        GetSrcWhitePointFromProfile(profile);
}

template <typename T> void ConeResponseDomain<T>::GetSrcWhitePointFromProfile(const ICCProfileRef &profile)
{
    if (!m_domainData)
        return;
    const CIEXYZ<T> colorants(profile);
    const T *white = colorants.GetMediaWhitePoint();
    if (!white)
        return;
    bool same = true;
    for (int i = 0; i < 3; ++i) {
        m_domainData->sourceWhite[i] = white[i];
        const T difference = std::fabs(m_domainData->destinationWhite[i] - white[i]);
        same = same && static_cast<double>(difference) <= kSameWhiteTolerance;
    }
    m_domainData->sameWhite = same;
}

template <typename T> void ConeResponseDomain<T>::GetScaleVector()
{
    if (!m_domainData)
        return;
    ConeResponseDomainData<T> &d = *m_domainData;
    for (int k = 0; k < 3; ++k) {
        if (d.sameWhite) {
            d.scale[k] = 1;
            continue;
        }
        T destination = 0;
        T source = 0;
        for (int c = 0; c < 3; ++c) {
            destination += this->matrixM(k, c) * d.destinationWhite[c];
            source += this->matrixM(k, c) * d.sourceWhite[c];
        }
        d.scale[k] = destination / source;
    }
}

template <typename T> const T *ConeResponseDomain<T>::GetScale() const
{
    return m_domainData ? m_domainData->scale : nullptr;
}

template class ConeResponseDomain<float>;
template class ConeResponseDomain<double>;
