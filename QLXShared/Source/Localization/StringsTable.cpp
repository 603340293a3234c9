#include "QLXShared/Source/Localization/StringsTable.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>

const QString StringsTable::kErrorDomain = QStringLiteral("StringsTableErrorDomain");

namespace {

class Parser
{
public:
    explicit Parser(const QString &text)
        : m_text(text)
    {}

    bool parse(QHash<QString, QString> *entries, QString *problem)
    {
        while (skipSpaceAndComments()) {
            std::optional<QString> key = quoted();
            if (!key)
                return fail(problem, QStringLiteral("a quoted key"));
            skipSpaceAndComments();
            QString value = *key;
            if (peek() == QLatin1Char('=')) {
                ++m_position;
                skipSpaceAndComments();
                std::optional<QString> read = quoted();
                if (!read)
                    return fail(problem, QStringLiteral("a quoted value"));
                value = *read;
                skipSpaceAndComments();
            }
            if (peek() != QLatin1Char(';'))
                return fail(problem, QStringLiteral("';'"));
            ++m_position;
            entries->insert(*key, value);
        }
        return m_problem.isEmpty() || fail(problem, m_problem);
    }

private:
    QChar peek() const { return m_position < m_text.size() ? m_text.at(m_position) : QChar(); }

    bool fail(QString *problem, const QString &expected)
    {
        *problem = QStringLiteral("expected %1 at character %2").arg(expected).arg(m_position);
        return false;
    }

    // Whether text remains after white space and comments.
    bool skipSpaceAndComments()
    {
        while (m_position < m_text.size()) {
            const QChar c = m_text.at(m_position);
            if (c.isSpace()) {
                ++m_position;
            } else if (m_text.mid(m_position, 2) == QLatin1String("//")) {
                const qsizetype end = m_text.indexOf(QLatin1Char('\n'), m_position);
                m_position = end < 0 ? m_text.size() : end + 1;
            } else if (m_text.mid(m_position, 2) == QLatin1String("/*")) {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_position + 2);
                if (end < 0) {
                    m_problem = QStringLiteral("the end of a comment");
                    m_position = m_text.size();
                    return false;
                }
                m_position = end + 2;
            } else {
                return true;
            }
        }
        return false;
    }

    std::optional<QString> quoted()
    {
        if (peek() != QLatin1Char('"'))
            return std::nullopt;
        ++m_position;
        QString result;
        while (m_position < m_text.size()) {
            const QChar c = m_text.at(m_position++);
            if (c == QLatin1Char('"'))
                return result;
            if (c != QLatin1Char('\\')) {
                result.append(c);
                continue;
            }
            if (m_position >= m_text.size())
                return std::nullopt;
            const QChar escaped = m_text.at(m_position++);
            if (escaped == QLatin1Char('n'))
                result.append(QLatin1Char('\n'));
            else if (escaped == QLatin1Char('t'))
                result.append(QLatin1Char('\t'));
            else if (escaped == QLatin1Char('r'))
                result.append(QLatin1Char('\r'));
            else if (escaped == QLatin1Char('U') || escaped == QLatin1Char('u')) {
                bool ok = false;
                const uint code = m_text.mid(m_position, 4).toUInt(&ok, 16);
                if (!ok || m_position + 4 > m_text.size())
                    return std::nullopt;
                result.append(QChar(char16_t(code)));
                m_position += 4;
            } else {
                result.append(escaped);
            }
        }
        return std::nullopt;
    }

    const QString &m_text;
    qsizetype m_position = 0;
    QString m_problem;
};

QString decode(const QByteArray &data)
{
    if (data.startsWith("\xff\xfe") || data.startsWith("\xfe\xff")) {
        QStringDecoder decoder(QStringDecoder::Utf16);
        return decoder.decode(data);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(data);
}

} // namespace

std::shared_ptr<const StringsTable> StringsTable::tableWithData(const QByteArray &data, plat::ErrorPtr *error)
{
    QString text = decode(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    auto table = std::make_shared<StringsTable>();
    QString problem;
    if (!Parser(text).parse(&table->m_entries, &problem)) {
        plat::fail(error, plat::Error::make(kErrorDomain, kSyntaxError,
                                            QStringLiteral("Not a strings table: %1").arg(problem)));
        return nullptr;
    }
    return table;
}

std::shared_ptr<const StringsTable> StringsTable::tableWithContentsOfFile(const QString &path, plat::ErrorPtr *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumFileBytes) {
        plat::fail(error, plat::Error::make(kErrorDomain, kCannotReadError,
                                            QStringLiteral("Cannot read the strings table %1").arg(path)));
        return nullptr;
    }
    return tableWithData(file.readAll(), error);
}

std::optional<QString> StringsTable::stringForKey(const QString &key) const
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd())
        return std::nullopt;
    return *found;
}
