#pragma once
// The last camera of an off-screen frame: draws the canvas texture (the
// scene rendered at the canvas size) as one quad into a texture of the
// output size, showing only the crop area, inside a frame-buffer object,
// and reads the result back into the target pixel buffer through its
// WriteImageDrawCallback, one frame behind.
//
//   osg::ref_ptr<OSGPostRenderCamera> post = new OSGPostRenderCamera(project, false);
//   post->setupCamera(canvasTexture, QSizeF(1280, 720), mainCamera, false, &error);
//   post->addCameraAsSlaveOf(viewer);
//   post->attachWriteImageCallback(false);
//   ... per frame: post->setNextTargetPixelBuffer(buffer); render;
//   post->cleanupCameras();
//
// Threads: built and changed by the view controller on the main thread;
// setNextTargetPixelBuffer, currentTargetPixelBuffer and pboOutputPrimed
// may be called from the encoder's thread between frames (the callback
// guards its own state).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/FBO/WriteImageDrawCallback.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QSizeF>

#include <osg/Camera>
#include <osg/Geometry>
#include <osg/Referenced>
#include <osg/Texture>
#include <osg/Vec4f>
#include <osg/View>
#include <osg/ref_ptr>

#include <memory>
#include <mutex>

class Project;

class QLXSHAREDEDITING_EXPORT OSGPostRenderCamera : public osg::Referenced
{
public:
    static const char *const kCameraName; // "FBO Post Camera"
    static const char *const kQuadName; // "FBO2 Post Camera Textured Quad"

    OSGPostRenderCamera(const std::shared_ptr<Project> &project, bool useTextureRectangle);

    bool setupCamera(osg::Texture *sourceTexture, const QSizeF &outputSize, osg::Camera *mainCamera, bool enabled,
                     plat::ErrorPtr *error = nullptr);
    bool attachWriteImageCallback(bool debugSnapshots);
    void addCameraAsSlaveOf(osg::View *view);
    void updateTargetTextureSize(const QSizeF &size);
    void adjustCameraToCropArea(const osg::Vec4f &edges);
    osg::Vec4f edgesConvertedToEncodedCanvasPixels(const osg::Vec4f &edges) const;

    void setNextTargetPixelBuffer(const plat::PixelBufferPtr &buffer);
    plat::PixelBufferPtr currentTargetPixelBuffer() const;
    bool pboOutputPrimed() const;
    // The render time of the picture in the current target (NaN: none yet).
    double currentTargetFrameTime() const;
    // The read-back's error of the last frame (null when it succeeded).
    plat::ErrorPtr lastReadError() const;
    // Drops the camera (also from its graphics context): call it between
    // frames.
    void cleanupCameras();

    osg::Camera *camera() const;
    osg::Texture *targetTexture() const;
    osg::Texture *sourceTexture() const;
    osg::Geometry *quad() const;
    WriteImageDrawCallback *writeCallback() const;
    QSizeF outputSize() const;
    bool normalisedCoordinates() const { return m_normalisedCoordinates; }

protected:
    ~OSGPostRenderCamera() override;

private:
    QSizeF coordinateSize() const;

    const bool m_useTextureRectangle;
    const bool m_normalisedCoordinates;
    std::shared_ptr<Project> m_project;

    mutable std::mutex m_mutex; // the fields below
    osg::ref_ptr<osg::Camera> m_camera;
    osg::ref_ptr<osg::Texture> m_sourceTexture;
    osg::ref_ptr<osg::Texture> m_targetTexture;
    osg::ref_ptr<osg::Geometry> m_quad;
    osg::ref_ptr<WriteImageDrawCallback> m_writeCallback;
    QSizeF m_outputSize;
};
