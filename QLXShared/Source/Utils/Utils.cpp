#include "QLXShared/Source/Utils/Utils.h"

#include "QLXShared/Source/Utils/DesktopScreens.h"
#include "QLXShared/Source/Utils/GeometryFunctions.h"
#include "QLXShared/Source/Utils/ScreenFrameUnion.h"
#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Desktop/DesktopAppearance.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStorageInfo>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <sys/statfs.h>

#include <cerrno>
#include <cmath>

const QString Utils::kAssertionFailureName = QStringLiteral("AssertionFailure");
const QString Utils::kFolderProbeFileName = QStringLiteral(".qlx.temp.file.check");

namespace {

double wholePart(double value) { return std::trunc(value); }

double roundUpToMultipleOf32(double wholeValue) { return std::ceil(wholeValue / 32.0) * 32.0; }

[[noreturn]] void raiseAssertion(const QString &reason) { throw plat::Exception(Utils::kAssertionFailureName, reason); }

} // namespace

QString Utils::filenameFromCString(const char *utf8Path)
{
    if (!utf8Path)
        return {};
    QString path = QString::fromUtf8(utf8Path);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool Utils::isDarkYosemite()
{
    // The portal's answer is kept up to date from its change signal, so this
    // costs no bus call.
    return plat::DesktopAppearance::shared().colourScheme() == plat::DesktopAppearance::ColourScheme::PreferDark
           && systemVersion()->isYosemiteOrAbove();
}

std::shared_ptr<const Version> Utils::systemVersion()
{
    static const std::shared_ptr<const Version> version = std::make_shared<const Version>(10, 15, 0);
    return version;
}

QRectF Utils::nsRectToCGRect(QRectF rect) { return rect; }

QRectF Utils::cgRectToNSRect(QRectF rect) { return rect; }

void Utils::dumpRect(const QString &label, const QLXShortRect &rect)
{
    qInfo().noquote() << plat::format("[Rect] %@  %d,%d,%d,%d", label, rect.top, rect.left, rect.right, rect.bottom);
}

void Utils::dumpRectNSRect(const QString &label, QRectF rect)
{
    qInfo().noquote() << plat::format("[NSRect] %@  %f,%f,%f,%f", label, rect.x(), rect.y(), rect.width(),
                                      rect.height());
}

void Utils::dumpRectCGRect(const QString &label, QRectF rect)
{
    qInfo().noquote() << plat::format("[CGRect] %@  %f,%f,%f,%f", label, rect.x(), rect.y(), rect.width(),
                                      rect.height());
}

QRectF Utils::centreAroundScreenPoint(QRectF rect, QPointF point)
{
    const QRectF screens = ScreenFrameUnion::allScreensFrame();
    double x = wholePart(point.x() - rect.width() / 2);
    double y = wholePart(point.y() - rect.height() / 2);
    const double limitX = wholePart(screens.width() - rect.width());
    const double limitY = wholePart(screens.height() - rect.height());
    x = x < 0 ? 0 : x;
    x = x > limitX ? limitX : x;
    y = y < 0 ? 0 : y;
    y = y > limitY ? limitY : y;
    return QRectF(x, y, rect.width(), rect.height());
}

QRectF Utils::getScaledRect(QRectF rect, float scale)
{
    const double width = wholePart(rect.width() / double(scale));
    const double height = wholePart(rect.height() / double(scale));
    const QPointF mouse = desktop_screens::mouseLocation();
    return NSFloorIntegralRect(QRectF(mouse.x() - width / 2, mouse.y() - height / 2, width, height));
}

QRectF Utils::integralizeAndFloorForView(QRectF rect, const QWidget *view)
{
    if (!view)
        return {};
    const QPointF offset = view->mapTo(view->window(), QPointF(0, 0));
    return NSFloorIntegralRect(rect.translated(offset)).translated(-offset);
}

QRectF Utils::integralizeForView(QRectF rect, const QWidget *view)
{
    if (!view)
        return {};
    const QPointF offset = view->mapTo(view->window(), QPointF(0, 0));
    const QRectF inWindow = rect.translated(offset);
    if (!(inWindow.width() > 0) || !(inWindow.height() > 0))
        return {};
    const double minX = std::floor(inWindow.x());
    const double minY = std::floor(inWindow.y());
    const double maxX = std::ceil(inWindow.x() + inWindow.width());
    const double maxY = std::ceil(inWindow.y() + inWindow.height());
    return QRectF(minX, minY, maxX - minX, maxY - minY).translated(-offset);
}

double Utils::scaleFactor(const QObject *windowOrScreen)
{
    if (!windowOrScreen) {
        const QScreen *main = desktop_screens::mainScreen();
        return main ? main->devicePixelRatio() : 1.0;
    }
    if (const auto *widget = qobject_cast<const QWidget *>(windowOrScreen))
        return widget->devicePixelRatioF();
    if (const auto *window = qobject_cast<const QWindow *>(windowOrScreen))
        return window->devicePixelRatio();
    if (const auto *screen = qobject_cast<const QScreen *>(windowOrScreen))
        return screen->devicePixelRatio();
    return 1.0;
}

QRectF Utils::center(QSizeF size, QRectF bounds, double *reductionFactor)
{
    const double availableWidth = bounds.width() - bounds.x();
    const double availableHeight = bounds.height() - bounds.y();
    if (size.width() <= availableWidth && size.height() <= availableHeight) {
        if (reductionFactor)
            *reductionFactor = 1;
        return QRectF(wholePart(availableWidth / 2 - size.width() / 2) + bounds.x(),
                      wholePart(availableHeight / 2 - size.height() / 2) + bounds.y(), size.width(), size.height());
    }
    QRectF fitted(0, 0, availableWidth, availableHeight);
    double factor = 0;
    if (availableHeight / availableWidth > size.height() / size.width()) {
        const float excessHeight = float(availableHeight)
                                   - float(size.height()) * (float(availableWidth) / float(size.width()));
        fitted.setHeight(availableHeight - excessHeight);
        fitted.moveTop(excessHeight / 2);
        factor = availableWidth / size.width();
    } else {
        const float excessWidth = float(availableWidth)
                                  - float(size.width()) * (float(availableHeight) / float(size.height()));
        fitted.setWidth(availableWidth - excessWidth);
        fitted.moveLeft(excessWidth / 2);
        factor = availableHeight / size.height();
    }
    if (reductionFactor)
        *reductionFactor = factor;
    return fitted.translated(bounds.x(), bounds.y());
}

QRectF Utils::centerSizeWithinRect(QSizeF size, QRectF rect)
{
    if (rect.height() / rect.width() > size.height() / size.width()) {
        const double height = size.height() * rect.width() / size.width();
        return QRectF(rect.x(), rect.y() + (rect.height() - height) / 2, rect.width(), height);
    }
    const double width = size.width() * rect.height() / size.height();
    return QRectF(rect.x() + (rect.width() - width) / 2, rect.y(), width, rect.height());
}

void Utils::writeCGImage(const QImage &image, const QUrl &destinationFileUrl)
{
    static const char *const kMethod = "Utils::writeCGImage";
    if (image.isNull())
        raiseAssertion(plat::format("%s - no image", kMethod));
    if (!destinationFileUrl.isLocalFile() || destinationFileUrl.toLocalFile().isEmpty())
        raiseAssertion(plat::format("%s invalid params - no path", kMethod));
    QSaveFile file(destinationFileUrl.toLocalFile());
    if (!file.open(QIODevice::WriteOnly))
        raiseAssertion(plat::format("%s failed to create destination reference", kMethod));
    QImageWriter writer(&file, "png");
    if (!writer.write(image) || !file.commit()) {
        file.cancelWriting();
        raiseAssertion(plat::format("%s - Image %@ could not be written successfully", kMethod, destinationFileUrl));
    }
}

QSizeF Utils::roundSizeWidthUpToMultipleOf32(QSizeF size)
{
    const double width = roundUpToMultipleOf32(wholePart(size.width()));
    if (width == size.width())
        return size;
    return QSizeF(width, wholePart(width / (size.width() / size.height())));
}

QPointF Utils::roundPointUpToMultipleOf32(QPointF point)
{
    return QPointF(roundUpToMultipleOf32(wholePart(point.x())), roundUpToMultipleOf32(wholePart(point.y())));
}

QPointF Utils::roundWithOfPointUpToMultipleOf32(QPointF point)
{
    return QPointF(roundUpToMultipleOf32(wholePart(point.x())), point.y());
}

QString Utils::volumeNameForURL(const QUrl &fileUrl, plat::ErrorPtr *error)
{
    if (!fileUrl.isLocalFile() || fileUrl.toLocalFile().isEmpty()) {
        plat::fail(error, plat::Error::posix(EINVAL, fileUrl.toString()));
        return {};
    }
    const QString folder = QFileInfo(fileUrl.toLocalFile()).absolutePath();
    struct statfs info
    {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0) {
        plat::fail(error, plat::Error::posix(errno, folder));
        return {};
    }
    const QStorageInfo storage(folder);
    if (!storage.isValid()) {
        plat::fail(error, plat::Error::posix(ENODEV, folder));
        return {};
    }
    return storage.displayName();
}

QString Utils::autosaveInformationFolderPath() { return QDir::homePath(); }
