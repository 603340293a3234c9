#pragma once
// Reads the support information the maker's web site serves: an XML property
// list whose top level is a dictionary. Texts, integers, reals, booleans,
// arrays and dictionaries are read (dates and data as texts of their
// content); anything malformed, nesting deeper than 32 levels or another
// top-level value is an error. The bytes come from the network, so nothing
// in them is trusted.
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariantMap>

#include <optional>

class QLXSHARED_EXPORT SupportPropertyListReader
{
public:
    static const QString kErrorDomain; // "SupportPropertyListErrorDomain"
    enum ErrorCode : qint64 { kUnreadableError = 1 };

    SupportPropertyListReader() = delete;

    static std::optional<QVariantMap> readDictionary(const QByteArray &bytes, plat::ErrorPtr *error = nullptr);
};
