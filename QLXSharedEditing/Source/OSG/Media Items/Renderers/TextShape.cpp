#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/TextShape.h"

#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextMediaItem.h"

#include "QLXSharedModern/CoreText/CoreTextFrame.h"
#include "QLXSharedModern/CoreText/TextAttributes.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPalette>

#include <algorithm>

namespace {

QColor textShapeBlend(const QColor &from, const QColor &to, double fraction)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    auto mix = [fraction](double x, double y) { return x + (y - x) * fraction; };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

} // namespace

std::shared_ptr<TextSegment> TextShape::textSegment() const
{
    return std::dynamic_pointer_cast<TextSegment>(segment());
}

std::shared_ptr<OSGTextMediaItem> TextShape::textMediaItem() const
{
    return std::dynamic_pointer_cast<OSGTextMediaItem>(osgImageMediaItem());
}

void TextShape::drawActualObjectIntoContext(QPainter &painter, const QSizeF &size)
{
    startDrawingIntoContext(painter);
    const std::shared_ptr<TextSegment> text = textSegment();
    if (text) {
        const double radius = std::max(0.1, static_cast<double>(text->borderRadius()));
        QPainterPath background;
        background.addRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
        drawBackgroundGradient(painter, background);
        const std::shared_ptr<OSGTextMediaItem> item = textMediaItem();
        const std::optional<QString> shown = item ? item->textForCurrentTime() : std::nullopt;
        if (shown)
            drawUsingCoreText(painter, *shown, QRectF(0, 0, size.width(), size.height()),
                              textAttributesWithoutShadow(*text), *text);
    }
    finishDrawingIntoContext(painter);
}

QVariantMap TextShape::textAttributesWithoutShadow(TextSegment &segment) const
{
    QVariantMap attributes = segment.textAttributes();
    attributes.remove(kTextShadowAttribute);
    return attributes;
}

QRectF TextShape::drawUsingCoreText(QPainter &painter, const QString &text, const QRectF &bounds,
                                    QVariantMap attributes, TextSegment &segment) const
{
    CoreTextFrame &frame = segment.coreTextFrame();
    frame.setText(text, attributes);
    frame.setRenderingBounds(bounds, segment.verticalAlignment());
    painter.save();
    frame.prepareForDrawingInContext(painter);
    frame.setLayoutBounds(bounds);
    QRectF drawn;
    if (!segment.etchedText()) {
        drawn = frame.drawInContext(painter);
        painter.restore();
        return drawn;
    }
    const QString key = attributes.contains(kTextStrokeColorAttribute) ? kTextStrokeColorAttribute
                                                                       : kTextForegroundColorAttribute;
    const QColor foreground = segment.foreground();
    const QPalette palette = QGuiApplication::palette();
    attributes[key] = textShapeBlend(foreground, palette.color(QPalette::Light), 0.9);
    painter.translate(0, -1);
    frame.setAttributes(attributes);
    frame.drawInContext(painter);
    attributes[key] = textShapeBlend(foreground, palette.color(QPalette::Shadow), 0.9);
    painter.translate(0, 2);
    frame.setAttributes(attributes);
    frame.drawInContext(painter);
    painter.translate(0, -1);
    attributes[key] = foreground;
    frame.setAttributes(attributes);
    drawn = frame.drawInContext(painter);
    painter.restore();
    return drawn;
}
