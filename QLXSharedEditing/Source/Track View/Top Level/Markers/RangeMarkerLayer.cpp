#include "QLXSharedEditing/Source/Track View/Top Level/Markers/RangeMarkerLayer.h"

#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/TextLayer.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>

using plat::LayoutConstraint;

namespace {
const QString kSuper = LayoutConstraint::kSuperlayerName;
}

std::shared_ptr<RangeMarkerLayer> RangeMarkerLayer::layerRepresenting(int representing, int min, int max,
                                                                      qsizetype index, const QString &name)
{
    auto marker = std::make_shared<RangeMarkerLayer>();
    marker->setDelegate(marker);
    marker->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    marker->setMasksToBounds(false);
    marker->setNeedsDisplayOnBoundsChange(true);
    marker->setName(name);
    marker->m_ourOffset = int(index * 40 + 30);
    marker->setConstraints({LayoutConstraint::constraint(LayoutConstraint::Height, kSuper, LayoutConstraint::Height),
                            LayoutConstraint::constraint(LayoutConstraint::Width, kSuper, LayoutConstraint::Width),
                            LayoutConstraint::constraint(LayoutConstraint::MidY, kSuper, LayoutConstraint::MidY)});

    auto plate = plat::Layer::layer();
    plate->setName(QStringLiteral("marker"));
    plate->setBackgroundColor(Qt::yellow);
    plate->setConstraints(
        {LayoutConstraint::constraint(LayoutConstraint::MaxY, kSuper, LayoutConstraint::MaxY, marker->m_ourOffset),
         LayoutConstraint::constraint(LayoutConstraint::MaxX, kSuper, LayoutConstraint::MaxX),
         LayoutConstraint::constraint(LayoutConstraint::MinY, kSuper, LayoutConstraint::MinY),
         LayoutConstraint::constraint(LayoutConstraint::MinX, kSuper, LayoutConstraint::MinX)});
    marker->addSublayer(plate);
    marker->m_markerLayer = plate;

    auto banner = plat::TextLayer::layer();
    banner->setName(QStringLiteral("banner"));
    banner->setString(QStringLiteral("  %1  ").arg(name));
    banner->setFontSize(20);
    banner->setBackgroundColor(Qt::green);
    banner->setCornerRadius(3);
    banner->setFrame(QRectF(0, 0, representing, 30));
    banner->setConstraints(
        {LayoutConstraint::constraint(LayoutConstraint::MinY, QStringLiteral("marker"), LayoutConstraint::MaxY),
         LayoutConstraint::constraint(LayoutConstraint::MidX, QStringLiteral("marker"), LayoutConstraint::MidX)});
    marker->addSublayer(banner);

    auto range = plat::Layer::layer();
    range->setName(QStringLiteral("range"));
    range->setDelegate(marker);
    range->setNeedsDisplayOnBoundsChange(true);
    range->setConstraints(
        {LayoutConstraint::constraint(LayoutConstraint::MaxY, QStringLiteral("banner"), LayoutConstraint::MinY),
         LayoutConstraint::constraint(LayoutConstraint::MidX, QStringLiteral("marker"), LayoutConstraint::MidX)});
    range->setFrame(QRectF(0, 0, max - min, 12));
    marker->addSublayer(range);

    marker->setMin(min, max);
    marker->setScaleFromWindow(QApplication::activeWindow(), true);
    return marker;
}

void RangeMarkerLayer::setMin(int min, int max)
{
    auto range = sublayerNamed(QStringLiteral("range"));
    if (!range)
        return;
    range->setFrame(QRectF(0, 0, max - min, 12));
    range->setNeedsLayout();
}

bool RangeMarkerLayer::drawsLayer(const plat::Layer &layer) const { return layer.name() == QLatin1String("range"); }

// A line across the middle with a 10-point tick at each end.
void RangeMarkerLayer::drawLayer(plat::Layer &layer, QPainter &painter)
{
    if (layer.name() != QLatin1String("range"))
        return;
    const double middle = layer.bounds().height() / 2.0;
    const double width = layer.bounds().width();
    QPainterPath path;
    path.moveTo(0, middle);
    path.lineTo(width, middle);
    path.moveTo(0, middle - 5);
    path.lineTo(0, middle + 5);
    path.moveTo(width, middle - 5);
    path.lineTo(width, middle + 5);
    path.closeSubpath();
    painter.setPen(QPen(QColor::fromRgbF(0, 1, 0, 1), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}
