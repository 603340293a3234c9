#pragma once
// Internal to PlatformFoundation (not exported): property-list values in
// QVariants, written and read as XML property lists (the "plist" XML format,
// which `plistutil` and other property-list tools read). Used for the
// settings file of UserDefaults and the user info of distributed
// notifications.
//
// Property-list values: QString, bool, integers (any Qt integer type up to
// 2^63-1; read back as qlonglong), double/float (read back as double, NaN and
// infinities included), QByteArray (data, base64 in the file), QDateTime (a
// date, read back in UTC; written to the second, with a fraction only when it
// has milliseconds), QVariantList/QStringList (arrays) and
// QVariantMap/QVariantHash (dictionaries). Texts and keys may hold any
// character XML can carry: control characters other than tab, line feed and
// carriage return cannot be written and are refused. Anything else, and an
// invalid QVariant, is refused with an error naming where it sits.
//
// Reading never trusts its input: malformed XML, unknown elements, values
// that do not parse and nesting deeper than 256 levels are errors.
// (libplist 2.2 is not used here: it writes every date in binary lists as
// zero and drops the fraction and sign of dates in XML ones.)
//
// Stateless; any thread.
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace plat {

extern const QString kPropertyListErrorDomain;
enum PropertyListError : qint64 {
    kPropertyListUnsupportedValueError = 1, // a value with no property-list form
    kPropertyListUnreadableError = 2, // bytes that are not a property list
};

class PropertyListCodec
{
public:
    // Whether value (recursively) is a property-list value; otherwise false
    // with *error naming the first offending place ("userInfo.size").
    static bool check(const QVariant &value, const QString &where, ErrorPtr *error = nullptr);

    // The XML property list of value; empty with *error when check() fails.
    static QByteArray encode(const QVariant &value, ErrorPtr *error = nullptr);
    // The value of an XML property list; an invalid QVariant with *error when
    // the bytes are not one.
    static QVariant decode(const QByteArray &bytes, ErrorPtr *error = nullptr);
};

} // namespace plat
