#pragma once
// The source white (the media white point of a display's profile), the
// destination white (D65) and the ratios of their Bradford cone responses:
// the von Kries step of the chromatic adaptation.
//
// Values are read once, while the object is constructed.
//
// Threads: not thread-safe.
#include "Platform/Display/DisplayIdentity.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Chromatic Adaptation/BradfordAdaptation.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/ICCProfile.h"
#include "QLXSharedExport.h"

template <typename T> struct ConeResponseDomainData
{
    T sourceWhite[3] = {};
    T destinationWhite[3] = {};
    T scale[3] = {}; // destination over source cone response (rho, gamma, beta)
    bool sameWhite = false;
};

template <typename T> class QLXSHARED_EXPORT ConeResponseDomain : public BradfordAdaptation<T>
{
public:
    // The destination white as chromaticity (x, y).
    static constexpr T D65[2] = {T(0.312727), T(0.329023)};

    // From the main display's profile.
    ConeResponseDomain();
    // From a display's profile. A display without a profile keeps D65 as its
    // source white, so nothing is adapted.
    explicit ConeResponseDomain(plat::DisplayID displayID);
    // From a profile; no profile gives an object without a record.
    explicit ConeResponseDomain(const ICCProfileRef &profile);
    ConeResponseDomain(const ConeResponseDomain &other);
    // Copies unless other is this object or has no record.
    ConeResponseDomain &operator=(const ConeResponseDomain &other);
    virtual ~ConeResponseDomain();

    // Destination white = (x / y, 1, (1 - x - y) / y) of D65.
    void GetDstWhitePoint();
    // Source white from a display's profile; nothing when it has none.
    void GetSrcWhitePoint(plat::DisplayID displayID);
    // Source white = the profile's media white point; marks the whites the
    // same when they differ by at most 1e-4 in each of X, Y and Z.
    void GetSrcWhitePointFromProfile(const ICCProfileRef &profile);
    // (1, 1, 1) for the same whites, else the ratios of the cone responses.
    void GetScaleVector();

    // The scale vector; null without a record.
    const T *GetScale() const;

private:
    ConeResponseDomainData<T> *m_domainData = nullptr;
};

extern template class ConeResponseDomain<float>;
extern template class ConeResponseDomain<double>;
