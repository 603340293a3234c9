#pragma once
// The unarchiver's class side: which class an archived object is read as
// (this unarchiver's substitutions, then the process-wide ones, then the
// archived name), what the registry knows of that class, and whether the
// allow-list in force admits it. Decoding itself stays in KeyedUnarchiver.
// Private to PlatformFoundation.
//
// Threads: owned by one KeyedUnarchiver and used on its thread only.
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Error.h"

#include "Platform/Foundation/KeyedArchiveBinaryReader.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace plat::keyedarchive {

class ClassResolver
{
public:
    // A class entry of the archive: what the registry knows, or why the
    // class cannot be decoded.
    struct Resolved
    {
        ErrorPtr error;
        ArchiveClassRegistry::ClassInfo info;
    };

    // The class of object `uid` (its node `objectNode`) among the archive's
    // `objects`, read from `plist`. Null and *error for a damaged class reference or a class no
    // one registered. Answers are kept per class entry until the
    // substitutions change.
    std::shared_ptr<const Resolved> resolve(const BinaryPlistReader &plist,
                                            const std::vector<BinaryPlistReader::Ref> &objects,
                                            BinaryPlistReader::Ref objectNode, std::uint64_t uid, ErrorPtr *error);

    // Archives naming archivedClassName are read as className (an empty
    // className removes the substitution).
    void setSubstitution(const QString &className, const QString &archivedClassName);
    QString substitution(const QString &archivedClassName) const;

    // Allow-lists are kept once each and named by their index.
    int internList(const QStringList &list);
    const QStringList &list(int index) const { return m_lists[static_cast<std::size_t>(index)]; }
    // Null when the list admits the class (named `className`, with its
    // superclasses in `hierarchy`); otherwise the error that says why not.
    ErrorPtr checkAllowed(const QString &className, const QStringList &hierarchy, int list) const;

private:
    QHash<QString, QString> m_substitutions;
    std::unordered_map<std::uint64_t, std::shared_ptr<const Resolved>> m_resolved; // by class entry
    std::vector<QStringList> m_lists;
    BinaryPlistReader::KeyId m_classKey = 0; // "$class", numbered by the one reader this resolver serves
};

} // namespace plat::keyedarchive
