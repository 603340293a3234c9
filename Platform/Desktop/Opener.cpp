#include "Platform/Desktop/Opener.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrlQuery>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtGui/QDesktopServices>

namespace plat {

const QString Opener::kErrorDomain = QStringLiteral("plat.Opener");
const QString DesktopOpener::kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString DesktopOpener::kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

namespace {

std::mutex g_sharedLock; // guards g_shared
std::shared_ptr<Opener> g_shared;

QStringList existingFiles(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!path.isEmpty() && info.exists())
            files.append(info.absoluteFilePath());
    }
    return files;
}

bool setOpenerError(ErrorPtr *error, const QString &description)
{
    if (error)
        *error = Error::make(Opener::kErrorDomain, Opener::kCannotOpenWithApplication, description);
    return false;
}

// The general escapes of a desktop-entry string value.
QString unescapeDesktopValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        default: // "\\" and escapes of the Exec quoting, kept for the split
            if (next != QLatin1Char('\\'))
                out.append(c);
            out.append(next);
            break;
        }
    }
    return out;
}

// The keys of the "[Desktop Entry]" group (localised keys left out).
std::optional<QHash<QString, QString>> readDesktopEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QHash<QString, QString> keys;
    bool inEntry = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (key.contains(QLatin1Char('[')) || keys.contains(key))
            continue;
        keys.insert(key, unescapeDesktopValue(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

// The Exec line split by the desktop-entry quoting rules; nullopt for an
// unterminated quote or a bad escape inside quotes.
std::optional<QStringList> splitExecLine(const QString &line)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\')) {
                if (i + 1 == line.size())
                    return std::nullopt;
                const QChar next = line.at(++i);
                if (!QStringLiteral("\"`$\\").contains(next))
                    return std::nullopt;
                current.append(next);
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('"'))
            quoted = true;
        else
            current.append(c);
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    return arguments;
}

} // namespace

Opener::~Opener() = default;

std::shared_ptr<Opener> Opener::shared()
{
    std::lock_guard lock(g_sharedLock);
    if (!g_shared)
        g_shared = std::make_shared<DesktopOpener>();
    return g_shared;
}

void Opener::setShared(std::shared_ptr<Opener> opener)
{
    std::shared_ptr<Opener> previous;
    std::lock_guard lock(g_sharedLock);
    previous.swap(g_shared); // released after the lock
    g_shared = std::move(opener);
}

bool Opener::isBrowsable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool Opener::isMailLink(const QUrl &url)
{
    // The address is the path ("mailto:a@b") or a "to" field ("mailto:?to=a@b").
    return url.isValid() && url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0
           && (!url.path().isEmpty() || !QUrlQuery(url).queryItemValue(QStringLiteral("to")).isEmpty());
}

QString Opener::desktopEntryPath(const QString &application)
{
    if (application.isEmpty())
        return {};
    const QFileInfo direct(application);
    if (direct.isAbsolute())
        return direct.isFile() ? direct.absoluteFilePath() : QString();
    if (application.contains(QLatin1Char('/')))
        return {};
    const QString fileName = application.endsWith(QLatin1String(".desktop")) ? application
                                                                             : application + QStringLiteral(".desktop");
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, fileName);
}

std::optional<QStringList> Opener::commandForDesktopEntry(const QString &entryPath, const QString &filePath,
                                                          ErrorPtr *error)
{
    const auto keys = readDesktopEntry(entryPath);
    if (!keys) {
        setOpenerError(error, QStringLiteral("Cannot read the desktop entry %1").arg(entryPath));
        return std::nullopt;
    }
    if (keys->value(QStringLiteral("Type")) != QLatin1String("Application")) {
        setOpenerError(error, QStringLiteral("The desktop entry %1 is not an application").arg(entryPath));
        return std::nullopt;
    }
    const auto split = splitExecLine(keys->value(QStringLiteral("Exec")));
    if (!split || split->isEmpty()) {
        setOpenerError(error, QStringLiteral("The desktop entry %1 has no usable Exec line").arg(entryPath));
        return std::nullopt;
    }
    const QString fileUrl = QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded);
    QStringList command;
    bool fileGiven = false;
    for (const QString &argument : *split) {
        if (argument == QLatin1String("%F") || argument == QLatin1String("%U")) {
            command.append(argument == QLatin1String("%F") ? filePath : fileUrl);
            fileGiven = true;
            continue;
        }
        if (argument == QLatin1String("%i")) {
            const QString icon = keys->value(QStringLiteral("Icon"));
            if (!icon.isEmpty())
                command << QStringLiteral("--icon") << icon;
            continue;
        }
        QString expanded;
        bool onlyRemovedCodes = !argument.isEmpty();
        for (qsizetype i = 0; i < argument.size(); ++i) {
            const QChar c = argument.at(i);
            if (c != QLatin1Char('%')) {
                expanded.append(c);
                onlyRemovedCodes = false;
                continue;
            }
            if (i + 1 == argument.size()) {
                setOpenerError(error, QStringLiteral("The desktop entry %1 has a malformed Exec line").arg(entryPath));
                return std::nullopt;
            }
            const QChar code = argument.at(++i);
            switch (code.unicode()) {
            case 'f':
                expanded.append(filePath);
                fileGiven = true;
                onlyRemovedCodes = false;
                break;
            case 'u':
                expanded.append(fileUrl);
                fileGiven = true;
                onlyRemovedCodes = false;
                break;
            case 'c':
                expanded.append(keys->value(QStringLiteral("Name")));
                onlyRemovedCodes = false;
                break;
            case 'k':
                expanded.append(entryPath);
                onlyRemovedCodes = false;
                break;
            case '%':
                expanded.append(QLatin1Char('%'));
                onlyRemovedCodes = false;
                break;
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm': break; // deprecated: removed
            default:
                setOpenerError(error, QStringLiteral("The desktop entry %1 has a malformed Exec line").arg(entryPath));
                return std::nullopt;
            }
        }
        if (!onlyRemovedCodes)
            command.append(expanded);
    }
    if (command.isEmpty()) {
        setOpenerError(error, QStringLiteral("The desktop entry %1 has no usable Exec line").arg(entryPath));
        return std::nullopt;
    }
    if (!fileGiven)
        command.append(filePath);
    return command;
}

bool DesktopOpener::openFile(const QString &path)
{
    if (existingFiles({path}).isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool DesktopOpener::revealInFileManager(const QStringList &paths)
{
    const QStringList files = existingFiles(paths);
    if (files.isEmpty())
        return false;
    QStringList uris;
    for (const QString &file : files)
        uris.append(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    const QString folder = QFileInfo(files.front()).absolutePath();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher *done) {
        if (done->isError()) // no file manager on the bus: show the folder at least
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        done->deleteLater();
    });
    return true;
}

bool DesktopOpener::openInBrowser(const QUrl &url) { return isBrowsable(url) && QDesktopServices::openUrl(url); }

bool DesktopOpener::openMailLink(const QUrl &url) { return isMailLink(url) && QDesktopServices::openUrl(url); }

bool DesktopOpener::openFileWithApplication(const QString &path, const QString &application, ErrorPtr *error)
{
    const QStringList files = existingFiles({path});
    if (files.isEmpty())
        return setOpenerError(error, QStringLiteral("There is no file %1 to open").arg(path));
    const QString entry = desktopEntryPath(application);
    if (entry.isEmpty())
        return setOpenerError(error, QStringLiteral("There is no application %1").arg(application));
    const auto command = commandForDesktopEntry(entry, files.front(), error);
    if (!command)
        return false;
    QString program = command->front();
    if (!QFileInfo(program).isAbsolute())
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return setOpenerError(error,
                              QStringLiteral("The program %1 of %2 cannot be found").arg(command->front(), entry));
    if (!QProcess::startDetached(program, command->mid(1)))
        return setOpenerError(error, QStringLiteral("The program %1 of %2 did not start").arg(program, entry));
    return true;
}

bool RecordingOpener::openFile(const QString &path)
{
    std::lock_guard lock(m_lock);
    m_requests.push_back({Kind::OpenFile, {path}, {}, {}});
    return !existingFiles({path}).isEmpty();
}

bool RecordingOpener::revealInFileManager(const QStringList &paths)
{
    std::lock_guard lock(m_lock);
    m_requests.push_back({Kind::Reveal, paths, {}, {}});
    return !existingFiles(paths).isEmpty();
}

bool RecordingOpener::openInBrowser(const QUrl &url)
{
    std::lock_guard lock(m_lock);
    m_requests.push_back({Kind::Browse, {}, url, {}});
    return isBrowsable(url);
}

bool RecordingOpener::openMailLink(const QUrl &url)
{
    std::lock_guard lock(m_lock);
    m_requests.push_back({Kind::Mail, {}, url, {}});
    return isMailLink(url);
}

bool RecordingOpener::openFileWithApplication(const QString &path, const QString &application, ErrorPtr *error)
{
    bool refuses;
    {
        std::lock_guard lock(m_lock);
        m_requests.push_back({Kind::OpenWith, {path}, {}, application});
        refuses = m_refusesApplications;
    }
    if (existingFiles({path}).isEmpty())
        return setOpenerError(error, QStringLiteral("There is no file %1 to open").arg(path));
    if (refuses)
        return setOpenerError(error, QStringLiteral("The program of %1 did not start").arg(application));
    return true;
}

void RecordingOpener::setRefusesApplications(bool refuses)
{
    std::lock_guard lock(m_lock);
    m_refusesApplications = refuses;
}

std::vector<RecordingOpener::Request> RecordingOpener::requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

void RecordingOpener::clear()
{
    std::lock_guard lock(m_lock);
    m_requests.clear();
}

} // namespace plat
