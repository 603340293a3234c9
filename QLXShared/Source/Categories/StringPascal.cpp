#include "QLXShared/Source/Categories/StringPascal.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

namespace StringPascal {

namespace {

constexpr int kMaxPascalLength = 255;

unsigned char asciiOrQuestionMark(QChar character)
{
    const char16_t unit = character.unicode();
    return unit < 0x80 ? static_cast<unsigned char>(unit) : static_cast<unsigned char>('?');
}

} // namespace

QString trimWhitespace(const QString &text) { return text.trimmed(); }

PascalStringBuffer pascalString(const QString &text)
{
    if (text.size() > kMaxPascalLength) {
        throw plat::Exception("CannotConvert", plat::format("The string '%@' is longer than 255 characters", text));
    }
    PascalStringBuffer buffer {};
    buffer[0] = static_cast<unsigned char>(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        buffer[std::size_t(i) + 1] = asciiOrQuestionMark(text.at(i));
    return buffer;
}

QString osTypeToString(std::uint32_t code)
{
    QString text;
    text.reserve(4);
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(char16_t((code >> shift) & 0xFFu)));
    return text;
}

std::uint32_t stringToOSType(const QString &text)
{
    if (text.size() != 4)
        return 0;
    std::uint32_t code = 0;
    for (const QChar character : text) {
        if (character.unicode() > 0xFF)
            return 0;
        code = (code << 8) | std::uint32_t(character.unicode());
    }
    return code;
}

QString handleToString(const unsigned char *const *handle)
{
    if (!handle || !*handle)
        return QString(QLatin1String(""));
    const unsigned char *pascal = *handle;
    const int length = pascal[0];
    return QString::fromLatin1(reinterpret_cast<const char *>(pascal + 1), length);
}

QString sixteenBytesToString(const unsigned char *bytes)
{
    QString text(QLatin1String(""));
    if (!bytes)
        return text;
    for (int i = 0; i < 16; ++i)
        text += plat::format(" %3d", unsigned(bytes[i]));
    return text;
}

} // namespace StringPascal
