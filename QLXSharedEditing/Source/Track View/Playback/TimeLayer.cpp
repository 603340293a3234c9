#include "QLXSharedEditing/Source/Track View/Playback/TimeLayer.h"

#include "QLXShared/Source/Layers/LayerNoAnimation.h"

#include <cmath>

namespace {
const QString kHour = QStringLiteral("time.hour");
const QString kMinute = QStringLiteral("time.minute");
const QString kSecond = QStringLiteral("time.second");
const QString kFrame = QStringLiteral("time.frame");
const QString kHourSeparator = QStringLiteral("separator.hour");
const QString kMinuteSeparator = QStringLiteral("separator.minute");
const QString kSecondSeparator = QStringLiteral("separator.second");
} // namespace

TimeLayer::TimeLayer() = default;

void TimeLayer::setContentsScaleAndRedisplay(double scale)
{
    setContentsScale(scale);
    setNeedsDisplay();
}

void TimeLayer::place(const QString &name, const QSizeF &size, double left, double verticalOffset)
{
    auto layer = sublayerNamed(name);
    if (!layer)
        return;
    const double middle = bounds().height() / 2.0 + verticalOffset;
    layer->setFrame(QRectF(left, middle - size.height() / 2.0, size.width(), size.height()));
}

void TimeLayer::placeLayerToRightOf(const QString &name, const QString &neighbour, const QSizeF &size,
                                    double verticalOffset)
{
    auto other = sublayerNamed(neighbour);
    if (other)
        place(name, size, other->frame().right() + 1, verticalOffset);
}

void TimeLayer::placeLayerToLeftOf(const QString &name, const QString &neighbour, const QSizeF &size,
                                   double verticalOffset)
{
    auto other = sublayerNamed(neighbour);
    if (other)
        place(name, size, other->frame().left() - 1 - size.width(), verticalOffset);
}

// Under its number: as wide, centred on it, from b above the bottom up to
// one point above the number's bottom edge (y grows upwards).
void TimeLayer::placeLabelNamed(const QString &name, const QString &underneath, double bottomOffset)
{
    auto label = sublayerNamed(name);
    auto number = sublayerNamed(underneath);
    if (!label || !number)
        return;
    const QRectF field = number->frame();
    const double top = field.top() + 1;
    label->setFrame(QRectF(field.left(), bottomOffset, field.width(), std::max(0.0, top - bottomOffset)));
}

void TimeLayer::layoutSublayers()
{
    m_sizeOfZero = FontSizingInfo::sizingWithNoPaddingWithString(QStringLiteral("00"));
    m_sizeOfSeparator = FontSizingInfo::sizingWithNoPaddingWithString(QStringLiteral(":"));
    m_sizeOfLabel = FontSizingInfo::sizingWithNoPaddingWithString(QStringLiteral("MIN"));
    QFont labelFont = m_sizeOfLabel.font();
    labelFont.setBold(true);
    labelFont.setPointSizeF(9);
    m_sizeOfLabel.setFont(labelFont);

    const int width = int(bounds().width());
    const double height = bounds().height();
    const int timeHeight = int(std::floor(m_percentageHeightOfTime * height));
    const int labelHeight = int(std::ceil((1.0 - m_percentageHeightOfTime) * height));
    const double offset = height / 2.0 - timeHeight / 2.0;
    if (width > 0 && timeHeight > 0) {
        m_sizeOfZero.sizeUsingWidthHeight(width, timeHeight, 1);
        m_sizeOfSeparator.sizeUsingWidthHeight(width, timeHeight, 1);
    }
    if (width > 0 && labelHeight > 0)
        m_sizeOfLabel.sizeUsingWidthHeight(width, labelHeight, 1.0f, 0.5f);

    const QSizeF zero = m_sizeOfZero.textSize();
    const QSizeF separator = m_sizeOfSeparator.textSize();
    // The fields follow the read-out's size at once.
    LayerNoAnimation::beginNoAnimation();
    place(kMinuteSeparator, separator, bounds().width() / 2.0 - separator.width() / 2.0, offset);
    placeLayerToRightOf(kSecond, kMinuteSeparator, zero, offset);
    placeLayerToRightOf(kSecondSeparator, kSecond, separator, offset);
    placeLayerToRightOf(kFrame, kSecondSeparator, zero, offset);
    placeLayerToLeftOf(kMinute, kMinuteSeparator, zero, offset);
    placeLayerToLeftOf(kHourSeparator, kMinute, separator, offset);
    placeLayerToLeftOf(kHour, kHourSeparator, zero, offset);

    const double bottomOffset = contentsScale() > 1.0 ? 2.0 : 0.0;
    placeLabelNamed(QStringLiteral("label.hour"), kHour, bottomOffset);
    placeLabelNamed(QStringLiteral("label.minute"), kMinute, bottomOffset);
    placeLabelNamed(QStringLiteral("label.second"), kSecond, bottomOffset);
    placeLabelNamed(QStringLiteral("label.frame"), kFrame, bottomOffset);

    setMasksToSizeOfOwningLayer();
    LayerNoAnimation::endNoAnimation();
    plat::Layer::layoutSublayers();
}

void TimeLayer::setMasksToSizeOfOwningLayer()
{
    for (const auto &layer : sublayers())
        if (auto mask = layer->mask())
            mask->setFrame(QRectF(QPointF(0, 0), layer->bounds().size()));
}
