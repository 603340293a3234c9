#include "QLXShared/Source/Logging/Defaults/QLXNonPersistentDefaults.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/VariantNumber.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool sameEntry(const QVariantMap &a, const QVariantMap &b, const QString &key)
{
    const auto first = a.constFind(key);
    const auto second = b.constFind(key);
    if ((first == a.constEnd()) != (second == b.constEnd()))
        return false;
    return first == a.constEnd() || (first->metaType() == second->metaType() && *first == *second);
}

QStringList changedKeys(const QVariantMap &before, const QVariantMap &after)
{
    QStringList keys;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!sameEntry(before, after, it.key()))
            keys << it.key();
    }
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (!before.contains(it.key()))
            keys << it.key();
    }
    return keys;
}

qint32 lowBits(qint64 value) { return qint32(quint32(quint64(value) & 0xffffffffu)); }

// A number's value as a 32-bit integer: integers keep their low 32 bits,
// reals are cut towards zero and held within the 32-bit range.
qint32 int32ValueOf(const QVariant &number)
{
    switch (number.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double value = number.toDouble();
        if (std::isnan(value))
            return 0;
        const double limited = std::clamp(value, double(std::numeric_limits<qint32>::min()),
                                          double(std::numeric_limits<qint32>::max()));
        return qint32(limited);
    }
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt: return lowBits(qint64(number.toULongLong()));
    default: return lowBits(number.toLongLong());
    }
}

bool isOfClass(const QVariant &value, QLXNonPersistentDefaults::ValueClass valueClass)
{
    using ValueClass = QLXNonPersistentDefaults::ValueClass;
    const int type = value.metaType().id();
    switch (valueClass) {
    case ValueClass::Number: return plat::variantIsNumber(value);
    case ValueClass::String: return type == QMetaType::QString;
    case ValueClass::Data: return type == QMetaType::QByteArray;
    case ValueClass::Date: return type == QMetaType::QDateTime;
    case ValueClass::Array: return type == QMetaType::QVariantList || type == QMetaType::QStringList;
    case ValueClass::Dictionary: return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
    }
    return false;
}

} // namespace

QLXNonPersistentDefaults::QLXNonPersistentDefaults() = default;
QLXNonPersistentDefaults::~QLXNonPersistentDefaults() = default;

void QLXNonPersistentDefaults::replaceAnnouncing(const std::function<QVariantMap(const QVariantMap &)> &next)
{
    QVariantMap before;
    {
        std::lock_guard lock(m_mutex);
        before = m_dict;
    }
    const QVariantMap after = next(before);
    const QStringList keys = changedKeys(before, after);
    for (const QString &key : keys)
        willChange(key);
    {
        std::lock_guard lock(m_mutex);
        for (const QString &key : keys) {
            const auto it = after.constFind(key);
            if (it == after.constEnd())
                m_dict.remove(key);
            else
                m_dict.insert(key, *it);
        }
    }
    for (const QString &key : keys)
        didChange(key);
}

bool QLXNonPersistentDefaults::registerDefaults(const QVariantMap &defaults, plat::ErrorPtr *)
{
    replaceAnnouncing([&](const QVariantMap &current) {
        QVariantMap updated = current;
        for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
            updated.insert(it.key(), it.value());
        return updated;
    });
    return true;
}

QVariantMap QLXNonPersistentDefaults::dictionaryRepresentation() const { return dict(); }

QVariant QLXNonPersistentDefaults::valueForKeyOfType(const QString &key, ValueClass valueClass) const
{
    const QVariant value = objectForKey(key);
    return isOfClass(value, valueClass) ? value : QVariant();
}

qint64 QLXNonPersistentDefaults::integerForKey(const QString &key) const
{
    const QVariant number = valueForKeyOfType(key, ValueClass::Number);
    return number.isValid() ? int32ValueOf(number) : 0;
}

bool QLXNonPersistentDefaults::boolForKey(const QString &key) const
{
    const QVariant number = valueForKeyOfType(key, ValueClass::Number);
    if (!number.isValid())
        return false;
    if (number.metaType().id() == QMetaType::Double || number.metaType().id() == QMetaType::Float)
        return number.toDouble() != 0.0;
    return number.toLongLong() != 0;
}

QVariant QLXNonPersistentDefaults::objectForKey(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_dict.value(key);
}

bool QLXNonPersistentDefaults::setObject(const QVariant &value, const QString &key, plat::ErrorPtr *)
{
    replaceAnnouncing([&](const QVariantMap &current) {
        QVariantMap updated = current;
        if (value.isValid())
            updated.insert(key, value);
        else
            updated.remove(key);
        return updated;
    });
    return true;
}

void QLXNonPersistentDefaults::setInteger(qint64 value, const QString &key)
{
    setObject(QVariant(lowBits(value)), key);
}

void QLXNonPersistentDefaults::synchronize() {}

plat::Observable &QLXNonPersistentDefaults::observableObject() { return *this; }

QString QLXNonPersistentDefaults::description() const
{
    return plat::format("<QLXNonPersistentDefaults: %p>", static_cast<const void *>(this));
}

QVariantMap QLXNonPersistentDefaults::dict() const
{
    std::lock_guard lock(m_mutex);
    return m_dict;
}

void QLXNonPersistentDefaults::setDict(const QVariantMap &dict)
{
    replaceAnnouncing([&](const QVariantMap &) { return dict; });
}

QVariant QLXNonPersistentDefaults::valueForKey(const QString &key, plat::ErrorPtr *) const { return objectForKey(key); }

bool QLXNonPersistentDefaults::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    return setObject(value, key, error);
}
