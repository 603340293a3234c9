#pragma once
// Opens help pages and mail links in the desktop's default programs, and
// nothing else: web pages only over https (an http address is opened as
// https), mailto links as they are. Any other kind of address (files,
// scripts, programs' own schemes) is refused, so an address that came from
// outside can never start something on this machine.
//
// Threads: stateless; call on the main thread (the desktop services of Qt live
// there).
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

class QLXSHARED_EXPORT HelpPageOpener
{
public:
    static const QString kErrorDomain; // "HelpPageOpenerErrorDomain"
    enum ErrorCode : qint64 {
        kRefusedAddressError = 1, // not a well-formed web page or mail link
        kOpenFailedError = 2, // the desktop could not open it
    };

    HelpPageOpener() = delete;

    // The address that would be opened: the https form of a web page with a
    // host and no user name or password, a mailto link with an address; an
    // empty QUrl for anything else.
    static QUrl safeURL(const QUrl &url);

    // Opens safeURL(url). False with *error when it is refused or the desktop
    // cannot open it.
    static bool openURL(const QUrl &url, plat::ErrorPtr *error = nullptr);
};
