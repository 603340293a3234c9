#pragma once
// Starting a support request. When the support-ticket program "Vellimor"
// is installed beside the application's executable (the folder
// "Vellimor.app" there, its program "Vellimor.app/Contents/MacOS/Vellimor"),
// it is started with the product's name and versions and, when a window is
// given, a snapshot of that window; otherwise the fallback page that the
// maker's web site names in its support information is opened in the
// browser.
//
// The support information is the property list
// https://<SupportWebSite::host()>/store/support.info.plist, a dictionary
// with "fallbackURL" (the page's address) and "systemProfilerKeys" (the
// keys of the system report lines a support summary keeps). It is fetched
// over https only, off the calling thread (see SupportDataFetcher), and its
// fallback page is opened only when it is an https address on the maker's
// host (SupportWebSite::isAllowedFallbackURL).
//
// Threads: class functions only, no state. kickOffSupportTicket() and the
// snapshot functions belong on the main thread (they draw widgets and open
// pages); the others may run on any thread.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <optional>

class QWidget;

class QLXSHARED_EXPORT Support
{
public:
    static const QString kFallbackURLKey; // "fallbackURL"
    static const QString kSystemProfilerKeysKey; // "systemProfilerKeys"
    static const QString kVellimorBundleName; // "Vellimor.app"
    static const QString kVellimorProgramPath; // "/Contents/MacOS/Vellimor"

    Support() = delete;

    // The view's bounds drawn into an image of their size; a null image for
    // a null view.
    static QImage createImageFromView(QWidget *view);

    // createImageFromView() written as PNG (atomically) to
    // "<desktop folder>/<applicationName>_screenshot.png"; answers the path
    // also when writing failed (the failure is logged).
    static QString snapshotOfView(QWidget *view);

    // The support information fetched from the maker's web site; nullopt with
    // *error when it cannot be fetched or read.
    static std::optional<QVariantMap> supportData(plat::ErrorPtr *error = nullptr);

    // Where the support-ticket program's folder would be: beside the
    // application's executable.
    static QString vellimorBundlePath();
    // Whether that folder exists.
    static bool vellimorIsPresent();

    // The arguments the support-ticket program is started with:
    // "-productName", productName, "-shortVersion", shortVersion,
    // "-longVersion", longVersion and, with a snapshot path,
    // "-imagePath", snapshotPath. Absent values are passed as empty texts.
    static QStringList vellimorArguments(const QString &productName, const QString &shortVersion,
                                         const QString &longVersion, const QString &snapshotPath);

    // Starts a support request (see above). True when the support-ticket
    // program is installed (also when its program file is missing and
    // nothing was started) or when the fallback page was opened; false when
    // the support information could not be fetched, names no acceptable page
    // or the page could not be opened: the caller then opens its own page.
    static bool kickOffSupportTicket(QWidget *window);

    // The lines of a system report that hold one of the support
    // information's "systemProfilerKeys" followed by ": ", each with its
    // leading white space removed and a "\n" after it, in report order (a
    // line that holds two keys appears twice). Empty lines are skipped. The
    // text unchanged when the information has no such keys.
    static QString extractSummaryFrom(const QString &text, const QVariantMap &supportData);
};
