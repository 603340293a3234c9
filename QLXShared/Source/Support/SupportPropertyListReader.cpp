#include "QLXShared/Source/Support/SupportPropertyListReader.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QXmlStreamReader>

const QString SupportPropertyListReader::kErrorDomain = QStringLiteral("SupportPropertyListErrorDomain");

namespace {

constexpr int kMaximumDepth = 32;

class Reader
{
public:
    explicit Reader(const QByteArray &bytes)
        : m_xml(bytes)
    {}

    std::optional<QVariantMap> readTop()
    {
        if (!m_xml.readNextStartElement() || m_xml.name() != u"plist")
            return failed(QStringLiteral("it is not a property list"));
        if (!m_xml.readNextStartElement() || m_xml.name() != u"dict")
            return failed(QStringLiteral("its top level is not a dictionary"));
        std::optional<QVariant> top = readValue(0);
        if (!top)
            return std::nullopt;
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            return failed(m_xml.errorString());
        return top->toMap();
    }

    const QString &problem() const { return m_problem; }

private:
    std::nullopt_t failed(const QString &problem)
    {
        if (m_problem.isEmpty())
            m_problem = m_xml.hasError() ? m_xml.errorString() : problem;
        return std::nullopt;
    }

    // The value of the element the reader stands on; leaves it on its end.
    std::optional<QVariant> readValue(int depth)
    {
        if (depth > kMaximumDepth)
            return failed(QStringLiteral("it is nested too deeply"));
        const QStringView name = m_xml.name();
        if (name == u"dict")
            return readDictionary(depth);
        if (name == u"array")
            return readArray(depth);
        if (name == u"true" || name == u"false") {
            const bool value = name == u"true";
            m_xml.skipCurrentElement();
            return QVariant(value);
        }
        if (name == u"string" || name == u"date" || name == u"data")
            return readText();
        if (name == u"integer" || name == u"real")
            return readNumber(name == u"integer");
        return failed(plat::format("it holds an unknown element <%@>", name.toString()));
    }

    std::optional<QVariant> readText()
    {
        const QString text = m_xml.readElementText();
        if (m_xml.hasError())
            return failed(m_xml.errorString());
        return QVariant(text);
    }

    std::optional<QVariant> readNumber(bool integer)
    {
        const QString text = m_xml.readElementText().trimmed();
        bool ok = false;
        const QVariant value = integer ? QVariant(text.toLongLong(&ok)) : QVariant(text.toDouble(&ok));
        if (!ok)
            return failed(plat::format("\"%@\" is not a number", text));
        return value;
    }

    std::optional<QVariant> readArray(int depth)
    {
        QVariantList list;
        while (m_xml.readNextStartElement()) {
            std::optional<QVariant> item = readValue(depth + 1);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        if (m_xml.hasError())
            return failed(m_xml.errorString());
        return QVariant(list);
    }

    std::optional<QVariant> readDictionary(int depth)
    {
        QVariantMap map;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"key")
                return failed(QStringLiteral("a dictionary value has no key"));
            const QString key = m_xml.readElementText();
            if (!m_xml.readNextStartElement())
                return failed(plat::format("the key \"%@\" has no value", key));
            std::optional<QVariant> value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            map.insert(key, *value);
        }
        if (m_xml.hasError())
            return failed(m_xml.errorString());
        return QVariant(map);
    }

    QXmlStreamReader m_xml;
    QString m_problem;
};

} // namespace

std::optional<QVariantMap> SupportPropertyListReader::readDictionary(const QByteArray &bytes, plat::ErrorPtr *error)
{
    Reader reader(bytes);
    std::optional<QVariantMap> dictionary = reader.readTop();
    if (!dictionary)
        plat::fail(error,
                   plat::Error::make(kErrorDomain, kUnreadableError,
                                     plat::format("The support information cannot be read: %@.", reader.problem())));
    return dictionary;
}
