#pragma once
// The scene items of the live scene's two fading text labels, in place of the
// standard text item for their segments (the live scene registers them):
//
// KelvaneRealtimeOSGKeypressItem shows the key-press label ("keys"): its
// fader is made by the first update traversal with the segment's fade length
// (KelvaneRealtimeKeypressSegment) and 2.0 s before fading; without such a
// segment it has none and the label keeps its opacity. Each key press shows
// the label fully again.
//
// KelvaneFadeOutTextItem shows the mouse label ("mouseClickLabel"): it starts
// invisible when its scene graph is built, is held visible while a button or
// key is down and fades over 1.25 s after the release that matches the latest
// press.
//
// On every update traversal each item sets its effect opacity (the factor on
// the segment's opacity) to its fader's value for that moment.
//
// Their pictures change with every key or click while a recording runs, and
// are drawn at their own size on the live canvas (texel for pixel): their
// textures have no mipmaps. Generating them again for each new picture made
// the software renderer draw every level in a pass of its own (11.6 ms of the
// main thread on average for a 1536 x 135 key label, up to 24 ms) inside the
// drawing tick.
//
// Threads: the scene's update traversal and the input overlays' calls come on
// the thread that updates the live scene (the main thread); the fading state
// is not shared with any other thread.
#include "VortiqKelvaneAppExport.h"

#include "Recording/LiveLabelFading.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextMediaItem.h"

class KelvaneRealtimeKeypressSegment;

class VORTIQKELVANEAPP_EXPORT KelvaneRealtimeOSGKeypressItem : public OSGTextMediaItem
{
public:
    explicit KelvaneRealtimeOSGKeypressItem(ConstructionKey key);
    ~KelvaneRealtimeOSGKeypressItem() override;

    template <class T = KelvaneRealtimeOSGKeypressItem>
    static std::shared_ptr<T> realtimeKeypressItemWithSegment(
        const std::shared_ptr<BasicSegment> &segment, const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
        const std::shared_ptr<OSGBasicScene> &scene, const std::shared_ptr<OSGBasicScene> &undo)
    {
        return mediaItemForSegment<T>(segment, openGLMaster, scene, undo);
    }

    // The item's segment when it is a live key-press segment, else null.
    std::shared_ptr<KelvaneRealtimeKeypressSegment> kelvaneSegment() const;
    OpacityFadeOut *fader() const { return m_fading.fader(); }
    void setFader(std::unique_ptr<OpacityFadeOut> fader) { m_fading.setFader(std::move(fader)); }
    // Fully visible now, fading after the pause (only once the fader exists).
    void anotherKeyWasPressed() { m_fading.anotherKeyWasPressed(); }

    void updateTraversalCallback(osg::NodeVisitor *visitor) override;
    void updateSizeWithScale() override;
    osg::Texture2D *createOSGTexture() const override;

private:
    KeypressLabelFading m_fading;
};

class VORTIQKELVANEAPP_EXPORT KelvaneFadeOutTextItem : public OSGTextMediaItem
{
public:
    explicit KelvaneFadeOutTextItem(ConstructionKey key);
    ~KelvaneFadeOutTextItem() override;

    template <class T = KelvaneFadeOutTextItem>
    static std::shared_ptr<T> fadeOutTextItemWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                                         const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                                         const std::shared_ptr<OSGBasicScene> &scene,
                                                         const std::shared_ptr<OSGBasicScene> &undo)
    {
        return mediaItemForSegment<T>(segment, openGLMaster, scene, undo);
    }

    // Made on first use (1.25 s, no pause).
    OpacityFadeOut &fader() { return m_fading.fader(); }
    void setFader(std::unique_ptr<OpacityFadeOut> fader) { m_fading.setFader(std::move(fader)); }
    bool mouseEvent() const { return m_fading.mouseEvent(); }

    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                plat::ErrorPtr *error = nullptr) override;
    void updateTraversalCallback(osg::NodeVisitor *visitor) override;
    osg::Texture2D *createOSGTexture() const override;

    void mouseWasClicked() { m_fading.mouseWasClicked(); }
    void mouseWasReleased() { m_fading.mouseWasReleased(); }
    void keyWasPressed() { m_fading.keyWasPressed(); }
    void keyWasReleased() { m_fading.keyWasReleased(); }

private:
    MouseLabelFading m_fading;
};
