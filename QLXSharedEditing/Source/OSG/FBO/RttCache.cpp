#include "QLXSharedEditing/Source/OSG/FBO/RttCache.h"

#include <osgViewer/Renderer>

#include <algorithm>

RttCache::RttCache(osg::Camera *camera)
    : m_camera(camera)
{}

RttCache::~RttCache() = default;

void RttCache::rebuildCache(int width, int height, int count)
{
    m_freeIndices.clear();
    m_usedIndices.clear();
    m_currentIndex = static_cast<unsigned int>(std::max(count, 0));
    m_width = width;
    m_height = height;
    m_targets.clear();
    for (int i = 0; i < count; ++i)
        m_freeIndices.push_back(createTexTarget(width, height));
}

unsigned int RttCache::createTexTarget(int width, int height)
{
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
    texture->setTextureSize(width, height);
    texture->setInternalFormat(GL_RGBA);
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    m_targets.push_back(texture);
    return static_cast<unsigned int>(m_targets.size() - 1);
}

void RttCache::update()
{
    if (m_currentIndex < m_targets.size())
        m_usedIndices.push_back(m_currentIndex);
    if (m_freeIndices.empty()) {
        if (m_targets.size() < kMaximumTargets || m_usedIndices.empty()) {
            m_freeIndices.push_back(createTexTarget(m_width, m_height));
        } else {
            // Nobody gave the oldest target back: take it again.
            m_freeIndices.push_back(m_usedIndices.front());
            m_usedIndices.pop_front();
        }
    }
    m_currentIndex = m_freeIndices.front();
    m_freeIndices.pop_front();
    attachAndSetupCamera();
}

void RttCache::attachAndSetupCamera()
{
    if (!m_camera)
        return;
    m_camera->attach(osg::Camera::COLOR_BUFFER, getLastRenderedTex(), 0, 0, false, 4, 4);
    if (auto *renderer = dynamic_cast<osgViewer::Renderer *>(m_camera->getRenderer()))
        renderer->setCameraRequiresSetUp(true);
}

osg::Texture2D *RttCache::getTextureByIdx(unsigned int index) const
{
    return index < m_targets.size() ? m_targets[index].get() : nullptr;
}

osg::Texture2D *RttCache::getLastRenderedTex() const { return getTextureByIdx(m_currentIndex); }

void RttCache::returnTextureToPool(unsigned int index)
{
    m_usedIndices.erase(std::remove(m_usedIndices.begin(), m_usedIndices.end(), index), m_usedIndices.end());
    m_freeIndices.push_back(index);
}
