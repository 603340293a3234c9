#pragma once
// The scene item of a transition segment: it covers the canvas at scale 1
// and draws nothing of its own; the textured subclass renders the items of
// the segment that ends (the from item) and of the one that starts (the to
// item) into textures and blends them with a transition renderer. This base
// keeps the time within the transition (taken from the frame stamp, which
// carries the playhead in seconds, eased by the segment's timing curve),
// the renderer, the two side items and the reset requests.
//
// Sides: the scene tells the item which items stand for its from- and
// to-segments after every synchronisation (setSideItems, on the scene's
// segment-map queue); the item never looks them up from the drawing thread.
// A change of side, of kind, of canvas size or of colour tables asks for a
// reset, which the next update traversal performs on the drawing thread
// (nothing that draws is torn down elsewhere, and the model is never
// written from here).
//
// Threads: the renderer, the curve and the time belong to the drawing
// thread (update and draw traversals, under the scene's graph lock). The
// side items are guarded by a leaf lock of their own (m_sideLock, never held
// across a call); the reset request is an atomic flag.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGImageMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/Transition.h"

#include <osg/Node>

#include <atomic>
#include <memory>
#include <mutex>

class TransitionAnimationCurve;
class TransitionSegment;

class QLXSHAREDEDITING_EXPORT OSGBasicTransitionItem : public OSGImageMediaItem
{
public:
    explicit OSGBasicTransitionItem(ConstructionKey key);
    ~OSGBasicTransitionItem() override;

    // --- State --------------------------------------------------------------------
    std::shared_ptr<TransitionAnimationCurve> animationCurve() const { return m_animationCurve; }
    // The time after the timing curve (reversed by the textured item when
    // only the from side has a picture); 0 after the graph is built.
    double uniformTimeWithinTransition() const { return m_uniformTimeWithinTransition; }
    TransitionPtr transition() const { return m_transition; }
    void setTransition(const TransitionPtr &transition) { m_transition = transition; }
    std::shared_ptr<TransitionSegment> transitionSegment() const;
    OSGMediaItemPtr fromItem() const;
    OSGMediaItemPtr toItem() const;
    // The to item, else the from item.
    OSGMediaItemPtr anyTransitionItem() const;
    // The node each side is captured from (the item's root, or a screencast's
    // root with its key presses).
    osg::ref_ptr<osg::Node> fromNode() const;
    osg::ref_ptr<osg::Node> toNode() const;
    // Called by the scene on its segment-map queue with the items that stand
    // for the segment's sides now (null for a side without one); a change
    // asks for a reset.
    void setSideItems(const OSGMediaItemPtr &from, const osg::ref_ptr<osg::Node> &fromNode, const OSGMediaItemPtr &to,
                      const osg::ref_ptr<osg::Node> &toNode);
    // Whether those are the side items already (a side whose item died
    // since still holds its node, so it does not match an absent item).
    bool sidesAre(const OSGMediaItemPtr &from, const OSGMediaItemPtr &to) const;

    // --- Switches of the item base -------------------------------------------------
    float shouldDynamicallyScaleTextures() const override { return 0.0f; }
    bool hasShadow() const override { return false; }
    bool objectTypeRequiresColourCorrection() const override { return false; }
    bool sourceIsPremultipliedAlpha() const override { return true; }
    bool usesStandardItemShader() const override { return true; }
    // The texture is filled by rendering, not by painting.
    osg::Image *_createNewOSGImage() const override { return nullptr; }
    void makeObjectSelectedInOSG() override {}
    void repaintOntoOpenGLTexture() override {}
    QSizeF drawableBounds() const { return visibleGeometrySize(); }
    void resetColorCorrectionData() override;
    // The project's canvas (points and pixels), whatever the segment stored.
    QSizeF visibleGeometrySize() const override;
    QSizeF visibleTextureSize() const override;

    // --- Life -----------------------------------------------------------------------
    // The base's graph; the time starts at 0.
    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                plat::ErrorPtr *error = nullptr) override;
    // The time within the transition (clamped, NaN counting as the end, then
    // eased), a pending reset, then the base's update.
    void updateTraversalCallback(osg::NodeVisitor *visitor) override;
    // Hidden always while the segment is not visible; root mask k_QLX_Dragger
    // when shown (never pickable).
    void setHiddenFromRenderer(bool hidden) override;
    // Asks for a reset (any thread); the next update performs it.
    void resetTransition();
    bool resetRequested() const { return m_resetRequested; }
    // The scene's word that the project's canvas changed (any thread).
    void projectCavasSizeChanged();
    // A kind change asks for a reset, a curve change drops the curve; both
    // queue a redraw of the scene.
    void observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                const plat::KeyValueChange &change) override;
    // The item sits at the canvas origin whatever the segment says.
    void setInitialStateFromSegment() override;

protected:
    // The reset itself, on the drawing thread: the renderer is taken out of
    // the graph and dropped.
    virtual void performTransitionReset();
    // Answers whether a reset was asked for, and clears the request.
    bool consumeResetRequest() { return m_resetRequested.exchange(false); }
    void setUniformTimeWithinTransition(double time) { m_uniformTimeWithinTransition = time; }
    void animatedScale(double &x, double &z) const override;

private:
    std::shared_ptr<TransitionAnimationCurve> m_animationCurve;
    double m_uniformTimeWithinTransition = 0.0;
    TransitionPtr m_transition;
    std::atomic<bool> m_resetRequested {false};
    std::atomic<bool> m_curveChanged {false};

    mutable std::mutex m_sideLock;
    std::weak_ptr<OSGMediaItem> m_fromItem;
    std::weak_ptr<OSGMediaItem> m_toItem;
    osg::ref_ptr<osg::Node> m_fromNode;
    osg::ref_ptr<osg::Node> m_toNode;
};
