#pragma once
// The scene-graph toolbox of the editing library: library set-up, node
// search, images and textures, and quad geometry. Scene-graph objects made
// here are returned unowned (reference count 0): the caller adopts them
// into an osg::ref_ptr or attaches them to a graph. Nodes found by a search
// belong to the graph they were found in.
//
// Threads: no state besides the two colour constants and the plug-in search
// path (set once, under a once-flag); every function runs on the caller's
// thread and takes no lock.
#include "QLXSharedEditingExport.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointF>

#include <osg/StateAttribute>
#include <osg/Vec2d>
#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/Vec4f>

#include <functional>
#include <memory>
#include <vector>

#include <osg/Array>
#include <osg/NodeVisitor>
#include <osg/ref_ptr>

class QLXVector3;
class ZephroRect;
class ZephroSize;

namespace osg {
class Camera;
class Matrixd;
class Object;
class Program;
class StateSet;
class Drawable;
class Geode;
class Geometry;
class Group;
class Image;
class Node;
class Texture;
} // namespace osg

namespace plat {
class Bundle;
class PixelBuffer;
class SampleBuffer;
class MediaTime;
} // namespace plat

// (0, 0, 0, 1) and (1, 1, 1, 1), alive for the whole run.
QLXSHAREDEDITING_EXPORT extern const osg::Vec4f *k_Color_Black;
QLXSHAREDEDITING_EXPORT extern const osg::Vec4f *k_Color_White;

// Collects, depth first (a node before its children), every node whose name
// equals the sought one byte for byte. Nodes with node mask 0 are skipped
// with their subtrees; drawables are not visited.
class QLXSHAREDEDITING_EXPORT FindNodeVisitor : public osg::NodeVisitor
{
public:
    explicit FindNodeVisitor(const std::string &searchName);
    ~FindNodeVisitor() override;

    void apply(osg::Node &node) override;
    const std::vector<osg::ref_ptr<osg::Node>> &foundNodes() const { return m_foundNodes; }

private:
    std::string m_searchName;
    std::vector<osg::ref_ptr<osg::Node>> m_foundNodes;
};

// A picture as a scene-graph image, bottom row first: 16-, 32-, 48- and 64-bit
// pictures and 8-bit ones without alpha become BGRA (premultiplied unless
// leavePremultiplied is false), 24-bit ones BGRX, 8-bit alpha-only ones a
// GL_ALPHA image; other depths (and a null picture) give null.
QLXSHAREDEDITING_EXPORT osg::Image *CreateOSGImageFromCGImage(const QImage &picture, bool leavePremultiplied);
QLXSHAREDEDITING_EXPORT osg::Image *CreateOSGImageFromCGImage(const QImage &picture);

class QLXSHAREDEDITING_EXPORT OSGUtils
{
public:
    OSGUtils() = delete;

    // The name of the library's plug-in folder inside its resource folder.
    static const QString kPluginFolderName; // "osgPlugins"

    // Puts the library's plug-in folder first on the scene graph's library
    // search path, once per process, and only when the folder is owned by
    // root and writable by nobody else (plug-ins are code the process runs).
    // Answers whether the folder is on the path.
    static bool initializeOSG();
    // The same check and single insertion for a given folder.
    static bool addPluginFolderToSearchPath(const QString &folder);

    // --- Node search ----------------------------------------------------------
    static osg::Node *findNodeWithName(const char *name, osg::Node *root);
    static osg::Node *findLastNodeWithName(const char *name, osg::Node *root);
    static osg::Node *findNodeWithNSName(const QString &name, osg::Node *root);
    static void findNodesWithName(const char *name, osg::Node *root, const std::function<void(osg::Node *)> &iterator);
    static osg::Drawable *findDrawableWithName(const char *name, osg::Geode *geode);
    static osg::Geometry *findGeometryNamed(const char *name, osg::Geode *geode);
    static osg::Geometry *findGeometryNamed(const char *name, const char *geodeName, osg::Group *root);
    static void removeNodeFromAllParents(osg::Node *node);
    static QString describeNodePath(const std::vector<osg::Node *> &path);

    // --- Images and textures --------------------------------------------------
    static osg::Image *imageWithFileAtPath(const QString &path, bool leavePremultiplied);
    static osg::Image *imageWithFileAtPath(const QString &path);
    static void setOSGImage(osg::Image *image, osg::Texture *texture);
    static void setTextureSize(osg::Texture *texture, const QSizeF &size);
    // The image resource of the bundle (by name), or a file path when no
    // bundle is given; null with an error log when there is no such image.
    static osg::Texture *newTextureWithImage(const QString &name, bool textureRect, const plat::Bundle *bundle);
    static osg::Geode *createNewGeodeWithImage(const QString &name, const QRectF &rect, const osg::Vec3f &offset,
                                               bool textureRect, const plat::Bundle *bundle);
    static osg::Geode *createNewGeodeWithImage(const QString &name, const QRectF &rect, const osg::Vec3f &offset,
                                               bool textureRect);
    // A painter's picture drawing straight into the image's pixels
    // (premultiplied 32-bit, the image's row size); a null picture for a null
    // image or one that is not 32-bit.
    static QImage createDrawingContextForImage(osg::Image *image);
    static unsigned int getFirstTextureObjectTextureID(osg::Texture *texture, unsigned int contextID);

    // --- Geometry -------------------------------------------------------------
    static void setGeometryColor(osg::Geometry *geometry, const osg::Vec4f &color);
    static void setGeometryTextureCoords(osg::Geometry *geometry, float left, float bottom, float right, float top,
                                         unsigned int unit);
    static void setGeometryTextureSize(osg::Geometry *geometry, const QSizeF &textureSize, unsigned int unit);
    static void setGeometry2DSize(osg::Geometry *geometry, int width, int height);
    static void setGeometrySize(osg::Geometry *geometry, const osg::Vec3f &widthPart, const osg::Vec3f &heightPart);
    static void setGeometryToSuperColour(osg::Geometry *geometry);

    // --- Cameras and projection -------------------------------------------------
    // The (negative) y from which a perspective camera of that vertical field
    // of view (degrees) just sees the extent.
    static double distanceFromZeroToFitSize(float extent, double fovDegrees);
    static double distanceFromZeroToFit(const QSizeF &size, double fovDegrees);
    // Eye, centre and up (three entries).
    static osg::Vec3Array *lookAt(const QSizeF &size, float fieldOfView, bool lookAtCenterOfSizedObject, bool useWidth);
    static void makeCamera(osg::Camera *camera, const QSizeF &size, float fieldOfView, bool lookAtCenterOfSizedObject);
    static void makeCamera(osg::Camera *camera, const QSizeF &size, float fieldOfView);
    // Perspective projection (near 10, far 3000) in which the object fits the
    // viewport, its width included.
    static void setProjectionMatrixOnCamera(osg::Camera *camera, const QSizeF &size, double verticalFieldOfView);
    static void setCameraAndTexture(osg::Camera *camera, osg::Texture *texture, const QSizeF &sizeInPixels);
    // True when the camera's render stage was told to set itself up again.
    static bool forceCameraToResetup(osg::Camera *camera, const ZephroSize &newViewportSize);
    static void dumpCameraFrustrum(osg::Camera *camera, const char *from, const char *fileName, const QString &message);

    // --- Coordinate conversion ----------------------------------------------------
    // Screen positions have their origin at the top left of the viewport.
    static osg::Vec2d worldToScreen(const osg::Vec3d &world, const osg::Camera *camera);
    static osg::Vec3d screenToWorld(const osg::Vec2d &screen, const osg::Camera *camera);
    static QPointF convertFromPointToSegmentLocal(const QPointF &point, const ZephroRect *recordedRect,
                                                  bool hasActualRecordedRect, const QRectF &actualInPoints,
                                                  const QLXVector3 &scale);

    // --- Pixel and sample buffers ---------------------------------------------------
    // A BGRA pixel buffer holding a copy of the (32-bit) image; null and
    // *error when the image has no pixels.
    static std::shared_ptr<plat::PixelBuffer> createPixelBufferFromImage(const osg::ref_ptr<osg::Image> &image,
                                                                         bool tagWithColorData,
                                                                         plat::ErrorPtr *error = nullptr);
    static bool copyOSGImage(const osg::ref_ptr<osg::Image> &image, const std::shared_ptr<plat::PixelBuffer> &buffer,
                             bool tagWithColorData, plat::ErrorPtr *error = nullptr);
    // A one-sample video sample buffer holding a copy of the pixel buffer.
    static std::shared_ptr<plat::SampleBuffer> createCMSampleBufferForPixelBuffer(
        const std::shared_ptr<plat::PixelBuffer> &buffer, const plat::MediaTime &presentationTime,
        plat::ErrorPtr *error = nullptr);

    // --- Shaders and bundle files -----------------------------------------------------
    // The UTF-8 text of a resource of the library; throws "ShaderNotFound"
    // ("Cannot find shader %@.%@") when it is missing or not UTF-8.
    static QString loadFileFromOurBundle(const QString &name, const QString &extension);
    static osg::Program *createShaderProgram(const QString &programName, const QString &fragmentPath,
                                             const QString &vertexPath);
    static osg::StateSet *setFragmentShader(const QString &programName, const QString &fragmentPath,
                                            const QString &vertexPath, osg::Node *node,
                                            osg::StateAttribute::OverrideValue flags);
    static osg::StateSet *setFragmentShader(const QString &fragmentPath, const QString &vertexPath, osg::Node *node,
                                            osg::StateAttribute::OverrideValue flags);
    static osg::StateSet *setFragmentShader(const QString &fragmentPath, osg::Node *node,
                                            osg::StateAttribute::OverrideValue flags);
    static osg::StateSet *setFragmentShader(const QString &fragmentPath, osg::Node *node);

    // --- Encoding rectangles ------------------------------------------------------------
    // The rectangle scaled down (origin and size) so that it fits the
    // encoding size; unchanged when it fits already.
    static std::shared_ptr<ZephroRect> computeMinimumEncodingRect(const std::shared_ptr<ZephroRect> &rect,
                                                                  const QSizeF &encodingSize);
    // The rectangle reduced in steps of eighths (1/8, then 2/8 of what is
    // left, ...) until it fits; the input itself when it fits already, the
    // minimum encoding rectangle when four steps are not enough.
    static std::shared_ptr<ZephroRect> computeNiceMinimumDivisibleEncodingRect(const std::shared_ptr<ZephroRect> &rect,
                                                                               const QSizeF &encodingSize);

    // --- Debugging output ---------------------------------------------------------------
    // The object in the scene graph's "osg" text format; throws
    // "InvalidWriter" without a writer for it.
    static QString convertOsgObjectToString(const osg::Object *object);
    static QByteArray convertOsgObjectToData(const osg::Object *object);
    static QByteArray convertMatrixdToNSData(const osg::Matrixd &matrix);
};
