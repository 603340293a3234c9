#include "Utilities/Categories/AttributedStringHyperlink.h"

namespace AttributedStringHyperlink {

QString hyperlinkFromString(const QString &text, const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return text.toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\" style=\"color: blue; text-decoration: underline;\">%2</a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace AttributedStringHyperlink
