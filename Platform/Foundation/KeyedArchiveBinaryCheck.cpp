#include "Platform/Foundation/KeyedArchiveBinaryCheck.h"

#include "Platform/Foundation/KeyedArchiveBinaryLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace plat::keyedarchive {

namespace {

using namespace bplist;

// Seconds a date may lie from the reference date: what libplist's 32-bit
// date fields can hold.
constexpr double kMaxDateSeconds = 2147483647.0;

// Bookkeeping cost of one node of libplist's tree, on top of its payload.
constexpr std::uint64_t kNodeOverheadBytes = 64;

// Offsets, references and UIDs take 1 to 8 bytes (libplist itself writes 3
// when there are more than 65535 objects).
bool isValidWidth(std::uint64_t width) { return width >= 1 && width <= 8; }

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

struct ObjectInfo
{
    std::uint8_t marker = 0;
    std::uint64_t refsOffset = 0; // where a container's references start
    std::uint64_t refCount = 0; // references (a dictionary: keys then values)
    std::uint64_t keyCount = 0; // leading references that must be strings
    std::uint64_t payloadBytes = 0;
};

class Checker
{
public:
    explicit Checker(const QByteArray &data)
        : m_bytes(reinterpret_cast<const unsigned char *>(data.constData()))
        , m_size(static_cast<std::uint64_t>(data.size()))
    {}

    QString run(std::vector<std::uint32_t> *offsets)
    {
        if (!readTrailer())
            return m_problem;
        if (!walk())
            return m_problem;
        if (offsets)
            offsets->swap(m_offsets);
        return QString();
    }

private:
    bool problem(const QString &text)
    {
        m_problem = text;
        return false;
    }

    bool readTrailer()
    {
        if (m_size < kMagicSize + kTrailerSize)
            return problem(QStringLiteral("the data is too short to be a binary property list"));
        if (m_size > std::numeric_limits<std::uint32_t>::max())
            return problem(QStringLiteral("the data is too large"));
        if (std::memcmp(m_bytes, kMagic, kMagicSize) != 0)
            return problem(QStringLiteral("the data is not a binary property list"));
        const unsigned char *trailer = m_bytes + m_size - kTrailerSize;
        m_offsetWidth = trailer[6];
        m_refWidth = trailer[7];
        m_objectCount = readUnsigned(trailer + 8, 8);
        m_rootIndex = readUnsigned(trailer + 16, 8);
        m_offsetTable = readUnsigned(trailer + 24, 8);
        m_objectsEnd = m_offsetTable;

        if (!isValidWidth(m_offsetWidth) || !isValidWidth(m_refWidth))
            return problem(QStringLiteral("the property list's trailer is damaged (field widths)"));
        if (m_objectCount == 0 || m_objectCount > m_size || m_rootIndex >= m_objectCount)
            return problem(QStringLiteral("the property list's trailer is damaged (object count)"));
        const std::uint64_t tableEnd = m_size - kTrailerSize;
        if (m_offsetTable < kMagicSize + 1 || m_offsetTable > tableEnd
            || m_objectCount > (tableEnd - m_offsetTable) / m_offsetWidth)
            return problem(QStringLiteral("the property list's offset table lies outside the data"));
        // Read once. An offset beyond 32 bits lies outside the data (no
        // larger data is accepted) and is kept as the largest 32-bit one.
        m_offsets.resize(m_objectCount);
        const unsigned char *table = m_bytes + m_offsetTable;
        for (std::uint64_t i = 0; i < m_objectCount; ++i) {
            const std::uint64_t offset = readUnsigned(table + i * m_offsetWidth, m_offsetWidth);
            m_offsets[i] = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(offset, std::numeric_limits<std::uint32_t>::max()));
        }
        return true;
    }

    // The length of a variable-size object: the marker's low nibble, or an
    // integer object following the marker when the nibble is 0xF.
    bool readLength(std::uint64_t &pos, std::uint8_t nibble, std::uint64_t &length)
    {
        if (nibble != 0xF) {
            length = nibble;
            return true;
        }
        if (pos >= m_objectsEnd)
            return problem(QStringLiteral("an object's length lies outside the data"));
        const std::uint8_t sizeMarker = m_bytes[pos++];
        const std::uint64_t width = std::uint64_t(1) << (sizeMarker & 0x0F);
        if ((sizeMarker >> 4) != kInteger || width > 8 || pos + width > m_objectsEnd)
            return problem(QStringLiteral("an object's length is damaged"));
        length = readUnsigned(m_bytes + pos, width);
        pos += width;
        return true;
    }

    bool needBytes(std::uint64_t pos, std::uint64_t count)
    {
        if (count > m_objectsEnd || pos > m_objectsEnd - count)
            return problem(QStringLiteral("an object runs past the end of the data"));
        return true;
    }

    bool parseObject(std::uint64_t index, ObjectInfo &info)
    {
        const std::uint64_t offset = m_offsets[index];
        if (offset < kMagicSize || offset >= m_objectsEnd)
            return problem(QStringLiteral("an object offset lies outside the data"));
        const std::uint8_t marker = m_bytes[offset];
        const std::uint8_t nibble = marker & 0x0F;
        std::uint64_t pos = offset + 1;
        info = ObjectInfo();
        info.marker = marker >> 4;

        switch (info.marker) {
        case kSimple:
            if (nibble != 0x8 && nibble != 0x9)
                return problem(QStringLiteral("the property list holds an unsupported simple value"));
            return true;
        case kInteger:
            if (nibble > 4)
                return problem(QStringLiteral("an integer has an unsupported size"));
            return needBytes(pos, std::uint64_t(1) << nibble);
        case kReal:
            if (nibble != 2 && nibble != 3)
                return problem(QStringLiteral("a real number has an unsupported size"));
            return needBytes(pos, std::uint64_t(1) << nibble);
        case kDate: return checkDate(pos, nibble);
        case kUid:
            if (!isValidWidth(nibble + 1u))
                return problem(QStringLiteral("a UID has an unsupported size"));
            return needBytes(pos, nibble + 1u);
        case kData:
        case kAsciiString:
        case kUnicodeString: return parseScalarRun(pos, nibble, info);
        case kArray:
        case kSet:
        case kDictionary: return parseContainer(pos, nibble, info);
        default: return problem(QStringLiteral("the property list holds an unknown kind of object"));
        }
    }

    bool checkDate(std::uint64_t pos, std::uint8_t nibble)
    {
        if (nibble != 3 || !needBytes(pos, 8))
            return problem(QStringLiteral("a date is damaged"));
        const std::uint64_t raw = readUnsigned(m_bytes + pos, 8);
        double seconds = 0;
        std::memcpy(&seconds, &raw, sizeof seconds);
        if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxDateSeconds)
            return problem(QStringLiteral("a date lies outside the supported range"));
        return true;
    }

    bool parseScalarRun(std::uint64_t pos, std::uint8_t nibble, ObjectInfo &info)
    {
        std::uint64_t length = 0;
        if (!readLength(pos, nibble, length))
            return false;
        if (length > m_size)
            return problem(QStringLiteral("an object is longer than the data"));
        std::uint64_t bytes = length;
        info.payloadBytes = length + 1;
        if (info.marker == kUnicodeString) {
            if (length == 0)
                return problem(QStringLiteral("a UTF-16 string is empty"));
            bytes = length * 2;
            info.payloadBytes = 4 * (length + 1); // what its UTF-8 copy may take
        }
        if (!needBytes(pos, bytes))
            return false;
        // ASCII string objects hold ASCII only: writers put any text with a
        // byte above 0x7F in a UTF-16 object. Such bytes would reach libplist
        // as text in no known encoding.
        if (info.marker == kAsciiString) {
            for (std::uint64_t i = 0; i < length; ++i) {
                if (m_bytes[pos + i] > 0x7F)
                    return problem(QStringLiteral("an ASCII string holds a byte above 0x7F"));
            }
        }
        return true;
    }

    bool parseContainer(std::uint64_t pos, std::uint8_t nibble, ObjectInfo &info)
    {
        std::uint64_t length = 0;
        if (!readLength(pos, nibble, length))
            return false;
        const std::uint64_t refs = info.marker == kDictionary ? 2 : 1;
        if (length > m_size / (refs * m_refWidth))
            return problem(QStringLiteral("a collection is longer than the data"));
        info.refsOffset = pos;
        info.refCount = length * refs;
        info.keyCount = info.marker == kDictionary ? length : 0;
        return needBytes(pos, info.refCount * m_refWidth);
    }

    std::uint64_t childAt(const ObjectInfo &info, std::uint64_t i) const
    {
        return readUnsigned(m_bytes + info.refsOffset + i * m_refWidth, m_refWidth);
    }

    enum State : std::uint8_t { kUnseen, kOpen, kDone };

    // An object's place in the walk and, once done, the tree under it.
    struct Totals
    {
        std::uint64_t nodes = 0;
        std::uint64_t bytes = 0;
        std::uint32_t depth = 0;
        State state = kUnseen;
    };

    struct Frame
    {
        std::uint64_t index;
        ObjectInfo info;
        std::uint64_t cursor;
        Totals children; // of the references read so far, each counted once per reference
    };

    static void addChild(Frame &frame, const Totals &child)
    {
        frame.children.depth = std::max(frame.children.depth, child.depth);
        frame.children.nodes = saturatingAdd(frame.children.nodes, child.nodes);
        frame.children.bytes = saturatingAdd(frame.children.bytes, child.bytes);
    }

    // Depth-first over the objects reachable from the root, without recursion:
    // each object is parsed once, loops are refused, and the size of the tree
    // libplist will build (every reference expanded) is added up bottom-up:
    // a reference to a finished object adds its totals when it is read, one
    // to a new object when that object is finished. Each reference is read
    // once.
    bool walk()
    {
        m_totals.assign(m_objectCount, Totals());
        std::vector<Frame> stack;
        if (!push(stack, m_rootIndex))
            return false;
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.cursor == frame.info.refCount) {
                if (!finish(frame))
                    return false;
                const Totals &finished = m_totals[frame.index];
                stack.pop_back();
                if (!stack.empty())
                    addChild(stack.back(), finished); // the object that referred to it
                continue;
            }
            const std::uint64_t position = frame.cursor++;
            const bool mustBeString = position < frame.info.keyCount;
            const std::uint64_t child = childAt(frame.info, position);
            if (child >= m_objectCount)
                return problem(QStringLiteral("a reference points past the last object"));
            const Totals &seen = m_totals[child];
            if (seen.state == kOpen)
                return problem(QStringLiteral("the property list's references form a loop"));
            if (mustBeString && !isStringObject(child))
                return false;
            if (seen.state == kDone)
                addChild(frame, seen);
            else if (!push(stack, child)) // `frame` is not used after this: push() may move it
                return false;
        }
        return checkTotals();
    }

    bool push(std::vector<Frame> &stack, std::uint64_t index)
    {
        if (stack.size() >= static_cast<std::size_t>(kMaxPropertyListDepth))
            return problem(QStringLiteral("the property list is nested too deeply"));
        Frame frame {index, {}, 0, {}};
        if (!parseObject(index, frame.info))
            return false;
        m_totals[index].state = kOpen;
        m_referenceCount = saturatingAdd(m_referenceCount, frame.info.refCount);
        stack.push_back(frame);
        return true;
    }

    bool isStringObject(std::uint64_t index)
    {
        const std::uint64_t offset = m_offsets[index];
        if (offset < kMagicSize || offset >= m_objectsEnd)
            return problem(QStringLiteral("an object offset lies outside the data"));
        const std::uint8_t marker = m_bytes[offset] >> 4;
        return marker == kAsciiString || marker == kUnicodeString
               || problem(QStringLiteral("a dictionary key is not a string"));
    }

    // Saturating sums of non-negative numbers do not depend on their order.
    bool finish(const Frame &frame)
    {
        const std::uint32_t depth = frame.children.depth;
        if (depth + 1 > static_cast<std::uint32_t>(kMaxPropertyListDepth))
            return problem(QStringLiteral("the property list is nested too deeply"));
        Totals &totals = m_totals[frame.index];
        totals.depth = depth + 1;
        totals.nodes = saturatingAdd(1, frame.children.nodes);
        totals.bytes = saturatingAdd(saturatingAdd(frame.info.payloadBytes, kNodeOverheadBytes), frame.children.bytes);
        totals.state = kDone;
        return true;
    }

    // A tree as large as the references it holds is what any writer makes;
    // sharing containers between several parents multiplies it, which is
    // accepted only within a small factor of the file's own size.
    bool checkTotals()
    {
        const std::uint64_t maxNodes = saturatingAdd(saturatingAdd(m_referenceCount, 1) * 2, 1024);
        const std::uint64_t maxBytes = saturatingAdd(m_size * 16, std::uint64_t(1) << 20)
                                       + maxNodes * kNodeOverheadBytes;
        if (m_totals[m_rootIndex].nodes > maxNodes || m_totals[m_rootIndex].bytes > maxBytes)
            return problem(QStringLiteral("the property list expands far beyond its size"));
        return true;
    }

    const unsigned char *m_bytes;
    std::uint64_t m_size;
    std::uint64_t m_offsetWidth = 0;
    std::uint64_t m_refWidth = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_rootIndex = 0;
    std::uint64_t m_offsetTable = 0;
    std::uint64_t m_objectsEnd = 0;
    std::uint64_t m_referenceCount = 0;
    std::vector<std::uint32_t> m_offsets; // by object
    std::vector<Totals> m_totals; // by object
    QString m_problem;
};

} // namespace

QString checkBinaryPropertyList(const QByteArray &data, std::vector<std::uint32_t> *offsets)
{
    return Checker(data).run(offsets);
}

} // namespace plat::keyedarchive
