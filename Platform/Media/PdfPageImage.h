#pragma once
// The first page of a PDF file as a picture, drawn by Qt PDF over white.
//
// A page is drawn at four times its size in points, but never larger than
// kMaxPixelSide on its longer side nor kMaxPixelCount in all: a page box is
// whatever the file says, and a hostile or odd file (a poster, a 200-inch
// box) must not make us allocate gigabytes for one small picture. The aspect
// ratio is kept; every side is at least one pixel.
//
// Threads: any thread. Qt PDF serialises its own library calls, so two
// threads may draw pages at once; nothing here blocks on the main thread.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PlatformErrorCodes.h"

#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>

namespace plat {

class PLAT_MEDIA_EXPORT PdfPageImage
{
public:
    static constexpr qint64 kCannotOpen = PlatformErrorCode::kPdfCannotOpen;
    static constexpr qint64 kNoPage = PlatformErrorCode::kPdfNoPage;
    static constexpr qint64 kCannotRender = PlatformErrorCode::kPdfCannotRender;

    // Pixels per point of a drawn page before the caps apply.
    static constexpr double kPixelsPerPoint = 4.0;
    static constexpr int kMaxPixelSide = 4096;
    static constexpr qint64 kMaxPixelCount = 4096LL * 3072LL;

    // Page 0 of the file at `path`, opaque (white where the page draws
    // nothing), of pixelSizeForPage() of its size. A null image with *error
    // filled (kPlatformErrorDomain, a code above, the path in
    // kFilePathErrorKey) when the file cannot be read as a PDF, has no page
    // or the page gives no picture.
    static QImage firstPageImage(const QString &path, ErrorPtr *error = nullptr);

    // The pixel size a page of `pointSize` is drawn at: four pixels a point,
    // scaled down to the caps above. Empty for an empty or invalid page.
    static QSize pixelSizeForPage(const QSizeF &pointSize);
};

} // namespace plat
