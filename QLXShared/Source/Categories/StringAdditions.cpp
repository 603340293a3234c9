#include "QLXShared/Source/Categories/StringAdditions.h"

#include <QtCore/QByteArray>
#include <QtCore/QChar>
#include <QtCore/QStringView>
#include <QtCore/QUrl>

#include <pcre.h>

#include <array>
#include <climits>

namespace StringAdditions {

namespace {

// Whole match plus 99 capture groups; PCRE keeps the last third of the
// vector as its own work space.
constexpr int kOffsetVectorSize = 300;
constexpr int kHighestGroupNumber = 99;

// One successful match on a UTF-8 subject. Offsets are byte offsets.
struct RegexMatch
{
    std::array<int, kOffsetVectorSize> offsets {};
    int groupCount = 0;

    int start() const { return offsets[0]; }
    int end() const { return offsets[1]; }

    // The bytes of group `number`; empty for a group outside the group count
    // or one that took no part in the match.
    QByteArray groupBytes(const QByteArray &subject, int number) const
    {
        if (number < 0 || number >= groupCount)
            return {};
        const int from = offsets[std::size_t(number) * 2];
        const int to = offsets[std::size_t(number) * 2 + 1];
        if (from < 0 || to < from)
            return {};
        return subject.mid(from, to - from);
    }
};

// A pattern compiled once for the duration of one call.
class CompiledRegex
{
public:
    explicit CompiledRegex(const QString &pattern)
    {
        const QByteArray utf8 = pattern.toUtf8();
        const char *errorText = nullptr;
        int errorOffset = 0;
        m_code = pcre_compile(utf8.constData(), PCRE_UTF8, &errorText, &errorOffset, nullptr);
    }
    ~CompiledRegex() { pcre_free(m_code); }
    CompiledRegex(const CompiledRegex &) = delete;
    CompiledRegex &operator=(const CompiledRegex &) = delete;

    bool isValid() const { return m_code != nullptr; }

    // The first match at or after startOffset that ends after the start of
    // the subject; nullopt for no match and for every matching failure.
    // The subject comes from QString::toUtf8() and is therefore always valid
    // UTF-8; should PCRE still refuse it, that counts as no match (matching
    // without the validity check would read invalid input unchecked).
    std::optional<RegexMatch> match(const QByteArray &subject, int startOffset) const
    {
        if (!m_code || subject.size() > INT_MAX || startOffset > subject.size())
            return std::nullopt;
        RegexMatch result;
        const int rc = pcre_exec(m_code, nullptr, subject.constData(), int(subject.size()), startOffset, 0,
                                 result.offsets.data(), kOffsetVectorSize);
        if (rc < 0)
            return std::nullopt;
        // rc == 0: more groups than the vector holds; the match stands, with
        // group count 0.
        result.groupCount = rc;
        if (result.end() <= 0)
            return std::nullopt;
        return result;
    }

private:
    pcre *m_code = nullptr;
};

std::optional<RegexMatch> firstMatch(const CompiledRegex &regex, const QByteArray &subject)
{
    return regex.match(subject, 0);
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The replacement for one match: "\N" (N decimal digits, the backslash not
// preceded by another backslash) is group N; everything else is literal.
QByteArray expandReplacement(const QByteArray &replacement, const RegexMatch &match, const QByteArray &subject)
{
    QByteArray expanded;
    const qsizetype size = replacement.size();
    qsizetype i = 0;
    while (i < size) {
        const char c = replacement.at(i);
        const bool isGroupReference = c == '\\' && i + 1 < size && isAsciiDigit(replacement.at(i + 1))
                                      && (i == 0 || replacement.at(i - 1) != '\\');
        if (!isGroupReference) {
            expanded.append(c);
            ++i;
            continue;
        }
        int number = 0;
        ++i;
        while (i < size && isAsciiDigit(replacement.at(i))) {
            if (number <= kHighestGroupNumber)
                number = number * 10 + (replacement.at(i) - '0');
            ++i;
        }
        expanded.append(match.groupBytes(subject, number));
    }
    return expanded;
}

// Byte length of the UTF-8 sequence that starts at `offset`.
int utf8SequenceLength(const QByteArray &utf8, int offset)
{
    const auto lead = static_cast<unsigned char>(utf8.at(offset));
    int length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    return int(qMin<qsizetype>(length, utf8.size() - offset));
}

bool isWhitespaceOrNewline(char32_t codePoint) { return QChar::isSpace(codePoint); }

// White space without line ends: spaces, tabs and the other space separators.
bool isWhitespaceOnly(char32_t codePoint)
{
    return codePoint == U'\t' || QChar::category(codePoint) == QChar::Separator_Space;
}

bool isLetter(char32_t codePoint) { return QChar::isLetter(codePoint) || QChar::isMark(codePoint); }

QString trimmedBy(const QString &text, bool (*isTrimmed)(char32_t))
{
    const QList<uint> codePoints = text.toUcs4();
    qsizetype from = 0;
    qsizetype to = codePoints.size();
    while (from < to && isTrimmed(codePoints.at(from)))
        ++from;
    while (to > from && isTrimmed(codePoints.at(to - 1)))
        --to;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()) + from, to - from);
}

QString keptCodePoints(const QString &text, const std::function<bool(char32_t)> &keep)
{
    QString result(QLatin1String(""));
    for (const uint codePoint : text.toUcs4()) {
        if (keep(codePoint))
            result.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1));
    }
    return result;
}

} // namespace

bool isEmpty(const QString &text) { return text.isEmpty(); }

QString urlencode(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!#$&'()*+,/:;=?@")));
}

QString stringByReplacing(const QString &text, const QString &target, const QString &replacement)
{
    if (target.isEmpty())
        return QString(text);
    QString result(QLatin1String(""));
    qsizetype searchFrom = 0;
    for (;;) {
        const qsizetype found = text.indexOf(target, searchFrom, Qt::CaseSensitive);
        if (found < 0)
            break;
        result += QStringView(text).mid(searchFrom, found - searchFrom);
        result += replacement;
        searchFrom = found + target.size();
    }
    result += QStringView(text).mid(searchFrom);
    return result;
}

QString slugify(const QString &text)
{
    QString slug = trimmedBy(text.toLower(), isWhitespaceOnly);
    slug = stringByReplacingOccurrencesOfRegex(slug, QStringLiteral("[^\\w\\s-]+"), QString());
    slug = stringByReplacingOccurrencesOfRegex(slug, QStringLiteral("[-\\s]+"), QStringLiteral("-"));
    return slug.isEmpty() ? QStringLiteral("n-a") : slug;
}

QString stripCharacterSet(const CharacterSet &set, const QString &string)
{
    if (!set)
        return QString(string);
    return keptCodePoints(string, [&set](char32_t c) { return !set(c); });
}

QString stripMultipleWhitespaceFromString(const QString &string)
{
    QString result(QLatin1String(""));
    bool inWhitespaceRun = false;
    for (const uint codePoint : string.toUcs4()) {
        if (isWhitespaceOrNewline(codePoint)) {
            if (!inWhitespaceRun)
                result.append(QLatin1Char(' '));
            inWhitespaceRun = true;
            continue;
        }
        inWhitespaceRun = false;
        result.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1));
    }
    return result;
}

QString stripForUsageAsFile(const QString &text)
{
    QString cleaned = text.trimmed();
    cleaned = stringByReplacing(cleaned, QStringLiteral(":"), QString());
    cleaned = stringByReplacing(cleaned, QStringLiteral("/"), QString());
    cleaned = stringByReplacing(cleaned, QStringLiteral("\\"), QString());
    cleaned = keptCodePoints(cleaned, [](char32_t c) { return isLetter(c) || isWhitespaceOnly(c) || c == U'-'; });
    return stripMultipleWhitespaceFromString(cleaned);
}

bool isMatchedByRegex(const QString &text, const QString &pattern)
{
    const CompiledRegex regex(pattern);
    return regex.isValid() && firstMatch(regex, text.toUtf8()).has_value();
}

std::optional<QStringList> matchingGroupsByMatchingRegex(const QString &text, const QString &pattern)
{
    const CompiledRegex regex(pattern);
    if (!regex.isValid())
        return std::nullopt;
    const QByteArray subject = text.toUtf8();
    const std::optional<RegexMatch> match = firstMatch(regex, subject);
    if (!match)
        return std::nullopt;
    QStringList groups;
    for (int number = 0; number < match->groupCount; ++number)
        groups.append(QString::fromUtf8(match->groupBytes(subject, number)));
    return groups;
}

std::optional<QString> stringByMatchingRegex(const QString &text, const QString &pattern, std::int32_t group)
{
    if (group < 0)
        return std::nullopt;
    const CompiledRegex regex(pattern);
    if (!regex.isValid())
        return std::nullopt;
    const QByteArray subject = text.toUtf8();
    const std::optional<RegexMatch> match = firstMatch(regex, subject);
    if (!match || group >= match->groupCount)
        return std::nullopt;
    return QString::fromUtf8(match->groupBytes(subject, group));
}

QString stringByReplacingOccurrencesOfRegex(const QString &text, const QString &pattern, const QString &replacement)
{
    const CompiledRegex regex(pattern);
    if (!regex.isValid())
        return QString(text);
    const QByteArray replacementUtf8 = replacement.toUtf8();
    QByteArray working = text.toUtf8();
    int searchFrom = 0;
    while (searchFrom <= working.size()) {
        const std::optional<RegexMatch> match = regex.match(working, searchFrom);
        if (!match)
            break;
        const QByteArray inserted = expandReplacement(replacementUtf8, *match, working);
        working.replace(match->start(), match->end() - match->start(), inserted);
        searchFrom = match->start() + int(inserted.size());
        if (match->end() == match->start()) {
            // An empty match: step over the next character, else the same
            // empty match would be found here again for ever.
            if (searchFrom >= working.size())
                break;
            searchFrom += utf8SequenceLength(working, searchFrom);
        }
    }
    return QString::fromUtf8(working);
}

void appendString(QString &receiver, const QString &string, const QString &separator)
{
    if (!receiver.isEmpty())
        receiver += separator;
    receiver += string;
}

void appendWithComma(QString &receiver, const std::optional<QString> &string)
{
    if (!string)
        return;
    appendString(receiver, *string, QStringLiteral(", "));
}

} // namespace StringAdditions
