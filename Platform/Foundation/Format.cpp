#include "Platform/Foundation/Format.h"

#include <QtCore/QDebug>
#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace plat {

// ---------------------------------------------------------------------------
// Descriptions of variant values

namespace {

QString describeList(const QVariantList &list)
{
    QStringList items;
    items.reserve(list.size());
    for (const QVariant &item : list)
        items << describe(item);
    return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <typename Map> QString describeMap(const Map &map)
{
    QStringList entries;
    entries.reserve(map.size());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        entries << it.key() + QStringLiteral(" = ") + describe(it.value());
    return QLatin1Char('{') + entries.join(QStringLiteral("; ")) + QLatin1Char('}');
}

QString shortestNumber(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// Qt's debug text of the value, or nothing when its type has none.
std::optional<QString> debugText(const QVariant &value)
{
    QString text;
    bool written = false;
    {
        QDebug stream(&text);
        stream.nospace().noquote();
        written = value.metaType().debugStream(stream, value.constData());
    }
    if (!written)
        return std::nullopt;
    return text;
}

} // namespace

QString describe(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<ErrorPtr>()) {
        const ErrorPtr error = value.value<ErrorPtr>();
        return error ? error->description() : QStringLiteral("(null)");
    }
    switch (type.id()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: return shortestNumber(value.toDouble());
    case QMetaType::QByteArray: return QString::fromUtf8(value.toByteArray());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return describeList(value.toList());
    case QMetaType::QVariantMap: return describeMap(value.toMap());
    case QMetaType::QVariantHash: return describeMap(value.toHash());
    default: break;
    }
    QString text;
    if (QMetaType::convert(type, value.constData(), QMetaType::fromType<QString>(), &text))
        return text;
    if (const std::optional<QString> debug = debugText(value))
        return *debug;
    return QLatin1Char('<') + QString::fromLatin1(type.name()) + QLatin1Char('>');
}

// ---------------------------------------------------------------------------
// Arguments

namespace format_detail {

Arg Arg::integer(quint64 bits, int byteSize, bool isSigned)
{
    Arg arg;
    arg.kind = Kind::Integer;
    arg.bits = bits;
    arg.byteSize = quint8(std::clamp(byteSize, 1, 8));
    arg.isSigned = isSigned;
    return arg;
}

Arg Arg::floating(double value)
{
    Arg arg;
    arg.kind = Kind::Floating;
    arg.floatValue = value;
    return arg;
}

Arg Arg::character(char32_t codePoint)
{
    Arg arg;
    arg.kind = Kind::Character;
    arg.bits = codePoint;
    return arg;
}

Arg Arg::text(QString value)
{
    Arg arg;
    arg.kind = Kind::Text;
    arg.textValue = std::move(value);
    return arg;
}

Arg Arg::cString(const char *value)
{
    Arg arg;
    arg.kind = Kind::Text;
    arg.isNull = value == nullptr;
    arg.hasAddress = true;
    arg.address = value;
    if (value)
        arg.textValue = QString::fromUtf8(value);
    return arg;
}

Arg Arg::object(QString description, const void *address)
{
    Arg arg;
    arg.kind = Kind::Object;
    arg.textValue = std::move(description);
    arg.hasAddress = address != nullptr;
    arg.address = address;
    return arg;
}

Arg Arg::nullObject()
{
    Arg arg;
    arg.kind = Kind::Object;
    arg.isNull = true;
    arg.hasAddress = true;
    return arg;
}

Arg Arg::pointer(const void *address)
{
    Arg arg;
    arg.kind = Kind::Pointer;
    arg.hasAddress = true;
    arg.address = address;
    return arg;
}

Arg Arg::variant(const QVariant &value)
{
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::Bool: return integer(value.toBool() ? 1 : 0, 1, false);
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar: return integer(quint64(value.toLongLong()), int(type.sizeOf()), true);
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: return integer(value.toULongLong(), int(type.sizeOf()), false);
    case QMetaType::Double:
    case QMetaType::Float: return floating(value.toDouble());
    case QMetaType::Char:
    case QMetaType::QChar: return character(char32_t(value.toChar().unicode()));
    case QMetaType::QString: return text(value.toString());
    case QMetaType::QByteArray: return text(QString::fromUtf8(value.toByteArray()));
    default: break;
    }
    if (!value.isValid())
        return nullObject();
    if (type == QMetaType::fromType<ErrorPtr>() && !value.value<ErrorPtr>())
        return nullObject();
    return object(describe(value), nullptr);
}

// ---------------------------------------------------------------------------
// Formatting

namespace {

// One conversion as written in the format.
struct Directive
{
    const char *start = nullptr; // the '%'
    const char *end = nullptr; // just after the conversion character
    int position = 0; // 1-based argument position; 0 = the next argument
    QByteArray flags;
    bool widthFromArgument = false;
    int width = -1;
    bool precisionFromArgument = false;
    int precision = -1;
    char conversion = 0; // 0 when the format ended inside the conversion

    QString text() const { return QString::fromUtf8(start, end - start); }
    bool leftAligned() const { return flags.contains('-'); }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int readNumber(const char *&p)
{
    qint64 value = 0;
    while (isDigit(*p)) {
        value = std::min<qint64>(value * 10 + (*p - '0'), kMaxFormatFieldWidth + 1);
        ++p;
    }
    return int(value);
}

void skipLengthModifier(const char *&p)
{
    if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l')) {
        p += 2;
        return;
    }
    if (std::strchr("hlqLjzt", *p) && *p)
        ++p;
}

// Reads the conversion starting at p (a '%'); leaves p after it.
Directive parseDirective(const char *&p)
{
    Directive directive;
    directive.start = p++;
    const char *afterPercent = p;
    if (isDigit(*p) && *p != '0') {
        const int position = readNumber(p);
        if (*p == '$') {
            directive.position = position;
            ++p;
        } else {
            p = afterPercent;
        }
    }
    while (*p && std::strchr("-+ #0'", *p))
        directive.flags += *p++;
    if (*p == '*') {
        directive.widthFromArgument = true;
        ++p;
    } else if (isDigit(*p)) {
        directive.width = readNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            directive.precisionFromArgument = true;
            ++p;
        } else {
            directive.precision = readNumber(p);
        }
    }
    skipLengthModifier(p);
    directive.conversion = *p;
    if (*p)
        ++p;
    directive.end = p;
    return directive;
}

const char *kindName(Arg::Kind kind)
{
    switch (kind) {
    case Arg::Kind::Integer: return "integer";
    case Arg::Kind::Floating: return "floating-point";
    case Arg::Kind::Character: return "character";
    case Arg::Kind::Text: return "text";
    case Arg::Kind::Object: return "object";
    case Arg::Kind::Pointer: return "pointer";
    }
    return "unknown";
}

QString marker(const Directive &directive, const QString &problem)
{
    return QLatin1Char('<') + directive.text() + QStringLiteral(": ") + problem + QLatin1Char('>');
}

QString wrongArgument(const Directive &directive, const Arg &arg)
{
    return marker(directive, QStringLiteral("wrong argument (%1)").arg(QLatin1String(kindName(arg.kind))));
}

bool isIntegral(const Arg &arg) { return arg.kind == Arg::Kind::Integer || arg.kind == Arg::Kind::Character; }

// The bits of the value as printf sees it after the default promotions:
// smaller types become int, others keep their size.
int promotedBits(const Arg &arg)
{
    if (arg.kind == Arg::Kind::Character)
        return 32;
    return std::max<int>(arg.byteSize, int(sizeof(int))) * 8;
}

qint64 signedValue(const Arg &arg)
{
    const int bits = promotedBits(arg);
    if (bits >= 64)
        return qint64(arg.bits);
    const quint64 mask = (quint64(1) << bits) - 1;
    const quint64 sign = quint64(1) << (bits - 1);
    return qint64(((arg.bits & mask) ^ sign) - sign);
}

quint64 unsignedValue(const Arg &arg)
{
    const int bits = promotedBits(arg);
    if (bits >= 64)
        return arg.bits;
    return arg.bits & ((quint64(1) << bits) - 1);
}

// The value itself (not reinterpreted), for %@ and the floating conversions.
QString integerText(const Arg &arg)
{
    if (arg.kind == Arg::Kind::Integer && arg.isSigned)
        return QString::number(qint64(arg.bits));
    return QString::number(arg.bits);
}

double integerAsDouble(const Arg &arg)
{
    if (arg.kind == Arg::Kind::Integer && arg.isSigned)
        return double(qint64(arg.bits));
    return double(arg.bits);
}

QString codePointText(char32_t codePoint)
{
    const bool valid = codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
    const char32_t shown = valid ? codePoint : char32_t(0xFFFD);
    return QString::fromUcs4(&shown, 1);
}

QString padded(QString text, const Directive &directive)
{
    if (directive.precision >= 0 && text.size() > directive.precision) {
        qsizetype keep = directive.precision;
        if (keep > 0 && text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
    }
    if (directive.width > text.size()) {
        const QString fill(directive.width - text.size(), QLatin1Char(' '));
        text = directive.leftAligned() ? text + fill : fill + text;
    }
    return text;
}

// Builds a C conversion from our parsed one (only flags valid for it, our
// own length) and formats one value of exactly the matching type with it.
QByteArray cDirective(const Directive &directive, const char *allowedFlags, const char *lengthAndConversion)
{
    QByteArray out("%");
    for (char flag : directive.flags) {
        if (std::strchr(allowedFlags, flag) && !out.contains(flag))
            out += flag;
    }
    if (directive.width >= 0)
        out += QByteArray::number(directive.width);
    if (directive.precision >= 0)
        out += '.' + QByteArray::number(directive.precision);
    out += lengthAndConversion;
    return out;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename Value> QString cFormat(const QByteArray &conversion, Value value)
{
    char buffer[256];
    const int length = std::snprintf(buffer, sizeof buffer, conversion.constData(), value);
    if (length < 0)
        return {};
    if (size_t(length) < sizeof buffer)
        return QString::fromUtf8(buffer, length);
    std::string large(size_t(length) + 1, '\0');
    std::snprintf(large.data(), large.size(), conversion.constData(), value);
    return QString::fromUtf8(large.data(), length);
}
#pragma GCC diagnostic pop

class Formatter
{
public:
    explicit Formatter(std::span<const Arg> args)
        : m_args(args)
    {}

    QString run(const char *fmt);

private:
    void convert(Directive &directive);
    bool takeFieldArguments(Directive &directive);
    const Arg *takeNext() { return m_next < m_args.size() ? &m_args[m_next++] : nullptr; }
    const Arg *valueArgument(const Directive &directive);

    QString integerConversion(const Directive &directive, const Arg &arg) const;
    QString floatingConversion(const Directive &directive, const Arg &arg) const;
    QString characterConversion(const Directive &directive, const Arg &arg) const;
    QString stringConversion(const Directive &directive, const Arg &arg) const;
    QString objectConversion(const Directive &directive, const Arg &arg) const;
    QString pointerConversion(const Directive &directive, const Arg &arg) const;

    std::span<const Arg> m_args;
    size_t m_next = 0;
    QString m_out;
};

QString Formatter::run(const char *fmt)
{
    const char *p = fmt;
    const char *literal = p;
    while (*p) {
        if (*p != '%') {
            ++p;
            continue;
        }
        if (p > literal)
            m_out += QString::fromUtf8(literal, p - literal);
        if (p[1] == '%') {
            m_out += QLatin1Char('%');
            p += 2;
        } else {
            Directive directive = parseDirective(p);
            convert(directive);
        }
        literal = p;
    }
    if (p > literal)
        m_out += QString::fromUtf8(literal, p - literal);
    return m_out;
}

// Takes * widths and precisions from the arguments; false (with a marker
// written) when one is missing or not an integer.
bool Formatter::takeFieldArguments(Directive &directive)
{
    if (directive.widthFromArgument) {
        const Arg *arg = takeNext();
        if (!arg) {
            m_out += marker(directive, QStringLiteral("missing argument"));
            return false;
        }
        if (!isIntegral(*arg)) {
            m_out += wrongArgument(directive, *arg);
            return false;
        }
        qint64 width = signedValue(*arg);
        if (width < 0) {
            directive.flags += '-';
            width = -width;
        }
        directive.width = int(std::min<qint64>(width, kMaxFormatFieldWidth));
    }
    if (directive.precisionFromArgument) {
        const Arg *arg = takeNext();
        if (!arg) {
            m_out += marker(directive, QStringLiteral("missing argument"));
            return false;
        }
        if (!isIntegral(*arg)) {
            m_out += wrongArgument(directive, *arg);
            return false;
        }
        const qint64 precision = signedValue(*arg);
        directive.precision = precision < 0 ? -1 : int(std::min<qint64>(precision, kMaxFormatFieldWidth));
    }
    directive.width = std::min(directive.width, kMaxFormatFieldWidth);
    directive.precision = std::min(directive.precision, kMaxFormatFieldWidth);
    return true;
}

const Arg *Formatter::valueArgument(const Directive &directive)
{
    if (directive.position == 0)
        return takeNext();
    if (size_t(directive.position) > m_args.size())
        return nullptr;
    return &m_args[size_t(directive.position) - 1];
}

void Formatter::convert(Directive &directive)
{
    if (directive.conversion == 'n') {
        m_out += marker(directive, QStringLiteral("not supported"));
        return;
    }
    if (directive.conversion == 0 || !std::strchr("diuoxXfFeEgGaAcs@p", directive.conversion)) {
        m_out += marker(directive, QStringLiteral("unknown conversion"));
        return;
    }
    if (!takeFieldArguments(directive))
        return;
    const Arg *arg = valueArgument(directive);
    if (!arg) {
        m_out += marker(directive, QStringLiteral("missing argument"));
        return;
    }
    switch (directive.conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X': m_out += integerConversion(directive, *arg); break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': m_out += floatingConversion(directive, *arg); break;
    case 'c': m_out += characterConversion(directive, *arg); break;
    case 's': m_out += stringConversion(directive, *arg); break;
    case '@': m_out += objectConversion(directive, *arg); break;
    default: m_out += pointerConversion(directive, *arg); break;
    }
}

QString Formatter::integerConversion(const Directive &directive, const Arg &arg) const
{
    if (!isIntegral(arg))
        return wrongArgument(directive, arg);
    const char conversion = directive.conversion;
    if (conversion == 'd' || conversion == 'i')
        return cFormat(cDirective(directive, "-+ 0'", "lld"), static_cast<long long>(signedValue(arg)));
    const char length[] = {'l', 'l', conversion, '\0'};
    const char *flags = conversion == 'u' ? "-0'" : "-0#";
    return cFormat(cDirective(directive, flags, length), static_cast<unsigned long long>(unsignedValue(arg)));
}

QString Formatter::floatingConversion(const Directive &directive, const Arg &arg) const
{
    double value = 0;
    if (arg.kind == Arg::Kind::Floating)
        value = arg.floatValue;
    else if (arg.kind == Arg::Kind::Integer)
        value = integerAsDouble(arg);
    else
        return wrongArgument(directive, arg);
    const char conversion[] = {directive.conversion, '\0'};
    return cFormat(cDirective(directive, "-+ #0'", conversion), value);
}

QString Formatter::characterConversion(const Directive &directive, const Arg &arg) const
{
    if (!isIntegral(arg))
        return wrongArgument(directive, arg);
    Directive unlimited = directive;
    unlimited.precision = -1;
    return padded(codePointText(char32_t(unsignedValue(arg))), unlimited);
}

QString Formatter::stringConversion(const Directive &directive, const Arg &arg) const
{
    if (arg.isNull && (arg.kind == Arg::Kind::Text || arg.kind == Arg::Kind::Object))
        return padded(QStringLiteral("(null)"), directive);
    if (arg.kind != Arg::Kind::Text)
        return wrongArgument(directive, arg);
    return padded(arg.textValue, directive);
}

QString Formatter::objectConversion(const Directive &directive, const Arg &arg) const
{
    if (arg.isNull)
        return padded(QStringLiteral("(null)"), directive);
    switch (arg.kind) {
    case Arg::Kind::Integer: return padded(integerText(arg), directive);
    case Arg::Kind::Floating: return padded(shortestNumber(arg.floatValue), directive);
    case Arg::Kind::Character: return padded(codePointText(char32_t(arg.bits)), directive);
    case Arg::Kind::Text:
    case Arg::Kind::Object: return padded(arg.textValue, directive);
    case Arg::Kind::Pointer: break;
    }
    return wrongArgument(directive, arg);
}

QString Formatter::pointerConversion(const Directive &directive, const Arg &arg) const
{
    if (!arg.hasAddress)
        return wrongArgument(directive, arg);
    Directive noPrecision = directive;
    noPrecision.precision = -1;
    return cFormat(cDirective(noPrecision, "-", "p"), arg.address);
}

} // namespace

QString formatArgs(const char *fmt, std::span<const Arg> args)
{
    if (!fmt)
        return {};
    return Formatter(args).run(fmt);
}

} // namespace format_detail

} // namespace plat
