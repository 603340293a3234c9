#pragma once
// Binary property lists written byte by byte for the keyed-archive tests.
#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <utility>

namespace archivetest {

// Writes binary property lists object by object, with 2-byte offsets and
// references, so tests can make files no regular writer would.
class RawPlist
{
public:
    explicit RawPlist(int refWidth = 2)
        : m_refWidth(refWidth)
    {}

    int add(const QByteArray &object)
    {
        m_objects.append(object);
        return static_cast<int>(m_objects.size() - 1);
    }

    // Replaces an object added before.
    void set(int index, const QByteArray &object) { m_objects[index] = object; }

    QByteArray ref(qint64 index) const { return bigEndian(index, m_refWidth); }

    QByteArray array(const QList<int> &members, int marker = 0xA) const
    {
        QByteArray bytes = header(marker, members.size());
        for (int member : members)
            bytes += ref(member);
        return bytes;
    }

    QByteArray dict(const QList<std::pair<int, int>> &keysAndValues) const
    {
        QByteArray bytes = header(0xD, keysAndValues.size());
        for (const auto &entry : keysAndValues)
            bytes += ref(entry.first);
        for (const auto &entry : keysAndValues)
            bytes += ref(entry.second);
        return bytes;
    }

    // A UID of `width` bytes.
    static QByteArray uid(qint64 value, int width = 1) { return char(0x80 | (width - 1)) + bigEndian(value, width); }

    // Big-endian UTF-16 code units, written as they are (stray surrogates too).
    static QByteArray utf16(const QList<char16_t> &units)
    {
        QByteArray bytes = header(0x6, units.size());
        for (char16_t unit : units)
            bytes += bigEndian(unit, 2);
        return bytes;
    }

    static QByteArray ascii(const QByteArray &text) { return header(0x5, text.size()) + text; }

    static QByteArray header(int marker, qsizetype length)
    {
        QByteArray bytes;
        if (length < 15) {
            bytes.append(char((marker << 4) | int(length)));
        } else {
            bytes.append(char((marker << 4) | 0xF));
            bytes.append(char(0x11));
            bytes += bigEndian(length, 2);
        }
        return bytes;
    }

    QByteArray build(int root, int offsetWidth = 4, qint64 objectCount = -1) const
    {
        QByteArray data("bplist00");
        QList<qsizetype> offsets;
        for (const QByteArray &object : m_objects) {
            offsets.append(data.size());
            data += object;
        }
        const qsizetype tableOffset = data.size();
        for (qsizetype offset : offsets)
            data += bigEndian(offset, offsetWidth);
        QByteArray trailer(6, '\0');
        trailer.append(char(offsetWidth));
        trailer.append(char(m_refWidth));
        trailer += bigEndian(objectCount < 0 ? m_objects.size() : objectCount, 8);
        trailer += bigEndian(root, 8);
        trailer += bigEndian(tableOffset, 8);
        return data + trailer;
    }

    static QByteArray bigEndian(qint64 value, int width)
    {
        QByteArray bytes(width, '\0');
        for (int i = width - 1; i >= 0; --i, value >>= 8)
            bytes[i] = char(value & 0xFF);
        return bytes;
    }

private:
    int m_refWidth;
    QList<QByteArray> m_objects;
};

} // namespace archivetest
