#include "QLXSharedEditing/Source/Geometry/NumberFormatter.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include <QtCore/QLocale>

#include <cmath>

namespace {

bool isPatternCharacter(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

// The pattern's text before or after its digits, quotes removed.
QString affix(const QString &text)
{
    QString plain;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\'')) {
                plain += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        plain += c;
    }
    return plain;
}

QString percentSign() { return QLocale().percent(); }

} // namespace

NumberFormatter::NumberFormatter() = default;
NumberFormatter::~NumberFormatter() = default;

void NumberFormatter::setNumberStyle(Style style)
{
    m_style = style;
    switch (style) {
    case Style::Decimal:
        setFormat(QStringLiteral("#,##0.###"));
        m_multiplier = 1.0;
        break;
    case Style::Percent:
        setFormat(QStringLiteral("#,##0'%'"));
        m_multiplier = 100.0;
        break;
    case Style::None:
        setFormat(QStringLiteral("0"));
        m_multiplier = 1.0;
        break;
    }
}

void NumberFormatter::setFormat(const QString &pattern)
{
    m_pattern = pattern;
    // Split into prefix, digits and suffix; quoted text is never digits.
    qsizetype first = -1;
    qsizetype last = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && isPatternCharacter(c)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0) {
        m_prefix = affix(pattern);
        m_positiveSuffix.clear();
        return;
    }
    m_prefix = affix(pattern.left(first));
    m_positiveSuffix = affix(pattern.mid(last + 1));
    const QString digits = pattern.mid(first, last - first + 1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString integer = point < 0 ? digits : digits.left(point);
    const QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    m_usesGrouping = integer.contains(QLatin1Char(','));
    m_minimumIntegerDigits = int(integer.count(QLatin1Char('0')));
    m_minimumFractionDigits = int(fraction.count(QLatin1Char('0')));
    m_maximumFractionDigits = int(fraction.count(QLatin1Char('0')) + fraction.count(QLatin1Char('#')));
}

void NumberFormatter::setMinimumFractionDigits(int digits)
{
    m_minimumFractionDigits = qMax(0, digits);
    m_maximumFractionDigits = qMax(m_maximumFractionDigits, m_minimumFractionDigits);
}

void NumberFormatter::setMaximumFractionDigits(int digits)
{
    m_maximumFractionDigits = qMax(0, digits);
    m_minimumFractionDigits = qMin(m_minimumFractionDigits, m_maximumFractionDigits);
}

double NumberFormatter::rounded(double value) const
{
    const auto roundWith = [this](double x) {
        switch (m_roundingMode) {
        case RoundingMode::Ceiling: return std::ceil(x);
        case RoundingMode::Floor: return std::floor(x);
        case RoundingMode::Down: return std::trunc(x);
        case RoundingMode::Up: return x < 0 ? std::floor(x) : std::ceil(x);
        case RoundingMode::HalfUp: return std::round(x);
        case RoundingMode::HalfDown: {
            const double r = std::round(x);
            return std::fabs(r - x) == 0.5 ? std::trunc(x) : r;
        }
        case RoundingMode::HalfEven: return std::nearbyint(x);
        }
        return x;
    };
    // Values like 1.0000000001 x 10 must not round up away from zero: cut
    // the noise of binary fractions off first.
    const auto clean = [](double x) { return std::fabs(x) < 1e6 ? std::round(x * 1e9) / 1e9 : x; };
    if (m_roundingIncrement > 0)
        value = roundWith(clean(value / m_roundingIncrement)) * m_roundingIncrement;
    const double scale = std::pow(10.0, m_maximumFractionDigits);
    const double scaled = value * scale;
    return std::isfinite(scaled) ? roundWith(clean(scaled)) / scale : value;
}

QString NumberFormatter::stringForObjectValue(double value) const
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    double number = rounded(value * m_multiplier);
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("+∞") : QStringLiteral("-∞");
    if (std::isnan(number))
        return QStringLiteral("NaN");
    const QLocale locale;
    if (number == 0)
        number = 0; // no "-0"
    QString digits = QString::number(std::fabs(number), 'f', m_maximumFractionDigits);
    QString integer = digits;
    QString fraction;
    if (const qsizetype point = digits.indexOf(QLatin1Char('.')); point >= 0) {
        integer = digits.left(point);
        fraction = digits.mid(point + 1);
    }
    while (fraction.size() > m_minimumFractionDigits && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (integer == QLatin1String("0") && m_minimumIntegerDigits == 0 && !fraction.isEmpty())
        integer.clear();
    while (integer.size() < m_minimumIntegerDigits)
        integer.prepend(QLatin1Char('0'));
    if (m_usesGrouping) {
        const QString separator = locale.groupSeparator();
        for (qsizetype at = integer.size() - 3; at > 0; at -= 3)
            integer.insert(at, separator);
    }
    QString body = integer;
    if (!fraction.isEmpty() || m_alwaysShowsDecimalSeparator)
        body += locale.decimalPoint() + fraction;
    QString prefix = m_prefix;
    QString suffix = m_positiveSuffix;
    prefix.replace(QLatin1Char('%'), percentSign());
    suffix.replace(QLatin1Char('%'), percentSign());
    if (number < 0)
        prefix.prepend(locale.negativeSign());
    const qsizetype length = prefix.size() + body.size() + suffix.size();
    const QString padding = m_formatWidth > length ? QString(m_formatWidth - length, m_paddingCharacter) : QString();
    switch (m_paddingPosition) {
    case PadPosition::BeforePrefix: return padding + prefix + body + suffix;
    case PadPosition::AfterPrefix: return prefix + padding + body + suffix;
    case PadPosition::BeforeSuffix: return prefix + body + padding + suffix;
    case PadPosition::AfterSuffix: return prefix + body + suffix + padding;
    }
    return prefix + body + suffix;
}

std::optional<double> NumberFormatter::readNumber(const QString &text) const
{
    const QLocale locale;
    QString plain = text.trimmed();
    if (m_formatWidth > 0 && m_paddingCharacter != QLatin1Char(' '))
        plain.remove(m_paddingCharacter);
    plain = plain.trimmed();
    bool negative = false;
    if (plain.startsWith(locale.negativeSign()) || plain.startsWith(QLatin1Char('-'))) {
        negative = true;
        plain.remove(0, 1);
    }
    QString prefix = m_prefix;
    QString suffix = m_positiveSuffix;
    prefix.replace(QLatin1Char('%'), percentSign());
    suffix.replace(QLatin1Char('%'), percentSign());
    const auto takeOff = [&](const QString &part, bool atStart) {
        const QString trimmedPart = part.trimmed();
        if (trimmedPart.isEmpty())
            return true;
        if (atStart ? plain.startsWith(trimmedPart) : plain.endsWith(trimmedPart)) {
            plain = atStart ? plain.mid(trimmedPart.size()) : plain.left(plain.size() - trimmedPart.size());
            plain = plain.trimmed();
            return true;
        }
        return m_lenient;
    };
    if (!takeOff(prefix, true) || !takeOff(suffix, false))
        return std::nullopt;
    plain.remove(locale.groupSeparator());
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> NumberFormatter::getObjectValue(const QString &text, plat::ErrorPtr *error) const
{
    const std::optional<double> read = readNumber(text);
    if (!read) {
        ErrorDomain::setError(error, kFormattingError, "\"%@\" is not a number", text);
        return std::nullopt;
    }
    const double value = m_multiplier != 0 ? *read / m_multiplier : *read;
    QString problem;
    if (!m_allowsFloats && value != std::trunc(value))
        problem = QStringLiteral("\"%1\" is not a whole number").arg(text);
    else if (m_minimum && value < *m_minimum)
        problem = QStringLiteral("\"%1\" is less than the minimum %2").arg(text, stringForObjectValue(*m_minimum));
    else if (m_maximum && value > *m_maximum)
        problem = QStringLiteral("\"%1\" is more than the maximum %2").arg(text, stringForObjectValue(*m_maximum));
    if (!problem.isEmpty()) {
        ErrorDomain::setError(error, kFormattingError, "%@", problem);
        return std::nullopt;
    }
    return value;
}
