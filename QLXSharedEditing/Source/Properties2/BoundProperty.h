#pragma once
// One bound model key path of the inspector: every model object a control
// was bound to for it, and every bound view with the names of the bindings
// made on it, so that all of them can be undone when the selection changes.
//
// Threads: main thread only (views).
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Observable.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <set>
#include <utility>
#include <vector>

class QLXSHAREDEDITING_EXPORT BoundProperty
{
public:
    explicit BoundProperty(QString keyPath = {});

    const QString &keyPath() const { return m_keyPath; }
    void setKeyPath(const QString &keyPath) { m_keyPath = keyPath; }

    // In the order first added, each once.
    const std::vector<plat::ObservablePtr> &targetModelObjects() const { return m_targetModelObjects; }
    void addTargetModelObjects(const std::vector<plat::ObservablePtr> &objects);

    // Records a binding name on a view; a view that goes away drops out.
    void recordingBindingOn(QWidget *view, const QString &bindingName);
    QSet<QString> bindingNamesOn(const QWidget *view) const;
    // Views recorded and still alive.
    unsigned count() const;
    // Removes every recorded binding from its view and forgets the views;
    // the target objects stay.
    void unbind();

private:
    QString m_keyPath;
    std::vector<plat::ObservablePtr> m_targetModelObjects;
    std::vector<std::pair<QPointer<QWidget>, QSet<QString>>> m_targetViews;
};
