#include "Platform/Bundle/Bundle.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QXmlStreamReader>

#include <optional>
#include <utility>

namespace plat {

const QString Bundle::kNameKey = QStringLiteral("CFBundleName");
const QString Bundle::kExecutableKey = QStringLiteral("CFBundleExecutable");
const QString Bundle::kIdentifierKey = QStringLiteral("CFBundleIdentifier");
const QString Bundle::kShortVersionKey = QStringLiteral("CFBundleShortVersionString");
const QString Bundle::kVersionKey = QStringLiteral("CFBundleVersion");
const QString Bundle::kInfoFileName = QStringLiteral("Info.plist");

namespace bundle_detail {

// The running program's file, also before any application object exists.
QString runningExecutablePath()
{
    QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // A program replaced on disk while it runs is reported with this suffix.
    const QLatin1String deleted(" (deleted)");
    if (path.endsWith(deleted) && !QFileInfo::exists(path))
        path.chop(deleted.size());
    return path;
}

// The value of the element the reader stands on (a start element); leaves
// the reader on its end element.
QVariant readInfoValue(QXmlStreamReader &xml)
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

QVariantMap readTopInfoDictionary(QXmlStreamReader &xml)
{
    QVariantMap info;
    QString key;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"key") {
            key = xml.readElementText();
            continue;
        }
        if (!key.isEmpty())
            info.insert(key, readInfoValue(xml));
        else
            xml.skipCurrentElement();
        key.clear();
    }
    return info;
}

std::optional<QVariantMap> tryReadInfoFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != u"plist")
        return std::nullopt;
    if (!xml.readNextStartElement() || xml.name() != u"dict")
        return std::nullopt;
    QVariantMap info = readTopInfoDictionary(xml);
    if (xml.hasError())
        return std::nullopt;
    return info;
}

// A per-user folder of the application, named after the bundle.
QString perUserFolderIn(const QString &base, QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = Bundle::builtInInfoDictionary().value(Bundle::kNameKey).toString();
    return base + QLatin1Char('/') + name;
}

QString perUserFolder(QStandardPaths::StandardLocation location, QString name)
{
    return perUserFolderIn(QStandardPaths::writableLocation(location), std::move(name));
}

} // namespace bundle_detail

const Bundle &Bundle::main()
{
    // Never destroyed: libraries may ask while the process exits.
    static const Bundle *const running = new Bundle(bundle_detail::runningExecutablePath());
    return *running;
}

Bundle::Bundle(const QString &executablePath)
    : m_executablePath(executablePath)
    , m_info(builtInInfoDictionary())
{
    // Resources are found beside the real program, not beside a link to it.
    const QString real = QFileInfo(executablePath).canonicalFilePath();
    if (!real.isEmpty())
        m_executablePath = real;
    if (!m_executablePath.isEmpty()) {
        m_resourcePath = QDir::cleanPath(QFileInfo(m_executablePath).absolutePath() + QStringLiteral("/../")
                                         + builtInResourceFolder());
    }
    const QString path = infoFilePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const std::optional<QVariantMap> fromFile = bundle_detail::tryReadInfoFile(path);
    if (fromFile)
        m_info.insert(*fromFile);
    else
        qWarning().noquote()
            << QStringLiteral("The info file %1 cannot be read; the built-in values are used").arg(path);
}

QString Bundle::executableFolder() const
{
    return m_executablePath.isEmpty() ? QString() : QFileInfo(m_executablePath).absolutePath();
}

QString Bundle::pathForResource(const QString &relativePath) const
{
    if (m_resourcePath.isEmpty() || relativePath.isEmpty())
        return {};
    const QString path = QDir::cleanPath(m_resourcePath + QLatin1Char('/') + relativePath);
    // Only what is inside the resource folder.
    if (!path.startsWith(m_resourcePath + QLatin1Char('/')))
        return {};
    return QFileInfo::exists(path) ? path : QString();
}

QString Bundle::pathForAuxiliaryExecutable(const QString &name) const
{
    const QString folder = executableFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

QString Bundle::infoFilePath() const
{
    return m_resourcePath.isEmpty() ? QString() : m_resourcePath + QLatin1Char('/') + kInfoFileName;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString &key) const { return m_info.value(key); }

QString Bundle::name() const { return m_info.value(kNameKey).toString(); }

QString Bundle::executableName() const { return m_info.value(kExecutableKey).toString(); }

QString Bundle::identifier() const { return m_info.value(kIdentifierKey).toString(); }

QString Bundle::shortVersion() const { return m_info.value(kShortVersionKey).toString(); }

QString Bundle::version() const { return m_info.value(kVersionKey).toString(); }

QString Bundle::applicationSupportFolder() const
{
    return bundle_detail::perUserFolder(QStandardPaths::GenericDataLocation, name());
}

QString Bundle::settingsFolder() const
{
    return bundle_detail::perUserFolder(QStandardPaths::GenericConfigLocation, name());
}

QString Bundle::cachesFolder() const
{
    return bundle_detail::perUserFolder(QStandardPaths::GenericCacheLocation, name());
}

QString Bundle::stateFolder() const
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return bundle_detail::perUserFolderIn(base, name());
}

QVariantMap Bundle::readInfoFile(const QString &path)
{
    return bundle_detail::tryReadInfoFile(path).value_or(QVariantMap());
}

} // namespace plat
