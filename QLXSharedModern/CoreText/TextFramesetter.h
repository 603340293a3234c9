#pragma once
// Lays out an attributed text into frames with Qt's text layout: paragraphs
// (split at line feeds) broken into lines by each paragraph's style (word
// wrapping, character wrapping or clipping), lines stacked from the top.
//
// A frame of given constraints holds the lines that fit in full; the
// suggested size is the size of those lines (widths capped at the width
// constraint) and the fit range the characters they cover.
//
// Threads: immutable once made; one thread at a time (Qt's text layout is not
// shared between threads).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/CoreText/AttributedText.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

class QPainter;

class QLXSHAREDMODERN_EXPORT TextFramesetter
{
public:
    struct Range
    {
        qsizetype location = 0;
        qsizetype length = 0;
    };

    explicit TextFramesetter(const AttributedText &text);

    const AttributedText &text() const { return m_text; }

    // The size the text needs within the constraints (either may be
    // std::numeric_limits<double>::max() for "no limit"); *fitRange, when
    // given, receives the range of the characters that fit.
    QSizeF suggestFrameSize(const QSizeF &constraints, Range *fitRange = nullptr) const;

    // Draws the lines that fit in a frame of frameSize with its top-left at
    // origin (painter coordinates, y down). Lines may overhang the frame's
    // bottom by less than one point, the rounding of frame heights.
    void draw(QPainter &painter, const QPointF &origin, const QSizeF &frameSize) const;

private:
    struct Line;
    std::vector<Line> layoutLines(double width, double height) const;

    AttributedText m_text;
};
