#pragma once
// A layer that draws one text: from the visual top of its bounds, in its
// font at fontSize points and its foreground colour, aligned by
// alignmentMode ("natural", "left", "right", "center", "justified"),
// wrapped at the bounds' width when `wrapped`, otherwise on one line cut by
// truncationMode ("none", "start", "middle", "end") with an ellipsis.
// Defaults: the application font at 36 points, opaque white, "natural",
// not wrapped, "none". Text drawn outside the bounds is clipped.
//
// Animatable keys besides Layer's: "fontSize", "foregroundColor".
//
// Main thread only.
#include "PlatformLayersExport.h"
#include "Platform/Layers/Layer.h"

#include <QtGui/QFont>

namespace plat {

class PLAT_LAYERS_EXPORT TextLayer : public Layer
{
public:
    TextLayer();
    static std::shared_ptr<TextLayer> layer();

    const QString &string() const { return m_string; }
    void setString(const QString &text);
    // The family and style; its point size is replaced by fontSize().
    const QFont &font() const { return m_font; }
    void setFont(const QFont &font);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double points);
    QColor foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(const QColor &color);
    const QString &alignmentMode() const { return m_alignmentMode; }
    void setAlignmentMode(const QString &mode);
    bool isWrapped() const { return m_wrapped; }
    void setWrapped(bool wrapped);
    const QString &truncationMode() const { return m_truncationMode; }
    void setTruncationMode(const QString &mode);

    // The font actually drawn with (font() at fontSize()).
    QFont effectiveFont() const;
    // The size the text takes on one line (or wrapped at the bounds' width).
    QSizeF preferredTextSize() const;

    QVariant valueForKey(const QString &key) const override;
    bool setValueForKey(const QString &key, const QVariant &value) override;
    bool isAnimatableKey(const QString &key) const override;
    void renderContent(QPainter &painter) const override;
    bool rendersContent() const override { return true; }

protected:
    TextLayer(const TextLayer &other) = default;
    LayerPtr makeCopy() const override;

private:
    int alignmentFlags() const;

    QString m_string;
    QFont m_font;
    double m_fontSize = 36.0;
    QColor m_foregroundColor {255, 255, 255};
    QString m_alignmentMode;
    bool m_wrapped = false;
    QString m_truncationMode;
};

} // namespace plat
