#include "QLXShared/Source/Localization/LocalizationBundle.h"

#include "QLXShared/Source/Categories/StringResourceExpansion.h"
#include "QLXShared/Source/Localization/StringsTable.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

namespace {

struct Registry
{
    std::mutex lock;
    QList<std::shared_ptr<LocalizationBundle>> frameworks; // guarded by lock
    QList<std::shared_ptr<LocalizationBundle>> bundles; // guarded by lock
};

Registry &registry()
{
    static Registry *shared = new Registry;
    return *shared;
}

const QStringList kFallbackFolders = {QStringLiteral("English.lproj"), QStringLiteral("en.lproj"),
                                      QStringLiteral("Base.lproj")};

} // namespace

LocalizationBundle::LocalizationBundle(QString bundlePath)
    : m_bundlePath(QDir::cleanPath(bundlePath))
{}

LocalizationBundle::~LocalizationBundle() = default;

std::shared_ptr<LocalizationBundle> LocalizationBundle::mainBundle()
{
    static const std::shared_ptr<LocalizationBundle> *main = new std::shared_ptr<LocalizationBundle>(
        std::make_shared<LocalizationBundle>(StringResourceExpansion::resourceFolderPath()));
    return *main;
}

QList<std::shared_ptr<LocalizationBundle>> LocalizationBundle::allFrameworks()
{
    const std::lock_guard<std::mutex> lock(registry().lock);
    return registry().frameworks;
}

QList<std::shared_ptr<LocalizationBundle>> LocalizationBundle::allBundles()
{
    const std::lock_guard<std::mutex> lock(registry().lock);
    return registry().bundles;
}

void LocalizationBundle::registerFramework(const std::shared_ptr<LocalizationBundle> &bundle)
{
    const std::lock_guard<std::mutex> lock(registry().lock);
    if (bundle && !registry().frameworks.contains(bundle))
        registry().frameworks.append(bundle);
}

void LocalizationBundle::registerBundle(const std::shared_ptr<LocalizationBundle> &bundle)
{
    const std::lock_guard<std::mutex> lock(registry().lock);
    if (bundle && !registry().bundles.contains(bundle))
        registry().bundles.append(bundle);
}

void LocalizationBundle::unregister(const std::shared_ptr<LocalizationBundle> &bundle)
{
    const std::lock_guard<std::mutex> lock(registry().lock);
    registry().frameworks.removeAll(bundle);
    registry().bundles.removeAll(bundle);
}

QStringList LocalizationBundle::preferredLanguages()
{
    QStringList languages;
    for (const QVariant &entry :
         plat::UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("AppleLanguages")))
        languages.append(entry.toString());
    if (languages.isEmpty())
        languages = QLocale::system().uiLanguages();
    return languages;
}

QStringList LocalizationBundle::searchFolders() const
{
    QStringList folders;
    const auto add = [&folders, this](const QString &name) {
        const QString path = QDir(m_bundlePath).filePath(name);
        if (!folders.contains(path))
            folders.append(path);
    };
    for (const QString &language : preferredLanguages()) {
        if (language.isEmpty() || language.contains(QLatin1Char('/')) || language.contains(QLatin1String("..")))
            continue;
        add(language + QStringLiteral(".lproj"));
        add(QString(language).replace(QLatin1Char('-'), QLatin1Char('_')) + QStringLiteral(".lproj"));
        const QString base = language.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0);
        add(base + QStringLiteral(".lproj"));
    }
    for (const QString &fallback : kFallbackFolders)
        add(fallback);
    if (!folders.contains(m_bundlePath))
        folders.append(m_bundlePath);
    return folders;
}

QString LocalizationBundle::pathForResource(const QString &name, const QString &type) const
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    const QString fileName = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    for (const QString &folder : searchFolders()) {
        const QString candidate = QDir(folder).filePath(fileName);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

std::shared_ptr<const StringsTable> LocalizationBundle::tableAtPath(const QString &path) const
{
    const std::lock_guard<std::mutex> lock(m_cacheLock);
    if (const auto found = m_tables.constFind(path); found != m_tables.constEnd())
        return *found;
    plat::ErrorPtr error;
    std::shared_ptr<const StringsTable> table = StringsTable::tableWithContentsOfFile(path, &error);
    if (!table)
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Strings table not used: %@", error);
    m_tables.insert(path, table);
    return table;
}

std::optional<QString> LocalizationBundle::lookUp(const QString &key, const QString &table) const
{
    const QString path = pathForResource(table, QStringLiteral("strings"));
    if (path.isEmpty())
        return std::nullopt;
    const std::shared_ptr<const StringsTable> strings = tableAtPath(path);
    return strings ? strings->stringForKey(key) : std::nullopt;
}

QString LocalizationBundle::localizedStringForKey(const QString &key, const QString &value, const QString &table) const
{
    if (const std::optional<QString> translation = lookUp(key, table))
        return *translation;
    return value.isEmpty() ? key : value;
}
