#pragma once
// A diagnostic overlay of the timeline: a yellow plate reaching above its
// superlayer (index x 40 + 30 points), a green banner with the marker's name
// on top and a green range bar (a line with end ticks) of the marked pixel
// range under the banner.
//
// Threads: main thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

class QLXSHAREDEDITING_EXPORT RangeMarkerLayer : public ScaleAwareLayer
{
public:
    static std::shared_ptr<RangeMarkerLayer> layerRepresenting(int representing, int min, int max, qsizetype index,
                                                               const QString &name);

    int ourOffset() const { return m_ourOffset; }
    std::shared_ptr<plat::Layer> markerLayer() const { return m_markerLayer; }
    // The range bar becomes max - min wide.
    void setMin(int min, int max);

    void drawLayer(plat::Layer &layer, QPainter &painter) override;
    bool drawsLayer(const plat::Layer &layer) const override;

private:
    int m_ourOffset = 0;
    std::shared_ptr<plat::Layer> m_markerLayer;
};
