#pragma once
// ICC profiles made in memory for the colour tests, with exactly the tags a
// test needs, and reference arithmetic done independently of the library.
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/ICCProfile.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <vector>

namespace testprofiles {

using Matrix3 = std::array<std::array<double, 3>, 3>;

// ICC.1 s15Fixed16Number: the value times 65536, rounded, as a signed 32-bit word.
std::uint32_t s15Fixed16(double value);
// An XYZType tag holding one value, laid out by hand as ICC.1 describes it.
QByteArray xyzTag(double x, double y, double z);
// Any bytes under a tag type signature ("curv", "XYZ ").
QByteArray typedTag(const char type[4], const QByteArray &body);

struct RawTag
{
    QByteArray signature; // "rXYZ"
    QByteArray bytes;
};

struct ProfileSpec
{
    std::vector<RawTag> rawTags;
    double gamma = 2.2; // of the rTRC, gTRC and bTRC curves; 0 writes no curves
    std::vector<double> channelGammas; // when given: red, green, blue curves of their own
    QString description = QStringLiteral("Test display");
    bool copyright = true;
};

// The ICC bytes of a version 2.1 RGB display profile.
QByteArray rgbProfileBytes(const ProfileSpec &spec);
ICCProfileRef rgbProfile(const ProfileSpec &spec);

// The colorant and white tags of primaries and white given as eight (x, y)
// values, the colorants derived by the SMPTE RP 177 method (referenceNPM).
std::vector<RawTag> colorantTags(const double chromaticities[8]);

// RP 177: the normalised primary matrix in column form (X, Y, Z) = NPM (R, G, B),
// computed here with Cramer's rule in double precision.
Matrix3 referenceNPM(const double chromaticities[8]);
Matrix3 inverse(const Matrix3 &m);
Matrix3 product(const Matrix3 &a, const Matrix3 &b);
Matrix3 transpose(const Matrix3 &m);

// x, y of red, green, blue and white.
inline constexpr double kRec709[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.312713, 0.329016};
inline constexpr double kSMPTEC[8] = {0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.312713, 0.329016};

} // namespace testprofiles
