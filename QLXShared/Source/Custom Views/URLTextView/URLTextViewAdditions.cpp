#include "QLXShared/Source/Custom Views/URLTextView/URLTextViewAdditions.h"

#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

namespace URLTextViewAdditions {

const QString kSiteTriggerWord = QStringLiteral("VortiqKelvane");
const QString kSiteHomePage = QStringLiteral("http://www.vortiq-kelvane.example/");
const QString kSupportAddress = QStringLiteral("support@vortiq-kelvane.example");

namespace {

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isUriCharacter(QChar c)
{
    static const QString kAllowed = QStringLiteral("-._~:/?#@!$&'()*+,;=");
    if (c.unicode() > 0x7f)
        return false;
    return c.isLetterOrNumber() || kAllowed.contains(c);
}

// "scheme:" with a letter first, then letters, digits, + - or .
bool hasScheme(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 1 || text.at(0).unicode() > 0x7f || !text.at(0).isLetter())
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = text.at(i);
        if (c.unicode() > 0x7f
            || !(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

// Well-formed as a URL reference: a scheme and only URL characters.
std::optional<QString> urlFromString(const QString &text)
{
    if (!hasScheme(text))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            if (i + 2 >= text.size() || !isHexDigit(text.at(i + 1)) || !isHexDigit(text.at(i + 2)))
                return std::nullopt;
            i += 2;
        } else if (!isUriCharacter(c)) {
            return std::nullopt;
        }
    }
    return text;
}

void markLink(QTextDocument *document, int start, int length, const QString &url, const QColor &color)
{
    QTextCursor cursor(document);
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(url);
    format.setFontUnderline(true);
    format.setForeground(color);
    cursor.mergeCharFormat(format);
}

} // namespace

std::optional<QString> findURL(const QString &word)
{
    if (word.contains(QLatin1String("://")))
        return urlFromString(word);
    if (word.startsWith(QLatin1String("www.")))
        return urlFromString(QStringLiteral("http://") + word);
    if (word.startsWith(QLatin1String("ftp.")))
        return urlFromString(QStringLiteral("ftp://") + word);
    if (word.startsWith(QLatin1String("gopher.")))
        return urlFromString(QStringLiteral("gopher://") + word);
    if (word.startsWith(QLatin1String("mailto:")) || word.startsWith(QLatin1String("nap:")))
        return urlFromString(word);
    if (word == kSiteTriggerWord)
        return urlFromString(kSiteHomePage);
    if (word == kSupportAddress)
        return urlFromString(QStringLiteral("mailto:") + word);
    return std::nullopt;
}

void detectURLs(QTextDocument *document, const QColor &linkColor)
{
    if (!document)
        return;
    // Document positions, paragraph separators included (they end words).
    const int end = document->characterCount();
    int position = 0;
    while (position < end) {
        while (position < end && document->characterAt(position).isSpace())
            ++position;
        const int start = position;
        QString word;
        while (position < end && !document->characterAt(position).isSpace())
            word.append(document->characterAt(position++));
        if (word.isEmpty())
            continue;
        if (const std::optional<QString> url = findURL(word))
            markLink(document, start, position - start, *url, linkColor);
    }
}

} // namespace URLTextViewAdditions
