#pragma once
// Dictionaries whose values include media times, turned into a form made
// of property-list values only (strings, numbers, dictionaries) and back. A
// time becomes {"value": its dictionary form, "isTime": "YES"}.
//
// Stateless; any thread. Every function returns a new map and leaves its
// argument unchanged.
#include "QLXAVFoundationExport.h"

#include <QtCore/QVariantMap>

class QLXAVFOUNDATION_EXPORT QLXCMTimeDictionaryUtils
{
public:
    QLXCMTimeDictionaryUtils() = delete;

    // Times become time entries; other boxed values (numbers, geometry) are
    // left out; everything else is copied.
    static QVariantMap convertCMTimesToDictionaryRep(const QVariantMap &dictionary);
    // Time entries become times; dictionaries without the "isTime" mark (or
    // whose time cannot be read) are left out; everything else is copied.
    static QVariantMap convertDictionaryRepToCMTimes(const QVariantMap &dictionary);
    // The same for every inner dictionary of a dictionary of dictionaries.
    static QVariantMap convertFromCMTimeBasedToDictionaryBased(const QVariantMap &dictionary);
    static QVariantMap convertFromDictionaryBasedToCMTimeBased(const QVariantMap &dictionary);

    static const QString kValueKey; // "value"
    static const QString kIsTimeKey; // "isTime"
};
