#include "Platform/Foundation/KeyedArchiveClassResolver.h"

#include "Platform/Foundation/KeyedArchiveError.h"
#include "Platform/Foundation/KeyedArchiveFormat.h"

namespace plat::keyedarchive {

namespace {

QString describeAllowList(const QStringList &classes)
{
    if (classes.isEmpty())
        return QStringLiteral("no objects are allowed there");
    return QStringLiteral("only %1 %2 allowed there")
        .arg(QLatin1Char('\'') + classes.join(QStringLiteral("', '")) + QLatin1Char('\''),
             classes.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

} // namespace

std::shared_ptr<const ClassResolver::Resolved> ClassResolver::resolve(
    const BinaryPlistReader &plist, const std::vector<BinaryPlistReader::Ref> &objects,
    BinaryPlistReader::Ref objectNode, std::uint64_t uid, ErrorPtr *error)
{
    using Type = BinaryPlistReader::Type;
    if (m_classKey == 0)
        m_classKey = plist.keyId(kClassKey);
    const BinaryPlistReader::Ref classRef = plist.dictionaryValue(objectNode, m_classKey);
    const std::uint64_t classUid = plist.type(classRef) == Type::Uid ? plist.uid(classRef) : 0;
    if (classUid == 0 || classUid >= objects.size()) {
        fail(error,
             makeKeyedArchiveError(KeyedArchiveError::CorruptArchive,
                                   QStringLiteral("Object %1 of the archive has no valid class reference").arg(uid)));
        return nullptr;
    }
    const auto cached = m_resolved.find(classUid);
    if (cached != m_resolved.end()) {
        if (cached->second->error) {
            fail(error, cached->second->error);
            return nullptr;
        }
        return cached->second;
    }

    const BinaryPlistReader::Ref nameNode = plist.dictionaryValue(objects[classUid], kClassNameKey);
    if (plist.type(nameNode) != Type::String) {
        fail(error,
             makeKeyedArchiveError(KeyedArchiveError::CorruptArchive,
                                   QStringLiteral("Object %1 of the archive refers to a damaged class entry (%2)")
                                       .arg(uid)
                                       .arg(classUid)));
        return nullptr;
    }
    const QString archivedName = plist.string(nameNode);
    QString className = m_substitutions.value(archivedName);
    if (className.isEmpty())
        className = ArchiveClassRegistry::shared().classForClassName(archivedName);
    if (className.isEmpty())
        className = archivedName;

    auto resolved = std::make_shared<Resolved>();
    ErrorPtr lookupError;
    const auto info = ArchiveClassRegistry::shared().classInfo(className, &lookupError);
    if (info) {
        resolved->info = *info;
    } else {
        const QString via = className == archivedName ? QString() : QStringLiteral(" (read as '%1')").arg(className);
        resolved->error = makeKeyedArchiveError(KeyedArchiveError::UnknownClass,
                                                QStringLiteral("The archive holds an object of class '%1'%2, which "
                                                               "cannot be decoded: %3")
                                                    .arg(archivedName, via, lookupError->localizedDescription()));
    }
    m_resolved[classUid] = resolved;
    if (resolved->error) {
        fail(error, resolved->error);
        return nullptr;
    }
    return resolved;
}

void ClassResolver::setSubstitution(const QString &className, const QString &archivedClassName)
{
    if (className.isEmpty())
        m_substitutions.remove(archivedClassName);
    else
        m_substitutions.insert(archivedClassName, className);
    m_resolved.clear(); // resolved names may change
}

QString ClassResolver::substitution(const QString &archivedClassName) const
{
    return m_substitutions.value(archivedClassName);
}

int ClassResolver::internList(const QStringList &list)
{
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        if (m_lists[i] == list)
            return static_cast<int>(i);
    }
    m_lists.push_back(list);
    return static_cast<int>(m_lists.size() - 1);
}

ErrorPtr ClassResolver::checkAllowed(const QString &className, const QStringList &hierarchy, int list) const
{
    const QStringList &allowed = this->list(list);
    if (ArchiveClassRegistry::isAllowed(hierarchy, allowed))
        return nullptr;
    return makeKeyedArchiveError(
        KeyedArchiveError::ClassNotAllowed,
        QStringLiteral("The archive holds an object of class '%1', but %2").arg(className, describeAllowList(allowed)));
}

} // namespace plat::keyedarchive
