#pragma once
// Draws the text of an EtchedText with an engraved look: the text in the
// shadow colour one point lower first, then the text itself.
//
// Threads: main thread only (drawing).
#include "QLXSharedExport.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>

class QLabel;
class QPainter;

class QLXSHARED_EXPORT EtchedTextCell
{
public:
    // Offset of the etching below the text, in points.
    static constexpr double kShadowOffsetPoints = 1.0;

    QColor shadowColor() const { return mShadowColor; }
    void setShadowColor(const QColor &color) { mShadowColor = color; }

    // Draws the field's text into frame with the etching (none while the
    // shadow colour is unset).
    void drawInteriorWithFrame(QPainter &painter, const QRectF &frame, const QLabel &view) const;

private:
    QColor mShadowColor;
};
