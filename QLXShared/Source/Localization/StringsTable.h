#pragma once
// A strings table: the translations of one interface, read from a
// ".strings" file of "key" = "value"; entries (UTF-8, or UTF-16 with a byte
// order mark). Comments (/* */ and //) and white space between entries are
// skipped; "key"; alone maps the key to itself. Inside quotes \" \\ \n \t \r
// and \Uxxxx (four hex digits) are escapes.
//
// Threads: immutable once read; safe to share between threads.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <optional>

class QLXSHARED_EXPORT StringsTable
{
public:
    static const QString kErrorDomain; // "StringsTableErrorDomain"
    enum ErrorCode : qint64 {
        kCannotReadError = 1, // the file cannot be read
        kSyntaxError = 2, // the text is not a strings table (position in the message)
    };

    // Largest file read (tables are small; a larger file is refused).
    static constexpr qint64 kMaximumFileBytes = 16 * 1024 * 1024;

    static std::shared_ptr<const StringsTable> tableWithContentsOfFile(const QString &path,
                                                                       plat::ErrorPtr *error = nullptr);
    static std::shared_ptr<const StringsTable> tableWithData(const QByteArray &data, plat::ErrorPtr *error = nullptr);

    // The translation of the key; nullopt when the table has no entry.
    std::optional<QString> stringForKey(const QString &key) const;
    qsizetype count() const { return m_entries.size(); }

private:
    QHash<QString, QString> m_entries;
};
