#pragma once
// A node of a retained layer tree: geometry, appearance, contents, sublayers,
// animations. Trees are drawn by a LayerHostWidget (only the parts that
// changed) or rendered into an image (renderInContext, renderToImage).
//
// Coordinates. A layer's own space is its bounds; y grows upwards and the
// origin is at the bottom left, unless the layer is geometry flipped (then
// its sublayers and its drawing use y downwards from the top of its
// bounds). A sublayer is placed in its superlayer's space by
//   bounds point -> minus the anchor point (anchorPoint * bounds size,
//   anchorPointZ) -> transform -> plus (position, zPosition)
//   -> superlayer's sublayerTransform (about the superlayer's anchor)
//   -> superlayer's flip (when geometry flipped).
// 3D transforms are projected onto the superlayer's plane at every level
// (each layer flattens its sublayers), so perspective comes from a
// transform's m34 term, usually set through a sublayerTransform.
// frame() is the bounding box of the bounds so placed without the
// superlayer's sublayer transform.
//
// Drawing order: sublayers in order of zPosition, then of their index; a
// layer draws its shadow, background (rounded by cornerRadius), contents,
// sublayers (clipped to its rounded bounds when masksToBounds), then its
// border inside its bounds. opacity, mask and shadow apply to the layer
// together with its sublayers.
//
// Contents. contents() is an image placed by contentsGravity ("resize" by
// default; "resizeAspect", "resizeAspectFill", "center", "top", "bottom",
// "left", "right", "topLeft", "topRight", "bottomLeft", "bottomRight"; top
// is the visual top) at contentsScale image pixels per point and sampled by
// the magnification filter ("linear" or "nearest"). A layer that draws
// (drawsContent overridden with drawInContext, or a delegate whose
// drawsLayer answers true) gets its contents from display():
// setNeedsDisplay / setNeedsDisplayInRect mark them stale and they are
// redrawn before the next drawing of the tree; other layers keep the
// contents they were given.
//
// Changes and animations. Setting an animatable property inside a
// Transaction (an implicit one when none is open) runs the action for its
// key unless actions are disabled: the delegate's actionForLayer, else the
// actions() table, else defaultActionForKey (a BasicAnimation from the old
// value, with the transaction's duration and timing function). A null
// animation anywhere in that chain means "no animation"; so does a duration
// of 0 (an action without a duration of its own takes the transaction's),
// which also ends a running animation of the key. The model value changes
// at once; presentationLayer() answers the values on screen now.
//
// Threads: every layer belongs to the main thread (like the widgets that
// host them); setters and other changes called on another thread throw the
// exception of LayerThreadCheck.h before changing anything. The sublayer
// list is also guarded by the layer's own mutex, so sublayers() answers a
// consistent copy that a caller may walk while the tree changes.
#include "PlatformLayersExport.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Layers/Animation.h"
#include "Platform/Layers/LayerThreadCheck.h"
#include "Platform/Layers/LayoutConstraint.h"
#include "Platform/Layers/Transform3D.h"

#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QTransform>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QPainter;

namespace plat {

class LayerDelegate;
class LayerHostLink;
class LayerRenderer;
class LayoutManager;
class LayerAnimationClock;

class PLAT_LAYERS_EXPORT Layer : public std::enable_shared_from_this<Layer>
{
public:
    using LayerPtr = std::shared_ptr<Layer>;

    Layer();
    virtual ~Layer();
    Layer &operator=(const Layer &) = delete;

    static LayerPtr layer();
    // Seconds on the host clock; animation begin times are on this clock.
    static double currentMediaTime();

    // --- Identity and tree --------------------------------------------------
    const QString &name() const { return m_name; }
    void setName(const QString &name);

    LayerPtr superlayer() const { return m_superlayer.lock(); }
    // A copy of the sublayer list, taken under the layer's lock.
    std::vector<LayerPtr> sublayers() const;
    void setSublayers(const std::vector<LayerPtr> &sublayers);
    void addSublayer(const LayerPtr &layer);
    // index is clamped to [0, count].
    void insertSublayer(const LayerPtr &layer, qsizetype index);
    void insertSublayerBelow(const LayerPtr &layer, const Layer *sibling);
    void insertSublayerAbove(const LayerPtr &layer, const Layer *sibling);
    // false when oldLayer is not a sublayer of this layer.
    bool replaceSublayer(const Layer *oldLayer, const LayerPtr &newLayer);
    void removeFromSuperlayer();
    // The first direct sublayer with that name, or null.
    LayerPtr sublayerNamed(const QString &name) const;
    // The topmost ancestor (this layer when it has no superlayer). A mask
    // counts as part of the tree of the layer it masks.
    LayerPtr rootLayer();
    bool isDescendantOf(const Layer &ancestor) const;

    // --- Geometry -----------------------------------------------------------
    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF &bounds);
    QPointF position() const { return m_position; }
    void setPosition(const QPointF &position);
    QPointF anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(const QPointF &anchorPoint);
    double anchorPointZ() const { return m_anchorPointZ; }
    void setAnchorPointZ(double z);
    double zPosition() const { return m_zPosition; }
    void setZPosition(double z);
    const Transform3D &transform() const { return m_transform; }
    void setTransform(const Transform3D &transform);
    const Transform3D &sublayerTransform() const { return m_sublayerTransform; }
    void setSublayerTransform(const Transform3D &transform);
    bool isGeometryFlipped() const { return m_geometryFlipped; }
    void setGeometryFlipped(bool flipped);
    // See the header comment. setFrame sets the bounds size and the position
    // (anchor point inside the new rectangle); the transform is kept.
    QRectF frame() const;
    void setFrame(const QRectF &frame);
    // The frame ignoring the transform.
    QRectF untransformedFrame() const;

    // --- Appearance ---------------------------------------------------------
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    // An invalid colour means none.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color);
    float shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(float opacity);
    QSizeF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QSizeF &offset);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);
    // The layer whose alpha (with its sublayers) masks this layer and its
    // sublayers; placed in this layer's bounds space. A mask has no
    // superlayer; it may mask one layer at a time.
    LayerPtr mask() const { return m_mask; }
    void setMask(const LayerPtr &mask);

    // --- Contents -----------------------------------------------------------
    const QImage &contents() const { return m_contents; }
    void setContents(const QImage &image);
    const QString &contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(const QString &gravity);
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale);
    const QString &magnificationFilter() const { return m_magnificationFilter; }
    void setMagnificationFilter(const QString &filter);
    const QString &minificationFilter() const { return m_minificationFilter; }
    void setMinificationFilter(const QString &filter);

    // --- Display ------------------------------------------------------------
    void setNeedsDisplay();
    // rect in the layer's bounds space.
    void setNeedsDisplayInRect(const QRectF &rect);
    bool needsDisplay() const { return m_needsDisplay; }
    void displayIfNeeded();
    // Redraws the contents: the delegate's displayLayer, else drawInContext
    // into a new image of bounds size x contentsScale.
    virtual void display();
    // Draws the contents (painter in the layer's space, see LayerDelegate);
    // the default asks the delegate's drawLayer.
    virtual void drawInContext(QPainter &painter);
    // Whether display() draws anything (the delegate answers drawsLayer).
    virtual bool drawsContent() const;
    bool needsDisplayOnBoundsChange() const { return m_needsDisplayOnBoundsChange; }
    void setNeedsDisplayOnBoundsChange(bool redisplay);

    // --- Layout -------------------------------------------------------------
    std::shared_ptr<LayoutManager> layoutManager() const { return m_layoutManager; }
    void setLayoutManager(std::shared_ptr<LayoutManager> manager);
    const std::vector<LayoutConstraint> &constraints() const { return m_constraints; }
    void setConstraints(const std::vector<LayoutConstraint> &constraints);
    void addConstraint(const LayoutConstraint &constraint);
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this layer and every descendant that needs it.
    void layoutIfNeeded();
    // Lays out, then redisplays, every layer of this subtree (masks
    // included) that needs it; done before each drawing.
    void layoutAndDisplayIfNeeded();
    // The delegate's layoutSublayersOfLayer, else the layout manager's.
    virtual void layoutSublayers();
    QSizeF preferredFrameSize();

    // Objects other code keeps with the layer under a key, for as long as the
    // layer lives (null when none).
    std::shared_ptr<void> associatedObject(const QString &key) const { return m_associated.value(key); }
    void setAssociatedObject(const QString &key, std::shared_ptr<void> object);

    // --- Delegate and actions -----------------------------------------------
    std::shared_ptr<LayerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<LayerDelegate> delegate);
    // Key -> animation; a null animation disables the key's action.
    const QHash<QString, AnimationPtr> &actions() const { return m_actions; }
    void setActions(const QHash<QString, AnimationPtr> &actions);
    // The action chain of the header comment; null for no animation.
    virtual AnimationPtr actionForKey(const QString &key);
    // A BasicAnimation of the key for animatable keys, null for others.
    static AnimationPtr defaultActionForKey(const QString &key);
    // Whether a change of the key runs an action.
    virtual bool isAnimatableKey(const QString &key) const;

    // --- Animations ---------------------------------------------------------
    // Adds a copy; a begin time of 0 becomes now. An animation under the same
    // non-empty key is removed first (its delegate hears finished = false).
    void addAnimation(const AnimationPtr &animation, const QString &key = {});
    AnimationPtr animationForKey(const QString &key) const;
    QStringList animationKeys() const;
    void removeAnimationForKey(const QString &key);
    void removeAllAnimations();
    bool hasAnimations() const { return !m_animations.empty(); }

    // --- Presentation and key-value access ----------------------------------
    // A detached copy holding the values on screen at the media time (now by
    // default): the model values with the animations applied. It has no
    // sublayers, superlayer or animations.
    LayerPtr presentationLayer(std::optional<double> mediaTime = std::nullopt) const;
    // Property names of the header (and of subclasses): "bounds",
    // "position", "opacity", "backgroundColor", … Unknown keys read as an
    // invalid QVariant; setValueForKey answers false for an unknown key or a
    // value of the wrong kind.
    virtual QVariant valueForKey(const QString &key) const;
    virtual bool setValueForKey(const QString &key, const QVariant &value);
    // Also reaches parts of values: "position.x", "bounds.size.width",
    // "bounds.origin", "anchorPoint.y", "shadowOffset.height",
    // "transform.scale", "transform.rotation.z", "transform.translation.x",
    // "sublayerTransform.…" (see TransformComponents).
    QVariant valueForKeyPath(const QString &keyPath) const;
    bool setValueForKeyPath(const QString &keyPath, const QVariant &value);

    // --- Hit testing and conversion -------------------------------------------
    // Whether the point (in the layer's space) lies in its bounds; minimum
    // edges inside, maximum edges outside.
    virtual bool containsPoint(const QPointF &point) const;
    // The farthest descendant (or this layer) containing the point, given in
    // the superlayer's space; hidden layers and the parts of sublayers
    // outside a masksToBounds layer are skipped. Null when none.
    LayerPtr hitTest(const QPointF &pointInSuperlayer);
    // Conversions between layers of one tree; a null layer means the root
    // layer's space. Layers of different trees meet in their roots' spaces.
    QPointF convertPointFromLayer(const QPointF &point, const Layer *layer) const;
    QPointF convertPointToLayer(const QPointF &point, const Layer *layer) const;
    // The bounding box of the converted rectangle.
    QRectF convertRectFromLayer(const QRectF &rect, const Layer *layer) const;
    QRectF convertRectToLayer(const QRectF &rect, const Layer *layer) const;
    // Maps this layer's space onto its superlayer's (projected onto the
    // superlayer's plane).
    QTransform transformToSuperlayer() const;
    // Maps this layer's space onto its root layer's space.
    QTransform transformToRoot() const;

    // --- Rendering ----------------------------------------------------------
    // Draws the layer and its sublayers with their model values into the
    // painter, in this layer's space (the painter's current transform maps
    // that space to the device; the layer's own geometry is not applied).
    // Lays out and redisplays what needs it first.
    void renderInContext(QPainter &painter);
    // The layer and its sublayers as an upright image of its bounds size x
    // scale (RGBA, premultiplied alpha); a null image when that size is
    // empty or too large (the error tells which). presentation: draw the
    // values on screen now instead of the model values.
    QImage renderToImage(double scale, bool presentation = false, ErrorPtr *error = nullptr);

    // --- For subclasses -------------------------------------------------------
    // Draws what the layer shows between background and sublayers, in its
    // own space. The default draws contents() by gravity.
    virtual void renderContent(QPainter &painter) const;
    // Whether renderContent may draw anything (the default: when there is a
    // contents image). A subclass that draws for itself answers true.
    virtual bool rendersContent() const;
    // The area renderContent covers, in the layer's space (the bounds by
    // default).
    virtual QRectF contentDrawingRect() const;

    QString description() const;

    // --- Internal to the drawing of layer trees (LayerRenderer, hosts) ------
    // Device rectangles of the host that shows the tree.
    struct RendererCache
    {
        QRectF deviceRect;
        QRectF subtreeDeviceRect;
        QTransform deviceTransform;
        bool measured = false;
        // Something in the subtree changed (or animates) since it was last
        // measured; set on a layer's ancestors whenever it is set on the layer.
        bool subtreeChanged = true;
        // A measured subtree in which nothing changed slides (a scroll) by
        // moving the device values of its top layer alone: shiftGiven adds
        // up the slides for the layers below, and each takes what it has not
        // taken yet (shiftTaken trails the superlayer's shiftGiven) before
        // its device values are read (takeSuperlayerShift).
        QPointF shiftGiven;
        QPointF shiftTaken;
        // Bumped by every change of the layer that can alter its drawing.
        quint64 generation = 1;
        // The same but for changes of where the layer is placed alone
        // (position, anchor, z position, transform), which move its drawing
        // without changing it: the cached drawing below stands across them
        // wherever the transform it was drawn with stands.
        quint64 drawingGeneration = 1;
        // The layer's own drawing (background, content, border) in device
        // pixels, drawn at contentsGeneration (a drawingGeneration) with
        // contentsTransform; area is
        // relative to the whole pixels of that transform's translation.
        QImage contents;
        QRect contentsArea;
        QTransform contentsTransform;
        double contentsPixelRatio = 0;
        quint64 contentsGeneration = 0;
        // Hosted drawing and measuring only. This layer's sublayer space (its
        // sublayer transform and flip within its bounds) as of spaceGeneration,
        // and the stamp its sublayers' transforms were composed against: a new
        // one, unique in the process, whenever the space changes.
        Transform3D sublayerSpace;
        quint64 spaceGeneration = 0;
        quint64 spaceStamp = 0;
        // The plane projection of this layer's geometry in its superlayer's
        // sublayer space, composed at localGeneration of this layer against
        // the superlayer's localSpaceStamp; it stands while neither changed.
        QTransform localTransform;
        quint64 localGeneration = 0;
        quint64 localSpaceStamp = 0;
        // Hosted drawing only. A group's composed picture (its offscreen
        // image, and its cast shadow when it has one) with what it was drawn
        // from: every layer of the subtree (masks included) at its
        // generation, the device transform, pixel ratio and area. It stands
        // while all of them are as they were.
        struct GroupPicture
        {
            std::vector<std::pair<const Layer *, quint64>> subtree;
            QTransform deviceTransform;
            double pixelRatio = 0;
            QRect area;
            QImage image;
            QImage shadow;
            QPointF shadowAt;
        };
        std::unique_ptr<GroupPicture> group;
    };
    // The cache with its device values up to date (the slides of the
    // layers above taken: a walk up the tree).
    RendererCache &rendererCache()
    {
        settleRendererShift();
        return m_rendererCache;
    }
    // The cache as kept: its device values may lack slides of the layers
    // above. The renderer's walks down the tree read it after
    // takeSuperlayerShift, and for what no slide moves (generations,
    // kept drawings, flags).
    RendererCache &keptRendererCache() { return m_rendererCache; }
    // Takes the slides of the superlayer, whose device values must be up to
    // date, into this layer's device values and passes them on below.
    void takeSuperlayerShift();
    // The same from the root down to this layer.
    void settleRendererShift();
    // Slides the measured device values of the layer and all it holds by a
    // device translation; those below take it when read.
    void slideMeasured(double dx, double dy);
    // The sublayers as drawing and hit testing read them: the list itself on
    // the main thread (the only one that changes it), else a copy taken under
    // the list's lock into `copy`.
    const std::vector<LayerPtr> &sublayersForReading(std::vector<LayerPtr> &copy) const;
    bool hasSublayers() const;
    bool isMeasuredForRenderer() const { return m_rendererCache.measured; }
    QRectF subtreeDeviceRectForRenderer() { return rendererCache().subtreeDeviceRect; }
    // This layer, or its presentation copy at the media time (cached per time)
    // when presentation is asked for and animations are attached.
    const Layer &renderValuesForRenderer(double mediaTime, bool presentation) const;

protected:
    // Copies the property values (not the tree, animations or caches); used
    // for presentation copies.
    Layer(const Layer &other);
    // A copy of the same class made with the copy constructor.
    virtual LayerPtr makeCopy() const;

    // Subclass setters call this: announces the change (action, redraw,
    // layout) and stores the value. geometry: the change may move or resize
    // what the layer draws.
    template <typename T> void changeProperty(const QString &key, T &field, const T &value, bool geometry)
    {
        if (m_isPresentationCopy) {
            field = value;
            return;
        }
        requireLayerMainThread("Layer property change", key);
        if (field == value)
            return;
        QVariant oldValue;
        willChange(key, geometry, &oldValue);
        field = value;
        didChange(key, geometry, oldValue);
    }
    // Marks the layer to be drawn again; geometry as above. placementOnly:
    // only where the layer is placed changed, not its drawing. staysHidden:
    // the layer is hidden before and after the change and does not animate,
    // so nothing shown changes and the host is not told (it measures the
    // layer anew before it shows it again).
    void invalidateRendering(bool geometry, bool placementOnly = false, bool staysHidden = false);

private:
    friend class LayerRenderer;
    friend class LayerHostLink;
    friend class LayerAnimationClock;

    struct AnimationEntry
    {
        QString key;
        AnimationPtr animation;
        double beginTime = 0;
        bool started = false;
        // The end was reached and announced (the entry stays only when the
        // animation is not removed on completion).
        bool settled = false;
        std::shared_ptr<void> completionToken;
    };

    void willChange(const QString &key, bool geometry, QVariant *oldPresentationValue);
    void didChange(const QString &key, bool geometry, const QVariant &oldPresentationValue);
    void runAction(const QString &key, const QVariant &oldValue);
    void attachSublayer(const LayerPtr &layer);
    void detachFromSuperlayer(bool notify);
    void markAncestorsNeedUpdate();
    void displaySubtreeIfNeeded();
    // Sends each sublayer that needs a pass below it (laying out or
    // display) into pass. On the main thread, which alone changes the list,
    // the list is read in place; a pass that changes it leaves the rest of
    // the walk to a copy of it as it is then (the sublayers done are passed
    // over by their flags).
    void passMarkedSublayers(void (Layer::*pass)(), bool display);
    Transform3D localToSuperlayer3D() const;
    Transform3D sublayerSpaceToOwnSpace() const;
    QTransform transformToAncestor(const Layer *ancestor) const;
    Layer *treeParent() const;
    LayerHostLink *host() const;
    // Advances the animations to now: start and end notifications, removal.
    // Answers whether any animation is still held.
    bool tickAnimations(double now);
    // Tells the delegates of entries that have not settled that they stopped.
    static void announceStopped(std::vector<AnimationEntry> &entries, bool finished);

    // Model values.
    QString m_name;
    QRectF m_bounds;
    QPointF m_position;
    QPointF m_anchorPoint {0.5, 0.5};
    double m_anchorPointZ = 0;
    double m_zPosition = 0;
    Transform3D m_transform;
    Transform3D m_sublayerTransform;
    bool m_geometryFlipped = false;
    bool m_hidden = false;
    float m_opacity = 1.0f;
    bool m_masksToBounds = false;
    QColor m_backgroundColor;
    QColor m_borderColor {0, 0, 0};
    double m_borderWidth = 0;
    double m_cornerRadius = 0;
    QColor m_shadowColor {0, 0, 0};
    float m_shadowOpacity = 0;
    QSizeF m_shadowOffset {0, -3};
    double m_shadowRadius = 3;
    QImage m_contents;
    QString m_contentsGravity;
    double m_contentsScale = 1.0;
    QString m_magnificationFilter;
    QString m_minificationFilter;
    bool m_needsDisplayOnBoundsChange = false;
    std::vector<LayoutConstraint> m_constraints;
    std::weak_ptr<LayerDelegate> m_delegate;
    QHash<QString, AnimationPtr> m_actions;
    QHash<QString, std::shared_ptr<void>> m_associated;

    // Tree (guarded by m_sublayersMutex for the list).
    mutable std::mutex m_sublayersMutex;
    std::vector<LayerPtr> m_sublayers;
    quint64 m_sublayersChanges = 0; // counted with the list
    std::weak_ptr<Layer> m_superlayer;
    LayerPtr m_mask;
    std::weak_ptr<Layer> m_maskOwner;
    // The superlayer or the mask owner, set and cleared with those two: the
    // walks up the tree that every change makes read it without taking a
    // reference (a layer going clears it in the layers it holds).
    Layer *m_treeParent = nullptr;
    std::shared_ptr<LayoutManager> m_layoutManager;

    // State.
    bool m_isPresentationCopy = false;
    bool m_needsDisplay = false;
    QRectF m_displayDirtyRect;
    bool m_needsLayout = false;
    bool m_inLayout = false;
    bool m_descendantNeedsUpdate = false;
    std::vector<AnimationEntry> m_animations;
    mutable LayerPtr m_presentationCache;
    mutable double m_presentationCacheTime = -1;

    // The host that shows the tree (root layers only) and its caches.
    LayerHostLink *m_host = nullptr;
    RendererCache m_rendererCache;
    bool m_inAnimationClock = false;
    // Hit testing's index: where in this layer's space any point that hits
    // it or a sublayer lies (none when a layer of the subtree may hit
    // outside its bounds). Rebuilt on demand after a change in the subtree.
    const QRectF *hitBounds();
    QRectF m_hitBounds;
    std::vector<QRectF> m_hitSublayerAreas; // each sublayer's hit bounds here, in list order
    bool m_hitBoundsValid = false;
    bool m_hitUnbounded = false;
};

using LayerPtr = std::shared_ptr<Layer>;

} // namespace plat
