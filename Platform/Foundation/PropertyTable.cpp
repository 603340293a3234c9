#include "Platform/Foundation/PropertyTable.h"

#include <QtCore/QSet>

namespace plat {

PropertyTable::PropertyTable(const PropertyTable *base)
    : m_base(base)
{}

PropertyTable &PropertyTable::addProperty(const QString &key, Property property)
{
    m_properties.insert(key, std::move(property));
    return *this;
}

PropertyTable &PropertyTable::dependsOn(const QString &key, const QStringList &affectingKeyPaths)
{
    m_dependencies.insert(key, affectingKeyPaths);
    return *this;
}

PropertyTable &PropertyTable::addValidator(const QString &key, Validator check)
{
    m_validators.insert(key, std::move(check));
    return *this;
}

const PropertyTable::Property *PropertyTable::find(const QString &key) const
{
    for (const PropertyTable *table = this; table; table = table->m_base) {
        const auto it = table->m_properties.constFind(key);
        if (it != table->m_properties.constEnd())
            return &it.value();
    }
    return nullptr;
}

const PropertyTable::Validator *PropertyTable::findValidator(const QString &key) const
{
    for (const PropertyTable *table = this; table; table = table->m_base) {
        const auto it = table->m_validators.constFind(key);
        if (it != table->m_validators.constEnd())
            return &it.value();
    }
    return nullptr;
}

const QStringList *PropertyTable::dependencies(const QString &key) const
{
    for (const PropertyTable *table = this; table; table = table->m_base) {
        const auto it = table->m_dependencies.constFind(key);
        if (it != table->m_dependencies.constEnd())
            return &it.value();
    }
    return nullptr;
}

QStringList PropertyTable::keys() const
{
    QStringList result;
    QSet<QString> seen;
    for (const PropertyTable *table = this; table; table = table->m_base) {
        for (auto it = table->m_properties.constBegin(); it != table->m_properties.constEnd(); ++it) {
            if (!seen.contains(it.key())) {
                seen.insert(it.key());
                result.append(it.key());
            }
        }
    }
    result.sort();
    return result;
}

bool PropertyTable::convertToType(QVariant &value, QMetaType type, bool refusesNil, QString *problem)
{
    if (!value.isValid()) {
        if (refusesNil) {
            *problem = QStringLiteral("nil cannot be stored in a value of type %1").arg(QString::fromUtf8(type.name()));
            return false;
        }
        value = QVariant(type);
        return true;
    }
    if (value.metaType() == type)
        return true;
    QVariant converted = value;
    if (!converted.convert(type)) {
        *problem = QStringLiteral("a value of type %1 cannot be converted to %2")
                       .arg(QString::fromUtf8(value.metaType().name()), QString::fromUtf8(type.name()));
        return false;
    }
    value = std::move(converted);
    return true;
}

bool PropertyTable::convertToObject(QVariant &value, QString *problem,
                                    const std::function<bool(const ObservablePtr &)> &isAcceptable)
{
    if (!value.isValid()) {
        value = QVariant::fromValue(ObservablePtr());
        return true;
    }
    if (value.metaType() != QMetaType::fromType<ObservablePtr>()) {
        *problem =
            QStringLiteral("a value of type %1 is not an object").arg(QString::fromUtf8(value.metaType().name()));
        return false;
    }
    if (!isAcceptable(value.value<ObservablePtr>())) {
        *problem = QStringLiteral("the object is not of the property's class");
        return false;
    }
    return true;
}

} // namespace plat
