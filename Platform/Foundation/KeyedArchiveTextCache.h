#pragma once
// A cache in front of a text-keyed table, found by where the text's characters
// lie rather than by hashing them. Private to PlatformFoundation.
//
// Coders pass the same QString objects again and again (static keys, and the
// keys of property bags, which share their characters with those statics), so
// most lookups are answered by one pointer comparison. The cache keeps a copy
// of every text it holds: a text with its own (reference-counted) characters
// stays alive and unchanged, so its address cannot come to hold other text
// while cached; text over characters it does not own (literals, raw data) is
// copied and compared on every hit, so it is always exact.
//
// Thread: used by one thread at a time; not shared.
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <unordered_map>

namespace plat::keyedarchive {

template <class Value> class TextIdentityCache
{
public:
    // The value cached for text, or null.
    const Value *find(const QString &text) const
    {
        const auto found = m_entries.find(text.constData());
        if (found == m_entries.end())
            return nullptr;
        const Entry &entry = found->second;
        if (entry.text.size() != text.size())
            return nullptr;
        if (!entry.pinned && QStringView(entry.text) != QStringView(text))
            return nullptr;
        return &entry.value;
    }

    void insert(const QString &text, const Value &value)
    {
        Entry entry;
        entry.pinned = text.data_ptr().isMutable(); // reference-counted characters, not a literal or raw data
        entry.text = entry.pinned ? text : QString(text.constData(), text.size());
        entry.value = value;
        m_entries.insert_or_assign(text.constData(), std::move(entry));
    }

private:
    struct Entry
    {
        QString text;
        bool pinned = false; // text shares (and keeps alive) the characters of the key
        Value value {};
    };
    std::unordered_map<const QChar *, Entry> m_entries;
};

} // namespace plat::keyedarchive
