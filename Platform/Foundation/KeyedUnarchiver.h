#pragma once
// Reads keyed archives written by KeyedArchiver (any $archiver name is
// accepted).
//
// Allow-lists. Every decode of an object checks its class against a list of
// class names; a class is allowed when it or one of its registered
// superclasses is listed (ArchiveClassRegistry::kRootClassName allows all).
// Plain values (numbers, strings, data, dates), the built-in collections and
// value classes (geometry, registered value types) are always allowed; the
// members of a collection are checked against the same list as the
// collection. decodeObjectOfClasses() and the typed object decodes name their
// list; decodeVariant() and decodeObject() use the list in force: the one that
// admitted the object being decoded (at the top level, the list given to the
// top-level decode). An object of a class not allowed, or of a class no one
// registered, is an error, never an object.
//
// Class substitution. An archived class name is first looked up in this
// unarchiver's substitutions (setClass), then in the process-wide ones
// (setGlobalClass), so archives of renamed classes still read.
//
// Failures. Absent keys decode as zero, false, null or empty without error. A
// key holding another type than the one asked for, a disallowed or unknown
// class, a damaged archive, nesting deeper than the thread's stack allows
// (nested decoding may take half the stack left, at most 8 MiB: some 1,800
// objects nested one inside another on an 8 MiB stack), or
// failWithError() from a decoder record an error: the first one is kept, every
// later decode answers zero or null at once, and the top-level decode answers
// null with that error. Exceptions thrown by an initWithCoder() propagate out
// of the decode call (the unarchiver is then failed); the top-level helpers
// turn them into errors.
//
// Objects are made in two phases: the class's factory makes an instance, the
// unarchiver records it under its UID, then initWithCoder() fills it in, so a
// reference back to an object still being decoded (a cycle) resolves to that
// same instance. Cycles must pass through objects: a collection that contains
// itself is an error. After initWithCoder() the object's awakeAfterDecoding()
// may name a replacement, which every later reference receives.
//
// Thread: used by one thread at a time; not shared. Decoded objects are made
// on that thread.
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plat {

class PLAT_FOUNDATION_EXPORT KeyedUnarchiver
{
public:
    // Reads the archive's structure; error() tells whether it is usable.
    explicit KeyedUnarchiver(const QByteArray &data);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver &) = delete;
    KeyedUnarchiver &operator=(const KeyedUnarchiver &) = delete;

    // --- One-shot decoding of the root object ----------------------------
    // The root object or value (null and *error on failure; null without an
    // error when the archive's root is nil).
    static QVariant unarchivedObjectOfClasses(const QStringList &allowedClasses, const QByteArray &data,
                                              ErrorPtr *error = nullptr);
    template <class T>
    static std::shared_ptr<T> unarchivedObjectOfClass(const QByteArray &data, ErrorPtr *error = nullptr)
    {
        KeyedUnarchiver unarchiver(data);
        return unarchiver.decodeTopLevelObjectOfClass<T>(QStringLiteral("root"), error);
    }
    // The same from a file.
    static QVariant unarchiveObjectWithFile(const QString &path, const QStringList &allowedClasses,
                                            ErrorPtr *error = nullptr);
    template <class T>
    static std::shared_ptr<T> unarchiveObjectOfClassWithFile(const QString &path, ErrorPtr *error = nullptr)
    {
        const std::optional<QByteArray> data = readArchiveFile(path, error);
        if (!data)
            return nullptr;
        return unarchivedObjectOfClass<T>(*data, error);
    }
    // The bytes of an archive file; nullopt and *error when it cannot be read.
    static std::optional<QByteArray> readArchiveFile(const QString &path, ErrorPtr *error = nullptr);

    // Top-level decodes of this unarchiver: as the one-shot helpers, under
    // this unarchiver's substitutions. Exceptions from decoders become errors.
    QVariant decodeTopLevelObjectOfClasses(const QStringList &allowedClasses, const QString &key,
                                           ErrorPtr *error = nullptr);
    template <class T> std::shared_ptr<T> decodeTopLevelObjectOfClass(const QString &key, ErrorPtr *error = nullptr)
    {
        const QString className = classNameFor<T>();
        if (className.isEmpty()) {
            failUnregistered(typeid(T).name());
            fail(error, this->error());
            return nullptr;
        }
        const QVariant value = decodeTopLevelObjectOfClasses({className}, key, error);
        auto object = objectFromVariant<T>(value);
        if (!object && !value.isNull())
            failWrongTopLevelType(className, error);
        return object;
    }

    // --- Class substitution ----------------------------------------------
    // Archives naming archivedClassName decode as className in this
    // unarchiver (an empty className removes the substitution).
    void setClass(const QString &className, const QString &archivedClassName);
    QString classForClassName(const QString &archivedClassName) const;
    // The same for every unarchiver of the process (ArchiveClassRegistry keeps them).
    static void setGlobalClass(const QString &className, const QString &archivedClassName);
    static QString globalClassForClassName(const QString &archivedClassName);

    // --- Keyed decoding --------------------------------------------------
    // Each reads from the object being decoded (at the top level: from $top).
    bool containsValueForKey(const QString &key) const;

    // Numbers convert between integer, real and boolean forms; an integer that
    // does not fit (or a real that is not finite, for integers) is a wrong type.
    bool decodeBool(const QString &key);
    qint32 decodeInt32(const QString &key);
    qint64 decodeInt64(const QString &key);
    float decodeFloat(const QString &key);
    double decodeDouble(const QString &key);
    // Nil decodes as a null QString / QByteArray / invalid QDateTime. Dates come
    // back in UTC.
    QString decodeString(const QString &key);
    QByteArray decodeData(const QString &key);
    QDateTime decodeDate(const QString &key);
    // Text that is not a point, size or rectangle is a wrong type.
    QPointF decodePoint(const QString &key);
    QSizeF decodeSize(const QString &key);
    QRectF decodeRect(const QString &key);

    // Any value or object under the list in force: null, bool, qint64, double,
    // QString, QByteArray, QDateTime, QVariantList (arrays and sets),
    // QVariantMap, QPointF, QSizeF, QRectF, CodingPtr or a registered value type.
    QVariant decodeVariant(const QString &key);
    // The same under the given list.
    QVariant decodeObjectOfClasses(const QString &key, const QStringList &allowedClasses);
    // An object under the list in force (anything else is a wrong type).
    CodingPtr decodeObject(const QString &key);
    // An object of class T (or a subclass).
    template <class T> std::shared_ptr<T> decodeObjectOfClass(const QString &key)
    {
        const QString className = classNameFor<T>();
        if (className.isEmpty()) {
            failUnregistered(typeid(T).name());
            return nullptr;
        }
        return std::dynamic_pointer_cast<T>(decodeObjectOfClassNamed(
            key, className, [](const CodingPtr &object) { return std::dynamic_pointer_cast<T>(object) != nullptr; }));
    }

    // Collections of plain values; objects inside are allowed when their class
    // is in allowedClasses. Another kind of value under the key is a wrong type.
    QVariantList decodeVariantList(const QString &key, const QStringList &allowedClasses = {});
    QVariantMap decodeVariantMap(const QString &key, const QStringList &allowedClasses = {});
    QVariantList decodeSet(const QString &key, const QStringList &allowedClasses = {});

    // An array (or set) of objects of class T; nil members come back null.
    template <class T> std::vector<std::shared_ptr<T>> decodeObjectArrayOfClass(const QString &key)
    {
        return membersOfClass<T>(key, false);
    }
    template <class T> std::vector<std::shared_ptr<T>> decodeObjectSetOfClass(const QString &key)
    {
        return membersOfClass<T>(key, true);
    }

    // --- State -----------------------------------------------------------
    // Rejects the archive (for decoders that find it unusable); the first
    // error is kept.
    void failWithError(ErrorPtr error);
    ErrorPtr error() const;
    // Whether `object` is still being decoded: its initWithCoder() has not
    // returned. A decoder that owns its members (and must not own itself or
    // its owners) refuses such a member, since it arrived through a cycle.
    bool isBeingDecoded(const Coding *object) const;
    // The list in force (see above).
    QStringList allowedClasses() const;

private:
    template <class T> static QString classNameFor() { return ArchiveClassRegistry::shared().classNameFor<T>(); }

    template <class T> std::vector<std::shared_ptr<T>> membersOfClass(const QString &key, bool asSet)
    {
        std::vector<std::shared_ptr<T>> result;
        const QString className = classNameFor<T>();
        if (className.isEmpty()) {
            failUnregistered(typeid(T).name());
            return result;
        }
        const QVariantList members = asSet ? decodeSet(key, {className}) : decodeVariantList(key, {className});
        result.reserve(static_cast<std::size_t>(members.size()));
        for (const QVariant &member : members) {
            auto object = objectFromVariant<T>(member);
            if (!object && !member.isNull()) {
                failWrongMemberType(key, className);
                return {};
            }
            result.push_back(std::move(object));
        }
        return result;
    }

    CodingPtr decodeObjectOfClassNamed(const QString &key, const QString &className,
                                       const std::function<bool(const CodingPtr &)> &isExpectedType);
    void failUnregistered(const char *typeName);
    void failWrongMemberType(const QString &key, const QString &className);
    void failWrongTopLevelType(const QString &className, ErrorPtr *error);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace plat
