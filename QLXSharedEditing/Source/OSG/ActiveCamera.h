#pragma once
// The camera that currently shows the scene, shared by the whole process:
// the view controller makes its main camera the active one; handles and
// picking read it.
//
// Threads: the held camera is guarded by the instance's mutex; the camera
// itself is used on the main thread.
#include "QLXSharedEditingExport.h"

#include <osg/Camera>
#include <osg/ref_ptr>

#include <mutex>

class QLXSHAREDEDITING_EXPORT ActiveCamera
{
public:
    static ActiveCamera &defaultAC();

    void setActiveCamera(osg::Camera *camera);
    // The held camera, without adding a reference.
    osg::Camera *activeCamera() const;

private:
    mutable std::mutex m_mutex;
    osg::ref_ptr<osg::Camera> m_activeCamera;
};
