#pragma once
// A button drawn by a layer of the timeline: a label on an optionally filled
// and bordered background, with the states normal (0), rollover (1) and
// pressed (2), the flags selected and enabled, and an action sent to a
// target. Events reach it through the layer tree (LayerWithEvents).
//
// A press takes the following drags, the release and Escape for itself by
// filtering the events of the widget that shows its tree until the release
// (a grab: nothing is posted back; the release goes on to the widget
// afterwards as usual). Releasing inside runs the action; Escape ends the
// press without it.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Layer Buttons/LayerWithEvents.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <functional>
#include <memory>

class ButtonLayer;

class QLXSHAREDEDITING_EXPORT ButtonLayer : public LayerWithEvents
{
public:
    // The action: called with the button; the target is held weakly.
    using Action = std::function<void(ButtonLayer &sender)>;

    ButtonLayer();
    ~ButtonLayer() override;

    // A new button whose action runs while the target lives (no target: the
    // button never acts or changes state).
    static std::shared_ptr<ButtonLayer> layerWithSelector(Action selector, std::weak_ptr<void> target);
    void setSelectorAndTarget(Action selector, std::weak_ptr<void> target);
    bool hasTarget() const { return !m_target.expired(); }

    void makeUsSizeOfSmallButton();
    void makeUsSizeOfMediumButton();

    int state() const { return m_state; }
    void setState(int state);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool selected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool drawBackground() const { return m_drawBackground; }
    void setDrawBackground(bool draw);
    bool drawBackgroundCircular() const { return m_drawBackgroundCircular; }
    void setDrawBackgroundCircular(bool circular);
    int backgroundBorderWidth() const { return m_backgroundBorderWidth; }
    void setBackgroundBorderWidth(int width);
    int backgroundBorderRadius() const { return m_backgroundBorderRadius; }
    void setBackgroundBorderRadius(int radius);
    QColor backgroundFill() const { return m_backgroundFill; }
    void setBackgroundFill(const QColor &fill);
    QColor selectedFill() const { return m_selectedFill; }
    void setSelectedFill(const QColor &fill);
    QColor rolloverFill() const { return m_rolloverFill; }
    void setRolloverFill(const QColor &fill);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString appleSymbolGlyph() const { return m_appleSymbolGlyph; }
    void setAppleSymbolGlyph(const QString &glyph) { m_appleSymbolGlyph = glyph; }
    QColor textColour() const { return m_textColour; }
    void setTextColour(const QColor &colour);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);

    // The label's colour as drawn: the full text colour when selected, else
    // half way to black.
    QColor attributedTextColour() const;
    // The size the label takes in its font.
    QSizeF attributedTextSize() const;

    bool mouseMoved(const QMouseEvent &event) override;
    bool mouseDragged(const QMouseEvent &event) override;
    bool mouseDown(const QMouseEvent &event) override;
    // Whether a press is running (its events are being taken).
    bool isTrackingPress() const;

    void performAction();
    virtual void drawBackgroundAndBorder(QPainter &painter);
    void drawInContext(QPainter &painter) override;
    bool drawsContent() const override { return true; }
    QString buttonDescription() const;

private:
    class PressFilter;
    void endPress();

    int m_state = 0;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_drawBackground = true;
    bool m_drawBackgroundCircular = false;
    int m_backgroundBorderWidth = 1;
    int m_backgroundBorderRadius = 1;
    QColor m_backgroundFill;
    QColor m_selectedFill;
    QColor m_rolloverFill;
    QString m_text;
    QString m_appleSymbolGlyph;
    QColor m_textColour;
    QFont m_font;
    Action m_selector;
    std::weak_ptr<void> m_target;
    PressFilter *m_pressFilter = nullptr;
};
