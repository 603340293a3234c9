#pragma once
// A display's (or a profile's) chromaticities and gamma: the (x, y) of the
// red, green and blue colorants and of the media white point, derived from
// the CIEXYZ part, and the gamma estimated from the profile.
//
// Values are read once, while the object is constructed; a later change of
// the display's profile is not followed.
//
// Threads: not thread-safe.
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/CIE XYZ/CIEXYZ.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Color Space/ColorProfileBase.h"
#include "QLXSharedExport.h"

template <typename T> struct ColorProfileData
{
    // (x, y) of red, green, blue and white, then the gamma: the first eight
    // values serve as a list of chromaticities. Until a profile is read they
    // hold the Rec. 709 primaries with a D65 white, and the gamma 0.
    T chromaticity[8] = {T(0.64), T(0.33), T(0.30), T(0.60), T(0.15), T(0.06), T(0.312713), T(0.329016)};
    T gamma = 0;
};

template <typename T> class QLXSHARED_EXPORT ColorProfile : public ColorProfileBase, public CIEXYZ<T>
{
public:
    // The main display's profile.
    ColorProfile();
    explicit ColorProfile(plat::DisplayID displayID);
    explicit ColorProfile(const ICCProfileRef &profile);
    ColorProfile(const ColorProfile &other);
    // Copies unless other is this object or has no record.
    ColorProfile &operator=(const ColorProfile &other);
    virtual ~ColorProfile();

    // Reads the gamma and the primaries of a profile; null does nothing.
    void SetDisplayData(const ICCProfileRef &profile);
    // Stores the profile's estimated gamma; without a profile, the main
    // display's, with a message.
    void GetDisplayGammaFromProfile(const ICCProfileRef &profile);
    // Turns the four rows of the CIEXYZ part into chromaticities.
    void GetDisplayPrimaries(const ICCProfileRef &profile);
    // Pair n (0 to 3) becomes (X / s, Y / s) with s = X + Y + Z; null xyz or
    // n above 3 does nothing.
    void SetDisplayPrimaries(const T *xyz, unsigned n);

    // 0 without a record.
    T GetDisplayGamma() const;
    // The eight chromaticity values (the gamma follows them); null without a record.
    const T *GetDisplayChromaticity() const;

private:
    ColorProfileData<T> *m_profileData = nullptr;
};

extern template class ColorProfile<float>;
extern template class ColorProfile<double>;
