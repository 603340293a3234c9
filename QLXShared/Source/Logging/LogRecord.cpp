#include "QLXShared/Source/Logging/LogRecord.h"

#include <QtCore/QtEndian>

#include <array>

// Layout: a magic byte, four 32-bit integers (level mask, flag, context,
// line), then label, file and function each as a 32-bit length and its
// bytes, then the text up to the end. Integers are little-endian.
namespace {

constexpr char kMagic = '\x1e';

void appendInt(std::string &out, qint32 value)
{
    std::array<char, 4> bytes {};
    qToLittleEndian<qint32>(value, bytes.data());
    out.append(bytes.data(), bytes.size());
}

void appendField(std::string &out, const QByteArray &field)
{
    appendInt(out, qint32(field.size()));
    out.append(field.constData(), size_t(field.size()));
}

class Reader
{
public:
    explicit Reader(std::string_view bytes)
        : m_bytes(bytes)
    {}

    bool readInt(qint32 &value)
    {
        if (m_bytes.size() < 4)
            return false;
        value = qFromLittleEndian<qint32>(m_bytes.data());
        m_bytes.remove_prefix(4);
        return true;
    }

    bool readField(QByteArray &field)
    {
        qint32 length = 0;
        if (!readInt(length) || length < 0 || size_t(length) > m_bytes.size())
            return false;
        field = QByteArray(m_bytes.data(), length);
        m_bytes.remove_prefix(size_t(length));
        return true;
    }

    QByteArray rest() const { return QByteArray(m_bytes.data(), qsizetype(m_bytes.size())); }

private:
    std::string_view m_bytes;
};

} // namespace

std::string LogRecord::encode() const
{
    std::string out;
    out.reserve(size_t(1 + 4 * 7 + queueLabel.size() + file.size() + function.size() + text.size()));
    out.push_back(kMagic);
    appendInt(out, levelMask);
    appendInt(out, flag);
    appendInt(out, context);
    appendInt(out, line);
    appendField(out, queueLabel);
    appendField(out, file);
    appendField(out, function);
    out.append(text.constData(), size_t(text.size()));
    return out;
}

std::optional<LogRecord> LogRecord::decode(std::string_view bytes)
{
    if (bytes.empty() || bytes.front() != kMagic)
        return std::nullopt;
    Reader reader(bytes.substr(1));
    LogRecord record;
    if (!reader.readInt(record.levelMask) || !reader.readInt(record.flag) || !reader.readInt(record.context)
        || !reader.readInt(record.line) || !reader.readField(record.queueLabel) || !reader.readField(record.file)
        || !reader.readField(record.function))
        return std::nullopt;
    record.text = reader.rest();
    return record;
}
