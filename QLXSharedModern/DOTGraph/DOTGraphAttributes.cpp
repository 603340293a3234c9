#include "QLXSharedModern/DOTGraph/DOTGraphAttributes.h"

namespace DOTGraphAttributes {

void addOptionalDotAttribute(DOTAttributeList &attributes, const QString &name, const std::optional<QString> &value)
{
    if (!value)
        return;
    for (auto &entry : attributes) {
        if (entry.first == name) {
            entry.second = *value;
            return;
        }
    }
    attributes.append({name, *value});
}

QString dotString(const DOTAttributeList &attributes)
{
    if (attributes.isEmpty())
        return QString();
    QString text = QStringLiteral("[");
    for (const auto &entry : attributes) {
        if (text.size() > 1)
            text += QLatin1Char(',');
        text += entry.first + QStringLiteral("=\"") + entry.second + QLatin1Char('"');
    }
    text += QLatin1Char(']');
    return text;
}

} // namespace DOTGraphAttributes
