#include "QLXShared/Source/Layers/LayerAdditions.h"

#include "QLXShared/Source/Layers/LayerFunctions.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QSizeF>
#include <QtGui/QFont>

#include <algorithm>
#include <cmath>

namespace LayerAdditions {

const QString kFontAttributeName = QStringLiteral("font");
const QString kForegroundColorAttributeName = QStringLiteral("foregroundColor");
const QString kShadowAttributeName = QStringLiteral("shadow");
const QString kShadowBlurRadiusKey = QStringLiteral("blurRadius");
const QString kShadowColorKey = QStringLiteral("color");
const QString kShadowOffsetKey = QStringLiteral("offset");

std::vector<plat::LayerPtr> safeSublayers(const plat::Layer &layer) { return layer.sublayers(); }

std::shared_ptr<CGCorners> visibleCornersInCoordSystemOfLayer(plat::Layer &layer, const plat::Layer *target)
{
    auto corners = std::make_shared<CGCorners>(layer.bounds());
    corners->convertFromLayer(&layer, target);
    return corners;
}

std::shared_ptr<CGCorners> visibleCorners(plat::Layer &layer)
{
    const plat::LayerPtr root = layer.rootLayer();
    return visibleCornersInCoordSystemOfLayer(layer, root.get());
}

float qlxShadowAbsolute(const plat::Layer &layer)
{
    const QSizeF o = layer.shadowOffset();
    return static_cast<float>(std::sqrt(o.width() * o.width() + o.height() * o.height()));
}

float qlxShadowAngle(const plat::Layer &layer)
{
    const QSizeF o = layer.shadowOffset();
    return static_cast<float>(degrees_from_radians(std::atan2(o.height(), o.width())));
}

void setQlxShadowAbsolute(plat::Layer &layer, float distance)
{
    LayerNoAnimation::beginNoAnimation();
    const float angle = static_cast<float>(radians_from_degrees(qlxShadowAngle(layer)));
    const float d = std::max(distance, 0.05f);
    const QSizeF offset(d * std::cos(angle), d * std::sin(angle));
    QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync, "setQlxShadowAbsolute: new offset is: %@", offset);
    layer.setShadowOffset(offset);
    LayerNoAnimation::endNoAnimation();
}

void setQlxShadowAngle(plat::Layer &layer, float degrees)
{
    LayerNoAnimation::beginNoAnimation();
    const double d = qlxShadowAbsolute(layer);
    const double angle = radians_from_degrees(degrees);
    const QSizeF offset(d * std::cos(angle), d * std::sin(angle));
    QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync, "setQlxShadowAngle: new offset is: %@", offset);
    layer.setShadowOffset(offset);
    LayerNoAnimation::endNoAnimation();
}

QColor qlxShadowColor(const plat::Layer &layer) { return layer.shadowColor(); }

void setQlxShadowColor(plat::Layer &layer, const QColor &color)
{
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(0, 0, 0, 0);
    QColor generic;
    generic.setRgbF(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
    layer.setShadowColor(generic);
}

QPointF anchorPosition(const plat::Layer &layer)
{
    const QRectF b = layer.bounds();
    const QPointF a = layer.anchorPoint();
    return QPointF(static_cast<float>((b.x() + b.width()) * a.x()), static_cast<float>((b.y() + b.height()) * a.y()));
}

plat::LayerPtr sublayerWithName(const plat::Layer &layer, const QString &name, bool recurse)
{
    for (const plat::LayerPtr &sublayer : safeSublayers(layer)) {
        if (recurse)
            if (plat::LayerPtr found = sublayerWithName(*sublayer, name, true))
                return found;
        // A layer without a name never matches.
        if (!sublayer->name().isNull() && sublayer->name() == name)
            return sublayer;
    }
    return nullptr;
}

plat::LayerPtr sublayerWithName(const plat::Layer &layer, const QString &name)
{
    return sublayerWithName(layer, name, false);
}

FontSizingInfo fontSizingInfoFor(const plat::Layer &layer, const QString &text)
{
    FontSizingInfo info;
    info.setText(text);
    const QRectF b = layer.bounds();
    info.sizeUsingWidthHeight(static_cast<int>(b.width()), static_cast<int>(b.height()), 1);
    return info;
}

QVariantMap fontAttributesToFit(const plat::Layer &layer, const QString &text, bool shadow)
{
    const FontSizingInfo info = fontSizingInfoFor(layer, text);
    QFont font;
    font.setPointSizeF(info.fontHeight());
    QVariantMap attributes {{kFontAttributeName, font}, {kForegroundColorAttributeName, QColor(Qt::white)}};
    if (shadow)
        attributes.insert(kShadowAttributeName, QVariantMap {{kShadowBlurRadiusKey, 10.0},
                                                             {kShadowColorKey, QColor(Qt::white)},
                                                             {kShadowOffsetKey, QSizeF(0, -10)}});
    return attributes;
}

void setOpacityAsNSNumber(plat::Layer &layer, const QVariant &number)
{
    bool ok = false;
    const float value = number.toFloat(&ok);
    if (ok && number.metaType().id() != QMetaType::QString)
        layer.setOpacity(value);
}

QImage cgImageRef(plat::Layer &layer) { return layer.renderToImage(layer.contentsScale()); }

bool propagateToLayer(const plat::Layer &layer, const LayerEventSelector &selector, const QMouseEvent &event)
{
    for (const plat::LayerPtr &sublayer : safeSublayers(layer)) {
        if (propagateToLayer(*sublayer, selector, event))
            return true;
        const std::optional<bool> answer = selector(*sublayer, event);
        if (answer && *answer)
            return true;
    }
    return false;
}

} // namespace LayerAdditions
