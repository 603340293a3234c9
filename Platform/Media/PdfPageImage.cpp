#include "Platform/Media/PdfPageImage.h"

#include "Platform/Foundation/Format.h"

#include <QtGui/QPainter>
#include <QtPdf/QPdfDocument>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

ErrorPtr pdfError(qint64 code, const QString &path, const QString &description)
{
    QVariantMap userInfo;
    userInfo.insert(kLocalizedDescriptionKey, description);
    userInfo.insert(kFilePathErrorKey, path);
    return Error::make(kPlatformErrorDomain, code, userInfo);
}

QString reasonFor(QPdfDocument::Error status)
{
    switch (status) {
    case QPdfDocument::Error::FileNotFound: return QStringLiteral("the file does not exist");
    case QPdfDocument::Error::InvalidFileFormat: return QStringLiteral("the file is not a readable PDF document");
    case QPdfDocument::Error::IncorrectPassword: return QStringLiteral("the document is locked with a password");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("the document's security scheme is not supported");
    case QPdfDocument::Error::DataNotYetAvailable: return QStringLiteral("the document could not be read in full");
    default: return QStringLiteral("the document could not be read");
    }
}

} // namespace

QSize PdfPageImage::pixelSizeForPage(const QSizeF &pointSize)
{
    if (!pointSize.isValid() || pointSize.isEmpty() || !std::isfinite(pointSize.width())
        || !std::isfinite(pointSize.height()))
        return {};
    const double width = pointSize.width() * kPixelsPerPoint;
    const double height = pointSize.height() * kPixelsPerPoint;
    double scale = std::min(1.0, kMaxPixelSide / std::max(width, height));
    scale = std::min(scale, std::sqrt(static_cast<double>(kMaxPixelCount) / (width * height)));
    const auto side = [scale](double length) {
        return static_cast<int>(std::clamp(std::floor(length * scale), 1.0, static_cast<double>(kMaxPixelSide)));
    };
    return {side(width), side(height)};
}

QImage PdfPageImage::firstPageImage(const QString &path, ErrorPtr *error)
{
    QPdfDocument document;
    const QPdfDocument::Error status = document.load(path);
    if (status != QPdfDocument::Error::None) {
        fail(error, pdfError(kCannotOpen, path,
                             plat::format("Cannot open the PDF document \"%@\": %@", path, reasonFor(status))));
        return {};
    }
    if (document.pageCount() < 1) {
        fail(error, pdfError(kNoPage, path, plat::format("The PDF document \"%@\" has no pages", path)));
        return {};
    }
    const QSize pixels = pixelSizeForPage(document.pagePointSize(0));
    if (pixels.isEmpty()) {
        fail(error, pdfError(kNoPage, path, plat::format("The first page of the PDF document \"%@\" is empty", path)));
        return {};
    }
    const QImage drawn = document.render(0, pixels);
    if (drawn.isNull()) {
        fail(error, pdfError(kCannotRender, path,
                             plat::format("Cannot draw the first page of the PDF document \"%@\"", path)));
        return {};
    }
    // The page draws only its marks; what it leaves transparent is paper.
    QImage page(pixels, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(QRect(QPoint(0, 0), pixels), drawn);
    painter.end();
    return page;
}

} // namespace plat
