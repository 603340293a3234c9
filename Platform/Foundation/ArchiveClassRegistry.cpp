#include "Platform/Foundation/ArchiveClassRegistry.h"

#include "Platform/Foundation/KeyedArchiveError.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace plat {

const QString ArchiveClassRegistry::kRootClassName = QStringLiteral("PlatObject");
const QString ArchiveClassRegistry::kArrayClassName = QStringLiteral("PlatArray");
const QString ArchiveClassRegistry::kDictionaryClassName = QStringLiteral("PlatDictionary");
const QString ArchiveClassRegistry::kSetClassName = QStringLiteral("PlatSet");
const QString ArchiveClassRegistry::kPointClassName = QStringLiteral("PlatPoint");
const QString ArchiveClassRegistry::kSizeClassName = QStringLiteral("PlatSize");
const QString ArchiveClassRegistry::kRectClassName = QStringLiteral("PlatRect");

namespace {

// Longest superclass chain accepted; longer ones are taken for a loop.
constexpr int kMaxHierarchyDepth = 256;

const QString kGeometryValueKey = QStringLiteral("value");

struct Entry
{
    QString name;
    QString superclassName; // empty for the root
    ArchiveClassRegistry::Kind kind = ArchiveClassRegistry::Kind::Object;
    std::optional<std::type_index> type;
    ArchiveClassRegistry::Factory factory;
    QMetaType valueType;
    ArchiveClassRegistry::ValueEncoder encodeValue;
    ArchiveClassRegistry::ValueDecoder decodeValue;
    bool builtIn = false;
};

bool failRegistration(ErrorPtr *error, const QString &text)
{
    return fail(error, makeKeyedArchiveError(KeyedArchiveError::EncodingFailed, text));
}

} // namespace

struct ArchiveClassRegistry::Private
{
    mutable std::shared_mutex lock;
    QHash<QString, Entry> entries;
    std::unordered_map<std::type_index, QString> typeNames;
    QHash<int, QString> valueTypeNames; // QMetaType id -> class name
    QHash<QString, QString> substitutions;

    void addBuiltIn(Entry entry)
    {
        entry.builtIn = true;
        if (entry.type)
            typeNames.emplace(*entry.type, entry.name);
        if (entry.valueType.isValid())
            valueTypeNames.insert(entry.valueType.id(), entry.name);
        entries.insert(entry.name, std::move(entry));
    }

    void addGeometryClass(const QString &name, QMetaType type, ValueEncoder encode, ValueDecoder decode)
    {
        Entry entry;
        entry.name = name;
        entry.superclassName = kRootClassName;
        entry.kind = Kind::Value;
        entry.valueType = type;
        entry.encodeValue = std::move(encode);
        entry.decodeValue = std::move(decode);
        addBuiltIn(std::move(entry));
    }

    void addBuiltIns()
    {
        Entry root;
        root.name = kRootClassName;
        root.type = std::type_index(typeid(Coding));
        addBuiltIn(root);

        for (const auto &[name, kind] :
             {std::pair {kArrayClassName, Kind::Array}, std::pair {kDictionaryClassName, Kind::Dictionary},
              std::pair {kSetClassName, Kind::Set}}) {
            Entry entry;
            entry.name = name;
            entry.superclassName = kRootClassName;
            entry.kind = kind;
            addBuiltIn(std::move(entry));
        }

        addGeometryClass(
            kPointClassName, QMetaType::fromType<QPointF>(),
            [](KeyedArchiver &coder, const QVariant &v) { coder.encodePoint(v.toPointF(), kGeometryValueKey); },
            [](KeyedUnarchiver &coder) { return QVariant(coder.decodePoint(kGeometryValueKey)); });
        addGeometryClass(
            kSizeClassName, QMetaType::fromType<QSizeF>(),
            [](KeyedArchiver &coder, const QVariant &v) { coder.encodeSize(v.toSizeF(), kGeometryValueKey); },
            [](KeyedUnarchiver &coder) { return QVariant(coder.decodeSize(kGeometryValueKey)); });
        addGeometryClass(
            kRectClassName, QMetaType::fromType<QRectF>(),
            [](KeyedArchiver &coder, const QVariant &v) { coder.encodeRect(v.toRectF(), kGeometryValueKey); },
            [](KeyedUnarchiver &coder) { return QVariant(coder.decodeRect(kGeometryValueKey)); });
    }

    // Caller holds the lock (shared or exclusive).
    bool checkNewName(const QString &className, ErrorPtr *error) const
    {
        if (className.isEmpty())
            return failRegistration(error, QStringLiteral("An archive class name must not be empty"));
        const auto it = entries.constFind(className);
        if (it != entries.constEnd() && it->builtIn)
            return failRegistration(error, QStringLiteral("The class name '%1' is built in").arg(className));
        return true;
    }
};

ArchiveClassRegistry::ArchiveClassRegistry()
    : d(std::make_unique<Private>())
{
    d->addBuiltIns();
}

ArchiveClassRegistry::~ArchiveClassRegistry() = default;

ArchiveClassRegistry &ArchiveClassRegistry::shared()
{
    static ArchiveClassRegistry registry;
    return registry;
}

bool ArchiveClassRegistry::registerClass(const QString &className, const QString &superclassName, std::type_index type,
                                         Factory factory, ErrorPtr *error)
{
    std::unique_lock guard(d->lock);
    if (!d->checkNewName(className, error))
        return false;
    if (superclassName.isEmpty() || superclassName == className)
        return failRegistration(error,
                                QStringLiteral("The class '%1' needs a superclass other than itself").arg(className));
    if (!factory)
        return failRegistration(error, QStringLiteral("The class '%1' needs a factory").arg(className));

    const auto existing = d->entries.constFind(className);
    if (existing != d->entries.constEnd() && existing->type != type)
        return failRegistration(error, QStringLiteral("The class name '%1' is taken by another type").arg(className));
    const auto named = d->typeNames.find(type);
    if (named != d->typeNames.end() && named->second != className)
        return failRegistration(
            error, QStringLiteral("That type is already registered as '%1', not '%2'").arg(named->second, className));

    Entry entry;
    entry.name = className;
    entry.superclassName = superclassName;
    entry.kind = Kind::Object;
    entry.type = type;
    entry.factory = std::move(factory);
    d->typeNames[type] = className;
    d->entries.insert(className, std::move(entry));
    return true;
}

bool ArchiveClassRegistry::registerValueClass(const QString &className, QMetaType type, ValueEncoder encode,
                                              ValueDecoder decode, ErrorPtr *error)
{
    std::unique_lock guard(d->lock);
    if (!d->checkNewName(className, error))
        return false;
    if (!type.isValid() || !encode || !decode)
        return failRegistration(
            error, QStringLiteral("The value class '%1' needs a type, an encoder and a decoder").arg(className));
    const auto existing = d->entries.constFind(className);
    if (existing != d->entries.constEnd() && existing->valueType != type)
        return failRegistration(error, QStringLiteral("The class name '%1' is taken by another type").arg(className));
    const auto named = d->valueTypeNames.constFind(type.id());
    if (named != d->valueTypeNames.constEnd() && *named != className)
        return failRegistration(
            error,
            QStringLiteral("The type %1 is already archived as '%2'").arg(QString::fromLatin1(type.name()), *named));

    Entry entry;
    entry.name = className;
    entry.superclassName = kRootClassName;
    entry.kind = Kind::Value;
    entry.valueType = type;
    entry.encodeValue = std::move(encode);
    entry.decodeValue = std::move(decode);
    d->valueTypeNames.insert(type.id(), className);
    d->entries.insert(className, std::move(entry));
    return true;
}

QString ArchiveClassRegistry::classNameForType(std::type_index type) const
{
    std::shared_lock guard(d->lock);
    const auto it = d->typeNames.find(type);
    return it == d->typeNames.end() ? QString() : it->second;
}

std::optional<ArchiveClassRegistry::ClassInfo> ArchiveClassRegistry::classInfo(const QString &className,
                                                                               ErrorPtr *error) const
{
    std::shared_lock guard(d->lock);
    const auto found = d->entries.constFind(className);
    if (found == d->entries.constEnd()) {
        fail(error,
             makeKeyedArchiveError(KeyedArchiveError::UnknownClass,
                                   QStringLiteral("No class named '%1' is known to the archiver").arg(className)));
        return std::nullopt;
    }

    ClassInfo info;
    info.name = found->name;
    info.kind = found->kind;
    info.factory = found->factory;
    info.valueType = found->valueType;
    info.encodeValue = found->encodeValue;
    info.decodeValue = found->decodeValue;

    const Entry *entry = &*found;
    while (entry) {
        if (info.hierarchy.size() >= kMaxHierarchyDepth || info.hierarchy.contains(entry->name)) {
            fail(error, makeKeyedArchiveError(KeyedArchiveError::UnknownClass,
                                              QStringLiteral("The superclasses of '%1' form a loop").arg(className)));
            return std::nullopt;
        }
        info.hierarchy.append(entry->name);
        if (entry->superclassName.isEmpty())
            break;
        const auto super = d->entries.constFind(entry->superclassName);
        if (super == d->entries.constEnd()) {
            fail(error, makeKeyedArchiveError(KeyedArchiveError::UnknownClass,
                                              QStringLiteral("The superclass '%1' of '%2' is not registered")
                                                  .arg(entry->superclassName, className)));
            return std::nullopt;
        }
        if (super->kind != Kind::Object) {
            fail(error, makeKeyedArchiveError(KeyedArchiveError::UnknownClass,
                                              QStringLiteral("The superclass '%1' of '%2' is not an object class")
                                                  .arg(entry->superclassName, className)));
            return std::nullopt;
        }
        entry = &*super;
    }
    return info;
}

std::optional<ArchiveClassRegistry::ClassInfo> ArchiveClassRegistry::valueClassInfo(QMetaType type) const
{
    QString name;
    {
        std::shared_lock guard(d->lock);
        name = d->valueTypeNames.value(type.id());
    }
    if (name.isEmpty())
        return std::nullopt;
    return classInfo(name);
}

bool ArchiveClassRegistry::isAllowed(const QStringList &hierarchy, const QStringList &allowed)
{
    for (const QString &name : hierarchy) {
        if (allowed.contains(name))
            return true;
    }
    return false;
}

void ArchiveClassRegistry::setClassForClassName(const QString &className, const QString &archivedClassName)
{
    {
        // Classes register their names again each time they are made; a
        // name already mapped so takes only the shared lock, so decoders
        // on other threads are not held up.
        std::shared_lock reading(d->lock);
        const auto found = d->substitutions.constFind(archivedClassName);
        if (className.isEmpty() ? found == d->substitutions.cend()
                                : (found != d->substitutions.cend() && *found == className))
            return;
    }
    std::unique_lock guard(d->lock);
    if (className.isEmpty())
        d->substitutions.remove(archivedClassName);
    else
        d->substitutions.insert(archivedClassName, className);
}

QString ArchiveClassRegistry::classForClassName(const QString &archivedClassName) const
{
    std::shared_lock guard(d->lock);
    return d->substitutions.value(archivedClassName);
}

bool reportArchiveClassRegistration(const QString &className, bool registered, const ErrorPtr &error)
{
    if (!registered)
        qCritical().noquote() << QStringLiteral("Cannot register the archive class %1: %2")
                                     .arg(className, error ? error->localizedDescription() : QStringLiteral("refused"));
    return registered;
}

} // namespace plat
