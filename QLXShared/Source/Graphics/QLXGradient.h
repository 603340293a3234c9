#pragma once
// Colour stops for drawing gradients, with the grey presets of panels,
// bars and headings. gradient() answers the stops in the order added (two
// stops at one position make a hard edge); linearGradient() places them
// along a rectangle at an angle for QPainter.
//
// Threads: not shared between threads; used where drawing happens (main
// thread).
#include "QLXSharedExport.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QGradient>
#include <QtGui/QLinearGradient>

class QLXSHARED_EXPORT QLXGradient
{
public:
    QLXGradient() = default;

    void addColor(const QColor &color, float position);
    // The stops, colours as RGB, in the order added.
    QGradientStops gradient() const;
    void resetColorsAndStops();
    const QList<QColor> &colors() const { return m_colors; }
    const QList<float> &stops() const { return m_stops; }

    void coloriseForHUDHeading();
    void coloriseForDarkGradient();
    void coloriseForPanel();
    void coloriseUnified();
    void coloriseAsWhiteButtonBar();
    void coloriseAsToolbar();
    void coloriseAsPreferencesShadow();
    void coloriseAsBlackButtonBar();
    void coloriseForTableView();
    void coloriseForUploader();

    // The stops of each preset.
    static QGradientStops coloriseForTableViewGradient();
    static QGradientStops coloriseForPanelGradient();
    static QGradientStops coloriseAsWhiteButtonBarGradient();
    static QGradientStops coloriseForDarkGradientGradient();
    static QGradientStops coloriseForHUDHeadingGradient();
    static QGradientStops coloriseUnifiedGradient();
    static QGradientStops coloriseAsBlackButtonBarGradient();
    static QGradientStops coloriseAsPreferencesShadowGradient();
    static QGradientStops coloriseAsToolbarGradient();
    static QGradientStops coloriseForUploaderGradient();

    // The stops across rect at angleDegrees (0: left to right, 90: bottom to
    // top, 270: top to bottom) in a space whose y grows upwards
    // (yAxisUp, as in layers) or downwards (as in widgets).
    static QLinearGradient linearGradient(const QGradientStops &stops, const QRectF &rect, double angleDegrees,
                                          bool yAxisUp);

private:
    void addWhite(double white, float position, double alpha = 1.0);

    QList<QColor> m_colors;
    QList<float> m_stops;
};
