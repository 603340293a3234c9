#pragma once
// The maker's web site as the support request reaches it: its host is a
// setting ("QLXSupportWebSiteHost", registered with the site's current host
// as default), pages are fetched and opened over https only, and an address
// that came from the site (the fallback page) is opened only when it is an
// https address on that same host.
//
// Threads: stateless; any thread (the settings store is thread-safe).
#include "QLXSharedExport.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace plat {
class UserDefaults;
}

class QLXSHARED_EXPORT SupportWebSite
{
public:
    static const QString kHostKey; // "QLXSupportWebSiteHost"
    static const QString kDefaultHost; // "www.vortiq-kelvane.example"
    static const QString kSupportDataPath; // "/store/support.info.plist"

    SupportWebSite() = delete;

    // Registers kDefaultHost under kHostKey in the settings store.
    static void registerDefaults(plat::UserDefaults &settings);
    // The host the settings name (registering the default first); the
    // standard settings store when none is given.
    static QString host();
    static QString host(plat::UserDefaults &settings);

    // Whether the text is a plain host name or address: no scheme, user,
    // port, path or other characters that would change where a request goes.
    static bool isValidHost(const QString &host);

    // https://<host>/store/support.info.plist; an empty QUrl for an invalid host.
    static QUrl supportDataURL(const QString &host);

    // Whether an address may be opened as the fallback page: https, on the
    // host (letter case aside), with no user name or password and the
    // standard port.
    static bool isAllowedFallbackURL(const QUrl &url, const QString &host);
};
