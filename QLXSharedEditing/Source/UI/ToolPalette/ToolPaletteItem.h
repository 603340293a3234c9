#pragma once
// The tool button of a tool palette. Everything it shows is drawn by its
// layers: the icon (its "_active" variant while on or pressed) in a square
// sublayer named "image", and on the backing layer an optional title beside
// the icon, an optional bar under it in the colour of a segment kind and an
// etched line along the right edge. A tool that stays down when pushed
// belongs to its palette's selection group and bounces its icon when
// selected; any other tool acts once per click.
//
// Icons are looked up by name in the bundle's "Images" folder
// ("Images/<name>.png"); a name that is a file path or a Qt resource path is
// read as it stands. A missing image leaves the item without an icon.
//
// The item's identifier is its objectName; its title, tool tip, image,
// alternate image, state, enabled flag and image position are its own.
// Its action (selector) is called with the item once the palette has
// handled a click, while the target it was given lives.
//
// Threads: main thread only (widgets and layers).
#include "QLXSharedEditingExport.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <memory>

class QPainter;
class ScaleAwareLayer;
class SegmentColor;
class ToolPalette;
class ToolPaletteCell;
class ToolPaletteItemLayers;

namespace plat {
class Layer;
class LayerHostWidget;
} // namespace plat

// Icons are set to this many points square.
inline constexpr int toolWidthAndHeight = 32;

class QLXSHAREDEDITING_EXPORT ToolPaletteItem : public QAbstractButton
{
    Q_OBJECT

public:
    using Selector = std::function<void(ToolPaletteItem *item)>;

    enum State : int { kStateOff = 0, kStateOn = 1 };
    static constexpr int kSmallSquareBezelStyle = 10;
    static const QString kImageLayerName; // "image"
    static const QString kBounceAnimationKey; // "boing"

    // The title's font and colour (the colour with the enabled alpha).
    struct TitleAttributes
    {
        QFont font;
        QColor foregroundColour;
    };

    ToolPaletteItem(const QString &identifier, const QString &title, const QString &toolTip, const QString &iconName,
                    QObject *target, Selector selector, bool staysDownWhenPushed, QWidget *parent = nullptr);
    ~ToolPaletteItem() override;

    // An item that stays down when pushed.
    static ToolPaletteItem *itemWithIdentifier(const QString &identifier, const QString &icon, const QString &title,
                                               QObject *target, Selector selector, const QString &toolTip);
    static ToolPaletteItem *itemWithIdentifier(const QString &identifier, const QString &icon, const QString &title,
                                               QObject *target, Selector selector, bool staysDownWhenPushed,
                                               const QString &toolTip);
    // An item without icon that does not stay down.
    static ToolPaletteItem *itemAsButtonWithIdentifier(const QString &identifier, const QString &title, QObject *target,
                                                       Selector selector, const QString &toolTip);
    // The same with a member function of the target.
    template <typename T> static Selector selectorFor(void (T::*method)(ToolPaletteItem *))
    {
        return [method](ToolPaletteItem *item) {
            if (auto *target = dynamic_cast<T *>(item->selectorTarget()))
                (target->*method)(item);
        };
    }

    // --- Icons and selection ------------------------------------------------
    void switchToIconsNamed(const QString &name);
    // Turns the palette's other tools off and this one on (highlighted), and
    // bounces the icon.
    void select();
    // Off, not highlighted.
    void unselect();
    // Marks the layers and the item for redrawing.
    void refreshToolPaletteItem();
    // The alternate image while highlighted or on (when there is one), else
    // the image.
    QImage currentImage() const;

    // --- Properties ----------------------------------------------------------
    ToolPalette *toolPalette() const { return m_palette; }
    void setToolPalette(ToolPalette *palette);
    QObject *selectorTarget() const { return m_selectorTarget; }
    void setSelectorTarget(QObject *target) { m_selectorTarget = target; }
    const Selector &selector() const { return m_selector; }
    void setSelector(Selector selector) { m_selector = std::move(selector); }
    // Calls the selector with the item when a target is set and alive.
    void performSelector();
    bool staysDownWhenPushed() const { return m_staysDownWhenPushed; }
    void setStaysDownWhenPushed(bool staysDown);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    int imagePosition() const { return m_imagePosition; }
    void setImagePosition(int position);
    int imageToTextPadding() const { return m_imageToTextPadding; }
    void setImageToTextPadding(int padding);
    int textToEdgePadding() const { return m_textToEdgePadding; }
    void setTextToEdgePadding(int padding);
    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    const QImage &alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QImage &image);
    int state() const;
    void setState(int state);

    ToolPaletteCell *cellAsToolPaletteCell() const;
    bool etchRightHandEdge() const;
    void setEtchRightHandEdge(bool etch);
    std::shared_ptr<SegmentColor> colourBar() const;
    void setColourBar(const std::shared_ptr<SegmentColor> &colour);

    // The control's own action, set by the palette: called on every click.
    void setControlAction(QObject *target, Selector action);

    // --- Layers --------------------------------------------------------------
    plat::LayerHostWidget *layerHost() const { return m_host; }
    std::shared_ptr<plat::Layer> backingLayer() const;
    const std::shared_ptr<ScaleAwareLayer> &imageLayer() const { return m_imageLayer; }
    // A plain layer with the item as its delegate.
    std::shared_ptr<plat::Layer> makeBackingLayer();
    // Two device pixels in points, on the backing layer's scale.
    double borderWidth() const;

    // --- Sizes and title -------------------------------------------------------
    QSizeF itemImageSize() const;
    bool showTitleText() const;
    QSize intrinsicContentSize() const;
    TitleAttributes toolPaletteTitleAttributes() const;
    QSizeF titleSize() const;
    QPointF titleTextPosition() const;
    void setImageAndTextConstraints();

    // --- Drawing (called by the layers) ------------------------------------------
    void drawLayer(plat::Layer &layer, QPainter &painter);
    void drawColourBar(QPainter &painter, const QRectF &rect);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setupLayers();
    void relayout();

    QPointer<ToolPalette> m_palette;
    QPointer<QObject> m_selectorTarget;
    Selector m_selector;
    QPointer<QObject> m_controlTarget;
    Selector m_controlAction;
    bool m_staysDownWhenPushed = false;
    QString m_title;
    int m_imagePosition = 1;
    int m_imageToTextPadding = 0;
    int m_textToEdgePadding = 8;
    QImage m_image;
    QImage m_alternateImage;
    int m_momentaryState = kStateOff;
    plat::LayerHostWidget *m_host = nullptr;
    std::shared_ptr<ToolPaletteItemLayers> m_layerDelegate;
    std::shared_ptr<ScaleAwareLayer> m_imageLayer;
};
