#include "QLXSharedEditing/Source/Properties2/ControlsForAProperty.h"

#include <algorithm>

const QString ControlsForAProperty::kLabelRole = QStringLiteral("label");
const QString ControlsForAProperty::kResetRole = QStringLiteral("reset");
const QString ControlsForAProperty::kControlRole = QStringLiteral("control");

QVariantList ControlsForAProperty::contentArrayController() const
{
    const QVariantMap map = valueForProperty(QStringLiteral("map")).toMap();
    std::vector<std::pair<qlonglong, QString>> entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries.emplace_back(it.key().toLongLong(), it.value().toString());
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QVariantList content;
    for (const auto &[stored, title] : entries)
        content.append(QVariantMap {{QStringLiteral("object"), stored}, {QStringLiteral("value"), title}});
    return content;
}

void ControlsForAProperty::removeAllFromSuperview()
{
    QList<QPointer<QWidget>> views = m_objs.values();
    views.append(m_secondaryControls);
    for (const QPointer<QWidget> &view : views)
        delete view.data();
}

namespace SetOfControls {

std::shared_ptr<ControlsForAProperty> controlSetForPropertyName(ControlsForAPropertyList &rows, const QString &name)
{
    for (const auto &row : rows)
        if (row->propertyName() == name)
            return row;
    auto row = std::make_shared<ControlsForAProperty>();
    row->setPropertyName(name);
    rows.push_back(row);
    return row;
}

QList<QWidget *> all(const ControlsForAPropertyList &rows, const QString &role)
{
    QList<QWidget *> views;
    for (const auto &row : rows)
        if (QWidget *view = row->objs().value(role))
            views.append(view);
    return views;
}

QList<QWidget *> labels(const ControlsForAPropertyList &rows) { return all(rows, ControlsForAProperty::kLabelRole); }
QList<QWidget *> resetButtons(const ControlsForAPropertyList &rows)
{
    return all(rows, ControlsForAProperty::kResetRole);
}
QList<QWidget *> controls(const ControlsForAPropertyList &rows)
{
    return all(rows, ControlsForAProperty::kControlRole);
}

void removeAllFromSuperview(const ControlsForAPropertyList &rows)
{
    for (const auto &row : rows)
        row->removeAllFromSuperview();
}

} // namespace SetOfControls
