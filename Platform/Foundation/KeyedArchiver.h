#pragma once
// Writes a graph of objects and values as a keyed archive: a binary property
// list holding
//   $archiver  the writer's name ("PlatKeyedArchiver")
//   $version   100000
//   $top       the top-level keys ("root" for the root object)
//   $objects   every object and value once, index 0 being "$null"; objects are
//              dictionaries whose "$class" refers (by UID) to a class entry
//              {"$classname": name, "$classes": [name, superclass, ..., root]}
// Objects are written once however often they are referred to (by UID), so
// shared objects and cycles survive a round trip. Numbers and booleans given
// to the typed operations are stored inline in the object's dictionary;
// strings, data, dates and all other values are entries of $objects (strings
// written once each). Geometry is stored as text: "{x, y}", "{w, h}" and
// "{{x, y}, {w, h}}".
//
// Objects are encoded breadth-first: encodeObject() only assigns the object's
// UID, and its encodeWithCoder() runs after the current object's has returned,
// so deep graphs never recurse.
//
// Failures (a value that cannot be archived, an unregistered class, a failure
// reported by an encoder) are recorded: the first error is kept, later
// operations do nothing, and finishEncoding() answers it. Exceptions thrown by
// an encodeWithCoder() propagate out of the encode call that ran it (the
// archiver is then failed); the static helpers turn them into errors.
//
// Thread: used by one thread at a time; not shared.
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <iterator>
#include <memory>

namespace plat {

namespace keyedarchive {
struct KeyedArchiverReferenceAccess;
}

class PLAT_FOUNDATION_EXPORT KeyedArchiver
{
public:
    static const QString kArchiverName; // "PlatKeyedArchiver"
    static const QString kRootKey; // "root": the key of the root object in $top
    static constexpr qint64 kArchiveVersion = 100000;

    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver &) = delete;
    KeyedArchiver &operator=(const KeyedArchiver &) = delete;

    // --- One-shot archives -------------------------------------------------
    // The archive of the graph under root (empty data and *error on failure).
    static QByteArray archivedDataWithRootObject(const std::shared_ptr<const Coding> &root, ErrorPtr *error = nullptr);
    static QByteArray archivedDataWithRootValue(const QVariant &root, ErrorPtr *error = nullptr);

    // Archives to a file: the archive is made in memory, written to a temporary
    // file in the same folder and renamed over path, so a failure (in encoding
    // or in writing) leaves any previous file untouched.
    static bool archiveRootObject(const std::shared_ptr<const Coding> &root, const QString &path,
                                  ErrorPtr *error = nullptr);
    static bool archiveRootValue(const QVariant &root, const QString &path, ErrorPtr *error = nullptr);
    // Writes finished archive data to path in the same safe way.
    static bool writeArchiveData(const QByteArray &data, const QString &path, ErrorPtr *error = nullptr);

    // --- Keyed encoding ----------------------------------------------------
    // Each writes into the object being encoded (at the top level: into $top).
    // Keys beginning with "$" are escaped in the archive; the unarchiver reads
    // them back under the same key.
    void encodeBool(bool value, const QString &key);
    void encodeInt32(qint32 value, const QString &key);
    void encodeInt64(qint64 value, const QString &key);
    void encodeFloat(float value, const QString &key);
    void encodeDouble(double value, const QString &key);
    // A null QString, QByteArray or QDateTime (an invalid one) is written as nil.
    // Dates are the property list's dates (seconds since 2001-01-01 UTC, with
    // microseconds): from 1932-12-13 to 2069-01-19; others fail.
    void encodeString(const QString &value, const QString &key);
    void encodeData(const QByteArray &value, const QString &key);
    void encodeDate(const QDateTime &value, const QString &key);
    void encodePoint(const QPointF &value, const QString &key);
    void encodeSize(const QSizeF &value, const QString &key);
    void encodeRect(const QRectF &value, const QString &key);

    // An object (null writes nil). Its class must be registered.
    void encodeObject(const std::shared_ptr<const Coding> &object, const QString &key);

    // Any value: null, bool, integers, floating point, QString, QByteArray,
    // QDateTime, QStringList, QVariantList (an array), QVariantMap and
    // QVariantHash (a dictionary), QPointF/QPoint, QSizeF/QSize, QRectF/QRect,
    // CodingPtr, and the types of registered value classes. Other types fail.
    void encodeVariant(const QVariant &value, const QString &key);
    void encodeVariantList(const QVariantList &value, const QString &key);
    void encodeVariantMap(const QVariantMap &value, const QString &key);
    // A set: the members should be distinct; they are written in the given order.
    void encodeSet(const QVariantList &members, const QString &key);

    // An array or a set of objects from any container of std::shared_ptr<T>.
    template <class Container> void encodeObjectArray(const Container &objects, const QString &key)
    {
        encodeVariantList(objectsToVariantList(objects), key);
    }
    template <class Container> void encodeObjectSet(const Container &objects, const QString &key)
    {
        encodeSet(objectsToVariantList(objects), key);
    }

    // --- State -------------------------------------------------------------
    // Records a failure (for encoders that find their state unarchivable); the
    // first error is kept and the archive fails.
    void failWithError(ErrorPtr error);
    ErrorPtr error() const;

    // Ends the archive and answers its data; empty data and *error when anything
    // failed. Nothing can be encoded afterwards.
    QByteArray finishEncoding(ErrorPtr *error = nullptr);

private:
    template <class Container> static QVariantList objectsToVariantList(const Container &objects)
    {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(std::size(objects)));
        for (const auto &object : objects)
            list.append(variantFromObject(object));
        return list;
    }

    friend struct keyedarchive::KeyedArchiverReferenceAccess;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace plat
