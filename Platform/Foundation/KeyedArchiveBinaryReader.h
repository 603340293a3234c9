#pragma once
// A binary property list read in place: objects are found through the file's
// offset table and read from its bytes when asked for, so opening builds no
// tree, copies no text and leaves nothing to free but the offsets. Values
// read as libplist 2.2 reads them (the keyed archives of older builds were
// read through it): integers of 1, 2 and 4 bytes unsigned and of 8 and 16
// bytes as the low 64 bits, single-precision reals widened, sets as arrays,
// UTF-16 text with stray surrogates dropped, and text up to its first NUL.
// Private to PlatformFoundation.
//
// Threads: owned by one unarchiver and used on its thread only.
#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace plat::keyedarchive {

class BinaryPlistReader
{
public:
    // An object: its index in the offset table.
    using Ref = std::uint32_t;
    static constexpr Ref kNone = 0xFFFFFFFFu;

    enum class Type : std::uint8_t { None, Boolean, Integer, Real, Date, Data, String, Uid, Array, Dictionary };

    // Checks `data` (checkBinaryPropertyList) and keeps a reference to it.
    // Empty when it may be read; otherwise what is wrong with it, and nothing
    // may be read.
    QString open(const QByteArray &data);

    Ref root() const { return m_root; }
    std::uint32_t objectCount() const { return static_cast<std::uint32_t>(m_offsets.size()); }

    // None for kNone.
    Type type(Ref ref) const;

    // A key's text as a number: equal numbers for equal texts. As libplist,
    // keys compare up to their first NUL.
    using KeyId = std::uint32_t;
    KeyId keyId(QByteArrayView text) const;
    // The value under a key in a dictionary, or kNone; the first match wins.
    // The few large dictionaries asked last are indexed by key (coders ask
    // most keys of the object they decode).
    Ref dictionaryValue(Ref dictionary, KeyId key) const;
    Ref dictionaryValue(Ref dictionary, QByteArrayView key) const { return dictionaryValue(dictionary, keyId(key)); }
    // Members of an array (or set).
    std::uint64_t memberCount(Ref array) const;
    Ref member(Ref array, std::uint64_t index) const;

    // Scalars, each for an object of its own type.
    bool boolean(Ref ref) const;
    // An integer as the signed number it was written from.
    std::int64_t integer(Ref ref) const;
    double real(Ref ref) const;
    // To the millisecond, in UTC.
    QDateTime date(Ref ref) const;
    // Never null (an empty string is empty, not null).
    QString string(Ref ref) const;
    // Never null.
    QByteArray data(Ref ref) const;
    std::uint64_t uid(Ref ref) const;

private:
    struct Object
    {
        std::uint8_t marker = 0; // high nibble
        std::uint8_t nibble = 0;
        const unsigned char *payload = nullptr; // after the marker and any length
        std::uint64_t length = 0; // strings, data, containers; 0 otherwise
    };
    Object object(Ref ref) const;
    std::uint64_t reference(const Object &container, std::uint64_t index) const;
    // The number of the text of the string object `keyRef`.
    KeyId keyIdOfObject(Ref keyRef) const;

    // A large dictionary's first place (plus one) of each key, by key number.
    struct KeyIndex
    {
        Ref dictionary = kNone;
        std::uint64_t lastUse = 0;
        std::vector<std::uint32_t> places;
    };
    const KeyIndex &keyIndex(Ref dictionary, const Object &dict) const;

    QByteArray m_data; // shares the caller's bytes
    const unsigned char *m_bytes = nullptr;
    std::vector<std::uint32_t> m_offsets;
    std::uint32_t m_refWidth = 0;
    Ref m_root = kNone;
    // Key texts by number, and the number of each key object's text once
    // known (0: not yet asked). Writers store each key text once, so few
    // texts are ever compared.
    mutable QHash<QByteArray, KeyId> m_keyIds;
    mutable std::vector<KeyId> m_keyIdOfObject;
    mutable KeyIndex m_keyIndexes[4];
    mutable std::uint64_t m_keyIndexUses = 0;
};

// The date `seconds` after 2001-01-01 00:00 UTC, to the millisecond, as
// libplist's date fields gave it (whole seconds toward zero and unsigned
// microseconds, rounded to the nearest millisecond).
QDateTime dateTimeFromPlistSeconds(double seconds);

} // namespace plat::keyedarchive
