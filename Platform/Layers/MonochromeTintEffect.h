#pragma once
// A filter for a widget and what it hosts: every pixel becomes a tone of one
// colour by its luminance (black stays black, white stays white, middle grey
// becomes the colour), mixed with the original by the intensity (0 leaves
// the pixels alone, 1 replaces them). Alpha is kept. Used to dim a view
// ("a monochrome tint").
//
// Threads: main thread only (widgets).
#include "PlatformLayersExport.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QGraphicsEffect>

namespace plat {

class PLAT_LAYERS_EXPORT MonochromeTintEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    explicit MonochromeTintEffect(QObject *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double intensity() const { return m_intensity; }
    void setIntensity(double intensity);

    // The filter applied to one image (premultiplied ARGB32 in and out).
    static QImage tinted(const QImage &image, const QColor &color, double intensity);

protected:
    void draw(QPainter *painter) override;

private:
    QColor m_color {51, 51, 51};
    double m_intensity = 1.0;
};

} // namespace plat
