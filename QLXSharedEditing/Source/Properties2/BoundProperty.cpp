#include "QLXSharedEditing/Source/Properties2/BoundProperty.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bindings/PropertyBinding.h"

#include <algorithm>

namespace {
QString describeView(const QWidget *view)
{
    if (!view)
        return QStringLiteral("(null)");
    return view->objectName().isEmpty() ? QString::fromLatin1(view->metaObject()->className()) : view->objectName();
}
} // namespace

BoundProperty::BoundProperty(QString keyPath)
    : m_keyPath(std::move(keyPath))
{}

void BoundProperty::addTargetModelObjects(const std::vector<plat::ObservablePtr> &objects)
{
    QLXLogInArea(kLoggingPropertiesObservation, kQLXLogFlagVerbose, kQLXLogAsync, "Adding observer on %@ AC %@",
                 qsizetype(objects.size()), m_keyPath);
    for (const plat::ObservablePtr &object : objects)
        if (object
            && std::find(m_targetModelObjects.begin(), m_targetModelObjects.end(), object)
                   == m_targetModelObjects.end())
            m_targetModelObjects.push_back(object);
}

void BoundProperty::recordingBindingOn(QWidget *view, const QString &bindingName)
{
    if (bindingName.isEmpty() || !view)
        return;
    std::erase_if(m_targetViews, [](const auto &entry) { return entry.first.isNull(); });
    auto it = std::find_if(m_targetViews.begin(), m_targetViews.end(),
                           [view](const auto &entry) { return entry.first == view; });
    if (it == m_targetViews.end()) {
        m_targetViews.emplace_back(QPointer<QWidget>(view), QSet<QString> {});
        it = std::prev(m_targetViews.end());
    }
    if (it->second.contains(bindingName)) {
        QLXLogInArea(kLoggingPropertiesObservation, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Property %@ already bound on view %@", bindingName, describeView(view));
        return;
    }
    QLXLogInArea(kLoggingPropertiesObservation, kQLXLogFlagInfo, kQLXLogAsync, "Property %@ now bound on view %@",
                 bindingName, describeView(view));
    it->second.insert(bindingName);
}

QSet<QString> BoundProperty::bindingNamesOn(const QWidget *view) const
{
    for (const auto &[recorded, names] : m_targetViews)
        if (recorded == view)
            return names;
    return {};
}

unsigned BoundProperty::count() const
{
    return unsigned(std::count_if(m_targetViews.begin(), m_targetViews.end(),
                                  [](const auto &entry) { return !entry.first.isNull(); }));
}

void BoundProperty::unbind()
{
    QLXLogInArea(kLoggingPropertiesObservation, kQLXLogFlagInfo, kQLXLogAsync, "Unbinding for property: %@", m_keyPath);
    const auto views = std::exchange(m_targetViews, {});
    for (const auto &[view, names] : views) {
        if (!view)
            continue;
        for (const QString &name : names) {
            plat::PropertyBinding::unbind(view, name);
            QLXLogInArea(kLoggingPropertiesObservation, kQLXLogFlagInfo, kQLXLogAsync, " - Unbound %@ from view %@",
                         name, describeView(view));
        }
    }
}
