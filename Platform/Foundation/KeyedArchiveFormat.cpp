#include "Platform/Foundation/KeyedArchiveFormat.h"

#include <QtCore/QLocale>
#include <QtCore/QStringView>

namespace plat::keyedarchive {

namespace {

QString number(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

QString pair(double first, double second) { return QStringLiteral("{%1, %2}").arg(number(first), number(second)); }

// A cursor over the text forms: "{" number "," number "}" and the nested
// rectangle form.
class TextReader
{
public:
    explicit TextReader(QStringView text)
        : m_text(text)
    {}

    bool expect(QChar c)
    {
        skipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    std::optional<double> readNumber()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != u',' && m_text[m_pos] != u'}' && m_text[m_pos] != u'{'
               && !m_text[m_pos].isSpace())
            ++m_pos;
        bool ok = false;
        const double value = QLocale::c().toDouble(m_text.mid(start, m_pos - start), &ok);
        if (!ok)
            return std::nullopt;
        return value;
    }

    std::optional<std::pair<double, double>> readPair()
    {
        if (!expect(u'{'))
            return std::nullopt;
        const auto first = readNumber();
        if (!first || !expect(u','))
            return std::nullopt;
        const auto second = readNumber();
        if (!second || !expect(u'}'))
            return std::nullopt;
        return std::pair {*first, *second};
    }

    bool atEnd()
    {
        skipBlanks();
        return m_pos == m_text.size();
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

std::optional<std::pair<double, double>> pairFromString(const QString &text)
{
    TextReader reader(text);
    const auto values = reader.readPair();
    if (!values || !reader.atEnd())
        return std::nullopt;
    return values;
}

} // namespace

QString exceptionText(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

QString escapedKey(const QString &key) { return key.startsWith(u'$') ? QLatin1Char('$') + key : key; }

QString stringFromPoint(const QPointF &point) { return pair(point.x(), point.y()); }

QString stringFromSize(const QSizeF &size) { return pair(size.width(), size.height()); }

QString stringFromRect(const QRectF &rect)
{
    return QStringLiteral("{%1, %2}").arg(pair(rect.x(), rect.y()), pair(rect.width(), rect.height()));
}

std::optional<QPointF> pointFromString(const QString &text)
{
    const auto values = pairFromString(text);
    if (!values)
        return std::nullopt;
    return QPointF(values->first, values->second);
}

std::optional<QSizeF> sizeFromString(const QString &text)
{
    const auto values = pairFromString(text);
    if (!values)
        return std::nullopt;
    return QSizeF(values->first, values->second);
}

std::optional<QRectF> rectFromString(const QString &text)
{
    TextReader reader(text);
    if (!reader.expect(u'{'))
        return std::nullopt;
    const auto origin = reader.readPair();
    if (!origin || !reader.expect(u','))
        return std::nullopt;
    const auto size = reader.readPair();
    if (!size || !reader.expect(u'}') || !reader.atEnd())
        return std::nullopt;
    return QRectF(origin->first, origin->second, size->first, size->second);
}

} // namespace plat::keyedarchive
