#include "QLXShared/Source/Graphics/QLXGradient.h"

#include <cmath>
#include <numbers>

void QLXGradient::addColor(const QColor &color, float position)
{
    m_colors.append(color);
    m_stops.append(position);
}

QGradientStops QLXGradient::gradient() const
{
    QGradientStops stops;
    for (qsizetype i = 0; i < m_colors.size(); ++i)
        stops.append({double(m_stops[i]), m_colors[i].isValid() ? m_colors[i].toRgb() : QColor(0, 0, 0, 0)});
    return stops;
}

void QLXGradient::resetColorsAndStops()
{
    m_colors.clear();
    m_stops.clear();
}

void QLXGradient::addWhite(double white, float position, double alpha)
{
    addColor(QColor::fromRgbF(float(white), float(white), float(white), float(alpha)), position);
}

void QLXGradient::coloriseForHUDHeading()
{
    resetColorsAndStops();
    addWhite(0.2, 0.0f);
    addWhite(0.4, 1.0f);
}

void QLXGradient::coloriseForDarkGradient()
{
    resetColorsAndStops();
    addWhite(0.4, 0.0f);
    addWhite(0.2, 1.0f);
}

void QLXGradient::coloriseForPanel()
{
    resetColorsAndStops();
    addWhite(0.85, 0.0f);
    addWhite(0.78, 1.0f);
}

void QLXGradient::coloriseUnified()
{
    resetColorsAndStops();
    addWhite(0.875, 0.0f);
    addWhite(0.772, 0.05f);
    addWhite(0.576, 0.99f);
    addWhite(0.231, 1.0f);
}

void QLXGradient::coloriseAsWhiteButtonBar()
{
    resetColorsAndStops();
    addWhite(253.0 / 255.0, 0.0f);
    addWhite(244.0 / 255.0, 0.49f);
    addWhite(236.0 / 255.0, 0.5f);
    addWhite(247.0 / 255.0, 1.0f);
}

void QLXGradient::coloriseAsToolbar()
{
    resetColorsAndStops();
    addWhite(0.825, 0.0f);
    addWhite(0.68, 1.0f);
}

void QLXGradient::coloriseAsPreferencesShadow()
{
    resetColorsAndStops();
    addWhite(0.755, 0.0f);
    addWhite(0.59, 0.5f);
    addWhite(0.752, 1.0f);
}

void QLXGradient::coloriseAsBlackButtonBar()
{
    resetColorsAndStops();
    addWhite(0.4, 0.0f);
    addWhite(111.0 / 255.0, 0.49f);
    addWhite(119.0 / 255.0, 0.5f);
    addWhite(108.0 / 255.0, 1.0f);
}

void QLXGradient::coloriseForTableView()
{
    resetColorsAndStops();
    addWhite(0.9, 0.0f);
    addWhite(0.85, 1.0f);
}

void QLXGradient::coloriseForUploader()
{
    resetColorsAndStops();
    const float edge = 0.75f, step = 0.002f;
    addWhite(0.9, 0.0f);
    addWhite(0.9, edge);
    addWhite(1.0, edge + step, 0.5);
    addWhite(1.0, edge + 8 * step);
    addWhite(0.75, edge + 8 * step);
    addWhite(0.7, 1.0f);
}

namespace {

QGradientStops presetStops(void (QLXGradient::*preset)())
{
    QLXGradient gradient;
    (gradient.*preset)();
    return gradient.gradient();
}

} // namespace

QGradientStops QLXGradient::coloriseForTableViewGradient() { return presetStops(&QLXGradient::coloriseForTableView); }
QGradientStops QLXGradient::coloriseForPanelGradient() { return presetStops(&QLXGradient::coloriseForPanel); }
QGradientStops QLXGradient::coloriseAsWhiteButtonBarGradient()
{
    return presetStops(&QLXGradient::coloriseAsWhiteButtonBar);
}
QGradientStops QLXGradient::coloriseForDarkGradientGradient()
{
    return presetStops(&QLXGradient::coloriseForDarkGradient);
}
QGradientStops QLXGradient::coloriseForHUDHeadingGradient() { return presetStops(&QLXGradient::coloriseForHUDHeading); }
QGradientStops QLXGradient::coloriseUnifiedGradient() { return presetStops(&QLXGradient::coloriseUnified); }
QGradientStops QLXGradient::coloriseAsBlackButtonBarGradient()
{
    return presetStops(&QLXGradient::coloriseAsBlackButtonBar);
}
QGradientStops QLXGradient::coloriseAsPreferencesShadowGradient()
{
    return presetStops(&QLXGradient::coloriseAsPreferencesShadow);
}
QGradientStops QLXGradient::coloriseAsToolbarGradient() { return presetStops(&QLXGradient::coloriseAsToolbar); }
QGradientStops QLXGradient::coloriseForUploaderGradient() { return presetStops(&QLXGradient::coloriseForUploader); }

QLinearGradient QLXGradient::linearGradient(const QGradientStops &stops, const QRectF &rect, double angleDegrees,
                                            bool yAxisUp)
{
    const double a = angleDegrees * std::numbers::pi / 180.0;
    const double dx = std::cos(a), dy = yAxisUp ? std::sin(a) : -std::sin(a);
    // The gradient line runs through the centre far enough to cover the
    // rectangle's corners.
    const double half = (std::fabs(dx) * rect.width() + std::fabs(dy) * rect.height()) / 2;
    const QPointF c = rect.center();
    QLinearGradient gradient(c - QPointF(dx * half, dy * half), c + QPointF(dx * half, dy * half));
    gradient.setStops(stops);
    return gradient;
}
