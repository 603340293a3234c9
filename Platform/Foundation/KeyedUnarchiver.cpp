#include "Platform/Foundation/KeyedUnarchiver.h"

#include "Platform/Foundation/KeyedArchiveBinaryReader.h"
#include "Platform/Foundation/KeyedArchiveClassResolver.h"
#include "Platform/Foundation/KeyedArchiveError.h"
#include "Platform/Foundation/KeyedArchiveFormat.h"
#include "Platform/Foundation/KeyedArchiveTextCache.h"

#include <QtCore/QFile>
#include <QtCore/QHash>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <map>
#include <utility>

namespace plat {

using namespace keyedarchive;
using Kind = ArchiveClassRegistry::Kind;
using ResolvedClass = ClassResolver::Resolved;
using Ref = BinaryPlistReader::Ref;
using PlistType = BinaryPlistReader::Type;

namespace {

// Objects and collections being decoded inside one another at most, whatever
// the stack would allow.
constexpr int kMaxNestingDepth = 100000;
// Share of the thread's remaining stack that nested decoding may use, and its cap.
constexpr std::uintptr_t kStackShareDivisor = 2;
constexpr std::uintptr_t kMaxStackBudgetBytes = 8u * 1024 * 1024;
constexpr std::uintptr_t kFallbackStackBudgetBytes = 256u * 1024;
// Largest archive file read.
constexpr qint64 kMaxArchiveFileBytes = qint64(1) << 30;

ErrorPtr archiveError(KeyedArchiveError code, const QString &text) { return makeKeyedArchiveError(code, text); }

std::uintptr_t currentStackAddress() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

// The lowest address of this thread's stack, or 0 when unknown. Asked once
// per thread: for the main thread the C library reads /proc/self/maps to
// answer, which made every decode (and every copy made by archiving) slow.
std::uintptr_t threadStackBottom()
{
    thread_local const std::uintptr_t bottom = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
            return std::uintptr_t(0);
        void *lowest = nullptr;
        size_t size = 0;
        const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
        pthread_attr_destroy(&attributes);
        return known ? reinterpret_cast<std::uintptr_t>(lowest) : std::uintptr_t(0);
    }();
    return bottom;
}

// How many bytes of this thread's stack nested decoding may still use.
std::uintptr_t stackBudget(std::uintptr_t stackPointer)
{
    const std::uintptr_t bottom = threadStackBottom();
    if (bottom == 0 || stackPointer <= bottom)
        return kFallbackStackBudgetBytes;
    return std::min((stackPointer - bottom) / kStackShareDivisor, kMaxStackBudgetBytes);
}

bool isScalarNode(PlistType type)
{
    switch (type) {
    case PlistType::Boolean:
    case PlistType::Integer:
    case PlistType::Real:
    case PlistType::String:
    case PlistType::Data:
    case PlistType::Date: return true;
    default: return false;
    }
}

QVariant scalarFromNode(const BinaryPlistReader &plist, Ref node)
{
    switch (plist.type(node)) {
    case PlistType::Boolean: return QVariant(plist.boolean(node));
    case PlistType::Integer: return QVariant(static_cast<qlonglong>(plist.integer(node)));
    case PlistType::Real: return QVariant(plist.real(node));
    case PlistType::String: return QVariant(plist.string(node));
    case PlistType::Data: return QVariant(plist.data(node));
    case PlistType::Date: return QVariant(plist.date(node));
    default: return QVariant();
    }
}

QString describeScalar(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return QStringLiteral("a boolean");
    case QMetaType::LongLong: return QStringLiteral("an integer");
    case QMetaType::Double: return QStringLiteral("a real number");
    case QMetaType::QString: return QStringLiteral("a string");
    case QMetaType::QByteArray: return QStringLiteral("data");
    case QMetaType::QDateTime: return QStringLiteral("a date");
    default: return QStringLiteral("a value");
    }
}

// One entry of $objects as decoded so far.
struct Slot
{
    enum State : std::uint8_t { Unseen, Decoding, Done };
    State state = Unseen;
    bool isObject = false;
    QVariant value;
    QStringList hierarchy; // objects: the class hierarchy allow-lists are checked against
};

// A collection decoded under one allow-list.
struct CollectionSlot
{
    bool decoding = true;
    QVariant value;
};

// The object whose keys are read, and the allow-list in force for it.
struct Frame
{
    Ref container;
    int list;
};

// What a key (or a reference) holds, found without decoding it.
struct Found
{
    enum Kind { Absent, Null, Scalar, Object, Broken };
    Kind kind = Absent;
    Ref node = BinaryPlistReader::kNone;
    std::uint64_t uid = 0;
    bool isReference = false;
};

} // namespace

struct KeyedUnarchiver::Private
{
    KeyedUnarchiver *q = nullptr;
    BinaryPlistReader plist;
    // The collections' own keys, numbered once.
    BinaryPlistReader::KeyId itemsKey = 0;
    BinaryPlistReader::KeyId keysKey = 0;
    BinaryPlistReader::KeyId valuesKey = 0;
    std::vector<Ref> objects;
    std::vector<Slot> entries;
    std::map<std::pair<quint64, int>, CollectionSlot> collections;
    std::vector<Frame> frames;
    // The objects whose initWithCoder() is running, outermost first.
    std::vector<const Coding *> decodingObjects;
    // Each key asked for, as the number of its stored text (escaped, UTF-8):
    // coders ask the same keys of every object.
    mutable QHash<QString, BinaryPlistReader::KeyId> storedKeys;
    mutable TextIdentityCache<BinaryPlistReader::KeyId> storedKeyCache; // the same, found without hashing
    ClassResolver classes;
    ErrorPtr error;
    int depth = 0;
    std::uintptr_t stackEntry = 0;
    std::uintptr_t stackLimit = 0;

    void fail(ErrorPtr e)
    {
        if (!error)
            error = std::move(e);
    }

    void corrupt(const QString &text) { fail(archiveError(KeyedArchiveError::CorruptArchive, text)); }

    void wrongType(const QString &key, const QString &expected, const QString &found)
    {
        fail(archiveError(KeyedArchiveError::WrongValueType,
                          QStringLiteral("The archive's value for key '%1' is %2, not %3").arg(key, found, expected)));
    }

    bool open(const QByteArray &data);

    int internList(const QStringList &list) { return classes.internList(list); }

    bool checkAllowed(const QString &className, const QStringList &hierarchy, int list)
    {
        ErrorPtr refused = classes.checkAllowed(className, hierarchy, list);
        if (!refused)
            return true;
        fail(std::move(refused));
        return false;
    }

    // Nesting guard: each object, collection or value decoded inside another
    // holds one level while it is decoded.
    bool enterNesting()
    {
        const std::uintptr_t here = currentStackAddress();
        if (depth == 0) {
            stackEntry = here;
            stackLimit = stackBudget(here);
        }
        if (depth >= kMaxNestingDepth || (stackEntry > here && stackEntry - here > stackLimit)) {
            fail(archiveError(KeyedArchiveError::TooDeeplyNested,
                              QStringLiteral("The archive's objects are nested too deeply to be read")));
            return false;
        }
        ++depth;
        return true;
    }

    struct Nesting
    {
        Private &d;
        bool entered;
        explicit Nesting(Private &owner)
            : d(owner)
            , entered(owner.enterNesting())
        {}
        ~Nesting()
        {
            if (entered)
                --d.depth;
        }
    };

    // Reads keys from `container` under `list` while alive.
    struct FrameScope
    {
        Private &d;
        FrameScope(Private &owner, Ref container, int list)
            : d(owner)
        {
            d.frames.push_back({container, list});
        }
        ~FrameScope() { d.frames.pop_back(); }
    };

    // Marks `object` as being decoded while alive.
    struct DecodingScope
    {
        Private &d;
        DecodingScope(Private &owner, const Coding *object)
            : d(owner)
        {
            d.decodingObjects.push_back(object);
        }
        ~DecodingScope() { d.decodingObjects.pop_back(); }
    };

    Ref valueNode(const QString &key) const
    {
        if (error || frames.empty())
            return BinaryPlistReader::kNone;
        if (const BinaryPlistReader::KeyId *cached = storedKeyCache.find(key))
            return plist.dictionaryValue(frames.back().container, *cached);
        auto stored = storedKeys.constFind(key);
        if (stored == storedKeys.constEnd())
            stored = storedKeys.insert(key, plist.keyId(escapedKey(key).toUtf8()));
        storedKeyCache.insert(key, *stored);
        return plist.dictionaryValue(frames.back().container, *stored);
    }

    Found classify(Ref node, const QString &key);
    Found find(const QString &key) { return classify(valueNode(key), key); }
    QVariant scalar(const Found &found);
    // The plain value under key; an object there is recorded as the wrong type
    // (`expected` names what the caller wanted). Absent keys give nothing.
    std::optional<QVariant> findScalar(const QString &key, const QString &expected)
    {
        const Found found = find(key);
        if (found.kind == Found::Object)
            wrongType(key, expected, QStringLiteral("an object"));
        if (found.kind != Found::Scalar)
            return std::nullopt;
        return scalar(found);
    }

    std::shared_ptr<const ResolvedClass> resolveClass(Ref objectNode, quint64 uid)
    {
        ErrorPtr failure;
        auto resolved = classes.resolve(plist, objects, objectNode, uid, &failure);
        if (!resolved)
            fail(std::move(failure));
        return resolved;
    }
    std::optional<Kind> objectKind(const Found &found);

    QVariant decodeUid(quint64 uid, int list);
    QVariant decodeFound(const Found &found, int list);
    QVariant decodeObjectAt(quint64 uid, Ref node, const ResolvedClass &cls, int list);
    QVariant decodeCollection(quint64 uid, Ref node, Kind kind, int list);
    QVariant decodeValueObject(quint64 uid, Ref node, const ResolvedClass &cls);
    // The members under `key` (named `keyText` in errors).
    bool decodeMembers(Ref node, BinaryPlistReader::KeyId key, const char *keyText, int list, QVariantList &members);
    QVariant decodeDictionary(Ref node, int list);

    // The value under key when it is a collection of `kind` (nil and absent: empty).
    QVariant decodeCollectionForKey(const QString &key, Kind kind, const QString &expected, int list);
};

bool KeyedUnarchiver::Private::open(const QByteArray &data)
{
    const QString problem = plist.open(data);
    if (!problem.isEmpty()) {
        fail(archiveError(KeyedArchiveError::NotAnArchive,
                          QStringLiteral("The data is not a readable archive: %1").arg(problem)));
        return false;
    }
    const Ref parsed = plist.root();
    const Ref objectList = plist.dictionaryValue(parsed, kObjectsKey);
    const Ref top = plist.dictionaryValue(parsed, kTopKey);
    if (plist.type(objectList) != PlistType::Array || plist.type(top) != PlistType::Dictionary) {
        corrupt(QStringLiteral("The data is a property list but not a keyed archive ($objects or $top missing)"));
        return false;
    }
    const std::uint64_t count = plist.memberCount(objectList);
    objects.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i)
        objects.push_back(plist.member(objectList, i));
    entries.resize(objects.size());
    itemsKey = plist.keyId(kItemsKey);
    keysKey = plist.keyId(kKeysKey);
    valuesKey = plist.keyId(kValuesKey);
    frames.push_back({top, internList({})});
    return true;
}

Found KeyedUnarchiver::Private::classify(Ref node, const QString &key)
{
    Found found;
    if (error) {
        found.kind = Found::Broken;
        return found;
    }
    if (node == BinaryPlistReader::kNone)
        return found;
    if (plist.type(node) == PlistType::Uid) {
        found.isReference = true;
        found.uid = plist.uid(node);
        if (found.uid == 0) {
            found.kind = Found::Null;
            return found;
        }
        if (found.uid >= objects.size()) {
            corrupt(QStringLiteral("The archive's value for key '%1' refers to object %2, but there are only %3")
                        .arg(key)
                        .arg(found.uid)
                        .arg(objects.size()));
            found.kind = Found::Broken;
            return found;
        }
        node = objects[found.uid];
    }
    found.node = node;
    const PlistType type = plist.type(node);
    if (isScalarNode(type)) {
        found.kind = Found::Scalar;
    } else if (type == PlistType::Dictionary && found.isReference) {
        found.kind = Found::Object;
    } else {
        corrupt(QStringLiteral("The archive's value for key '%1' is damaged").arg(key));
        found.kind = Found::Broken;
    }
    return found;
}

QVariant KeyedUnarchiver::Private::scalar(const Found &found)
{
    if (!found.isReference)
        return scalarFromNode(plist, found.node);
    Slot &slot = entries[found.uid];
    if (slot.state != Slot::Done) {
        slot.value = scalarFromNode(plist, found.node);
        slot.state = Slot::Done;
    }
    return slot.value;
}

std::optional<Kind> KeyedUnarchiver::Private::objectKind(const Found &found)
{
    if (found.kind != Found::Object)
        return std::nullopt;
    const auto cls = resolveClass(found.node, found.uid);
    if (!cls)
        return std::nullopt;
    return cls->info.kind;
}

QVariant KeyedUnarchiver::Private::decodeFound(const Found &found, int list)
{
    switch (found.kind) {
    case Found::Scalar: return scalar(found);
    case Found::Object: return decodeUid(found.uid, list);
    default: return QVariant();
    }
}

QVariant KeyedUnarchiver::Private::decodeUid(quint64 uid, int list)
{
    if (error || uid == 0)
        return QVariant();
    if (uid >= objects.size()) {
        corrupt(QStringLiteral("The archive refers to object %1, but there are only %2").arg(uid).arg(objects.size()));
        return QVariant();
    }
    Slot &slot = entries[uid];
    if (slot.state == Slot::Done && !slot.isObject && slot.value.isValid())
        return slot.value; // a scalar or value object seen before
    if (slot.state != Slot::Unseen && slot.isObject) {
        if (!checkAllowed(slot.hierarchy.value(0), slot.hierarchy, list))
            return QVariant();
        return slot.value; // an object decoded before, or still being decoded (a cycle)
    }

    const Ref node = objects[uid];
    const PlistType type = plist.type(node);
    if (isScalarNode(type))
        return scalar(Found {Found::Scalar, node, uid, true});
    if (type != PlistType::Dictionary) {
        corrupt(QStringLiteral("Object %1 of the archive is damaged").arg(uid));
        return QVariant();
    }
    // Held while the object decodes: a decoder may change substitutions,
    // which empties the cache.
    const auto cls = resolveClass(node, uid);
    if (!cls)
        return QVariant();
    switch (cls->info.kind) {
    case Kind::Object: return decodeObjectAt(uid, node, *cls, list);
    case Kind::Array:
    case Kind::Set:
    case Kind::Dictionary: return decodeCollection(uid, node, cls->info.kind, list);
    case Kind::Value: return decodeValueObject(uid, node, *cls);
    }
    return QVariant();
}

QVariant KeyedUnarchiver::Private::decodeObjectAt(quint64 uid, Ref node, const ResolvedClass &cls, int list)
{
    Slot &slot = entries[uid]; // `entries` never grows, so the reference stays valid
    if (slot.state == Slot::Done)
        return QVariant(); // an object whose decoder answered false
    if (!checkAllowed(cls.info.name, cls.info.hierarchy, list))
        return QVariant();
    if (!cls.info.factory) {
        fail(archiveError(KeyedArchiveError::DecodingFailed,
                          QStringLiteral("Objects of class '%1' cannot be made").arg(cls.info.name)));
        return QVariant();
    }
    Nesting nesting(*this);
    if (!nesting.entered)
        return QVariant();

    const CodingPtr object = cls.info.factory();
    if (!object) {
        fail(archiveError(KeyedArchiveError::DecodingFailed,
                          QStringLiteral("No object of class '%1' could be made").arg(cls.info.name)));
        return QVariant();
    }
    slot.state = Slot::Decoding;
    slot.isObject = true;
    slot.value = QVariant::fromValue(object);
    slot.hierarchy = cls.info.hierarchy;

    bool decoded = false;
    CodingPtr replacement;
    {
        FrameScope frame(*this, node, list);
        DecodingScope decoding(*this, object.get());
        try {
            decoded = object->initWithCoder(*q);
            if (decoded && !error)
                replacement = object->awakeAfterDecoding(*q);
        } catch (...) {
            fail(archiveError(KeyedArchiveError::DecodingFailed,
                              QStringLiteral("The object of class '%1' could not be decoded: %2")
                                  .arg(cls.info.name, exceptionText(std::current_exception()))));
            throw;
        }
    }
    slot.state = Slot::Done;
    if (error || !decoded) {
        slot.value = QVariant();
        return QVariant();
    }
    // Later references get the replacement; allow-lists keep applying to the
    // class the archive named, the one that was decoded.
    if (replacement)
        slot.value = QVariant::fromValue(replacement);
    return slot.value;
}

bool KeyedUnarchiver::Private::decodeMembers(Ref node, BinaryPlistReader::KeyId key, const char *keyText, int list,
                                             QVariantList &members)
{
    const Ref items = plist.dictionaryValue(node, key);
    if (plist.type(items) != PlistType::Array) {
        corrupt(QStringLiteral("A collection of the archive has no '%1' list").arg(QString::fromLatin1(keyText)));
        return false;
    }
    const std::uint64_t count = plist.memberCount(items);
    members.reserve(static_cast<qsizetype>(count));
    for (std::uint64_t i = 0; i < count && !error; ++i) {
        const Ref item = plist.member(items, i);
        if (plist.type(item) != PlistType::Uid) {
            corrupt(QStringLiteral("A collection of the archive holds a member that is not a reference"));
            break;
        }
        members.append(decodeUid(plist.uid(item), list));
    }
    return !error;
}

QVariant KeyedUnarchiver::Private::decodeDictionary(Ref node, int list)
{
    QVariantList keys;
    QVariantList values;
    if (!decodeMembers(node, keysKey, kKeysKey, list, keys)
        || !decodeMembers(node, valuesKey, kValuesKey, list, values))
        return QVariant();
    if (keys.size() != values.size()) {
        corrupt(QStringLiteral("A dictionary of the archive has %1 keys but %2 values")
                    .arg(keys.size())
                    .arg(values.size()));
        return QVariant();
    }
    QVariantMap map;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i].typeId() != QMetaType::QString) {
            corrupt(QStringLiteral("A dictionary of the archive has a key that is not a string"));
            return QVariant();
        }
        // Writers list a map's keys in order, so each goes at the end
        // without a search (out of order, or repeated, it goes where it
        // belongs: the last value of a key wins).
        map.insert(map.cend(), keys[i].toString(), values[i]);
    }
    return QVariant(map);
}

QVariant KeyedUnarchiver::Private::decodeCollection(quint64 uid, Ref node, Kind kind, int list)
{
    const std::pair<quint64, int> key {uid, list};
    const auto found = collections.find(key);
    if (found != collections.end()) {
        if (found->second.decoding) {
            corrupt(QStringLiteral("A collection of the archive contains itself (object %1)").arg(uid));
            return QVariant();
        }
        return found->second.value;
    }
    Nesting nesting(*this);
    if (!nesting.entered)
        return QVariant();
    CollectionSlot &entry = collections[key]; // std::map entries stay put as others are added

    QVariant value;
    if (kind == Kind::Dictionary) {
        value = decodeDictionary(node, list);
    } else {
        QVariantList members;
        if (decodeMembers(node, itemsKey, kItemsKey, list, members))
            value = QVariant(members);
    }
    entry.decoding = false;
    entry.value = error ? QVariant() : value;
    return entry.value;
}

QVariant KeyedUnarchiver::Private::decodeValueObject(quint64 uid, Ref node, const ResolvedClass &cls)
{
    Slot &slot = entries[uid];
    if (slot.state == Slot::Decoding) {
        corrupt(QStringLiteral("A value of the archive contains itself (object %1)").arg(uid));
        return QVariant();
    }
    Nesting nesting(*this);
    if (!nesting.entered)
        return QVariant();
    slot.state = Slot::Decoding;
    QVariant value;
    {
        FrameScope frame(*this, node, internList({}));
        try {
            value = cls.info.decodeValue(*q);
        } catch (...) {
            fail(archiveError(KeyedArchiveError::DecodingFailed,
                              QStringLiteral("A value of class '%1' could not be decoded: %2")
                                  .arg(cls.info.name, exceptionText(std::current_exception()))));
            throw;
        }
    }
    slot.state = Slot::Done;
    if (!error && !value.isValid())
        corrupt(QStringLiteral("A value of class '%1' in the archive is damaged").arg(cls.info.name));
    slot.value = error ? QVariant() : value;
    return slot.value;
}

QVariant KeyedUnarchiver::Private::decodeCollectionForKey(const QString &key, Kind kind, const QString &expected,
                                                          int list)
{
    const Found found = find(key);
    if (found.kind == Found::Absent || found.kind == Found::Null || found.kind == Found::Broken)
        return QVariant();
    if (found.kind == Found::Scalar) {
        wrongType(key, expected, describeScalar(scalar(found)));
        return QVariant();
    }
    const auto actual = objectKind(found);
    if (!actual)
        return QVariant();
    if (*actual != kind) {
        wrongType(key, expected, QStringLiteral("an object of another kind"));
        return QVariant();
    }
    return decodeUid(found.uid, list);
}

// --- Construction and one-shot decoding --------------------------------------

KeyedUnarchiver::KeyedUnarchiver(const QByteArray &data)
    : d(std::make_unique<Private>())
{
    d->q = this;
    d->open(data);
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

QVariant KeyedUnarchiver::unarchivedObjectOfClasses(const QStringList &allowedClasses, const QByteArray &data,
                                                    ErrorPtr *error)
{
    KeyedUnarchiver unarchiver(data);
    return unarchiver.decodeTopLevelObjectOfClasses(allowedClasses, QStringLiteral("root"), error);
}

QVariant KeyedUnarchiver::unarchiveObjectWithFile(const QString &path, const QStringList &allowedClasses,
                                                  ErrorPtr *error)
{
    const std::optional<QByteArray> data = readArchiveFile(path, error);
    if (!data)
        return QVariant();
    KeyedUnarchiver unarchiver(*data);
    return unarchiver.decodeTopLevelObjectOfClasses(allowedClasses, QStringLiteral("root"), error);
}

std::optional<QByteArray> KeyedUnarchiver::readArchiveFile(const QString &path, ErrorPtr *error)
{
    const auto readFailure = [&](const QString &reason) {
        fail(error,
             makeKeyedArchiveError(KeyedArchiveError::FileReadFailed,
                                   QStringLiteral("The archive %1 could not be read: %2").arg(path, reason), path));
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return readFailure(file.errorString());
    if (file.size() > kMaxArchiveFileBytes)
        return readFailure(QStringLiteral("the file is too large"));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return readFailure(file.errorString());
    return data;
}

QVariant KeyedUnarchiver::decodeTopLevelObjectOfClasses(const QStringList &allowedClasses, const QString &key,
                                                        ErrorPtr *error)
{
    QVariant value;
    if (!d->error) {
        d->frames.front().list = d->internList(allowedClasses);
        try {
            value = decodeObjectOfClasses(key, allowedClasses);
        } catch (...) {
            d->fail(makeKeyedArchiveError(
                KeyedArchiveError::DecodingFailed,
                QStringLiteral("The archive could not be decoded: %1").arg(exceptionText(std::current_exception()))));
        }
    }
    if (d->error) {
        fail(error, d->error);
        return QVariant();
    }
    return value;
}

void KeyedUnarchiver::failWrongTopLevelType(const QString &className, ErrorPtr *error)
{
    d->fail(makeKeyedArchiveError(KeyedArchiveError::WrongValueType,
                                  QStringLiteral("The archive's root is not an object of class '%1'").arg(className)));
    fail(error, d->error);
}

void KeyedUnarchiver::failUnregistered(const char *typeName)
{
    d->fail(makeKeyedArchiveError(
        KeyedArchiveError::UnknownClass,
        QStringLiteral("The type %1 is not registered for archiving").arg(QString::fromLatin1(typeName))));
}

void KeyedUnarchiver::failWrongMemberType(const QString &key, const QString &className)
{
    d->wrongType(key, QStringLiteral("a collection of '%1' objects").arg(className),
                 QStringLiteral("a collection with other members"));
}

// --- Class substitution -------------------------------------------------------

void KeyedUnarchiver::setClass(const QString &className, const QString &archivedClassName)
{
    d->classes.setSubstitution(className, archivedClassName);
}

QString KeyedUnarchiver::classForClassName(const QString &archivedClassName) const
{
    return d->classes.substitution(archivedClassName);
}

void KeyedUnarchiver::setGlobalClass(const QString &className, const QString &archivedClassName)
{
    ArchiveClassRegistry::shared().setClassForClassName(className, archivedClassName);
}

QString KeyedUnarchiver::globalClassForClassName(const QString &archivedClassName)
{
    return ArchiveClassRegistry::shared().classForClassName(archivedClassName);
}

// --- Keyed decoding -----------------------------------------------------------

bool KeyedUnarchiver::containsValueForKey(const QString &key) const
{
    return d->valueNode(key) != BinaryPlistReader::kNone;
}

bool KeyedUnarchiver::decodeBool(const QString &key)
{
    const auto found = d->findScalar(key, QStringLiteral("a boolean"));
    if (!found)
        return false;
    const QVariant &value = *found;
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::LongLong: return value.toLongLong() != 0;
    case QMetaType::Double: return value.toDouble() != 0;
    default: d->wrongType(key, QStringLiteral("a boolean"), describeScalar(value)); return false;
    }
}

qint64 KeyedUnarchiver::decodeInt64(const QString &key)
{
    const auto found = d->findScalar(key, QStringLiteral("an integer"));
    if (!found)
        return 0;
    const QVariant &value = *found;
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? 1 : 0;
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::Double: {
        const double real = value.toDouble();
        // Whole part, when it fits in 64 bits.
        if (std::isfinite(real) && real >= -9223372036854775808.0 && real < 9223372036854775808.0)
            return static_cast<qint64>(real);
        d->wrongType(key, QStringLiteral("an integer"), QStringLiteral("a real number out of range"));
        return 0;
    }
    default: d->wrongType(key, QStringLiteral("an integer"), describeScalar(value)); return 0;
    }
}

qint32 KeyedUnarchiver::decodeInt32(const QString &key)
{
    const qint64 value = decodeInt64(key);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        d->wrongType(key, QStringLiteral("a 32-bit integer"), QStringLiteral("the integer %1").arg(value));
        return 0;
    }
    return static_cast<qint32>(value);
}

double KeyedUnarchiver::decodeDouble(const QString &key)
{
    const auto found = d->findScalar(key, QStringLiteral("a number"));
    if (!found)
        return 0;
    const QVariant &value = *found;
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? 1 : 0;
    case QMetaType::LongLong: return static_cast<double>(value.toLongLong());
    case QMetaType::Double: return value.toDouble();
    default: d->wrongType(key, QStringLiteral("a number"), describeScalar(value)); return 0;
    }
}

float KeyedUnarchiver::decodeFloat(const QString &key) { return static_cast<float>(decodeDouble(key)); }

namespace {

// The scalar of the expected type under key; nil and absent keys give `empty`.
template <class Private>
QVariant typedScalar(Private &d, const QString &key, QMetaType::Type type, const QString &expected)
{
    const auto found = d.findScalar(key, expected);
    if (!found)
        return QVariant();
    const QVariant &value = *found;
    if (value.typeId() != type) {
        d.wrongType(key, expected, describeScalar(value));
        return QVariant();
    }
    return value;
}

} // namespace

QString KeyedUnarchiver::decodeString(const QString &key)
{
    return typedScalar(*d, key, QMetaType::QString, QStringLiteral("a string")).toString();
}

QByteArray KeyedUnarchiver::decodeData(const QString &key)
{
    return typedScalar(*d, key, QMetaType::QByteArray, QStringLiteral("data")).toByteArray();
}

QDateTime KeyedUnarchiver::decodeDate(const QString &key)
{
    return typedScalar(*d, key, QMetaType::QDateTime, QStringLiteral("a date")).toDateTime();
}

namespace {

template <class Value, class Parse>
Value geometryForKey(KeyedUnarchiver &unarchiver, const QString &key, Parse &&parse,
                     const std::function<void(const QString &)> &reportWrongText)
{
    const QString text = unarchiver.decodeString(key);
    if (text.isNull())
        return Value();
    const auto value = parse(text);
    if (!value) {
        reportWrongText(text);
        return Value();
    }
    return *value;
}

} // namespace

QPointF KeyedUnarchiver::decodePoint(const QString &key)
{
    return geometryForKey<QPointF>(*this, key, pointFromString, [&](const QString &text) {
        d->wrongType(key, QStringLiteral("a point"), QStringLiteral("the text \"%1\"").arg(text.left(64)));
    });
}

QSizeF KeyedUnarchiver::decodeSize(const QString &key)
{
    return geometryForKey<QSizeF>(*this, key, sizeFromString, [&](const QString &text) {
        d->wrongType(key, QStringLiteral("a size"), QStringLiteral("the text \"%1\"").arg(text.left(64)));
    });
}

QRectF KeyedUnarchiver::decodeRect(const QString &key)
{
    return geometryForKey<QRectF>(*this, key, rectFromString, [&](const QString &text) {
        d->wrongType(key, QStringLiteral("a rectangle"), QStringLiteral("the text \"%1\"").arg(text.left(64)));
    });
}

QVariant KeyedUnarchiver::decodeVariant(const QString &key)
{
    if (d->error)
        return QVariant();
    return d->decodeFound(d->find(key), d->frames.back().list);
}

QVariant KeyedUnarchiver::decodeObjectOfClasses(const QString &key, const QStringList &allowedClasses)
{
    if (d->error)
        return QVariant();
    return d->decodeFound(d->find(key), d->internList(allowedClasses));
}

CodingPtr KeyedUnarchiver::decodeObject(const QString &key)
{
    const Found found = d->find(key);
    if (found.kind == Found::Scalar) {
        d->wrongType(key, QStringLiteral("an object"), describeScalar(d->scalar(found)));
        return nullptr;
    }
    const auto kind = d->objectKind(found);
    if (!kind)
        return nullptr;
    if (*kind != Kind::Object) {
        d->wrongType(key, QStringLiteral("an object"), QStringLiteral("a collection or value"));
        return nullptr;
    }
    return objectFromVariant<Coding>(d->decodeUid(found.uid, d->frames.back().list));
}

CodingPtr KeyedUnarchiver::decodeObjectOfClassNamed(const QString &key, const QString &className,
                                                    const std::function<bool(const CodingPtr &)> &isExpectedType)
{
    const QString expected = QStringLiteral("an object of class '%1'").arg(className);
    const Found found = d->find(key);
    if (found.kind == Found::Scalar) {
        d->wrongType(key, expected, describeScalar(d->scalar(found)));
        return nullptr;
    }
    const auto kind = d->objectKind(found);
    if (!kind)
        return nullptr;
    if (*kind != Kind::Object) {
        d->wrongType(key, expected, QStringLiteral("a collection or value"));
        return nullptr;
    }
    const CodingPtr object = objectFromVariant<Coding>(d->decodeUid(found.uid, d->internList({className})));
    if (object && !isExpectedType(object)) {
        d->wrongType(key, expected, QStringLiteral("an object of another class"));
        return nullptr;
    }
    return object;
}

QVariantList KeyedUnarchiver::decodeVariantList(const QString &key, const QStringList &allowedClasses)
{
    return d->decodeCollectionForKey(key, Kind::Array, QStringLiteral("an array"), d->internList(allowedClasses))
        .toList();
}

QVariantMap KeyedUnarchiver::decodeVariantMap(const QString &key, const QStringList &allowedClasses)
{
    return d
        ->decodeCollectionForKey(key, Kind::Dictionary, QStringLiteral("a dictionary"), d->internList(allowedClasses))
        .toMap();
}

QVariantList KeyedUnarchiver::decodeSet(const QString &key, const QStringList &allowedClasses)
{
    return d->decodeCollectionForKey(key, Kind::Set, QStringLiteral("a set"), d->internList(allowedClasses)).toList();
}

// --- State --------------------------------------------------------------------

void KeyedUnarchiver::failWithError(ErrorPtr error)
{
    d->fail(error ? std::move(error)
                  : makeKeyedArchiveError(KeyedArchiveError::DecodingFailed,
                                          QStringLiteral("An object's decoder rejected the archive")));
}

ErrorPtr KeyedUnarchiver::error() const { return d->error; }

bool KeyedUnarchiver::isBeingDecoded(const Coding *object) const
{
    return object
           && std::find(d->decodingObjects.begin(), d->decodingObjects.end(), object) != d->decodingObjects.end();
}

QStringList KeyedUnarchiver::allowedClasses() const
{
    if (d->frames.empty())
        return {};
    return d->classes.list(d->frames.back().list);
}

} // namespace plat
