#pragma once
// A scene item that draws nothing: a group node named after its segment,
// shown while the playhead lies in the segment's target range, and a scene
// that hands out an OpenGL master and records its visibility hooks.
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLContextMaster.h"

#include <osg/Group>

#include <atomic>
#include <mutex>

class SceneTestItem : public OSGMediaItem
{
public:
    explicit SceneTestItem(const std::shared_ptr<BasicSegment> &segment)
        : m_segment(segment)
        , m_root(new osg::Group)
    {
        m_root->setName(segment->uid().toStdString());
    }

    std::shared_ptr<BasicSegment> segment() const override { return m_segment.lock(); }
    osg::Node *mediaItemRootNode() const override { return m_root.get(); }
    bool initializeOSGNodeGraph(OSGBasicScene &, const plat::ScreenPtr &, plat::ErrorPtr *) override
    {
        ++initialized;
        return true;
    }
    bool isPlayheadInTargetVisibleTime(const plat::MediaTime &time) const override
    {
        const auto owner = segment();
        return owner && owner->targetTimeRange().containsTime(time);
    }
    bool hiddenFromRenderer() const override { return m_root->getNodeMask() == 0; }
    void setHiddenFromRenderer(bool hidden) override { m_root->setNodeMask(hidden ? 0u : 6u); }
    bool requiresRepaint() const override { return false; }
    void freeResourcesAfterItemRemovedFromOSGGraph() override { ++freed; }

    std::atomic<int> initialized {0};
    std::atomic<int> freed {0};

private:
    std::weak_ptr<BasicSegment> m_segment;
    osg::ref_ptr<osg::Group> m_root;
};

class SceneTestMaster : public OSGOpenGLContextMaster
{};

struct SceneVisibilityCall
{
    QString uid;
    bool becomingVisible;
    bool goingBackwards;
};

class RecordingTestScene : public OSGBasicScene
{
public:
    explicit RecordingTestScene(ConstructionKey key)
        : OSGBasicScene(key)
    {}

    std::shared_ptr<OSGOpenGLContextMaster> openGLMaster() const override { return m_master; }
    bool itemVisibilityChangingInGraph(const OSGMediaItemPtr &item, const plat::MediaTime &, plat::ErrorPtr *,
                                       bool becomingVisible, bool goingBackwards) override
    {
        std::lock_guard lock(m_callsMutex);
        m_calls.push_back({item->segment() ? item->segment()->uid() : QString(), becomingVisible, goingBackwards});
        return true;
    }
    std::vector<SceneVisibilityCall> takeVisibilityCalls()
    {
        std::lock_guard lock(m_callsMutex);
        return std::exchange(m_calls, {});
    }

private:
    std::shared_ptr<OSGOpenGLContextMaster> m_master = std::make_shared<SceneTestMaster>();
    std::mutex m_callsMutex;
    std::vector<SceneVisibilityCall> m_calls;
};
