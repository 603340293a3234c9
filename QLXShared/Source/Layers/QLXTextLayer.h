#pragma once
// A rounded, half-transparent black badge holding one line of white text
// (an inner plat::TextLayer inset 15 points). It is made hidden (fading to
// opacity 0 over 2 s), fades in over 0.25 s when its text is set or on
// show(), and sits centred horizontally, 20 points below its superlayer's
// top edge, by constraints (the superlayer needs a constraint layout
// manager). It is its own layer delegate: it draws nothing itself and takes
// the backing scale of the widget it is shown in.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/TextLayer.h"

#include <QtGui/QFont>

#include <memory>

class QLXSHARED_EXPORT QLXTextLayer : public plat::Layer, public plat::LayerDelegate
{
public:
    // A new badge, built as described above.
    static std::shared_ptr<QLXTextLayer> layer();
    QLXTextLayer();

    std::shared_ptr<plat::TextLayer> textLayer() const { return m_textLayer; }

    // The scale on this layer and on the inner text layer.
    void setContentsScale(double scale);
    // Constrains the inner text layer to this layer with the inset
    // truncated to whole points.
    void constrainTextLayerWithInset(float inset);
    // Replaces the constraints: MidX = super MidX, and the attribute = the
    // superlayer's same attribute + offset.
    void constrainRelativeToSuperY(int offset, int attribute);
    // Replaces the constraints: centred in the superlayer.
    void constrainCentered();
    void setFontSize(double points);
    double fontSize() const;
    // An alignment mode of plat::TextLayer ("center", "left", …).
    void setTextAlignment(const QString &mode);
    void setTextBorderWidth(int inset);
    // Opacity 1 (resp. 0) animated over the given seconds.
    void showInTime(float seconds);
    void hideInTime(float seconds);
    void show();
    void hide();
    // Sets the text and makes the layer as wide as the text measures in the
    // inner layer's font (keeping origin and height), then shows it.
    void setTextAndWidth(const QString &text);
    // The same for a text with its own font (the inner layer takes the font).
    void setTextAndWidth(const QString &text, const QFont &font);
    // Background black with that alpha.
    void setBackgroundAlpha(float alpha);
    void setString(const QString &text);
    QString string() const;

    // LayerDelegate: nothing to draw; always follow the widget's scale.
    bool drawsLayer(const plat::Layer &layer) const override;
    bool layerShouldInheritContentsScale(plat::Layer &layer, double newScale, QWidget *host) override;

protected:
    QLXTextLayer(const QLXTextLayer &other) = default;
    plat::LayerPtr makeCopy() const override;

private:
    void build();
    void applyTextAndWidth(const QString &text, double width);

    std::shared_ptr<plat::TextLayer> m_textLayer;
};
