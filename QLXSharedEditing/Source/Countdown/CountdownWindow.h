#pragma once
// The countdown's window: a frameless, translucent square floating above
// normal windows, cut to the rounded square its view paints, movable by its
// background; and its view, a layer tree that shows the countdown of its
// CountdownTimer:
//
//   backing layer   the dark rounded square (radius 35), drawn by the view
//   ring            the blue gradient seen through one circle segment per
//                   second; segment i vanishes i seconds after the reset
//   "shortcutKeyHelp"  "Press %@ to stop recording", 15 points above the bottom
//   number n (n = time … 1)  the blue gradient seen through the number n,
//                   shown time − n seconds after the reset for 1.2 s
//
// Every animation is added by reset(), so they all count from it. A click on
// the view stops the countdown.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/Transform3D.h"
#include "QLXShared/Source/Windowing/TransparentWindow.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class CountdownTimer;
class CountdownLayerPainter;

namespace plat {
class GradientLayer;
class Layer;
class TextLayer;
} // namespace plat

class QLXSHAREDEDITING_EXPORT CountdownWindow : public NSTransparentWindow
{
public:
    static constexpr double kCornerRadius = 35.0;

    // Frameless at the rectangle, floating level, movable by its background.
    explicit CountdownWindow(const QRect &contentRect);
    ~CountdownWindow() override;

    // Fades out over 0.5 s, which orders the window out, then calls the block.
    void fadeOrderOutThen(std::function<void()> block);
    // Rebuilds the view's layers and animations.
    void reset();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

class QLXSHAREDEDITING_EXPORT CountdownView : public plat::LayerHostWidget
{
public:
    static constexpr int kDefaultShortcutTextHeight = 50;
    static const QString kShortcutLayerName; // "shortcutKeyHelp"
    static const QString kNumberLayerFormat; // "number-%1"
    static const QString kCircleLayerName; // "circle"

    CountdownView(const QRect &frame, std::weak_ptr<CountdownTimer> controller, const QString &stopRecordingShortcut,
                  QWidget *parent = nullptr);
    ~CountdownView() override;

    int numberOfCircleSegments() const { return m_numberOfCircleSegments; }
    int numberOfSegmentsPerSecond() const { return m_numberOfSegmentsPerSecond; }
    int shortcutTextHeight() const { return m_shortcutTextHeight; }
    std::shared_ptr<CountdownTimer> timer() const { return m_timer.lock(); }
    QString stopRecordingShortcut() const { return m_stopRecordingShortcut; }
    void setStopRecordingShortcut(const QString &text) { m_stopRecordingShortcut = text; }

    // The backing layer (the root of the shown tree).
    std::shared_ptr<plat::Layer> backingLayer() const;
    void reset();
    // Seconds since the countdown's start, at most its time.
    double elapsedTime() const;

    // The builders reset() uses.
    std::shared_ptr<plat::Layer> circleLayer(const QRectF &rect);
    std::shared_ptr<plat::Layer> shortcutNotificationLayer(const QRectF &rect);
    std::shared_ptr<plat::Layer> textLayerWithAnimation(int n, int totalTime);
    std::shared_ptr<plat::GradientLayer> createNewGradientLayer() const;
    plat::Transform3D textAdjustmentTranslationTransform() const;

    // Draws the backing layer (the rounded square) and the number layers.
    void drawLayer(plat::Layer &layer, QPainter &painter) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<plat::Layer> makeBackingLayer();

    int m_numberOfCircleSegments = 0;
    int m_numberOfSegmentsPerSecond = 0;
    int m_shortcutTextHeight = kDefaultShortcutTextHeight;
    std::weak_ptr<CountdownTimer> m_timer;
    QString m_stopRecordingShortcut;
    std::shared_ptr<CountdownLayerPainter> m_painter;
};
