// The XYZ colorants and white point of a profile: reading XYZType tags,
// s15Fixed16 numbers, the dictionary, copies and failures.
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/CIE XYZ/CIEXYZ.h"

#include "tests/QLXShared/Colour/TestProfiles.h"

#include <gtest/gtest.h>

#include <QtCore/QVariantList>

using namespace testprofiles;

namespace {

// The ICC profile connection space illuminant (D50) as ICC.1 encodes it.
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};
constexpr std::uint32_t kD50Words[3] = {0x0000F6D6, 0x00010000, 0x0000D32D};

ProfileSpec d50WhiteSpec()
{
    ProfileSpec spec;
    spec.rawTags = colorantTags(kRec709);
    spec.rawTags[3] = {"wtpt", xyzTag(kD50[0], kD50[1], kD50[2])};
    return spec;
}

template <typename T> void expectRow(const T *row, const double expected[3], double tolerance)
{
    ASSERT_NE(row, nullptr);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(double(row[c]), expected[c], tolerance) << "column " << c;
}

} // namespace

template <typename T> class CIEXYZTyped : public testing::Test
{};
using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(CIEXYZTyped, Precisions);

TEST(CIEXYZ, FixedPointNumbers)
{
    struct Case
    {
        std::uint32_t word;
        double value;
    };
    const Case cases[] = {{65536, 1.0},
                          {32768, 0.5},
                          {0xFFFF0000u, -1.0},
                          {0, 0.0},
                          {0x7FFFFFFFu, 32767.0 + 65535.0 / 65536.0},
                          {0x80000000u, -32768.0},
                          {kD50Words[0], 0.964202880859375}};
    for (const Case &c : cases) {
        EXPECT_EQ(CIEXYZ<double>::Fixed2Float(c.word), c.value) << std::hex << c.word;
        EXPECT_FLOAT_EQ(CIEXYZ<float>::Fixed2Float(c.word), float(c.value)) << std::hex << c.word;
    }
    // ICC.1 encodes the PCS illuminant D50 (0.9642, 1.0, 0.8249) as these words.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s15Fixed16(kD50[i]), kD50Words[i]);
        EXPECT_NEAR(CIEXYZ<double>::Fixed2Float(kD50Words[i]), kD50[i], 0.5 / 65536);
    }
}

TYPED_TEST(CIEXYZTyped, ReadsTheColorantsAndTheWhitePoint)
{
    using T = TypeParam;
    const Matrix3 npm = referenceNPM(kRec709);
    const CIEXYZ<T> xyz(rgbProfile(d50WhiteSpec()));
    const double red[3] = {npm[0][0], npm[1][0], npm[2][0]};
    const double green[3] = {npm[0][1], npm[1][1], npm[2][1]};
    const double blue[3] = {npm[0][2], npm[1][2], npm[2][2]};
    const double tolerance = 0.5 / 65536 + 1e-7;
    expectRow(xyz.GetRedColorant(), red, tolerance);
    expectRow(xyz.GetGreenColorant(), green, tolerance);
    expectRow(xyz.GetBlueColorant(), blue, tolerance);
    expectRow(xyz.GetMediaWhitePoint(), kD50, tolerance);
}

TYPED_TEST(CIEXYZTyped, DictionaryHoldsNumbersOfTheElementType)
{
    using T = TypeParam;
    const CIEXYZ<T> xyz(rgbProfile(d50WhiteSpec()));
    const QVariantMap *dictionary = xyz.GetDictionary();
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->keys(), (QStringList {"bXYZ", "gXYZ", "rXYZ", "wtpt"}));
    const T *rows[4] = {xyz.GetRedColorant(), xyz.GetGreenColorant(), xyz.GetBlueColorant(), xyz.GetMediaWhitePoint()};
    for (int n = 0; n < 4; ++n) {
        const QVariantList values = dictionary->value(kSignatures[n]).toList();
        ASSERT_EQ(values.size(), 3);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(values[c].metaType(), QMetaType::fromType<T>());
            EXPECT_EQ(values[c].value<T>(), rows[n][c]);
        }
    }
}

TEST(CIEXYZ, ReadingStopsAtTheFirstUnreadableTag)
{
    struct Case
    {
        const char *name;
        QByteArray greenBytes;
        bool present;
    };
    const QByteArray curve = typedTag("curv", QByteArray("\0\0\0\1\1\0", 6));
    const QByteArray full = xyzTag(0.3576, 0.7152, 0.1192);
    const Case cases[] = {{"missing", {}, false},
                          {"other type", curve, true},
                          {"one byte short", full.left(19), true},
                          {"only X", full.left(12), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileSpec spec = d50WhiteSpec();
        if (c.present)
            spec.rawTags[1].bytes = c.greenBytes;
        else
            spec.rawTags.erase(spec.rawTags.begin() + 1);
        const ICCProfileRef profile = rgbProfile(spec);
        const CIEXYZ<double> xyz(profile);
        const Matrix3 npm = referenceNPM(kRec709);
        const double red[3] = {npm[0][0], npm[1][0], npm[2][0]};
        const double zero[3] = {0, 0, 0};
        expectRow(xyz.GetRedColorant(), red, 1e-5);
        // Rows that were never written hold zeros, the white point included.
        expectRow(xyz.GetGreenColorant(), zero, 0);
        expectRow(xyz.GetBlueColorant(), zero, 0);
        expectRow(xyz.GetMediaWhitePoint(), zero, 0);
        EXPECT_EQ(xyz.GetDictionary(), nullptr);

        CIEXYZ<double> reader(profile);
        EXPECT_FALSE(reader.CIEXYZSetDataForDisplay(profile));
        EXPECT_FALSE(reader.CIEXYZGetReferenceColor(profile, 1, QStringLiteral("gXYZ")));
        EXPECT_TRUE(reader.CIEXYZGetReferenceColor(profile, 1, QStringLiteral("rXYZ")));
        expectRow(reader.GetGreenColorant(), red, 1e-5);
        EXPECT_FALSE(reader.CIEXYZGetReferenceColor(profile, 4, QStringLiteral("rXYZ")));
    }
}

TEST(CIEXYZ, NoProfileGivesNoRecord)
{
    const CIEXYZ<float> none {ICCProfileRef()};
    EXPECT_EQ(none.GetRedColorant(), nullptr);
    EXPECT_EQ(none.GetMediaWhitePoint(), nullptr);
    EXPECT_EQ(none.GetDictionary(), nullptr);
    const CIEXYZ<float> copy(none);
    EXPECT_EQ(copy.GetRedColorant(), nullptr);
    // An unknown display gives a record whose table was never written.
    const CIEXYZ<float> unknownDisplay(plat::DisplayID(0x5eedf00d));
    ASSERT_NE(unknownDisplay.GetRedColorant(), nullptr);
    EXPECT_EQ(unknownDisplay.GetRedColorant()[0], 0.0f);
    EXPECT_EQ(unknownDisplay.GetDictionary(), nullptr);
}

TEST(CIEXYZ, CopiesHaveTheirOwnDictionary)
{
    auto source = std::make_unique<CIEXYZ<double>>(rgbProfile(d50WhiteSpec()));
    const QVariantMap sourceDictionary = *source->GetDictionary();
    const CIEXYZ<double> copy(*source);
    ASSERT_NE(copy.GetDictionary(), nullptr);
    EXPECT_NE(copy.GetDictionary(), source->GetDictionary());

    ProfileSpec broken = d50WhiteSpec();
    broken.rawTags.pop_back();
    CIEXYZ<double> assigned(rgbProfile(broken));
    assigned = *source;
    source.reset();
    EXPECT_EQ(*copy.GetDictionary(), sourceDictionary);
    EXPECT_EQ(*assigned.GetDictionary(), sourceDictionary);
    expectRow(assigned.GetMediaWhitePoint(), kD50, 1e-5);

    // A copy makes its dictionary anew, also when the source's reading failed.
    const CIEXYZ<double> failed(rgbProfile(broken));
    EXPECT_EQ(failed.GetDictionary(), nullptr);
    const CIEXYZ<double> failedCopy(failed);
    ASSERT_NE(failedCopy.GetDictionary(), nullptr);
    EXPECT_EQ(failedCopy.GetDictionary()->value(QStringLiteral("wtpt")).toList().at(1).toDouble(), 0.0);
}

TEST(CIEXYZ, AssignmentFromItselfOrFromNoRecordChangesNothing)
{
    CIEXYZ<double> target(rgbProfile(d50WhiteSpec()));
    const double *before = target.GetMediaWhitePoint();
    const double z = before[2];
    const auto &targetItself = target; // assigned to itself through another name
    target = targetItself;
    EXPECT_EQ(target.GetMediaWhitePoint()[2], z);
    const CIEXYZ<double> none {ICCProfileRef()};
    target = none;
    ASSERT_NE(target.GetMediaWhitePoint(), nullptr);
    EXPECT_EQ(target.GetMediaWhitePoint()[2], z);
    ASSERT_NE(target.GetDictionary(), nullptr);
}
