#include "Platform/Foundation/TextNumbers.h"

#include <algorithm>
#include <limits>

namespace plat {

namespace {

qsizetype textNumbersSkipSpace(QStringView text, qsizetype at)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

} // namespace

std::int64_t leadingInteger(QStringView text)
{
    qsizetype at = textNumbersSkipSpace(text, 0);
    bool negative = false;
    if (at < text.size() && (text.at(at) == u'-' || text.at(at) == u'+')) {
        negative = text.at(at) == u'-';
        ++at;
    }
    constexpr std::uint64_t kPositiveLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t limit = negative ? kPositiveLimit + 1 : kPositiveLimit;
    std::uint64_t magnitude = 0;
    for (; at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9'; ++at) {
        const std::uint64_t digit = std::uint64_t(text.at(at).unicode() - u'0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (negative)
        return magnitude > kPositiveLimit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

std::int32_t leadingInteger32(QStringView text)
{
    return std::int32_t(std::clamp<std::int64_t>(leadingInteger(text), std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

bool leadingTextReadsAsTrue(QStringView text)
{
    qsizetype at = textNumbersSkipSpace(text, 0);
    if (at < text.size() && (text.at(at) == u'-' || text.at(at) == u'+'))
        ++at;
    while (at < text.size() && text.at(at) == u'0')
        ++at;
    if (at >= text.size())
        return false;
    const QChar first = text.at(at);
    return first == u'Y' || first == u'y' || first == u'T' || first == u't' || (first >= u'1' && first <= u'9');
}

} // namespace plat
