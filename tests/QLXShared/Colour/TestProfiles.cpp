#include "tests/QLXShared/Colour/TestProfiles.h"

#include <lcms2.h>

#include <cmath>

namespace testprofiles {

namespace {

void appendWord(QByteArray *bytes, std::uint32_t word)
{
    bytes->append(char((word >> 24) & 0xff));
    bytes->append(char((word >> 16) & 0xff));
    bytes->append(char((word >> 8) & 0xff));
    bytes->append(char(word & 0xff));
}

cmsTagSignature tagSignature(const QByteArray &text)
{
    std::uint32_t value = 0;
    for (char c : text)
        value = (value << 8) | static_cast<unsigned char>(c);
    return static_cast<cmsTagSignature>(value);
}

double determinant(const Matrix3 &m)
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
           + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

} // namespace

std::uint32_t s15Fixed16(double value)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 65536.0)));
}

QByteArray typedTag(const char type[4], const QByteArray &body)
{
    QByteArray bytes(type, 4);
    bytes.append(QByteArray(4, '\0'));
    bytes.append(body);
    return bytes;
}

QByteArray xyzTag(double x, double y, double z)
{
    QByteArray body;
    appendWord(&body, s15Fixed16(x));
    appendWord(&body, s15Fixed16(y));
    appendWord(&body, s15Fixed16(z));
    return typedTag("XYZ ", body);
}

QByteArray rgbProfileBytes(const ProfileSpec &spec)
{
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(context);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigXYZData);
    for (const RawTag &tag : spec.rawTags)
        cmsWriteRawTag(profile, tagSignature(tag.signature), tag.bytes.constData(), cmsUInt32Number(tag.bytes.size()));
    const cmsTagSignature curveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int channel = 0; channel < 3; ++channel) {
        const double gamma = spec.channelGammas.size() == 3 ? spec.channelGammas[std::size_t(channel)] : spec.gamma;
        if (gamma <= 0)
            continue;
        cmsToneCurve *curve = cmsBuildGamma(context, gamma);
        cmsWriteTag(profile, curveTags[channel], curve);
        cmsFreeToneCurve(curve);
    }
    auto writeText = [&](cmsTagSignature signature, const QString &text) {
        cmsMLU *mlu = cmsMLUalloc(context, 1);
        cmsMLUsetASCII(mlu, "en", "US", text.toLatin1().constData());
        cmsWriteTag(profile, signature, mlu);
        cmsMLUfree(mlu);
    };
    if (!spec.description.isNull())
        writeText(cmsSigProfileDescriptionTag, spec.description);
    if (spec.copyright)
        writeText(cmsSigCopyrightTag, QStringLiteral("No copyright, test data"));

    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsDeleteContext(context);
    return bytes;
}

ICCProfileRef rgbProfile(const ProfileSpec &spec) { return ICCProfile::createWithData(rgbProfileBytes(spec)); }

Matrix3 inverse(const Matrix3 &m)
{
    const double d = determinant(m);
    Matrix3 r {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Cofactor of (j, i) over the determinant.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            r[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / d;
        }
    }
    return r;
}

Matrix3 product(const Matrix3 &a, const Matrix3 &b)
{
    Matrix3 r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

Matrix3 transpose(const Matrix3 &m)
{
    Matrix3 r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m[j][i];
    return r;
}

Matrix3 referenceNPM(const double c[8])
{
    Matrix3 p {};
    for (int i = 0; i < 3; ++i) {
        const double x = c[2 * i], y = c[2 * i + 1];
        p[0][i] = x / y;
        p[1][i] = 1;
        p[2][i] = (1 - x - y) / y;
    }
    const double w[3] = {c[6] / c[7], 1, (1 - c[6] - c[7]) / c[7]};
    const Matrix3 pInverse = inverse(p);
    Matrix3 npm {};
    for (int i = 0; i < 3; ++i) {
        const double s = pInverse[i][0] * w[0] + pInverse[i][1] * w[1] + pInverse[i][2] * w[2];
        for (int r = 0; r < 3; ++r)
            npm[r][i] = p[r][i] * s;
    }
    return npm;
}

std::vector<RawTag> colorantTags(const double chromaticities[8])
{
    const Matrix3 npm = referenceNPM(chromaticities);
    const double x = chromaticities[6], y = chromaticities[7];
    return {{"rXYZ", xyzTag(npm[0][0], npm[1][0], npm[2][0])},
            {"gXYZ", xyzTag(npm[0][1], npm[1][1], npm[2][1])},
            {"bXYZ", xyzTag(npm[0][2], npm[1][2], npm[2][2])},
            {"wtpt", xyzTag(x / y, 1, (1 - x - y) / y)}};
}

} // namespace testprofiles
