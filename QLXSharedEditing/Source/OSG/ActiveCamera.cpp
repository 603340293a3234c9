#include "QLXSharedEditing/Source/OSG/ActiveCamera.h"

ActiveCamera &ActiveCamera::defaultAC()
{
    static ActiveCamera *shared = new ActiveCamera;
    return *shared;
}

void ActiveCamera::setActiveCamera(osg::Camera *camera)
{
    osg::ref_ptr<osg::Camera> previous;
    std::lock_guard lock(m_mutex);
    if (m_activeCamera.get() == camera)
        return;
    previous = m_activeCamera; // released after the lock
    m_activeCamera = camera;
}

osg::Camera *ActiveCamera::activeCamera() const
{
    std::lock_guard lock(m_mutex);
    return m_activeCamera.get();
}
