#pragma once
// The item of a key-press segment: a text item showing the key string that
// the keyboard animation manager of the screen recording it shadows gives for
// the playhead (its tail that fits the text frame), faded by the manager's
// opacity keyframes on top of the segment's own opacity. It repaints only
// when the shown string changes. The log names the length of a new string,
// never its text (typed text may be a password).
//
// Threads: the update traversal (the thread that renders, under the graph lock).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextMediaItem.h"

#include <atomic>

class KeypressSegment;

class QLXSHAREDEDITING_EXPORT OSGKeypressesMediaItem : public OSGTextMediaItem
{
public:
    explicit OSGKeypressesMediaItem(ConstructionKey key);
    ~OSGKeypressesMediaItem() override;

    template <class T = OSGKeypressesMediaItem>
    static std::shared_ptr<T> osgKeypressItemWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                                         const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                                         const std::shared_ptr<OSGBasicScene> &scene,
                                                         const std::shared_ptr<OSGBasicScene> &undo)
    {
        return mediaItemForSegment<T>(segment, openGLMaster, scene, undo);
    }

    void initWithSegment(const std::shared_ptr<BasicSegment> &segment,
                         const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                         const std::shared_ptr<OSGBasicScene> &scene,
                         const std::shared_ptr<OSGBasicScene> &undo) override;

    std::shared_ptr<KeypressSegment> keypressSegment() const;
    std::optional<QString> lastStringForUpdate() const { return m_lastStringForUpdate; }
    double runningOpacity() const { return m_runningOpacity; }
    void setRunningOpacity(double opacity);

    std::optional<QString> textForCurrentTime() const override;
    void updateTraversalCallback(osg::NodeVisitor *visitor) override;
    double effectOpacity() const override;
    bool isPlayheadOverTransition() const override;
    void updateSizeWithScale() override;

private:
    std::optional<QString> m_lastStringForUpdate;
    std::atomic<double> m_runningOpacity {1.0};
};
