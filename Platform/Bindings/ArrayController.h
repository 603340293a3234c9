#pragma once
// The selected objects of one class, as controls bound to them see them:
// value(path) answers the common value of the key path over the selection,
// or a marker when there is no common value (several differing values, no
// selection, or a key the objects do not have); setValue() checks the value
// against every selected object's validation first and writes it to every
// one only when all of them accept it. Bindings observe the selection
// through observeSelection(): the callback runs whenever the key path
// changes on any selected object, and when the selection changes.
//
// Threads: main thread only, like the controls bound to it.
#include "PlatformBindingsExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

namespace plat {

// What a selection shows when it has no one value.
struct SelectionMarker
{
    enum Kind { Multiple, None, NotApplicable };
    Kind kind = None;
    bool operator==(const SelectionMarker &other) const { return kind == other.kind; }
};

class PLAT_BINDINGS_EXPORT ArrayController
{
public:
    using Callback = std::function<void()>;

    // Access to key paths the objects cannot answer themselves (parts of a
    // value that has no keys); handles() picks the key paths it serves.
    struct KeyPathAccess
    {
        std::function<bool(const QString &keyPath)> handles;
        std::function<QVariant(const Observable &object, const QString &keyPath, ErrorPtr *error)> get;
        std::function<bool(Observable &object, const QVariant &value, const QString &keyPath, ErrorPtr *error)> set;
        // The key path whose changes change this one.
        std::function<QString(const QString &keyPath)> observedKeyPath;
    };
    void setKeyPathAccess(KeyPathAccess access) { m_access = std::move(access); }

    explicit ArrayController(QString objectClassName = {});
    ~ArrayController();
    ArrayController(const ArrayController &) = delete;
    ArrayController &operator=(const ArrayController &) = delete;

    static QVariant marker(SelectionMarker::Kind kind);
    // The marker a value is, if it is one.
    static std::optional<SelectionMarker::Kind> markerKind(const QVariant &value);

    const QString &objectClassName() const { return m_objectClassName; }
    bool selectsInsertedObjects() const { return m_selectsInsertedObjects; }
    void setSelectsInsertedObjects(bool selects) { m_selectsInsertedObjects = selects; }

    const std::vector<ObservablePtr> &content() const { return m_content; }
    // With selectsInsertedObjects on, new content is selected as well.
    void setContent(std::vector<ObservablePtr> objects);
    const std::vector<ObservablePtr> &arrangedObjects() const { return m_content; }
    void removeAllArrangedObjects();

    const std::vector<ObservablePtr> &selectedObjects() const { return m_selection; }
    // Only objects of the content are selected.
    void setSelectedObjects(const std::vector<ObservablePtr> &objects);

    // The common value, or a marker.
    QVariant value(const QString &keyPath) const;
    // Validates for every selected object, then writes to every one; false
    // with *error (nothing written) when one refuses or nothing is selected.
    bool setValue(const QVariant &value, const QString &keyPath, ErrorPtr *error = nullptr);

    // Calls back on every change of the key path on a selected object and
    // on every change of the selection, until the token goes.
    [[nodiscard]] ObservationToken observeSelection(const QString &keyPath, Callback callback);

private:
    struct Watcher;
    struct Channel;
    void rewatch(const std::shared_ptr<Channel> &channel);
    void selectionChanged();

    bool accessHandles(const QString &keyPath) const { return m_access.handles && m_access.handles(keyPath); }
    QVariant read(const Observable &object, const QString &keyPath, ErrorPtr *error) const;

    KeyPathAccess m_access;
    QString m_objectClassName;
    bool m_selectsInsertedObjects = false;
    std::vector<ObservablePtr> m_content;
    std::vector<ObservablePtr> m_selection;
    std::map<quint64, std::shared_ptr<Watcher>> m_watchers;
    std::map<QString, std::shared_ptr<Channel>> m_channels; // by observed key path
    quint64 m_nextWatcher = 0;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace plat

Q_DECLARE_METATYPE(plat::SelectionMarker)
