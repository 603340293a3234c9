#pragma once
// A folder of resources with localised strings tables:
//   <bundle>/<language>.lproj/<table>.strings
// Resources are looked for in the user's languages in order (the settings'
// "AppleLanguages" array when set, else the desktop's interface languages;
// a language with a region also tries the language alone), then in
// "English.lproj", "en.lproj" and "Base.lproj", then in the bundle folder
// itself.
//
// The bundles the interface loader considers: the frameworks and the
// bundles registered with it, then the main bundle (the application's
// resource folder).
//
// Threads: bundles are shared (std::shared_ptr); their read tables are cached
// under a lock of their own, so any thread may look up strings. The registry
// of frameworks and bundles is guarded by its own lock.
#include "QLXSharedExport.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>
#include <optional>

class StringsTable;

class QLXSHARED_EXPORT LocalizationBundle
{
public:
    explicit LocalizationBundle(QString bundlePath);
    ~LocalizationBundle();
    LocalizationBundle(const LocalizationBundle &) = delete;
    LocalizationBundle &operator=(const LocalizationBundle &) = delete;

    static std::shared_ptr<LocalizationBundle> mainBundle();
    static QList<std::shared_ptr<LocalizationBundle>> allFrameworks();
    static QList<std::shared_ptr<LocalizationBundle>> allBundles();
    static void registerFramework(const std::shared_ptr<LocalizationBundle> &bundle);
    static void registerBundle(const std::shared_ptr<LocalizationBundle> &bundle);
    static void unregister(const std::shared_ptr<LocalizationBundle> &bundle);

    const QString &bundlePath() const { return m_bundlePath; }

    // The user's languages, in order of preference.
    static QStringList preferredLanguages();
    // The folders searched, in order (absolute paths).
    QStringList searchFolders() const;

    // The first file "<name>.<type>" in the search folders; empty when none.
    QString pathForResource(const QString &name, const QString &type) const;

    // The translation of the key in the table; nullopt when the table or
    // the entry is missing.
    std::optional<QString> lookUp(const QString &key, const QString &table) const;
    // The translation, else `value`, else (for an empty value) the key.
    QString localizedStringForKey(const QString &key, const QString &value, const QString &table) const;

private:
    std::shared_ptr<const StringsTable> tableAtPath(const QString &path) const;

    QString m_bundlePath;
    mutable std::mutex m_cacheLock;
    mutable QHash<QString, std::shared_ptr<const StringsTable>> m_tables; // guarded by m_cacheLock
};
