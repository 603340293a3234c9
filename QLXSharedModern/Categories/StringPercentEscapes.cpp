#include "QLXSharedModern/Categories/StringPercentEscapes.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringEncoder>

namespace StringPercentEscapes {

QString stringByAddingPercentEscapesProperlyUsingEncoding(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    const QByteArray bytes = encoder.encode(text);
    return QString::fromLatin1(bytes.toPercentEncoding());
}

} // namespace StringPercentEscapes
