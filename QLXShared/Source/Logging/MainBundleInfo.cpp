#include "QLXShared/Source/Logging/MainBundleInfo.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QXmlStreamReader>

namespace {

// The value of the element the reader stands on (a start element); leaves
// the reader on its end element.
QVariant readValue(QXmlStreamReader &xml)
{
    const QStringView name = xml.name();
    if (name == u"string")
        return xml.readElementText();
    if (name == u"integer")
        return xml.readElementText().trimmed().toLongLong();
    if (name == u"real")
        return xml.readElementText().trimmed().toDouble();
    if (name == u"true" || name == u"false") {
        const bool value = name == u"true";
        xml.skipCurrentElement();
        return value;
    }
    // Dates, data, arrays and dictionaries: present, without a value here.
    xml.skipCurrentElement();
    return QString();
}

QVariantMap readTopDictionary(QXmlStreamReader &xml)
{
    QVariantMap info;
    QString key;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"key") {
            key = xml.readElementText();
            continue;
        }
        if (!key.isEmpty())
            info.insert(key, readValue(xml));
        else
            xml.skipCurrentElement();
        key.clear();
    }
    return info;
}

} // namespace

QString MainBundleInfo::infoPlistPath()
{
    const QFileInfo program(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    if (program.fileName().isEmpty())
        return QString();
    return QDir::cleanPath(program.absolutePath() + QStringLiteral("/../share/") + program.fileName()
                           + QStringLiteral("/Info.plist"));
}

QVariantMap MainBundleInfo::infoDictionary()
{
    const QString path = infoPlistPath();
    return path.isEmpty() ? QVariantMap() : readInfoPlist(path);
}

QVariantMap MainBundleInfo::readInfoPlist(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != u"plist")
        return {};
    if (!xml.readNextStartElement() || xml.name() != u"dict")
        return {};
    QVariantMap info = readTopDictionary(xml);
    if (xml.hasError())
        return {};
    return info;
}
