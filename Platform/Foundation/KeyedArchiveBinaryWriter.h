#pragma once
// A property-list tree held in flat tables and written as a binary property
// list ("bplist00"). Private to PlatformFoundation: the keyed archiver builds
// its archive here.
//
// The output is byte for byte what libplist 2.2's plist_to_bin() writes for
// the same tree: objects in depth-first order (a dictionary's key before its
// value), scalars other than data written once per distinct value (keys and
// strings apart, reals and dates by their bits), containers and data always
// on their own, the smallest reference and offset sizes (three bytes
// included), and the root first. The same tree can
// be handed to libplist (toLibplist()) to check that, and to compare speeds.
//
// Threads: used by one thread at a time; not shared.
#include "Platform/Foundation/KeyedArchivePlist.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <limits>
#include <vector>

namespace plat::keyedarchive {

class BinaryPlistBuilder
{
public:
    enum class Type : std::uint8_t { Bool, Integer, Real, Date, Uid, String, Data, Dict, Array };

    // A value: a scalar with its payload, or a container by its index.
    struct Value
    {
        Type type = Type::Bool;
        std::uint64_t payload = 0;
    };

    BinaryPlistBuilder();

    static Value boolean(bool value) { return {Type::Bool, value ? 1u : 0u}; }
    static Value integer(std::uint64_t value) { return {Type::Integer, value}; }
    static Value real(double value);
    // A date from whole seconds and microseconds since 2001-01-01, as libplist
    // makes it.
    static Value date(std::int32_t seconds, std::int32_t microseconds);
    static Value uid(std::uint64_t value) { return {Type::Uid, value}; }
    // text must hold no NUL character.
    Value string(const QString &text) { return {Type::String, stringId(text)}; }
    Value string(const char *latin1) { return string(QString::fromLatin1(latin1)); }
    // Each call makes a node of its own: place the value once.
    Value data(const QByteArray &bytes);
    Value newDict();
    Value newArray();

    // The id of a key's text (kept, so a key used again costs one lookup).
    std::uint32_t keyId(const QString &key) { return stringId(key); }
    std::uint32_t keyId(const char *latin1) { return stringId(QString::fromLatin1(latin1)); }

    // Sets key in dict: a key already there keeps its place and takes the new value.
    void set(Value dict, std::uint32_t key, Value value);
    void append(Value array, Value value);
    std::size_t count(Value container) const;

    // The binary property list of the tree under root.
    QByteArray write(Value root) const;
    // The same tree as libplist nodes (the caller owns them).
    plist_t toLibplist(Value root) const;

private:
    struct Text
    {
        QByteArray utf8;
        bool ascii = true;
    };
    struct Container
    {
        bool dict = false;
        std::vector<std::uint32_t> keys; // dictionaries only, beside values
        std::vector<Value> values;
    };

    std::uint32_t stringId(const QString &text);
    // The place (plus one) of each key of the large dictionary `dict` in
    // m_keyPlaces, 0 for keys it does not hold: made for one dictionary at a
    // time (an archive fills its objects one after another).
    std::vector<std::uint32_t> &keyPlacesOf(std::size_t dict);

    QHash<QString, std::uint32_t> m_stringIds;
    std::vector<Text> m_texts;
    std::vector<QByteArray> m_datas;
    std::vector<Container> m_containers;
    std::vector<std::uint32_t> m_keyPlaces; // by key id
    std::size_t m_keyPlacesOwner = std::numeric_limits<std::size_t>::max(); // the dictionary m_keyPlaces describes
};

} // namespace plat::keyedarchive
