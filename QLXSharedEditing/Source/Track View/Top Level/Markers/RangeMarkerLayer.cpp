#include "QLXSharedEditing/Source/Track View/Top Level/Markers/RangeMarkerLayer.h"

#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/TextLayer.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>

using RangeMarkerConstraint = plat::LayoutConstraint;

namespace {
const QString kSuper = RangeMarkerConstraint::kSuperlayerName;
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
    marker->setConstraints(
        {RangeMarkerConstraint::constraint(RangeMarkerConstraint::Height, kSuper, RangeMarkerConstraint::Height),
         RangeMarkerConstraint::constraint(RangeMarkerConstraint::Width, kSuper, RangeMarkerConstraint::Width),
         RangeMarkerConstraint::constraint(RangeMarkerConstraint::MidY, kSuper, RangeMarkerConstraint::MidY)});

    auto plate = plat::Layer::layer();
    plate->setName(QStringLiteral("marker"));
    plate->setBackgroundColor(Qt::yellow);
    plate->setConstraints(
        {RangeMarkerConstraint::constraint(RangeMarkerConstraint::MaxY, kSuper, RangeMarkerConstraint::MaxY,
                                           marker->m_ourOffset),
         RangeMarkerConstraint::constraint(RangeMarkerConstraint::MaxX, kSuper, RangeMarkerConstraint::MaxX),
         RangeMarkerConstraint::constraint(RangeMarkerConstraint::MinY, kSuper, RangeMarkerConstraint::MinY),
         RangeMarkerConstraint::constraint(RangeMarkerConstraint::MinX, kSuper, RangeMarkerConstraint::MinX)});
    marker->addSublayer(plate);
    marker->m_markerLayer = plate;

    auto banner = plat::TextLayer::layer();
    banner->setName(QStringLiteral("banner"));
    banner->setString(QStringLiteral("  %1  ").arg(name));
    banner->setFontSize(20);
    banner->setBackgroundColor(Qt::green);
    banner->setCornerRadius(3);
    banner->setFrame(QRectF(0, 0, representing, 30));
    banner->setConstraints({RangeMarkerConstraint::constraint(RangeMarkerConstraint::MinY, QStringLiteral("marker"),
                                                              RangeMarkerConstraint::MaxY),
                            RangeMarkerConstraint::constraint(RangeMarkerConstraint::MidX, QStringLiteral("marker"),
                                                              RangeMarkerConstraint::MidX)});
    marker->addSublayer(banner);

    auto range = plat::Layer::layer();
    range->setName(QStringLiteral("range"));
    range->setDelegate(marker);
    range->setNeedsDisplayOnBoundsChange(true);
    range->setConstraints({RangeMarkerConstraint::constraint(RangeMarkerConstraint::MaxY, QStringLiteral("banner"),
                                                             RangeMarkerConstraint::MinY),
                           RangeMarkerConstraint::constraint(RangeMarkerConstraint::MidX, QStringLiteral("marker"),
                                                             RangeMarkerConstraint::MidX)});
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
