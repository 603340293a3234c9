#pragma once
// A text item's bitmap: the background (rounded by the border radius) and
// the text the item shows now, laid out by the segment's text frame without
// the shadow attribute (the item draws its own drop shadow). Etched text is
// drawn three times: a light copy a pixel to one side, a dark copy a pixel
// to the other, then the text.
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/ShapeRenderer.h"

#include <QtCore/QVariantMap>

#include <optional>

class OSGTextMediaItem;
class TextSegment;

class QLXSHAREDEDITING_EXPORT TextShape : public ShapeRenderer
{
public:
    std::shared_ptr<TextSegment> textSegment() const;
    std::shared_ptr<OSGTextMediaItem> textMediaItem() const;
    void drawActualObjectIntoContext(QPainter &painter, const QSizeF &size) override;
    QVariantMap textAttributesWithoutShadow(TextSegment &segment) const;
    // The rectangle the text was laid out in (zero when nothing was drawn).
    QRectF drawUsingCoreText(QPainter &painter, const QString &text, const QRectF &bounds, QVariantMap attributes,
                             TextSegment &segment) const;
};
