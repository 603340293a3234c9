#pragma once
// A small floating, borderless window with one line of text centred on a
// screen, on a dark rounded plate (radius 35): the recording controller shows
// it while an iOS recording waits for the device's first pictures.
//
// The window is 70 points wider than the text's width (rounded up to an even
// number) and 100 points taller than its line height, centred on the screen
// (desktop points, origin at the bottom-left of the primary screen, y up).
// It floats above normal windows, is shaped to its plate (no compositor is
// needed), movable by its background and hidden from accessibility clients.
// The caller fades it in and out (WindowFades).
//
// RecordingMessageView: a layer tree whose root layer (drawn by the view: the
// plate in the dark theme's window gradient, top to bottom) holds one text
// layer named "message", centred by constraints.
//
// Threads: main thread only.
#include "VortiqKelvaneAppExport.h"

#include "QLXShared/Source/Windowing/TransparentWindow.h"

#include "Platform/Display/Screen.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <memory>

class QPainter;

namespace plat {
class Layer;
class TextLayer;
} // namespace plat

class RecordingMessageLayerPainter;

class VORTIQKELVANEAPP_EXPORT RecordingMessageView : public plat::LayerHostWidget
{
public:
    static const QString kMessageLayerName; // "message"
    static constexpr double kPlateCornerRadius = 35.0;

    // `frame` in the window (size only matters).
    RecordingMessageView(const QString &message, const QRectF &frame, QWidget *parent = nullptr);
    ~RecordingMessageView() override;

    // A text layer named "message" holding the text, scaled for the screen
    // under the rectangle's centre, centred in its superlayer.
    std::shared_ptr<plat::TextLayer> messageLayerWithText(const QString &text, const QRectF &rect) const;
    std::shared_ptr<plat::TextLayer> messageLayer() const;
    // Draws the plate of the root layer.
    void drawLayer(plat::Layer &layer, QPainter &painter) const;

private:
    std::shared_ptr<RecordingMessageLayerPainter> m_painter;
};

class VORTIQKELVANEAPP_EXPORT RecordingMessageWindow : public NSTransparentWindow
{
public:
    static constexpr double kHorizontalPadding = 70.0;
    static constexpr double kVerticalPadding = 100.0;

    // The window's frame in desktop points for the text on the screen (no
    // screen: centred on the desktop origin).
    static QRectF frameForMessage(const QString &message, const plat::ScreenPtr &screen);

    // Made hidden.
    RecordingMessageWindow(const QString &message, const plat::ScreenPtr &screen);
    ~RecordingMessageWindow() override;

    bool accessibilityIsIgnored() const { return true; }
    QRectF frameInDesktop() const { return m_frame; }
    RecordingMessageView *messageView() const;

private:
    QRectF m_frame;
};
