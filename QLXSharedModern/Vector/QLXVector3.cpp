#include "QLXSharedModern/Vector/QLXVector3.h"

#include "QLXSharedModern/ZephroGeometry/ZephroGeometry.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyTable.h"

#include <QtCore/QStringList>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

const QString QLXVector3::kClassName = QStringLiteral("QLXVector3");
const QString QLXVector3::kXKey = QStringLiteral("xval");
const QString QLXVector3::kYKey = QStringLiteral("yval");
const QString QLXVector3::kZKey = QStringLiteral("zval");
const QString QLXVector3::kLockedKey = QStringLiteral("locked");
const QString QLXVector3::kBadFormatException = QStringLiteral("BadFormat");

namespace {

[[maybe_unused]] const bool kQLXVector3Registered = plat::registerArchiveClassWhenLoaded<QLXVector3>(
    QLXVector3::kClassName);

const QString kXProperty = QStringLiteral("x");
const QString kYProperty = QStringLiteral("y");
const QString kZProperty = QStringLiteral("z");
const QString kLockedProperty = QStringLiteral("locked");
const QString kUniformScaleProperty = QStringLiteral("uniformScaleInXZ");

// The smallest x or z the uniform scale leaves (the single-precision 0.001).
constexpr double kMinimumComponent = static_cast<double>(0.001f);

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Index of the first character after the blanks at the start.
qsizetype skipBlanks(const QByteArray &text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return i;
}

// Index after the digits starting at i.
qsizetype skipDigits(const QByteArray &text, qsizetype i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

// The component text of the text form: six decimals, C locale.
QString componentText(double value) { return QString::number(value, 'f', 6); }

} // namespace

QLXVector3::QLXVector3() = default;

QLXVector3::QLXVector3(double x, double y, double z)
    : m_x(x)
    , m_y(y)
    , m_z(z)
{}

QLXVector3::~QLXVector3() = default;

std::shared_ptr<QLXVector3> QLXVector3::vectorWithX(double x, double y, double z)
{
    return std::make_shared<QLXVector3>(x, y, z);
}

std::shared_ptr<QLXVector3> QLXVector3::vectorWithSizeAsXZ(QSizeF size)
{
    return vectorWithX(size.width(), 0, size.height());
}

std::shared_ptr<QLXVector3> QLXVector3::identity() { return vectorWithX(1, 1, 1); }

std::shared_ptr<QLXVector3> QLXVector3::zero() { return vectorWithX(0, 0, 0); }

std::int64_t QLXVector3::nonLocaleAwareIntFromString(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    qsizetype i = skipBlanks(bytes);
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
        negative = bytes[i++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < bytes.size() && isDigit(bytes[i]); ++i) {
        const int digit = bytes[i] - '0';
        if (value > (kMax - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

double QLXVector3::nonLocaleAwareDoubleFromString(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    const qsizetype start = skipBlanks(bytes);
    qsizetype i = start;
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
        negative = bytes[i++] == '-';
    const qsizetype mantissaStart = i;
    i = skipDigits(bytes, i);
    bool hasDigits = i > mantissaStart;
    if (i < bytes.size() && bytes[i] == '.') {
        const qsizetype fractionStart = i + 1;
        const qsizetype fractionEnd = skipDigits(bytes, fractionStart);
        hasDigits = hasDigits || fractionEnd > fractionStart;
        i = fractionEnd;
    }
    if (!hasDigits)
        return 0.0;
    if (i < bytes.size() && (bytes[i] == 'e' || bytes[i] == 'E')) {
        qsizetype j = i + 1;
        if (j < bytes.size() && (bytes[j] == '+' || bytes[j] == '-'))
            ++j;
        const qsizetype exponentEnd = skipDigits(bytes, j);
        if (exponentEnd > j)
            i = exponentEnd;
    }
    // The number's own text, read in the C locale whatever the user's is
    // (too large gives infinity, too small 0).
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const std::string number(bytes.constData() + mantissaStart, bytes.constData() + i);
    const double value = cLocale ? strtod_l(number.c_str(), nullptr, cLocale) : std::atof(number.c_str());
    return negative ? -value : value;
}

std::shared_ptr<QLXVector3> QLXVector3::vectorFromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        throw plat::Exception(kBadFormatException, QStringLiteral("Bad number format for vector, expected 3 numbers"));
    auto vector = vectorWithX(nonLocaleAwareDoubleFromString(parts[0]), nonLocaleAwareDoubleFromString(parts[1]),
                              nonLocaleAwareDoubleFromString(parts[2]));
    vector->m_locked = nonLocaleAwareIntFromString(parts[3]) != 0;
    return vector;
}

std::shared_ptr<QLXVector3> QLXVector3::copy() const
{
    auto copy = std::make_shared<QLXVector3>(m_x, m_y, m_z);
    copy->m_locked = locked();
    return copy;
}

void QLXVector3::setComponent(double &component, double value, const QString &key)
{
    if (locked())
        return;
    willChange(key);
    component = value;
    didChange(key);
}

void QLXVector3::setX(double x) { setComponent(m_x, x, kXProperty); }

void QLXVector3::setY(double y) { setComponent(m_y, y, kYProperty); }

void QLXVector3::setZ(double z) { setComponent(m_z, z, kZProperty); }

void QLXVector3::setLocked(bool locked)
{
    willChange(kLockedProperty);
    m_locked = locked;
    didChange(kLockedProperty);
}

double QLXVector3::uniformScaleInXZ() const { return std::sqrt(m_x * m_z); }

void QLXVector3::setUniformScaleInXZ(double s)
{
    if (locked() || uniformScaleInXZ() == s)
        return;
    const double ratio = m_x / m_z;
    double newX = std::sqrt((s * s) / (1.0 / ratio));
    double newZ = newX / ratio;
    if (newX > newZ) {
        const double a = newZ < kMinimumComponent ? kMinimumComponent * ratio : newX;
        if (a < kMinimumComponent) {
            newX = kMinimumComponent;
            newZ = kMinimumComponent / ratio;
        } else {
            newX = a;
            newZ = std::max(kMinimumComponent, newZ);
        }
    } else {
        const double b = newX < kMinimumComponent ? kMinimumComponent / ratio : newZ;
        if (b < kMinimumComponent) {
            newZ = kMinimumComponent;
            newX = kMinimumComponent * ratio;
        } else {
            newZ = b;
            newX = std::max(kMinimumComponent, newX);
        }
    }
    willChange(kUniformScaleProperty);
    setX(newX);
    setZ(newZ);
    didChange(kUniformScaleProperty);
}

bool QLXVector3::isZero() const { return m_x == 0 && m_y == 0 && m_z == 0; }

bool QLXVector3::isIdentity() const { return m_x == 1 && m_y == 1 && m_z == 1; }

void QLXVector3::takeValuesFromOtherVector(const QLXVector3 &other)
{
    const double x = other.m_x;
    const double y = other.m_y;
    const double z = other.m_z;
    const bool otherLocked = other.locked();
    setX(x);
    setY(y);
    setZ(z);
    setLocked(otherLocked);
}

std::shared_ptr<QLXVector3> QLXVector3::minus(const QLXVector3 &other) const
{
    auto result = copy();
    result->setX(m_x - other.m_x);
    result->setY(m_y - other.m_y);
    result->setZ(m_z - other.m_z);
    return result;
}

std::shared_ptr<QLXVector3> QLXVector3::multiply(const QLXVector3 &other) const
{
    auto result = copy();
    result->setX(m_x * other.m_x);
    result->setY(m_y * other.m_y);
    result->setZ(m_z * other.m_z);
    return result;
}

std::shared_ptr<QLXVector3> QLXVector3::add(const QLXVector3 &other) const
{
    auto result = copy();
    result->setX(m_x + other.m_x);
    result->setY(m_y + other.m_y);
    result->setZ(m_z + other.m_z);
    return result;
}

std::shared_ptr<QLXVector3> QLXVector3::multiplyComponents(float f) const
{
    const double factor = f;
    auto result = copy();
    result->setX(m_x * factor);
    result->setY(m_y * factor);
    result->setZ(m_z * factor);
    return result;
}

std::shared_ptr<QLXVector3> QLXVector3::reciprocal() const
{
    auto result = copy();
    result->setX(1.0 / m_x);
    result->setY(1.0 / m_y);
    result->setZ(1.0 / m_z);
    return result;
}

std::shared_ptr<QLXVector3> QLXVector3::absolute() const
{
    auto result = copy();
    result->setX(std::fabs(m_x));
    result->setY(std::fabs(m_y));
    result->setZ(std::fabs(m_z));
    return result;
}

bool QLXVector3::isEqual(const QLXVector3 *other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    return m_x == other->m_x && m_y == other->m_y && m_z == other->m_z && locked() == other->locked();
}

std::uint64_t QLXVector3::hash() const
{
    std::uint64_t h = locked() ? 1u : 0u;
    for (const double value : {m_x, m_y, m_z})
        h = h * 31u + zephro_detail::hashDouble(value);
    return h;
}

QString QLXVector3::description() const
{
    return plat::format("{ x:%2.2f y:%2.2f z:%2.2f locked:%@ }", m_x, m_y, m_z,
                        locked() ? QStringLiteral("Yes") : QStringLiteral("No"));
}

QString QLXVector3::stringFromVector() const
{
    return componentText(m_x) + QLatin1Char(',') + componentText(m_y) + QLatin1Char(',') + componentText(m_z)
           + QLatin1Char(',') + (locked() ? QLatin1Char('1') : QLatin1Char('0'));
}

bool QLXVector3::validateValueForKey(QVariant &ioValue, const QString &key, plat::ErrorPtr *) const
{
    if (!ioValue.isValid()) {
        plat::ErrorPtr ignored;
        const QVariant current = valueForKey(key, &ignored);
        if (!ignored)
            ioValue = current;
    }
    return true;
}

void QLXVector3::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeDouble(m_x, kXKey);
    coder.encodeDouble(m_y, kYKey);
    coder.encodeDouble(m_z, kZKey);
    coder.encodeBool(locked(), kLockedKey);
}

bool QLXVector3::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_x = coder.decodeDouble(kXKey);
    m_y = coder.decodeDouble(kYKey);
    m_z = coder.decodeDouble(kZKey);
    m_locked = coder.decodeBool(kLockedKey);
    return true;
}

const plat::PropertyTable *QLXVector3::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add(kXProperty, &QLXVector3::x, &QLXVector3::setX)
            .add(kYProperty, &QLXVector3::y, &QLXVector3::setY)
            .add(kZProperty, &QLXVector3::z, &QLXVector3::setZ)
            .add(kLockedProperty, &QLXVector3::locked, &QLXVector3::setLocked)
            .add(kUniformScaleProperty, &QLXVector3::uniformScaleInXZ, &QLXVector3::setUniformScaleInXZ)
            .dependsOn(kUniformScaleProperty, {kXProperty, kZProperty});
        return t;
    }();
    return &table;
}
