// Regular expressions of the string additions, as tables of cases.
#include "QLXShared/Source/Categories/StringAdditions.h"

#include <gtest/gtest.h>

#include <optional>

using namespace StringAdditions;

namespace {

QString regexU8(const char *text) { return QString::fromUtf8(text); }

QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct MatchCase
{
    const char *text;
    const char *pattern;
    bool matches;
};

struct GroupsCase
{
    const char *text;
    const char *pattern;
    std::optional<QStringList> groups;
};

struct GroupCase
{
    const char *text;
    const char *pattern;
    int group;
    std::optional<QString> result;
};

struct ReplaceCase
{
    const char *text;
    const char *pattern;
    const char *replacement;
    const char *result;
};

} // namespace

TEST(Regex, IsMatchedByRegex)
{
    const MatchCase cases[] = {
        {"abc", "b", true},
        {"ABC", "abc", false}, // case-sensitive
        {"abc", "^a", true},
        {"abc", "^b", false},
        {"abc", "c$", true},
        {"abc", "(", false}, // does not compile
        {"abc", "[a-", false},
        {"", "^$", false}, // empty match at the start is no match
        {"abc", "^", false},
        {"abc", "x*", false}, // empty match at 0, PCRE stops there
        {"xabc", "x*", true},
        {"h\xC3\xA9llo w\xC3\xB6rld", "w.rld", true}, // one character per dot
        {"caf\xC3\xA9", "^caf.$", true},
        {"caf\xC3\xA9", "^caf\\w$", false}, // \w is ASCII only
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(isMatchedByRegex(regexU8(c.text), regexU8(c.pattern)), c.matches) << c.text << " ~ " << c.pattern;
}

TEST(Regex, MatchingGroups)
{
    const GroupsCase cases[] = {
        {"clip-12.json", "(.+?)(-\\d+|).json", QStringList {"clip-12.json", "clip", "-12"}},
        {"clip.json", "(.+?)(-\\d+|).json", QStringList {"clip.json", "clip", ""}},
        // The group count ends at the highest group that took part.
        {"abc", "(x)?b", QStringList {"b"}},
        {"a-c", "(a)(x)?-(c)", QStringList {"a-c", "a", "", "c"}},
        {"Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln",
         "(\\S+) aus (\\S+)",
         QStringList {regexU8("Gr\xC3\xBC\xC3\x9F"
                              "e aus K\xC3\xB6ln"),
                      regexU8("Gr\xC3\xBC\xC3\x9F"
                              "e"),
                      regexU8("K\xC3\xB6ln")}},
        // A character outside the BMP is one character, not two halves.
        {"x\xF0\x9F\x98\x80y", "x(.)y", QStringList {regexU8("x\xF0\x9F\x98\x80y"), regexU8("\xF0\x9F\x98\x80")}},
        {"zzz", "a", std::nullopt},
        {"a", "[", std::nullopt},
        {"", "^$", std::nullopt},
    };
    for (const GroupsCase &c : cases)
        EXPECT_EQ(matchingGroupsByMatchingRegex(regexU8(c.text), regexU8(c.pattern)), c.groups)
            << c.text << " ~ " << c.pattern;
}

TEST(Regex, StringByMatchingRegexGroup)
{
    const GroupCase cases[] = {
        {"clip-12.json", "(.+?)(-\\d+|).json", 0, QStringLiteral("clip-12.json")},
        {"clip-12.json", "(.+?)(-\\d+|).json", 1, QStringLiteral("clip")},
        {"clip-12.json", "(.+?)(-\\d+|).json", 2, QStringLiteral("-12")},
        {"clip-12.json", "(.+?)(-\\d+|).json", 3, std::nullopt}, // equal to the group count
        {"clip-12.json", "(.+?)(-\\d+|).json", -1, std::nullopt},
        {"clip-12.json", "(.+?", 0, std::nullopt},
        {"clip", "(x)", 0, std::nullopt},
        {"a-c", "(a)(x)?-(c)", 2, QStringLiteral("")}, // took no part
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x9C\xAC(.)", 1, regexU8("\xE8\xAA\x9E")},
    };
    for (const GroupCase &c : cases)
        EXPECT_EQ(stringByMatchingRegex(regexU8(c.text), regexU8(c.pattern), c.group), c.result)
            << c.text << " ~ " << c.pattern << " group " << c.group;
}

TEST(Regex, MoreGroupsThanTheVectorHoldsMatchWithGroupCountZero)
{
    const QString text = repeated(QStringLiteral("a"), 100);
    const QString pattern = repeated(QStringLiteral("(a)"), 100);
    EXPECT_TRUE(isMatchedByRegex(text, pattern));
    EXPECT_EQ(matchingGroupsByMatchingRegex(text, pattern), QStringList());
    EXPECT_EQ(stringByMatchingRegex(text, pattern, 0), std::nullopt);
    // 99 groups still fit.
    const QString fitting = repeated(QStringLiteral("(a)"), 99);
    EXPECT_EQ(matchingGroupsByMatchingRegex(text, fitting)->size(), 100);
}

TEST(Regex, Replacing)
{
    const ReplaceCase cases[] = {
        {"a1b22", "([0-9]+)", "<\\1>", "a<1>b<22>"},
        {"axxbxc", "x+", "", "abc"},
        {"ab", "(a)(b)", "\\2\\1", "ba"},
        {"ab", "(a)", "[\\5]", "[]b"}, // a group that does not exist
        {"a1", "([0-9])", "\\\\1", "a\\\\1"}, // a backslash before the backslash: literal
        {"a1", "([0-9])", "x\\", "ax\\"}, // a trailing backslash is literal
        {"aaa", "a", "aa", "aaaaaa"}, // inserted text is never searched
        {"abc", "(", "x", "abc"}, // does not compile: unchanged copy
        {"abc", "x*", "-", "abc"}, // empty match at the start: no match at all
        // Empty matches later on: the search steps over one character each time.
        {"xaxb", "x*", "-", "--a--b-"},
        {"xab", "x*", "", "ab"},
        {"ab", "(?<=a)", "", "ab"},
        {"ab", "(?<=a)", "-", "a-b"},
        {"na\xC3\xAFve caf\xC3\xA9", "[\xC3\xA9\xC3\xAF]", "e", "naeve cafe"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E!", "\xE6\x9C\xAC(.)", "<\\1>", "\xE6\x97\xA5<\xE8\xAA\x9E>!"},
        {"x\xC3\xA9\xC3\xA9", "(?<=x)|(?<=\xC3\xA9)", "|", "x|\xC3\xA9|\xC3\xA9|"},
        {"tag one/two%", "[/\\%^&* !%#*]", "-", "tag-one-two-"},
    };
    for (const ReplaceCase &c : cases)
        EXPECT_EQ(stringByReplacingOccurrencesOfRegex(regexU8(c.text), regexU8(c.pattern), regexU8(c.replacement)),
                  regexU8(c.result))
            << c.text << " ~ " << c.pattern << " -> " << c.replacement;
}
