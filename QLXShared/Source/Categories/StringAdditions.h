#pragma once
// Text helpers used across the libraries: literal replacement, slugs,
// file-name cleaning, URL escaping, comma-separated building, and regular
// expressions (PCRE, UTF-8 mode).
//
// Regular expressions: every call compiles its pattern afresh (no cache).
// A pattern is compiled from its UTF-8 form with the UTF-8 option only, so
// \w, \d and \s cover ASCII only. A match records the whole match and up to
// 99 capture groups; the "group count" is the number of offset pairs PCRE
// set (the whole match plus the groups up to the highest one that took
// part), and 0 when the pattern has more groups than that. A match counts
// only when it ends after the start of the text: an empty match at offset 0
// (the pattern ^, or x* against "abc") is no match. A pattern that does not
// compile is never an error: the answer is false, nullopt or an unchanged
// copy. A capture group that took no part in the match gives "".
//
// Threads: stateless; every function may be called on any thread. The
// functions that change a QString change only that string.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace StringAdditions {

// A set of characters given as a membership test on code points.
using CharacterSet = std::function<bool(char32_t)>;

QLXSHARED_EXPORT bool isEmpty(const QString &text);

// The UTF-8 form of the text with every character percent-escaped except the
// unreserved ones (letters, digits, - . _ ~) and the URL delimiters
// ! # $ & ' ( ) * + , / : ; = ? @, which stay as they are.
QLXSHARED_EXPORT QString urlencode(const QString &text);

// Every occurrence of target (literal, case-sensitive, left to right, never
// overlapping) replaced by replacement; the replacement text is never
// searched again. An empty target leaves the text unchanged.
QLXSHARED_EXPORT QString stringByReplacing(const QString &text, const QString &target, const QString &replacement);

// A URL slug: lower case, trimmed, characters that are neither ASCII word
// characters, white space nor "-" removed, runs of "-" and white space made
// one "-"; "n-a" when nothing is left.
QLXSHARED_EXPORT QString slugify(const QString &text);

// The characters of `string` that are not in `set`, in order.
QLXSHARED_EXPORT QString stripCharacterSet(const CharacterSet &set, const QString &string);

// `string` with every run of white space and newlines replaced by one space.
QLXSHARED_EXPORT QString stripMultipleWhitespaceFromString(const QString &string);

// The text cleaned for use as a file name: trimmed; ":", "/" and "\"
// removed; everything but letters, spaces, tabs and "-" removed; runs of
// white space made one space.
QLXSHARED_EXPORT QString stripForUsageAsFile(const QString &text);

// Whether the pattern matches the text (false for a pattern that does not
// compile).
QLXSHARED_EXPORT bool isMatchedByRegex(const QString &text, const QString &pattern);

// The texts of the first match: index 0 the whole match, then each group up
// to the group count; nullopt when the pattern does not compile or does not
// match.
QLXSHARED_EXPORT std::optional<QStringList> matchingGroupsByMatchingRegex(const QString &text, const QString &pattern);

// The text of one group of the first match; nullopt when the group number is
// negative or not below the group count, or the pattern does not compile or
// does not match.
QLXSHARED_EXPORT std::optional<QString> stringByMatchingRegex(const QString &text, const QString &pattern,
                                                              std::int32_t group);

// The text with every match replaced. In the replacement a backslash
// followed by decimal digits, not itself preceded by a backslash, stands for
// the capture group of that number ("" for a group that does not exist or
// took no part); everything else is literal. After each replacement the
// search goes on directly behind the inserted text; after an empty match it
// steps over one more character so that the search always moves on.
QLXSHARED_EXPORT QString stringByReplacingOccurrencesOfRegex(const QString &text, const QString &pattern,
                                                             const QString &replacement);

// Appends the separator (when `receiver` is not empty), then the string.
QLXSHARED_EXPORT void appendString(QString &receiver, const QString &string, const QString &separator);

// Nothing for nullopt; otherwise appends ", " (when `receiver` is not empty),
// then the string.
QLXSHARED_EXPORT void appendWithComma(QString &receiver, const std::optional<QString> &string);

// appendWithComma() with plat::format(format, args...); nothing for a null
// format.
template <typename... Args> void appendFormattedComma(QString &receiver, const char *format, const Args &...args)
{
    if (!format)
        return;
    appendWithComma(receiver, plat::format(format, args...));
}

} // namespace StringAdditions
