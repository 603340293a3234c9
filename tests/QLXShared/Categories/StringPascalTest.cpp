// Four-character codes, Pascal strings and byte dumps.
#include "QLXShared/Source/Categories/StringPascal.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

using namespace StringPascal;

TEST(StringPascal, FourCharacterCodesAreBigEndianText)
{
    struct Case
    {
        std::uint32_t code;
        const char *text;
    };
    const Case cases[] = {{0x6D703461u, "mp4a"}, {0x61766331u, "avc1"}, {0x20202020u, "    "}};
    for (const Case &c : cases) {
        EXPECT_EQ(osTypeToString(c.code), QLatin1String(c.text));
        EXPECT_EQ(stringToOSType(QLatin1String(c.text)), c.code);
    }
    // A status code such as -50 keeps all four bytes.
    EXPECT_EQ(osTypeToString(std::uint32_t(-50)).size(), 4);
    EXPECT_EQ(stringToOSType(osTypeToString(std::uint32_t(-50))), std::uint32_t(-50));
    EXPECT_EQ(stringToOSType(QStringLiteral("abc")), 0u);
    EXPECT_EQ(stringToOSType(QStringLiteral("abcde")), 0u);
    EXPECT_EQ(stringToOSType(QString::fromUtf8("ab\xE2\x82\xAC"
                                               "c")),
              0u); // not Latin-1
}

TEST(StringPascal, PascalStringOfTheLongestTextAndTooLongText)
{
    const QString longest(255, QLatin1Char('x'));
    const PascalStringBuffer buffer = pascalString(longest);
    EXPECT_EQ(buffer[0], 255);
    EXPECT_EQ(buffer[1], 'x');
    EXPECT_EQ(buffer[255], 'x');

    const PascalStringBuffer shortOne = pascalString(QStringLiteral("abc"));
    EXPECT_EQ(shortOne[0], 3);
    EXPECT_EQ(shortOne[3], 'c');
    EXPECT_EQ(shortOne[4], 0);
    EXPECT_EQ(shortOne[255], 0);

    try {
        pascalString(QString(256, QLatin1Char('y')));
        FAIL() << "a 256-character text must not convert";
    } catch (const plat::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("CannotConvert"));
        EXPECT_TRUE(e.reason().startsWith(QStringLiteral("The string 'yyy")));
        EXPECT_TRUE(e.reason().endsWith(QStringLiteral("' is longer than 255 characters")));
    }
}

TEST(StringPascal, HandleToString)
{
    const unsigned char text[] = {3, 'a', 'b', 'c', 'z'};
    const unsigned char empty[] = {0, 'a'};
    const unsigned char *textPointer = text;
    const unsigned char *emptyPointer = empty;
    const unsigned char *nullPointer = nullptr;
    EXPECT_EQ(handleToString(&textPointer), QStringLiteral("abc"));
    EXPECT_EQ(handleToString(&emptyPointer), QStringLiteral(""));
    EXPECT_EQ(handleToString(&nullPointer), QStringLiteral(""));
    EXPECT_EQ(handleToString(nullptr), QStringLiteral(""));
}

TEST(StringPascal, SixteenBytesAreFourPlacesEach)
{
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(sixteenBytesToString(bytes),
              QStringLiteral("   0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15"));
    bytes[0] = 255;
    EXPECT_TRUE(sixteenBytesToString(bytes).startsWith(QStringLiteral(" 255   1")));
    EXPECT_EQ(sixteenBytesToString(nullptr), QStringLiteral(""));
}

TEST(StringPascal, TrimWhitespaceRemovesSpacesAndNewlinesAtBothEnds)
{
    EXPECT_EQ(trimWhitespace(QStringLiteral(" \t\n a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(trimWhitespace(QStringLiteral("   ")), QStringLiteral(""));
}
