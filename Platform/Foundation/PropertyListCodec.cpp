#include "Platform/Foundation/PropertyListCodec.h"

#include "Platform/Foundation/VariantNumber.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace plat {

const QString kPropertyListErrorDomain = QStringLiteral("PlatPropertyListErrorDomain");

namespace {

// Deeper nesting than this is refused, so a crafted file cannot exhaust the stack.
constexpr int kMaxDepth = 256;

bool isUnsigned(int typeId)
{
    return typeId == QMetaType::UInt || typeId == QMetaType::ULong || typeId == QMetaType::ULongLong
           || typeId == QMetaType::UShort || typeId == QMetaType::UChar;
}

// Whether XML 1.0 can carry every character of text.
bool isXmlText(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;
            continue;
        }
        if (QChar::isLowSurrogate(c))
            return false;
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

class Writer
{
public:
    Writer(QByteArray *out, ErrorPtr *error)
        : m_xml(out)
        , m_error(error)
    {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(-1); // one tab per level
    }

    bool document(const QVariant &value)
    {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("plist"));
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        if (!write(value, QString(), 0))
            return false;
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
        return true;
    }

private:
    bool refuse(const QString &where, const QString &what)
    {
        const QString place = where.isEmpty() ? QStringLiteral("value") : where;
        return fail(m_error, Error::make(kPropertyListErrorDomain, kPropertyListUnsupportedValueError,
                                         QStringLiteral("%1: %2 has no property-list form").arg(place, what)));
    }

    bool write(const QVariant &value, const QString &where, int depth)
    {
        if (depth > kMaxDepth)
            return refuse(where, QStringLiteral("a value nested this deeply"));
        const int typeId = value.typeId();
        if (typeId == QMetaType::QString)
            return text(QStringLiteral("string"), value.toString(), where);
        if (typeId == QMetaType::Bool) {
            m_xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            return true;
        }
        if (metaTypeIsInteger(typeId))
            return integer(value, where);
        if (typeId == QMetaType::Double || typeId == QMetaType::Float)
            return real(value.toDouble());
        if (typeId == QMetaType::QByteArray) {
            m_xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
            return true;
        }
        if (typeId == QMetaType::QDateTime)
            return date(value.toDateTime(), where);
        if (typeId == QMetaType::QVariantList || typeId == QMetaType::QStringList)
            return array(value.toList(), where, depth);
        if (typeId == QMetaType::QVariantMap)
            return dictionary(value.toMap(), where, depth);
        if (typeId == QMetaType::QVariantHash)
            return dictionary(value.toHash(), where, depth);
        return refuse(where, value.isValid()
                                 ? QStringLiteral("a value of type %1").arg(QString::fromUtf8(value.metaType().name()))
                                 : QStringLiteral("nil"));
    }

    // Writes a text element; carriage returns go as character references so
    // that reading does not turn them into line feeds.
    bool text(const QString &element, const QString &content, const QString &where)
    {
        if (!isXmlText(content))
            return refuse(where, QStringLiteral("a text with a control character"));
        m_xml.writeStartElement(element);
        const QStringList runs = content.split(QLatin1Char('\r'));
        for (qsizetype i = 0; i < runs.size(); ++i) {
            if (i > 0)
                m_xml.writeEntityReference(QStringLiteral("#13"));
            if (!runs[i].isEmpty())
                m_xml.writeCharacters(runs[i]);
        }
        m_xml.writeEndElement();
        return true;
    }

    bool integer(const QVariant &value, const QString &where)
    {
        if (isUnsigned(value.typeId())
            && value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return refuse(where, QStringLiteral("an integer above 2^63-1"));
        m_xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        return true;
    }

    bool real(double number)
    {
        QString text;
        if (std::isnan(number))
            text = QStringLiteral("nan");
        else if (std::isinf(number))
            text = number > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
        else
            text = QString::number(number, 'g', QLocale::FloatingPointShortest);
        m_xml.writeTextElement(QStringLiteral("real"), text);
        return true;
    }

    bool date(const QDateTime &value, const QString &where)
    {
        const QDateTime utc = value.toUTC();
        if (!utc.isValid() || utc.date().year() < 1 || utc.date().year() > 9999)
            return refuse(where, QStringLiteral("a date outside the years 1-9999"));
        const bool whole = utc.time().msec() == 0;
        const QString text = utc.toString(whole ? QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")
                                                : QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
        m_xml.writeTextElement(QStringLiteral("date"), text);
        return true;
    }

    bool array(const QVariantList &list, const QString &where, int depth)
    {
        m_xml.writeStartElement(QStringLiteral("array"));
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!write(list[i], QStringLiteral("%1[%2]").arg(where).arg(i), depth + 1))
                return false;
        }
        m_xml.writeEndElement();
        return true;
    }

    template <class Map> bool dictionary(const Map &map, const QString &where, int depth)
    {
        m_xml.writeStartElement(QStringLiteral("dict"));
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const QString place = where.isEmpty() ? it.key() : where + QLatin1Char('.') + it.key();
            if (!text(QStringLiteral("key"), it.key(), place) || !write(it.value(), place, depth + 1))
                return false;
        }
        m_xml.writeEndElement();
        return true;
    }

    QXmlStreamWriter m_xml;
    ErrorPtr *m_error;
};

class Reader
{
public:
    explicit Reader(const QByteArray &bytes)
        : m_xml(bytes)
    {}

    QVariant document(ErrorPtr *error)
    {
        QVariant value;
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("plist"))
            return failure(error, QStringLiteral("no <plist> element"));
        if (!m_xml.readNextStartElement())
            return failure(error, QStringLiteral("an empty <plist> element"));
        if (!readValue(value, 0))
            return failure(error, m_problem);
        if (m_xml.readNextStartElement())
            return failure(error, QStringLiteral("more than one value in <plist>"));
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            return failure(error, m_xml.errorString());
        return value;
    }

private:
    QVariant failure(ErrorPtr *error, const QString &reason)
    {
        const QString why = m_xml.hasError() ? m_xml.errorString() : reason;
        fail(error, Error::make(
                        kPropertyListErrorDomain, kPropertyListUnreadableError,
                        QStringLiteral("Not a readable property list: %1 (line %2)").arg(why).arg(m_xml.lineNumber())));
        return {};
    }

    bool problem(const QString &text)
    {
        if (m_problem.isEmpty())
            m_problem = text;
        return false;
    }

    bool elementText(QString &text)
    {
        text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        return !m_xml.hasError() || problem(m_xml.errorString());
    }

    bool readValue(QVariant &out, int depth)
    {
        if (depth > kMaxDepth)
            return problem(QStringLiteral("nested too deeply"));
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict"))
            return readDictionary(out, depth);
        if (name == QLatin1String("array"))
            return readArray(out, depth);
        QString text;
        if (!elementText(text))
            return false;
        if (name == QLatin1String("string")) {
            out = text;
            return true;
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            out = name == QLatin1String("true");
            return text.trimmed().isEmpty() || problem(QStringLiteral("text inside <%1/>").arg(name));
        }
        if (name == QLatin1String("integer"))
            return readInteger(text.trimmed(), out);
        if (name == QLatin1String("real"))
            return readReal(text.trimmed(), out);
        if (name == QLatin1String("date"))
            return readDate(text.trimmed(), out);
        if (name == QLatin1String("data"))
            return readData(text, out);
        return problem(QStringLiteral("an unknown element <%1>").arg(name));
    }

    bool readInteger(const QString &text, QVariant &out)
    {
        bool ok = false;
        const qlonglong number = text.toLongLong(&ok);
        out = number;
        return ok || problem(QStringLiteral("\"%1\" is not an integer").arg(text));
    }

    bool readReal(const QString &text, QVariant &out)
    {
        const QString lower = text.toLower();
        if (lower == QLatin1String("nan")) {
            out = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (lower == QLatin1String("+infinity") || lower == QLatin1String("infinity") || lower == QLatin1String("inf")
            || lower == QLatin1String("+inf")) {
            out = std::numeric_limits<double>::infinity();
            return true;
        }
        if (lower == QLatin1String("-infinity") || lower == QLatin1String("-inf")) {
            out = -std::numeric_limits<double>::infinity();
            return true;
        }
        bool ok = false;
        out = text.toDouble(&ok);
        return ok || problem(QStringLiteral("\"%1\" is not a number").arg(text));
    }

    bool readDate(const QString &text, QVariant &out)
    {
        QDateTime date;
        if (text.endsWith(QLatin1Char('Z')))
            date = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!date.isValid())
            return problem(QStringLiteral("\"%1\" is not a date").arg(text));
        out = date.toUTC();
        return true;
    }

    bool readData(const QString &text, QVariant &out)
    {
        QByteArray base64 = text.toLatin1();
        base64.replace(' ', QByteArray())
            .replace('\n', QByteArray())
            .replace('\t', QByteArray())
            .replace('\r', QByteArray());
        const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        out = decoded.decoded;
        return decoded || problem(QStringLiteral("data that is not base64"));
    }

    bool readArray(QVariant &out, int depth)
    {
        QVariantList list;
        while (m_xml.readNextStartElement()) {
            QVariant item;
            if (!readValue(item, depth + 1))
                return false;
            list.append(item);
        }
        out = list;
        return !m_xml.hasError() || problem(m_xml.errorString());
    }

    bool readDictionary(QVariant &out, int depth)
    {
        QVariantMap map;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("key"))
                return problem(QStringLiteral("<%1> where a <key> belongs").arg(m_xml.name()));
            QString key;
            if (!elementText(key))
                return false;
            if (!m_xml.readNextStartElement())
                return problem(QStringLiteral("the key \"%1\" has no value").arg(key));
            QVariant value;
            if (!readValue(value, depth + 1))
                return false;
            map.insert(key, value);
        }
        out = map;
        return !m_xml.hasError() || problem(m_xml.errorString());
    }

    QXmlStreamReader m_xml;
    QString m_problem;
};

} // namespace

bool PropertyListCodec::check(const QVariant &value, const QString &where, ErrorPtr *error)
{
    QByteArray scratch;
    Writer writer(&scratch, error);
    if (where.isEmpty())
        return writer.document(value);
    // Name the places below `where` as paths under it.
    return writer.document(QVariantMap {{where, value}});
}

QByteArray PropertyListCodec::encode(const QVariant &value, ErrorPtr *error)
{
    QByteArray bytes;
    Writer writer(&bytes, error);
    if (!writer.document(value))
        return {};
    return bytes;
}

QVariant PropertyListCodec::decode(const QByteArray &bytes, ErrorPtr *error) { return Reader(bytes).document(error); }

} // namespace plat
