#include "Platform/Network/UrlSchemeEvents.h"

#include "Platform/Foundation/Format.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QObject>

#include <mutex>

namespace plat {

const QString UrlSchemeEvents::kServiceName = QStringLiteral("com.quillobrantex.VortiqKelvane.UrlEvents");
const QString UrlSchemeEvents::kObjectPath = QStringLiteral("/UrlEvents");
const QString UrlSchemeEvents::kInterface = QStringLiteral("com.quillobrantex.VortiqKelvane.UrlEvents");

namespace {

struct Registration
{
    std::mutex lock;
    quint64 token = 0;
    UrlSchemeEvents::Handler handler; // guarded by lock
    quint64 filesToken = 0;
    UrlSchemeEvents::FilesHandler filesHandler; // guarded by lock
};

Registration &registration()
{
    static Registration shared;
    return shared;
}

// The bus object: one method, OpenURL(s).
class UrlEventsAdaptor : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillobrantex.VortiqKelvane.UrlEvents")
public:
    using QObject::QObject;
public Q_SLOTS:
    bool OpenURL(const QString &address) { return UrlSchemeEvents::deliver(QUrl(address, QUrl::StrictMode)); }
    bool OpenFiles(const QStringList &paths) { return UrlSchemeEvents::deliverFiles(paths); }
};

} // namespace

quint64 UrlSchemeEvents::setHandler(Handler handler)
{
    auto &shared = registration();
    std::lock_guard guard(shared.lock);
    shared.handler = std::move(handler);
    return ++shared.token;
}

void UrlSchemeEvents::clearHandler(quint64 token)
{
    auto &shared = registration();
    std::lock_guard guard(shared.lock);
    if (shared.token == token)
        shared.handler = nullptr;
}

bool UrlSchemeEvents::isOwnScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("qlx") || scheme == QLatin1String("zephro"));
}

bool UrlSchemeEvents::deliver(const QUrl &url)
{
    if (!isOwnScheme(url))
        return false;
    Handler handler;
    {
        auto &shared = registration();
        std::lock_guard guard(shared.lock);
        handler = shared.handler;
    }
    // Called outside the lock: the handler may register a new handler.
    if (!handler)
        return false;
    handler(url);
    return true;
}

bool UrlSchemeEvents::listenOnSessionBus(ErrorPtr *error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    static UrlEventsAdaptor *adaptor = new UrlEventsAdaptor();
    if (!bus.isConnected() || !bus.registerObject(kObjectPath, adaptor, QDBusConnection::ExportAllSlots)
        || !bus.registerService(kServiceName)) {
        if (error)
            *error = Error::make(
                QStringLiteral("plat.UrlSchemeEvents"), 1,
                plat::format("Cannot take the bus name %@: %@", kServiceName, bus.lastError().message()));
        return false;
    }
    return true;
}

bool UrlSchemeEvents::forwardToRunningInstance(const QUrl &url, ErrorPtr *error)
{
    if (!isOwnScheme(url)) {
        if (error)
            *error = Error::make(QStringLiteral("plat.UrlSchemeEvents"), 2,
                                 QStringLiteral("Not an address of the application's schemes"));
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface,
                                                       QStringLiteral("OpenURL"));
    call << url.toString(QUrl::FullyEncoded);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    // The running instance answering is enough: whether the address was
    // expected (a sign-in pending) is for it to decide, not for the sender.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (error)
            *error = Error::make(
                QStringLiteral("plat.UrlSchemeEvents"), 3,
                plat::format("The running instance did not take the address: %@", reply.errorMessage()));
        return false;
    }
    return true;
}

quint64 UrlSchemeEvents::setFilesHandler(FilesHandler handler)
{
    auto &shared = registration();
    std::lock_guard guard(shared.lock);
    shared.filesHandler = std::move(handler);
    return ++shared.filesToken;
}

void UrlSchemeEvents::clearFilesHandler(quint64 token)
{
    auto &shared = registration();
    std::lock_guard guard(shared.lock);
    if (shared.filesToken == token)
        shared.filesHandler = nullptr;
}

bool UrlSchemeEvents::deliverFiles(const QStringList &paths)
{
    // Only absolute paths of files that exist are passed on; no paths at all
    // asks the running instance to come forward.
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isAbsolute() && info.isFile())
            files << QDir::cleanPath(info.absoluteFilePath());
    }
    if (files.isEmpty() && !paths.isEmpty())
        return false;
    FilesHandler handler;
    {
        auto &shared = registration();
        std::lock_guard guard(shared.lock);
        handler = shared.filesHandler;
    }
    if (!handler)
        return false;
    handler(files);
    return true;
}

bool UrlSchemeEvents::forwardFilesToRunningInstance(const QStringList &paths, ErrorPtr *error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface,
                                                       QStringLiteral("OpenFiles"));
    call << paths;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toBool() != true) {
        if (error)
            *error = Error::make(QStringLiteral("plat.UrlSchemeEvents"), 4,
                                 plat::format("The running instance did not take the files: %@",
                                              reply.type() == QDBusMessage::ReplyMessage
                                                  ? QStringLiteral("none of them is a file it can open")
                                                  : reply.errorMessage()));
        return false;
    }
    return true;
}

bool UrlSchemeEvents::isInstanceRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(kServiceName);
    return owner.isValid() && !owner.value().isEmpty() && owner.value() != bus.baseService();
}

void UrlSchemeEvents::stopListening()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.unregisterService(kServiceName);
    bus.unregisterObject(kObjectPath);
}

UrlSchemeEvents::LaunchArguments UrlSchemeEvents::sortLaunchArguments(const QStringList &arguments,
                                                                      const QString &workingDirectory)
{
    LaunchArguments sorted;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument.isEmpty())
            continue;
        if (argument.startsWith(QLatin1String("--")))
            continue;
        if (argument.startsWith(QLatin1Char('-'))) {
            // A setting or toolkit option and its value.
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1Char('-')))
                ++i;
            continue;
        }
        const QUrl url(argument, QUrl::TolerantMode);
        if (url.isValid() && isOwnScheme(url)) {
            sorted.addresses << url;
            continue;
        }
        QString path;
        if (url.isValid() && url.isLocalFile())
            path = url.toLocalFile();
        else if (url.scheme().isEmpty() || QFileInfo(argument).isAbsolute())
            path = QDir(workingDirectory).absoluteFilePath(argument);
        const QFileInfo info(path);
        if (!path.isEmpty() && info.isFile())
            sorted.files << QDir::cleanPath(info.absoluteFilePath());
        else
            sorted.refused << argument;
    }
    return sorted;
}

} // namespace plat

#include "UrlSchemeEvents.moc"
