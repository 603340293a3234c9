#pragma once
// An RGB colour space: its chromaticities (a display profile's, or a list
// handed in, or the Rec. 709 primaries with a D65 white) and the matrices
// from linear RGB to CIE XYZ and back, derived from the chromaticities of the
// primaries and the white point (the SMPTE RP 177 method).
//
// Matrices serve row vectors: (R, G, B) times CIEMatrix() gives (X, Y, Z),
// (X, Y, Z) times CIEMatrixInv() gives (R, G, B); row i of CIEMatrix() is
// X, Y, Z of primary i at full drive. They are for linear values.
//
// Values are computed while the object is constructed and when
// ColorSpaceSetData runs.
//
// Threads: not thread-safe.
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Color Space/Chromaticity.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Color Space/ColorProfile.h"
#include "QLXShared/Source/Colour/Math/Matrices/Matrix.h"
#include "QLXSharedExport.h"

template <typename T> struct ColorSpaceData
{
    T scale[3] = {}; // S of the red, green and blue primaries
    Matrix<T> forward;
    Matrix<T> inverse;
};

template <typename T> class QLXSHARED_EXPORT ColorSpace : public Chromaticity<T>, public ColorProfile<T>
{
public:
    // x, y of red, green, blue and white: the Rec. 709 primaries with a D65
    // white, to six places.
    static constexpr T TRec709WorkingSpace[8] = {T(0.64), T(0.33), T(0.30),     T(0.60),
                                                 T(0.15), T(0.06), T(0.312713), T(0.329016)};

    // The main display's colour space.
    ColorSpace();
    explicit ColorSpace(plat::DisplayID displayID);
    explicit ColorSpace(const ICCProfileRef &profile);
    // The colour space of eight chromaticity values (x, y of red, green, blue,
    // white); the profile part describes the main display.
    explicit ColorSpace(const T *chromaticities);
    ColorSpace(const ColorSpace &other);
    // Copies unless other is this object or has no record.
    ColorSpace &operator=(const ColorSpace &other);
    virtual ~ColorSpace();

    // Sets the chromaticity table from eight values, or from
    // TRec709WorkingSpace when null.
    void ColorSpaceSetChromaticity(const T *chromaticities);
    // Computes the forward and inverse matrices from the chromaticity table.
    void ColorSpaceSetData();

    // Null without a record.
    const Matrix<T> *CIEMatrix() const;
    const Matrix<T> *CIEMatrixInv() const;

private:
    bool ColorSpaceCreateData();
    void ColorSpaceReleaseData();
    void ColorSpaceCopyData(const ColorSpaceData<T> &source);
    void setUp(const T *chromaticities);

    ColorSpaceData<T> *m_spaceData = nullptr;
};

extern template class ColorSpace<float>;
extern template class ColorSpace<double>;
