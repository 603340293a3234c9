#pragma once
// The layer of the playhead read-out that sizes the fonts to its height and
// places the eleven fields: "00" numbers and ":" separators in a row centred
// on the minutes separator, captions under the numbers.
//
// Threads: main thread.
#include "QLXSharedEditingExport.h"

#include "QLXShared/Source/Fonts/FontSizingInfo.h"

#include "Platform/Layers/Layer.h"

class QLXSHAREDEDITING_EXPORT TimeLayer : public plat::Layer
{
public:
    TimeLayer();

    double percentageHeightOfTime() const { return m_percentageHeightOfTime; }
    const FontSizingInfo &sizeOfZero() const { return m_sizeOfZero; }
    const FontSizingInfo &sizeOfSeparator() const { return m_sizeOfSeparator; }
    const FontSizingInfo &sizeOfLabel() const { return m_sizeOfLabel; }

    void setContentsScaleAndRedisplay(double scale);
    void layoutSublayers() override;
    // Every sublayer's mask gets the sublayer's size at the origin.
    void setMasksToSizeOfOwningLayer();

private:
    void place(const QString &name, const QSizeF &size, double left, double verticalOffset);
    void placeLayerToRightOf(const QString &name, const QString &neighbour, const QSizeF &size, double verticalOffset);
    void placeLayerToLeftOf(const QString &name, const QString &neighbour, const QSizeF &size, double verticalOffset);
    void placeLabelNamed(const QString &name, const QString &underneath, double bottomOffset);

    double m_percentageHeightOfTime = 0.7;
    FontSizingInfo m_sizeOfZero;
    FontSizingInfo m_sizeOfSeparator;
    FontSizingInfo m_sizeOfLabel;
};
