// The small value helpers every library shares: which QVariants are numbers
// (and integers), numbers and flags at the start of texts, and readable names
// of C++ types and symbols.
#include "Platform/Foundation/Demangle.h"
#include "Platform/Foundation/TextNumbers.h"
#include "Platform/Foundation/VariantNumber.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QPointF>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <limits>
#include <map>
#include <vector>

namespace {

enum class FoundationValueColour { Red, Green };

struct FoundationNumberCase
{
    const char *what;
    QVariant value;
    bool number;
    bool integer;
};

TEST(FoundationVariantNumber, NumbersAreBoolsIntegersAndFloatingPointValues)
{
    const FoundationNumberCase cases[] = {
        {"bool", QVariant(true), true, false},
        {"char", QVariant::fromValue(char('7')), true, true},
        {"signed char", QVariant::fromValue(static_cast<signed char>(-3)), true, true},
        {"unsigned char", QVariant::fromValue(static_cast<unsigned char>(200)), true, true},
        {"short", QVariant::fromValue(short(-5)), true, true},
        {"unsigned short", QVariant::fromValue(static_cast<unsigned short>(5)), true, true},
        {"int", QVariant(42), true, true},
        {"unsigned int", QVariant(42u), true, true},
        {"long", QVariant::fromValue(long(-42)), true, true},
        {"unsigned long", QVariant::fromValue(static_cast<unsigned long>(42)), true, true},
        {"long long", QVariant(qint64(-1) << 40), true, true},
        {"unsigned long long", QVariant(~quint64(0)), true, true},
        {"float", QVariant(1.5f), true, false},
        {"double", QVariant(2.5), true, false},
        {"text of digits", QVariant(QStringLiteral("12")), false, false},
        {"bytes of digits", QVariant(QByteArray("12")), false, false},
        {"character", QVariant(QChar(u'1')), false, false},
        {"enumeration", QVariant::fromValue(FoundationValueColour::Green), false, false},
        {"point", QVariant(QPointF(1, 2)), false, false},
        {"date", QVariant(QDateTime::fromSecsSinceEpoch(0)), false, false},
        {"list of numbers", QVariant(QVariantList {1, 2}), false, false},
        {"invalid", QVariant(), false, false},
        {"null number type", QVariant(QMetaType::fromType<int>()), true, true},
    };
    for (const FoundationNumberCase &c : cases) {
        EXPECT_EQ(plat::variantIsNumber(c.value), c.number) << c.what;
        EXPECT_EQ(plat::metaTypeIsNumber(c.value.metaType().id()), c.number) << c.what;
        EXPECT_EQ(plat::metaTypeIsInteger(c.value.metaType().id()), c.integer) << c.what;
    }
}

struct FoundationLeadingCase
{
    const char16_t *text;
    std::int64_t value;
    std::int32_t value32;
    bool truth;
};

TEST(FoundationTextNumbers, TextsReadAsTheNumberAndFlagTheyStartWith)
{
    constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
    constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
    const FoundationLeadingCase cases[] = {
        {u"123abc", 123, 123, true},
        {u"  -42px", -42, -42, true},
        {u"+7", 7, 7, true},
        {u"\t\n 0009", 9, 9, true},
        {u"7.9", 7, 7, true},
        {u"abc", 0, 0, false},
        {u"", 0, 0, false},
        {u"-", 0, 0, false},
        {u"- 5", 0, 0, false},
        {u"+-5", 0, 0, false},
        {u"000", 0, 0, false},
        {u"0x1F", 0, 0, false},
        {u"1e3", 1, 1, true},
        {u"3000000000", 3000000000, kMax32, true},
        {u"-3000000000", -3000000000, kMin32, true},
        {u"9223372036854775807", kMax64, kMax32, true},
        {u"99999999999999999999", kMax64, kMax32, true},
        {u"-9223372036854775808", kMin64, kMin32, true},
        {u"-99999999999999999999", kMin64, kMin32, true},
        {u"yes", 0, 0, true},
        {u" True", 0, 0, true},
        {u"no", 0, 0, false},
        {u"-00y", 0, 0, true},
        {u"\u0663", 0, 0, false}, // an Arabic-Indic digit is no decimal digit here
    };
    for (const FoundationLeadingCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(plat::leadingInteger(text), c.value) << text.toStdString();
        EXPECT_EQ(plat::leadingInteger32(text), c.value32) << text.toStdString();
        EXPECT_EQ(plat::leadingTextReadsAsTrue(text), c.truth) << text.toStdString();
    }
}

TEST(FoundationDemangle, TypesAndSymbolsReadAsWrittenInCode)
{
    EXPECT_EQ(plat::demangledName(typeid(int)), QStringLiteral("int"));
    EXPECT_EQ(plat::demangledName(typeid(FoundationValueColour)),
              QStringLiteral("(anonymous namespace)::FoundationValueColour"));
    EXPECT_EQ(plat::demangledName(typeid(std::map<int, QString>)).left(24), QStringLiteral("std::map<int, QString, s"));
    EXPECT_EQ(plat::demangledName("_ZN4plat13demangledNameEPKc"), QStringLiteral("plat::demangledName(char const*)"));
    // What does not demangle comes back as given.
    EXPECT_EQ(plat::demangledName("not a mangled name"), QStringLiteral("not a mangled name"));
    EXPECT_EQ(plat::demangledName("_Zgarbage"), QStringLiteral("_Zgarbage"));
    EXPECT_EQ(plat::demangledName(static_cast<const char *>(nullptr)), QString());
}

} // namespace
