#pragma once
// Addresses of the application's own schemes ("qlx", "zephro") that the
// desktop hands to the program, typically a browser's sign-in redirect, and
// files opened with it. The desktop file declares the schemes and the movie
// types and starts the program with the addresses and files; the running
// instance owns one bus name, and a second start hands everything over to it
// and ends. The running instance gives addresses to the one registered
// address handler and files to the one registered files handler (a later
// registration replaces an earlier one). Both are outside input: the address
// handler decides whether an address is expected; files are passed on only
// as absolute paths of existing regular files.
//
// Threads: main thread; addresses and files from the bus arrive on the main
// thread.
#include "PlatformNetworkExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>

namespace plat {

class PLAT_NETWORK_EXPORT UrlSchemeEvents
{
public:
    using Handler = std::function<void(const QUrl &url)>;
    using FilesHandler = std::function<void(const QStringList &paths)>;
    // A command line sorted: files (absolute paths), addresses of our
    // schemes, and everything else (refused). "-key value" pairs (settings
    // and the toolkit's options) and "--…" switches are skipped.
    struct LaunchArguments
    {
        QStringList files;
        QList<QUrl> addresses;
        QStringList refused;
    };

    static const QString kServiceName; // "com.quillobrantex.VortiqKelvane.UrlEvents"
    static const QString kObjectPath; // "/UrlEvents"
    static const QString kInterface; // "com.quillobrantex.VortiqKelvane.UrlEvents"

    UrlSchemeEvents() = delete;

    // Replaces the handler; returns a token identifying this registration.
    static quint64 setHandler(Handler handler);
    // Removes the handler when the token is still the registration in force.
    static void clearHandler(quint64 token);
    // Hands the address to the handler; false when there is none or the
    // address is not of one of our schemes.
    static bool deliver(const QUrl &url);
    static bool isOwnScheme(const QUrl &url);

    // The running instance: owns the bus name and receives forwarded addresses.
    static bool listenOnSessionBus(ErrorPtr *error = nullptr);
    // A second instance: hands the address to the running one. True when the
    // running instance received it (whether or not it was expected there);
    // false when no instance listens or the address is not of our schemes.
    static bool forwardToRunningInstance(const QUrl &url, ErrorPtr *error = nullptr);

    // Files: the handler of the running instance, delivery (false when there
    // is no handler or no path is an existing regular file; the others are
    // dropped; an empty list reaches the handler: a second start without
    // files brings the running instance forward) and hand-over from a
    // second instance.
    static quint64 setFilesHandler(FilesHandler handler);
    static void clearFilesHandler(quint64 token);
    static bool deliverFiles(const QStringList &paths);
    static bool forwardFilesToRunningInstance(const QStringList &paths, ErrorPtr *error = nullptr);
    // Whether another process owns the bus name now (false without a bus).
    static bool isInstanceRunning();
    // Gives up the bus name (for tests and the end of the run).
    static void stopListening();
    // Sorts the arguments after the program's name; relative file names are
    // taken from `workingDirectory`; file addresses become paths.
    static LaunchArguments sortLaunchArguments(const QStringList &arguments, const QString &workingDirectory);
};

} // namespace plat
