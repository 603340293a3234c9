#pragma once
// Opens links that came from text or bindings in the desktop's default
// programs, and only web pages (http, https, with a host) and mail links
// (mailto, with an address). Any other address (files, scripts, other
// schemes) is refused, so a link in a text can never start something else
// on this machine.
//
// Links go to the desktop through plat::Opener::shared(), so tests record
// them instead of opening them.
//
// Threads: stateless; main thread (the desktop opener lives there).
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

class QLXSHARED_EXPORT SafeLinkOpener
{
public:
    static const QString kErrorDomain; // "SafeLinkOpenerErrorDomain"
    enum ErrorCode : qint64 {
        kRefusedLinkError = 1, // not an http, https or mailto link
        kOpenFailedError = 2, // the desktop could not open it
    };

    SafeLinkOpener() = delete;

    static bool isOpenable(const QUrl &url);
    // Opens the link; false with *error (and a warning in the log) when it is
    // refused or the desktop cannot open it.
    static bool openLink(const QUrl &url, plat::ErrorPtr *error = nullptr);
};
