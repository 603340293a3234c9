#pragma once
// Stand-alone checks and utilities every subsystem reaches for: the running
// system's version, the dark appearance, rectangle conversions and centring,
// rounding to multiples of 32, waking the displays, writing PNG files, the
// volume of a file and the writable-folder check.
//
// Geometry is desktop geometry (points, origin at the bottom-left of the
// primary display, y up) unless a function says otherwise.
//
// Threads: class functions only. The one cached value, the system version, is
// made once (thread-safe) and kept for the life of the process. Functions that
// touch widgets, screens, the pointer or show alerts belong on the main
// thread; wakeUpIfASleep() must not run there (it may wait up to 15 s).
#include "QLXSharedExport.h"

#include "QLXShared/Source/Utils/ShortRect.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <memory>

class QImage;
class QObject;
class QUrl;
class QWidget;
class Version;

class QLXSHARED_EXPORT Utils
{
public:
    Utils() = delete;

    // Name of the plat::Exception writeCGImage() throws.
    static const QString kAssertionFailureName; // "AssertionFailure"
    // The probe file checkThatFolderIsWritable() creates and removes.
    static const QString kFolderProbeFileName; // ".qlx.temp.file.check"

    // The last path component of a UTF-8 path; empty for null.
    static QString filenameFromCString(const char *utf8Path);

    // The desktop prefers a dark appearance (the settings portal's
    // "org.freedesktop.appearance" "color-scheme" is 1) and the system
    // version isYosemiteOrAbove. False when the preference cannot be read.
    // The preference is kept up to date from the portal's change signal
    // (plat::DesktopAppearance): asking makes no bus call once it is known.
    static bool isDarkYosemite();

    // The system version the version gates test. Every gate takes the path of
    // the newest platform release the system knows, so this is 10.15.0 on
    // every machine; reports name the real distribution themselves. The same
    // object on every call.
    static std::shared_ptr<const Version> systemVersion();

    // Both kinds of rectangle are QRectF here: the same rectangle back.
    static QRectF nsRectToCGRect(QRectF rect);
    static QRectF cgRectToNSRect(QRectF rect);

    // Write "[Rect] <label>  top,left,right,bottom", "[NSRect] <label>
    // x,y,width,height" and "[CGRect] <label>  x,y,width,height" (six
    // decimals) to the console.
    static void dumpRect(const QString &label, const QLXShortRect &rect);
    static void dumpRectNSRect(const QString &label, QRectF rect);
    static void dumpRectCGRect(const QString &label, QRectF rect);

    // The rectangle moved so its centre is at the point (whole points), kept
    // within 0 ... (size of the union of all screens - its size). The size stays.
    static QRectF centreAroundScreenPoint(QRectF rect, QPointF point);

    // A rectangle centred on the mouse pointer whose size is the rectangle's
    // divided by the scale (whole parts), floored to whole points. The
    // rectangle's origin is not used.
    static QRectF getScaledRect(QRectF rect, float scale);

    // The rectangle (in the widget's own coordinates) converted to its
    // window, floored to whole points (NSFloorIntegralRect), and converted
    // back; the zero rectangle for a null widget.
    static QRectF integralizeAndFloorForView(QRectF rect, const QWidget *view);
    // The same with the smallest whole-point rectangle that contains it (an
    // empty rectangle gives the zero rectangle).
    static QRectF integralizeForView(QRectF rect, const QWidget *view);

    // The device-pixel ratio of a QWidget, QWindow or QScreen (1 for other
    // objects); null means the main screen (1 without screens).
    static double scaleFactor(const QObject *windowOrScreen);

    // Fits a size into bounds: a size that fits keeps its size and is centred
    // (offsets truncated to whole points), factor 1; a larger size is scaled
    // down with its aspect ratio kept to fill one extent and centred on the
    // other, factor = the scale used. The available area is (bounds width -
    // bounds x) x (bounds height - bounds y); the result is placed relative
    // to the bounds' origin in both cases. reductionFactor may be null.
    static QRectF center(QSizeF size, QRectF bounds, double *reductionFactor = nullptr);

    // The largest rectangle of the size's aspect ratio centred in the
    // rectangle (not rounded).
    static QRectF centerSizeWithinRect(QSizeF size, QRectF rect);

    // Wakes sleeping displays. With force: declares user activity once.
    // Otherwise, when no display is on, repeatedly moves the pointer and
    // declares user activity until one is, for at most about 15 s. Blocks its
    // caller meanwhile: do not call on the main thread.
    static void wakeUpIfASleep(bool force);

    // Writes the image as one PNG file at the file location (a temporary file
    // renamed into place). Throws plat::Exception kAssertionFailureName for a
    // null image, a location that is not a local file, a destination that
    // cannot be created and a write that does not finish.
    static void writeCGImage(const QImage &image, const QUrl &destinationFileUrl);

    // The width's whole part rounded up to a multiple of 32; when that changes
    // the width, the height follows the old aspect ratio (whole part).
    static QSizeF roundSizeWidthUpToMultipleOf32(QSizeF size);
    // Both coordinates' whole parts rounded up to multiples of 32.
    static QPointF roundPointUpToMultipleOf32(QPointF point);
    // The x coordinate likewise; y unchanged.
    static QPointF roundWithOfPointUpToMultipleOf32(QPointF point);

    // The name of the volume holding the folder that contains the location
    // (its label, else its mount point); an empty string with *error when it
    // cannot be read.
    static QString volumeNameForURL(const QUrl &fileUrl, plat::ErrorPtr *error = nullptr);

    // Whether files can be made in the folder: an existing folder is probed by
    // creating and removing kFolderProbeFileName. A missing folder answers
    // false, also when `create` made it just now (a later call tests it).
    // With showErrorAlert, failures are shown in an alert (main thread).
    static bool checkThatFolderIsWritable(const QString &folderPath, bool create, bool showErrorAlert);

    // The folder for autosaved information. The desktop names none, so this
    // is the home folder.
    static QString autosaveInformationFolderPath();
};
