#include "Platform/Foundation/KeyedArchiver.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Demangle.h"
#include "Platform/Foundation/EncodedArchive.h"
#include "Platform/Foundation/KeyedArchiveBinaryWriter.h"
#include "Platform/Foundation/KeyedArchiveError.h"
#include "Platform/Foundation/KeyedArchiveFormat.h"
#include "Platform/Foundation/KeyedArchivePlist.h"
#include "Platform/Foundation/KeyedArchiveReferenceWriter.h"
#include "Platform/Foundation/KeyedArchiveTextCache.h"

#include <QtCore/QHash>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSaveFile>
#include <QtCore/QSize>
#include <QtCore/QStringList>

#include <cstdlib>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace plat {

using namespace keyedarchive;
using Kind = ArchiveClassRegistry::Kind;

const QString KeyedArchiver::kArchiverName = QStringLiteral("PlatKeyedArchiver");
const QString KeyedArchiver::kRootKey = QStringLiteral("root");

namespace {

ErrorPtr encodingError(const QString &text) { return makeKeyedArchiveError(KeyedArchiveError::EncodingFailed, text); }

QString describeException(std::exception_ptr exception)
{
    return QStringLiteral("The archive could not be made: an object's encoder failed (%1)")
        .arg(exceptionText(exception));
}

// A class entry written into the archive, with what writing its objects takes.
struct ClassRef
{
    quint64 uid = 0;
    Kind kind = Kind::Object;
    ArchiveClassRegistry::ValueEncoder encodeValue;
};

// An object or collection whose UID is assigned and whose contents are
// written when the queue reaches it.
struct Pending
{
    BinaryPlistBuilder::Value dictionary;
    Kind kind = Kind::Object;
    std::shared_ptr<const Coding> object;
    QVariant value;
    ArchiveClassRegistry::ValueEncoder encodeValue;
};

} // namespace

struct KeyedArchiver::Private
{
    using Value = BinaryPlistBuilder::Value;

    BinaryPlistBuilder plist;
    Value objects = plist.newArray();
    Value top = plist.newDict();
    const std::uint32_t classKey = plist.keyId(kClassKey);
    const std::uint32_t itemsKey = plist.keyId(kItemsKey);
    const std::uint32_t keysKey = plist.keyId(kKeysKey);
    const std::uint32_t valuesKey = plist.keyId(kValuesKey);
    quint64 objectCount = 0;
    Value current; // the dictionary keyed operations write into
    bool referenceWriter = false; // libplist writes the finished archive
    QHash<QString, std::uint32_t> keyIds; // a key as given -> its escaped text in plist
    TextIdentityCache<std::uint32_t> keyIdCache; // the same, found without hashing
    QHash<QString, quint64> stringUids;
    TextIdentityCache<quint64> stringUidCache;
    QHash<QString, quint64> classUids;
    std::unordered_map<std::type_index, ClassRef> objectClasses;
    QHash<QString, ClassRef> collectionClasses;
    QHash<int, ClassRef> valueClasses; // by QMetaType id
    std::unordered_map<const Coding *, quint64> objectUids;
    std::vector<std::shared_ptr<const Coding>> retained; // keeps identities stable until the end
    std::map<std::pair<QString, const void *>, quint64> collectionUids;
    std::vector<QVariant> retainedValues;
    std::deque<Pending> pending;
    ErrorPtr error;
    bool draining = false;
    bool finished = false;

    bool usable() const { return !error && !finished; }

    void fail(ErrorPtr e)
    {
        if (!error)
            error = std::move(e);
    }

    quint64 append(Value node)
    {
        plist.append(objects, node);
        return objectCount++;
    }

    void setValue(const QString &key, Value node)
    {
        if (const std::uint32_t *cached = keyIdCache.find(key)) {
            plist.set(current, *cached, node);
            return;
        }
        const auto known = keyIds.constFind(key);
        if (known != keyIds.constEnd()) {
            keyIdCache.insert(key, *known);
            plist.set(current, *known, node);
            return;
        }
        if (key.contains(QChar(0))) {
            fail(encodingError(QStringLiteral("An archive key must not contain NUL characters")));
            return;
        }
        const std::uint32_t id = plist.keyId(escapedKey(key));
        keyIds.insert(key, id);
        keyIdCache.insert(key, id);
        plist.set(current, id, node);
    }

    bool atTop() const { return current.type == top.type && current.payload == top.payload; }

    std::optional<quint64> stringUid(const QString &text)
    {
        if (text.isNull())
            return 0;
        if (const quint64 *cached = stringUidCache.find(text))
            return *cached;
        const auto found = stringUids.constFind(text);
        if (found != stringUids.constEnd()) {
            stringUidCache.insert(text, *found);
            return *found;
        }
        if (text.contains(QChar(0))) {
            fail(encodingError(QStringLiteral("Strings with NUL characters cannot be archived")));
            return std::nullopt;
        }
        const quint64 uid = append(plist.string(text));
        stringUids.insert(text, uid);
        stringUidCache.insert(text, uid);
        return uid;
    }

    std::optional<quint64> dateUid(const QDateTime &date)
    {
        if (!date.isValid())
            return 0;
        const auto fields = plistDateFromDateTime(date);
        if (!fields) {
            fail(encodingError(QStringLiteral("The date %1 lies outside the range archives can hold")
                                   .arg(date.toString(Qt::ISODateWithMs))));
            return std::nullopt;
        }
        return append(BinaryPlistBuilder::date(fields->seconds, fields->microseconds));
    }

    quint64 dataUid(const QByteArray &data)
    {
        if (data.isNull())
            return 0;
        return append(plist.data(data));
    }

    // The class entry of info, written once per archive.
    ClassRef classRef(const ArchiveClassRegistry::ClassInfo &info)
    {
        ClassRef ref {0, info.kind, info.encodeValue};
        const auto found = classUids.constFind(info.name);
        if (found != classUids.constEnd()) {
            ref.uid = *found;
            return ref;
        }
        const Value classes = plist.newArray();
        for (const QString &name : info.hierarchy)
            plist.append(classes, plist.string(name));
        const Value entry = plist.newDict();
        plist.set(entry, plist.keyId(kClassNameKey), plist.string(info.name));
        plist.set(entry, plist.keyId(kClassesKey), classes);
        ref.uid = append(entry);
        classUids.insert(info.name, ref.uid);
        return ref;
    }

    // Reserves the UID of an object or collection and queues its contents.
    quint64 queue(const ClassRef &cls, Pending item)
    {
        item.dictionary = plist.newDict();
        plist.set(item.dictionary, classKey, BinaryPlistBuilder::uid(cls.uid));
        item.kind = cls.kind;
        item.encodeValue = cls.encodeValue;
        const quint64 uid = append(item.dictionary);
        pending.push_back(std::move(item));
        return uid;
    }

    // The class of an object's dynamic type, looked up once per archive.
    std::optional<ClassRef> objectClass(const std::type_info &type)
    {
        const std::type_index index(type);
        const auto cached = objectClasses.find(index);
        if (cached != objectClasses.end())
            return cached->second;
        const QString className = ArchiveClassRegistry::shared().classNameForType(index);
        if (className.isEmpty() || className == ArchiveClassRegistry::kRootClassName) {
            fail(encodingError(QStringLiteral("Objects of type %1 cannot be archived: the class is not registered")
                                   .arg(demangledName(type))));
            return std::nullopt;
        }
        ErrorPtr lookupError;
        const auto info = ArchiveClassRegistry::shared().classInfo(className, &lookupError);
        if (!info) {
            fail(encodingError(lookupError->localizedDescription()));
            return std::nullopt;
        }
        return objectClasses.emplace(index, classRef(*info)).first->second;
    }

    std::optional<quint64> objectUid(const std::shared_ptr<const Coding> &object)
    {
        if (!object)
            return 0;
        const auto found = objectUids.find(object.get());
        if (found != objectUids.end())
            return found->second;
        const Coding &instance = *object;
        const auto cls = objectClass(typeid(instance));
        if (!cls)
            return std::nullopt;
        Pending item;
        item.object = object;
        const quint64 uid = queue(*cls, std::move(item));
        objectUids.emplace(object.get(), uid);
        retained.push_back(object);
        return uid;
    }

    // Collections that share their data (implicitly shared copies of one list
    // or map) are written once, so a graph of shared values does not grow
    // when it is archived again. The contents are kept alive until the end, so
    // their addresses cannot be reused by other data meanwhile.
    std::optional<quint64> collectionUid(const QString &className, QVariant contents)
    {
        const void *identity = sharedDataOf(contents);
        const auto key = std::make_pair(className, identity);
        if (identity) {
            const auto found = collectionUids.find(key);
            if (found != collectionUids.end())
                return found->second;
        }
        auto cls = collectionClasses.constFind(className);
        if (cls == collectionClasses.constEnd())
            cls = collectionClasses.insert(className, classRef(*ArchiveClassRegistry::shared().classInfo(className)));
        Pending item;
        item.value = contents;
        const quint64 uid = queue(*cls, std::move(item));
        if (identity) {
            collectionUids.emplace(key, uid);
            retainedValues.push_back(std::move(contents));
        }
        return uid;
    }

    // The address of a non-empty list's or map's shared data; null otherwise.
    static const void *sharedDataOf(const QVariant &contents)
    {
        if (contents.typeId() == QMetaType::QVariantList) {
            const auto *list = static_cast<const QVariantList *>(contents.constData());
            return list->isEmpty() ? nullptr : list->constData();
        }
        if (contents.typeId() == QMetaType::QVariantMap) {
            const auto *map = static_cast<const QVariantMap *>(contents.constData());
            return map->isEmpty() ? nullptr : &map->constBegin().key();
        }
        return nullptr;
    }

    std::optional<quint64> valueObjectUid(const QVariant &value)
    {
        auto cls = valueClasses.constFind(value.metaType().id());
        if (cls == valueClasses.constEnd()) {
            const auto info = ArchiveClassRegistry::shared().valueClassInfo(value.metaType());
            if (!info) {
                fail(encodingError(QStringLiteral("Values of type %1 cannot be archived")
                                       .arg(QString::fromLatin1(value.metaType().name()))));
                return std::nullopt;
            }
            cls = valueClasses.insert(value.metaType().id(), classRef(*info));
        }
        Pending item;
        item.value = value;
        return queue(*cls, std::move(item));
    }

    std::optional<quint64> integerUid(const QVariant &value)
    {
        if (value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong) {
            const qulonglong unsignedValue = value.toULongLong();
            if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                fail(encodingError(QStringLiteral("The integer %1 is too large to archive").arg(unsignedValue)));
                return std::nullopt;
            }
        }
        return append(BinaryPlistBuilder::integer(static_cast<std::uint64_t>(value.toLongLong())));
    }

    // Runs one keyed write; at the top level it then writes every object the
    // write queued, so objects are encoded in the state they have at that call.
    template <class Write> void keyedWrite(KeyedArchiver &archiver, Write &&write)
    {
        if (!usable())
            return;
        write();
        if (!draining && atTop() && usable())
            drain(archiver);
    }

    template <class UidMaker> void writeUid(const QString &key, UidMaker &&makeUid)
    {
        const std::optional<quint64> uid = makeUid();
        if (uid)
            setValue(key, BinaryPlistBuilder::uid(*uid));
    }

    std::optional<quint64> variantUid(const QVariant &value);
    void writeMembers(const QVariantList &members);
    void writeDictionary(const QVariantMap &map);
    void writePending(KeyedArchiver &archiver, Pending &item);
    void drain(KeyedArchiver &archiver);
    // Ends the archive: its root dictionary, or nothing (with *callerError)
    // when it failed. Nothing can be encoded afterwards.
    std::optional<BinaryPlistBuilder::Value> end(ErrorPtr *callerError);
};

std::optional<quint64> KeyedArchiver::Private::variantUid(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return 0;
    case QMetaType::Bool: return append(BinaryPlistBuilder::boolean(value.toBool()));
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return integerUid(value);
    case QMetaType::Float:
    case QMetaType::Double: return append(BinaryPlistBuilder::real(value.toDouble()));
    case QMetaType::QString: return stringUid(value.toString());
    case QMetaType::QByteArray: return dataUid(value.toByteArray());
    case QMetaType::QDateTime: return dateUid(value.toDateTime());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: return collectionUid(ArchiveClassRegistry::kArrayClassName, QVariant(value.toList()));
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return collectionUid(ArchiveClassRegistry::kDictionaryClassName, QVariant(value.toMap()));
    case QMetaType::QPoint: return valueObjectUid(QVariant(QPointF(value.toPoint())));
    case QMetaType::QSize: return valueObjectUid(QVariant(QSizeF(value.toSize())));
    case QMetaType::QRect: return valueObjectUid(QVariant(QRectF(value.toRect())));
    default: break;
    }
    if (value.metaType() == QMetaType::fromType<CodingPtr>())
        return objectUid(value.value<CodingPtr>());
    return valueObjectUid(value);
}

void KeyedArchiver::Private::writeMembers(const QVariantList &members)
{
    const Value items = plist.newArray();
    plist.set(current, itemsKey, items);
    for (const QVariant &member : members) {
        const auto uid = variantUid(member);
        if (!uid)
            return;
        plist.append(items, BinaryPlistBuilder::uid(*uid));
    }
}

void KeyedArchiver::Private::writeDictionary(const QVariantMap &map)
{
    const Value keys = plist.newArray();
    const Value values = plist.newArray();
    plist.set(current, keysKey, keys);
    plist.set(current, valuesKey, values);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const auto keyUid = stringUid(it.key());
        const auto valueUid = keyUid ? variantUid(it.value()) : std::nullopt;
        if (!valueUid)
            return;
        plist.append(keys, BinaryPlistBuilder::uid(*keyUid));
        plist.append(values, BinaryPlistBuilder::uid(*valueUid));
    }
}

void KeyedArchiver::Private::writePending(KeyedArchiver &archiver, Pending &item)
{
    current = item.dictionary;
    switch (item.kind) {
    case Kind::Object: item.object->encodeWithCoder(archiver); break;
    case Kind::Array:
    case Kind::Set: writeMembers(item.value.toList()); break;
    case Kind::Dictionary: writeDictionary(item.value.toMap()); break;
    case Kind::Value: item.encodeValue(archiver, item.value); break;
    }
}

void KeyedArchiver::Private::drain(KeyedArchiver &archiver)
{
    draining = true;
    try {
        while (!pending.empty() && !error) {
            Pending item = std::move(pending.front());
            pending.pop_front();
            writePending(archiver, item);
        }
    } catch (...) {
        // An encoder threw: the archive fails, and the exception goes on to the caller.
        fail(encodingError(describeException(std::current_exception())));
        draining = false;
        current = top;
        throw;
    }
    draining = false;
    current = top;
}

void keyedarchive::KeyedArchiverReferenceAccess::useReferenceWriter(KeyedArchiver &archiver)
{
    archiver.d->referenceWriter = true;
}

KeyedArchiver::KeyedArchiver()
    : d(std::make_unique<Private>())
{
    d->current = d->top;
    d->append(d->plist.string(kNullObject));
}

KeyedArchiver::~KeyedArchiver() = default;

// --- Keyed encoding ---------------------------------------------------------

void KeyedArchiver::encodeBool(bool value, const QString &key)
{
    d->keyedWrite(*this, [&] { d->setValue(key, BinaryPlistBuilder::boolean(value)); });
}

void KeyedArchiver::encodeInt32(qint32 value, const QString &key) { encodeInt64(value, key); }

void KeyedArchiver::encodeInt64(qint64 value, const QString &key)
{
    d->keyedWrite(*this, [&] { d->setValue(key, BinaryPlistBuilder::integer(static_cast<std::uint64_t>(value))); });
}

void KeyedArchiver::encodeFloat(float value, const QString &key) { encodeDouble(value, key); }

void KeyedArchiver::encodeDouble(double value, const QString &key)
{
    d->keyedWrite(*this, [&] { d->setValue(key, BinaryPlistBuilder::real(value)); });
}

void KeyedArchiver::encodeString(const QString &value, const QString &key)
{
    d->keyedWrite(*this, [&] { d->writeUid(key, [&] { return d->stringUid(value); }); });
}

void KeyedArchiver::encodeData(const QByteArray &value, const QString &key)
{
    d->keyedWrite(*this, [&] { d->writeUid(key, [&] { return std::optional(d->dataUid(value)); }); });
}

void KeyedArchiver::encodeDate(const QDateTime &value, const QString &key)
{
    d->keyedWrite(*this, [&] { d->writeUid(key, [&] { return d->dateUid(value); }); });
}

void KeyedArchiver::encodePoint(const QPointF &value, const QString &key) { encodeString(stringFromPoint(value), key); }

void KeyedArchiver::encodeSize(const QSizeF &value, const QString &key) { encodeString(stringFromSize(value), key); }

void KeyedArchiver::encodeRect(const QRectF &value, const QString &key) { encodeString(stringFromRect(value), key); }

void KeyedArchiver::encodeObject(const std::shared_ptr<const Coding> &object, const QString &key)
{
    d->keyedWrite(*this, [&] { d->writeUid(key, [&] { return d->objectUid(object); }); });
}

void KeyedArchiver::encodeVariant(const QVariant &value, const QString &key)
{
    d->keyedWrite(*this, [&] { d->writeUid(key, [&] { return d->variantUid(value); }); });
}

void KeyedArchiver::encodeVariantList(const QVariantList &value, const QString &key)
{
    d->keyedWrite(*this, [&] {
        d->writeUid(key, [&] { return d->collectionUid(ArchiveClassRegistry::kArrayClassName, QVariant(value)); });
    });
}

void KeyedArchiver::encodeVariantMap(const QVariantMap &value, const QString &key)
{
    d->keyedWrite(*this, [&] {
        d->writeUid(key, [&] { return d->collectionUid(ArchiveClassRegistry::kDictionaryClassName, QVariant(value)); });
    });
}

void KeyedArchiver::encodeSet(const QVariantList &members, const QString &key)
{
    d->keyedWrite(*this, [&] {
        d->writeUid(key, [&] { return d->collectionUid(ArchiveClassRegistry::kSetClassName, QVariant(members)); });
    });
}

// --- State ------------------------------------------------------------------

void KeyedArchiver::failWithError(ErrorPtr error)
{
    d->fail(error ? std::move(error) : encodingError(QStringLiteral("An object's encoder failed")));
}

ErrorPtr KeyedArchiver::error() const { return d->error; }

// --- Ending the archive -------------------------------------------------------

struct EncodedArchive::Tree
{
    BinaryPlistBuilder plist;
    BinaryPlistBuilder::Value root;
};

EncodedArchive::EncodedArchive() = default;
EncodedArchive::EncodedArchive(std::unique_ptr<Tree> tree)
    : m_tree(std::move(tree))
{}
EncodedArchive::~EncodedArchive() = default;
EncodedArchive::EncodedArchive(EncodedArchive &&other) noexcept = default;
EncodedArchive &EncodedArchive::operator=(EncodedArchive &&other) noexcept = default;

QByteArray EncodedArchive::data() const { return m_tree ? m_tree->plist.write(m_tree->root) : QByteArray(); }

std::optional<BinaryPlistBuilder::Value> KeyedArchiver::Private::end(ErrorPtr *callerError)
{
    if (finished)
        fail(encodingError(QStringLiteral("The archive was already finished")));
    if (error) {
        plat::fail(callerError, error);
        return std::nullopt;
    }
    finished = true;
    const BinaryPlistBuilder::Value root = plist.newDict();
    plist.set(root, plist.keyId(kArchiverKey), plist.string(KeyedArchiver::kArchiverName));
    plist.set(root, plist.keyId(kTopKey), top);
    plist.set(root, plist.keyId(kObjectsKey), objects);
    plist.set(root, plist.keyId(kVersionKey), BinaryPlistBuilder::integer(KeyedArchiver::kArchiveVersion));
    current = {};
    return root;
}

EncodedArchive keyedarchive::KeyedArchiverReferenceAccess::finishEncodingLater(KeyedArchiver &archiver, ErrorPtr *error)
{
    const auto root = archiver.d->end(error);
    if (!root)
        return EncodedArchive();
    // The tree leaves the archiver; what stays (the archived objects, kept
    // until now for their identities) is released with the archiver.
    return EncodedArchive(
        std::make_unique<EncodedArchive::Tree>(EncodedArchive::Tree {std::move(archiver.d->plist), *root}));
}

QByteArray KeyedArchiver::finishEncoding(ErrorPtr *error)
{
    const auto root = d->end(error);
    if (!root)
        return QByteArray();
    auto &plist = d->plist;
    if (!d->referenceWriter)
        return plist.write(*root);

    const PlistPtr tree(plist.toLibplist(*root));
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree.get(), &bytes, &length);
    if (!bytes) {
        d->fail(encodingError(QStringLiteral("The archive could not be written as a property list")));
        fail(error, d->error);
        return QByteArray();
    }
    QByteArray data(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    return data;
}

// --- One-shot archives ------------------------------------------------------

namespace {

template <class Encode> void encodeCatching(KeyedArchiver &archiver, Encode &&encode)
{
    try {
        encode(archiver);
    } catch (...) {
        // Keeps the error an encoder's exception left, or records this one.
        archiver.failWithError(encodingError(describeException(std::current_exception())));
    }
}

template <class Encode> QByteArray archiveCatching(Encode &&encode, ErrorPtr *error, bool referenceWriter = false)
{
    KeyedArchiver archiver;
    if (referenceWriter)
        keyedarchive::KeyedArchiverReferenceAccess::useReferenceWriter(archiver);
    encodeCatching(archiver, encode);
    return archiver.finishEncoding(error);
}

} // namespace

QByteArray KeyedArchiver::archivedDataWithRootObject(const std::shared_ptr<const Coding> &root, ErrorPtr *error)
{
    return archiveCatching([&](KeyedArchiver &archiver) { archiver.encodeObject(root, kRootKey); }, error);
}

QByteArray KeyedArchiver::archivedDataWithRootValue(const QVariant &root, ErrorPtr *error)
{
    return archiveCatching([&](KeyedArchiver &archiver) { archiver.encodeVariant(root, kRootKey); }, error);
}

EncodedArchive EncodedArchive::withRootObject(const std::shared_ptr<const Coding> &root, ErrorPtr *error)
{
    KeyedArchiver archiver;
    encodeCatching(archiver, [&](KeyedArchiver &coder) { coder.encodeObject(root, KeyedArchiver::kRootKey); });
    return KeyedArchiverReferenceAccess::finishEncodingLater(archiver, error);
}

QByteArray keyedarchive::referenceArchivedDataWithRootObject(const std::shared_ptr<const Coding> &root, ErrorPtr *error)
{
    return archiveCatching([&](KeyedArchiver &archiver) { archiver.encodeObject(root, KeyedArchiver::kRootKey); },
                           error, true);
}

QByteArray keyedarchive::referenceArchivedDataWithRootValue(const QVariant &root, ErrorPtr *error)
{
    return archiveCatching([&](KeyedArchiver &archiver) { archiver.encodeVariant(root, KeyedArchiver::kRootKey); },
                           error, true);
}

bool KeyedArchiver::archiveRootObject(const std::shared_ptr<const Coding> &root, const QString &path, ErrorPtr *error)
{
    const QByteArray data = archivedDataWithRootObject(root, error);
    return !data.isEmpty() && writeArchiveData(data, path, error);
}

bool KeyedArchiver::archiveRootValue(const QVariant &root, const QString &path, ErrorPtr *error)
{
    const QByteArray data = archivedDataWithRootValue(root, error);
    return !data.isEmpty() && writeArchiveData(data, path, error);
}

bool KeyedArchiver::writeArchiveData(const QByteArray &data, const QString &path, ErrorPtr *error)
{
    const auto writeFailure = [&](const QString &reason) {
        return fail(error, makeKeyedArchiveError(
                               KeyedArchiveError::FileWriteFailed,
                               QStringLiteral("The archive %1 could not be written: %2").arg(path, reason), path));
    };
    // Unbuffered, so a short write (a full disk, a file size limit) shows in
    // write()'s count: a buffered flush would take it for success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return writeFailure(file.errorString());
    if (file.write(data) != data.size()) {
        const QString reason = file.error() == QFileDevice::NoError
                                   ? QStringLiteral("the data was written only in part")
                                   : file.errorString();
        file.cancelWriting();
        return writeFailure(reason);
    }
    if (!file.commit())
        return writeFailure(file.errorString());
    return true;
}

} // namespace plat
