#pragma once
// Addresses of the application's own schemes ("qlx", "zephro") that the
// desktop hands to the program, typically a browser's sign-in redirect. The
// desktop file declares the schemes and starts the program with the address;
// a second instance forwards it over the session bus to the running one,
// which gives it to the one registered handler (a later registration
// replaces an earlier one). The handler decides whether the address is
// expected: it is outside input.
//
// Threads: main thread; addresses from the bus arrive on the main thread.
#include "PlatformNetworkExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

namespace plat {

class PLAT_NETWORK_EXPORT UrlSchemeEvents
{
public:
    using Handler = std::function<void(const QUrl &url)>;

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
};

} // namespace plat
