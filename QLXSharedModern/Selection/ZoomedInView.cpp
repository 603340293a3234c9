#include "QLXSharedModern/Selection/ZoomedInView.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Layers/Layer.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <algorithm>

ZoomedInView::ZoomedInView(QWidget *parent)
    : plat::LayerHostWidget(parent)
{
    auto root = plat::Layer::layer();
    root->setMagnificationFilter(QStringLiteral("nearest"));
    root->setContentsGravity(QStringLiteral("resize"));
    setRootLayer(root);
    setMinimumSize(sizeHint());
}

ZoomedInView::~ZoomedInView() = default;

QSize ZoomedInView::sizeHint() const
{
    const int side = int(kCaptureSizePoints * kMagnification);
    return QSize(side, side);
}

QRectF ZoomedInView::captureRectForPoint(QPointF displayPoint, QSizeF displaySize)
{
    const double half = kCaptureSizePoints / 2.0;
    double x = displayPoint.x() - half;
    double y = displaySize.height() - displayPoint.y() - half;
    x = std::min(std::max(x, 0.0), displaySize.width() - kCaptureSizePoints);
    y = std::min(std::max(y, 0.0), displaySize.height() - kCaptureSizePoints);
    return QRectF(x, y, kCaptureSizePoints, kCaptureSizePoints);
}

void ZoomedInView::zoomToPoint(QPointF desktopPoint)
{
    const plat::DisplayConfigurationPtr display = plat::ScreenList::shared().current();
    // The display of the view's window (by its centre), else the one under the point.
    const QPointF windowCentre = display->desktopPointFromLogical(QPointF(window()->geometry().center()));
    plat::ScreenPtr screen = display->screenContainingPoint(windowCentre);
    if (!screen)
        screen = display->screenContainingPoint(desktopPoint);
    if (!screen)
        return;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Trying to zoomToPoint from point: %@", desktopPoint);
    const QPointF local = desktopPoint - screen->frame.topLeft();
    const QRectF zoomRect = captureRectForPoint(local, screen->frame.size());
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Trying to zoomToPoint from zoomRect: %@", zoomRect);

    // The square in Qt's global coordinates: the display's top-left corner
    // plus the square's top-left offset.
    const QPointF screenTopLeft = display->logicalPointFromDesktop(
        QPointF(screen->frame.left(), screen->frame.bottom()));
    const QPointF logicalTopLeft = screenTopLeft + zoomRect.topLeft();
    QScreen *qtScreen = QGuiApplication::screenAt(
        (logicalTopLeft + QPointF(kCaptureSizePoints / 2.0, kCaptureSizePoints / 2.0)).toPoint());
    if (!qtScreen)
        qtScreen = QGuiApplication::primaryScreen();
    if (!qtScreen)
        return;
    const QPoint origin = (logicalTopLeft - QPointF(qtScreen->geometry().topLeft())).toPoint();
    const QPixmap capture = qtScreen->grabWindow(0, origin.x(), origin.y(), int(kCaptureSizePoints),
                                                 int(kCaptureSizePoints));
    if (capture.isNull())
        return; // shown again on the next refresh
    const auto root = rootLayer();
    root->setContents(capture.toImage());
    root->setNeedsDisplay();
}
