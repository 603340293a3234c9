#pragma once
// A pool of render-to-texture targets for one camera: before each frame
// update() hands the camera a free target (making one when none is free);
// a consumer reads the last rendered one and gives it back when done.
// Targets that are never given back are taken back, oldest first, once the
// pool holds kMaximumTargets, so the pool cannot grow without end.
//
// Threads: belongs to the thread that renders with its camera; no lock.
#include "QLXSharedEditingExport.h"

#include <osg/Camera>
#include <osg/Referenced>
#include <osg/Texture2D>
#include <osg/ref_ptr>

#include <deque>
#include <vector>

class QLXSHAREDEDITING_EXPORT RttCache : public osg::Referenced
{
public:
    static constexpr unsigned int kMaximumTargets = 16;

    RttCache() = default;
    explicit RttCache(osg::Camera *camera);

    void setCamera(osg::Camera *camera) { m_camera = camera; }
    osg::Camera *camera() const { return m_camera.get(); }

    void rebuildCache(int width, int height, int count);
    unsigned int createTexTarget(int width, int height);
    void update();
    void attachAndSetupCamera();
    osg::Texture2D *getTextureByIdx(unsigned int index) const;
    osg::Texture2D *getLastRenderedTex() const;
    void returnTextureToPool(unsigned int index);

    unsigned int currentIndex() const { return m_currentIndex; }
    std::size_t numberOfTargets() const { return m_targets.size(); }
    const std::deque<unsigned int> &freeIndices() const { return m_freeIndices; }
    const std::deque<unsigned int> &usedIndices() const { return m_usedIndices; }

protected:
    ~RttCache() override;

private:
    int m_width = 0;
    int m_height = 0;
    osg::ref_ptr<osg::Camera> m_camera;
    std::deque<unsigned int> m_freeIndices;
    std::deque<unsigned int> m_usedIndices;
    unsigned int m_currentIndex = 0;
    std::vector<osg::ref_ptr<osg::Texture2D>> m_targets;
};
