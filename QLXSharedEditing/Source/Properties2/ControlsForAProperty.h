#pragma once
// The views of one parameter row of the transition section (label, reset
// button, control and further views such as a slider's value field) with
// the parameter's definition from the transition kinds table; and, in the
// namespace SetOfControls, the operations on a list of rows.
//
// Threads: main thread only (views).
#include "QLXSharedEditingExport.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class QLXSHAREDEDITING_EXPORT ControlsForAProperty
{
public:
    static const QString kLabelRole; // "label"
    static const QString kResetRole; // "reset"
    static const QString kControlRole; // "control"

    QString propertyName() const { return m_propertyName; }
    void setPropertyName(const QString &name) { m_propertyName = name; }
    const QVariantMap &propertyDescription() const { return m_propertyDescription; }
    void setPropertyDescription(const QVariantMap &description) { m_propertyDescription = description; }
    QMap<QString, QPointer<QWidget>> &objs() { return m_objs; }
    QList<QPointer<QWidget>> &secondaryControls() { return m_secondaryControls; }

    QWidget *label() const { return m_objs.value(kLabelRole); }
    void setLabel(QWidget *view) { m_objs.insert(kLabelRole, view); }
    QWidget *resetButton() const { return m_objs.value(kResetRole); }
    void setResetButton(QWidget *view) { m_objs.insert(kResetRole, view); }
    QWidget *control() const { return m_objs.value(kControlRole); }
    void setControl(QWidget *view) { m_objs.insert(kControlRole, view); }

    // "choice", "color", "position" or "slider".
    QString propertyType() const { return valueForProperty(QStringLiteral("type")).toString(); }
    QString readableLabel() const { return valueForProperty(QStringLiteral("readableName")).toString(); }
    QVariant valueForProperty(const QString &key) const { return m_propertyDescription.value(key); }
    // For a choice: {"object": stored value, "value": title} per entry of the
    // definition's map, in ascending order of the stored values.
    QVariantList contentArrayController() const;
    // Every view of the row leaves its parent (and is deleted).
    void removeAllFromSuperview();

private:
    QString m_propertyName;
    QVariantMap m_propertyDescription;
    QMap<QString, QPointer<QWidget>> m_objs;
    QList<QPointer<QWidget>> m_secondaryControls;
};

using ControlsForAPropertyList = std::vector<std::shared_ptr<ControlsForAProperty>>;

namespace SetOfControls {

// The first row with the name; a new row with it, appended, when none has it.
QLXSHAREDEDITING_EXPORT std::shared_ptr<ControlsForAProperty> controlSetForPropertyName(ControlsForAPropertyList &rows,
                                                                                        const QString &name);
// The rows' views in one role, rows without one skipped.
QLXSHAREDEDITING_EXPORT QList<QWidget *> all(const ControlsForAPropertyList &rows, const QString &role);
QLXSHAREDEDITING_EXPORT QList<QWidget *> labels(const ControlsForAPropertyList &rows);
QLXSHAREDEDITING_EXPORT QList<QWidget *> resetButtons(const ControlsForAPropertyList &rows);
QLXSHAREDEDITING_EXPORT QList<QWidget *> controls(const ControlsForAPropertyList &rows);
// The rows' controls of the class.
template <typename T> QList<T *> allControlsOfClass(const ControlsForAPropertyList &rows)
{
    QList<T *> found;
    for (QWidget *control : controls(rows))
        if (auto *typed = qobject_cast<T *>(control))
            found.append(typed);
    return found;
}
QLXSHAREDEDITING_EXPORT void removeAllFromSuperview(const ControlsForAPropertyList &rows);

} // namespace SetOfControls
