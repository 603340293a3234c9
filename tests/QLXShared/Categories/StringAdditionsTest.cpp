// Literal text helpers of the string additions and the resource token.
#include "QLXShared/Source/Categories/StringAdditions.h"
#include "QLXShared/Source/Categories/StringResourceExpansion.h"

#include <gtest/gtest.h>

using namespace StringAdditions;

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

struct TextCase
{
    const char *input;
    const char *expected;
};

} // namespace

TEST(StringAdditions, LiteralReplacementTakesOccurrencesLeftToRightOnce)
{
    struct Case
    {
        const char *text, *target, *replacement, *expected;
    };
    const Case cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"aaa", "", "b", "aaa"},
        {"abcabc", "bc", "x", "axax"},
        {"aa", "a", "aa", "aaaa"}, // the replacement is never searched
        {"Abc", "a", "x", "Abc"}, // case-sensitive
        {"", "a", "b", ""},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", "e", "ete"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stringByReplacing(u8(c.text), u8(c.target), u8(c.replacement)), u8(c.expected)) << c.text;
}

TEST(StringAdditions, Slugify)
{
    const TextCase cases[] = {
        {"  Hello, World!  ", "hello-world"},
        {"!?.,", "n-a"},
        {"", "n-a"},
        {"a -- b", "a-b"},
        {"Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9"
         "e",
         "crme-brle"}, // non-ASCII letters go
        {"-a-", "-a-"}, // edge dashes stay
        {"tab\there", "tab-here"},
        {"\nX\n", "-x-"}, // newlines are not trimmed
        {"snake_case 42", "snake_case-42"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(slugify(u8(c.input)), u8(c.expected)) << c.input;
}

TEST(StringAdditions, StripForUsageAsFile)
{
    const TextCase cases[] = {
        {"My: Movie/2 \\ take", "My Movie take"},
        {"  \xC3\x87"
         "a va?\n",
         "\xC3\x87"
         "a va"},
        {"a\n\nb", "ab"}, // inner newlines are not white space here
        {"take-2 (final)", "take- final"},
        {"", ""},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(stripForUsageAsFile(u8(c.input)), u8(c.expected)) << c.input;
}

TEST(StringAdditions, WhitespaceAndCharacterSets)
{
    EXPECT_EQ(stripMultipleWhitespaceFromString(QStringLiteral("  a \t\n b  ")), QStringLiteral(" a b "));
    EXPECT_EQ(stripMultipleWhitespaceFromString(QString()), QString());
    const CharacterSet digits = [](char32_t c) { return c >= U'0' && c <= U'9'; };
    EXPECT_EQ(stripCharacterSet(digits, QStringLiteral("a1b22c")), QStringLiteral("abc"));
    EXPECT_EQ(stripCharacterSet(digits, QStringLiteral("123")), QStringLiteral(""));
    EXPECT_TRUE(isEmpty(QString()));
    EXPECT_TRUE(isEmpty(QStringLiteral("")));
    EXPECT_FALSE(isEmpty(QStringLiteral(" ")));
}

TEST(StringAdditions, UrlencodeEscapesUtf8AndIllegalCharacters)
{
    const TextCase cases[] = {
        {"a b/\xC3\xBC?x=1&y", "a%20b/%C3%BC?x=1&y"},
        {"100% <sure>", "100%25%20%3Csure%3E"},
        {"https://host/a:b@c#frag", "https://host/a:b@c#frag"},
        {"{x|y}^`\"\\", "%7Bx%7Cy%7D%5E%60%22%5C"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(urlencode(u8(c.input)), u8(c.expected)) << c.input;
}

TEST(StringAdditions, AppendingWithSeparatorsAndCommas)
{
    QString list;
    appendWithComma(list, QStringLiteral("a"));
    appendWithComma(list, QStringLiteral("b"));
    appendWithComma(list, std::nullopt);
    EXPECT_EQ(list, QStringLiteral("a, b"));

    QString path;
    appendString(path, QStringLiteral("x"), QStringLiteral("/"));
    appendString(path, QStringLiteral("y"), QStringLiteral("/"));
    EXPECT_EQ(path, QStringLiteral("x/y"));

    QString options;
    appendFormattedComma(options, "%@=%d", QStringLiteral("ignoreDuplicates"), 1);
    appendFormattedComma(options, "%@=%d", QStringLiteral("keys"), 0);
    appendFormattedComma(options, nullptr);
    EXPECT_EQ(options, QStringLiteral("ignoreDuplicates=1, keys=0"));
}

TEST(StringResourceExpansion, ReplacesEveryTokenByTheResourceFolder)
{
    const QString folder = StringResourceExpansion::resourceFolderPath();
    ASSERT_TRUE(folder.endsWith(QStringLiteral("/share/vortiq-kelvane"))) << folder.toStdString();
    EXPECT_EQ(StringResourceExpansion::expandResourceToken(QStringLiteral("%RESOURCE%/shaders/%RESOURCE%.glsl")),
              folder + QStringLiteral("/shaders/") + folder + QStringLiteral(".glsl"));
    EXPECT_EQ(StringResourceExpansion::expandResourceToken(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(StringResourceExpansion::expandResourceToken(QString()), std::nullopt);
}
