// The scene's side of offline rendering (encodes and live recordings): the
// encoding state, colour-correction modes, the off-screen switch, frames
// rendered at once and handed out as pixel buffers; live nodes; and the
// scene's diagnostic texts.
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedModern/Colour Correction/ColourCorrection.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QTextStream>

#include <osg/Camera>
#include <osg/Viewport>

#include <cmath>
#include <cstdio>

// --- Encoding -------------------------------------------------------------------

bool OSGBasicScene::prepareForEncoding(const plat::MediaTime &start, const QSizeF &sizeInPixels, plat::ErrorPtr *error)
{
    // A call while encoding keeps the mode the encode runs with.
    const int mode = m_encoding ? m_colourCorrectionMode.load() : kColourCorrectionRec709;
    return prepareForEncoding(start, sizeInPixels, mode, error);
}

bool OSGBasicScene::prepareForEncoding(const plat::MediaTime &start, const QSizeF &sizeInPixels,
                                       int colourCorrectionMode, plat::ErrorPtr *error)
{
    setColourCorrectionMode(colourCorrectionMode);
    if (m_encoding.exchange(true))
        return true;
    if (!setEncodingOutputFrameSizeInPixels(sizeInPixels, error)) {
        // Not encoding after all: a later preparation must run in full.
        m_encoding = false;
        return false;
    }
    if (const std::shared_ptr<OSGViewController> controller = osgViewController())
        controller->setFBOVisibility(true);
    const std::shared_ptr<Project> owner = project();
    if (owner) {
        owner->unselectAllSegments();
        if (const std::shared_ptr<UserInterfaceState> state = owner->uiState())
            state->setPlayheadPosition(start);
    }
    return true;
}

bool OSGBasicScene::setEncodingOutputFrameSizeInPixels(const QSizeF &sizeInPixels, plat::ErrorPtr *error)
{
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    if (!controller)
        return ErrorDomain::setError(error, "The scene has no view to encode with") && false;
    // An empty size encodes the crop at its own size; anything else must be
    // a real picture size.
    const bool finite = std::isfinite(sizeInPixels.width()) && std::isfinite(sizeInPixels.height());
    if (!finite || sizeInPixels.width() < 0 || sizeInPixels.height() < 0
        || (sizeInPixels.isEmpty() && !sizeInPixels.isNull()))
        return ErrorDomain::setError(error, "Cannot encode frames of %@ pixels", sizeInPixels) && false;
    return controller->setEncodingOutputFrameSizeInPixels(sizeInPixels, error);
}

void OSGBasicScene::encodingCompleted()
{
    if (!m_encoding)
        return;
    if (const std::shared_ptr<OSGViewController> controller = osgViewController())
        controller->finishedEncoding();
    if (colourCorrectionEnabled())
        setColourCorrectionMode(kColourCorrectionDisplay);
    m_encoding = false;
    redrawRequired();
}

void OSGBasicScene::setColourCorrectionMode(int mode)
{
    if (m_colourCorrectionMode.exchange(mode) == mode)
        return;
    resetColorCorrectionOnAllSegments();
}

void OSGBasicScene::resetColorCorrectionOnAllSegments()
{
    ColourCorrection::clearCurrentCorrectionTargets();
    for (const OSGMediaItemPtr &item : safeCopyOfItems())
        item->resetColorCorrectionData();
}

void OSGBasicScene::clearColourCorrectionState()
{
    const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
    Serializer::dispatchOnMainIfRequired([weakSelf] {
        const OSGBasicScenePtr scene = weakSelf.lock();
        if (!scene)
            return;
        const std::shared_ptr<OSGViewController> controller = scene->osgViewController();
        if (OSGHostView *host = controller ? controller->hostView() : nullptr)
            host->queueRendererChange(true, host->screen());
        scene->setForceRedrawOnMainThreadIfRequired();
    });
}

bool OSGBasicScene::encodingFBOIsVisible() const
{
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    return controller && controller->fboIsVisible();
}

void OSGBasicScene::makeSureEncodingFBOIsVisible()
{
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    if (controller && !controller->fboIsVisible())
        controller->setFBOVisibility(true);
}

void OSGBasicScene::makeSureEncodingFBOIsTurnedOff()
{
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    if (controller && controller->fboIsVisible())
        controller->setFBOVisibility(false);
}

bool OSGBasicScene::setOffline(bool offline, plat::ErrorPtr *)
{
    m_offline = offline;
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    if (controller && controller->offline() != offline)
        controller->setOffline(offline);
    return true;
}

// --- Frames -----------------------------------------------------------------------

bool OSGBasicScene::renderRightNow(plat::ErrorPtr *error) { return renderRightNowAtTime(0.0, error); }

bool OSGBasicScene::renderRightNowAtTime(double simulationTime, plat::ErrorPtr *error)
{
    if (m_preventOpenGLModification)
        return ErrorDomain::setError(error, "No frame: OpenGL changes are prevented") && false;
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    OSGHostView *host = controller ? controller->hostView() : nullptr;
    if (!host)
        return ErrorDomain::setError(error, "No frame: the scene has no host view") && false;
    if (!controller->offline()) {
        // The widget draws at once through its own path.
        const int before = host->frameCount();
        host->repaint();
        if (host->frameCount() == before)
            return ErrorDomain::setError(error, "No frame: the scene view did not draw") && false;
        return true;
    }
    if (!controller->setNextTargetPixelBuffer(error))
        return false;
    bool rendered = false;
    const bool ran = host->performBlockWithCGLContext(
        [&](const plat::GLContextPtr &context) { rendered = host->renderFrame(context, simulationTime, error); },
        error);
    return ran && rendered;
}

bool OSGBasicScene::performWithinRendererContext(const std::function<void(const plat::GLContextPtr &)> &block,
                                                 plat::ErrorPtr *error)
{
    if (!block)
        return false;
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    OSGHostView *host = controller ? controller->hostView() : nullptr;
    if (!host)
        return ErrorDomain::setError(error, "The scene has no host view") && false;
    return host->performBlockWithCGLContext(block, error);
}

bool OSGBasicScene::pboOutputPrimed() const
{
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    return controller && controller->pboOutputPrimed();
}

plat::PixelBufferPtr OSGBasicScene::createPixelBufferFromLatestFrame(bool, plat::ErrorPtr *error)
{
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    if (!controller) {
        ErrorDomain::setError(error, "No frame: the scene has no view");
        return nullptr;
    }
    if (const plat::ErrorPtr readError = controller->lastReadError()) {
        // The buffer holds no fresh picture: never hand it out as one.
        ErrorDomain::setErrorCausedByErrors(error, {QVariant::fromValue(readError)},
                                            QStringLiteral("The latest frame could not be read back"));
        return nullptr;
    }
    plat::PixelBufferPtr buffer = controller->currentTargetPixelBuffer();
    if (!buffer)
        ErrorDomain::setError(error, "No frame has been rendered into a pixel buffer yet");
    return buffer;
}

void OSGBasicScene::redrawRequired()
{
    if (m_preventOpenGLModification || !requiresRepaint())
        return;
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    if (OSGHostView *host = controller ? controller->hostView() : nullptr)
        host->setNeedsDisplay();
}

void OSGBasicScene::setForceRedrawOnMainThreadIfRequired()
{
    const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
    Serializer::asyncOnMain([weakSelf] {
        if (const OSGBasicScenePtr scene = weakSelf.lock()) {
            scene->setRequiresRepaint(true);
            scene->redrawRequired();
        }
    });
}

// --- Live nodes -------------------------------------------------------------------

bool OSGBasicScene::addRealtimeNodeToGraph(osg::Node *node, const OSGMediaItemPtr &parent,
                                           OSGBasicSceneNodeTrackedNode::ExpiryTest expiryTest, plat::ErrorPtr *error)
{
    if (!node)
        return ErrorDomain::setError(error, "Cannot add a nil node") && false;
    if (!parent)
        return ErrorDomain::setError(error, "'parent' is mandatory. Cannot add new node.") && false;
    osg::ref_ptr<osg::MatrixTransform> rotate = parent->rotateTransform();
    if (!rotate)
        return true;
    {
        std::lock_guard lock(m_graphMutex);
        rotate->addChild(node);
    }
    if (expiryTest)
        realtimeNodeTracker()->trackNode(node, rotate.get(), std::move(expiryTest));
    return true;
}

void OSGBasicScene::expireRealtimeObjectsFromOSGGraph()
{
    std::shared_ptr<OSGBasicSceneNodeTracker> tracker;
    {
        std::lock_guard lock(m_fieldMutex);
        tracker = m_nodeTracker;
    }
    if (!tracker)
        return;
    // The tests are the caller's: asked with no lock held.
    const std::vector<OSGBasicSceneNodeTrackedNodePtr> expired = tracker->expiredNodes();
    if (expired.empty())
        return;
    {
        // Drawing holds the graph lock for the frame: no node goes mid-frame.
        std::lock_guard lock(m_graphMutex);
        for (const OSGBasicSceneNodeTrackedNodePtr &node : expired)
            node->removeNodeFromParent();
    }
    tracker->forgetNodes(expired);
}

std::shared_ptr<OSGBasicSceneNodeTracker> OSGBasicScene::realtimeNodeTracker()
{
    std::lock_guard lock(m_fieldMutex);
    if (!m_nodeTracker)
        m_nodeTracker = std::make_shared<OSGBasicSceneNodeTracker>();
    return m_nodeTracker;
}

// --- Diagnostics ------------------------------------------------------------------

QString OSGBasicScene::mainCameraSummary() const
{
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    osg::Camera *camera = controller ? controller->camera() : nullptr;
    if (!camera)
        return QStringLiteral("No camera");
    double fovy = 0, aspect = 0, zNear = 0, zFar = 0;
    camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar);
    return plat::format("fovy:%2.2f ar:%2.2f zNear:%2.2f zFar: %2.2f", fovy, aspect, zNear, zFar);
}

QString OSGBasicScene::sceneGeometrySummary() const
{
    const std::shared_ptr<Project> owner = project();
    const std::shared_ptr<ZephroSize> canvas = owner ? owner->projectCanvasSize() : nullptr;
    const osg::Vec4f uniform = outsideOfCanvasUniformSize();
    const QSizeF pixels = canvas ? canvas->sizeInPixels() : QSizeF();
    const QSizeF points = canvas ? canvas->sizeInPoints() : QSizeF();
    const double scale = canvas ? canvas->pointsToPixelsScale() : 0.0;
    const double base = canvas ? canvas->backingScale() : 1.0;
    const QSizeF uniformSize(uniform[1] - uniform[0], uniform[3] - uniform[2]);
    return plat::format("Canvas pixels: %@, points: %@, pt->px scale: %2.2f, (B:%2.2f*S:%2.2f). Outsize of Canvas "
                        "Uniform: %@ (l:%.0f, r:%.0f, b:%.0f, t:%.0f)",
                        pixels, points, scale, base, canvas ? canvas->recordingScale() : 0.0, uniformSize, uniform[0],
                        uniform[1], uniform[2], uniform[3]);
}

QString OSGBasicScene::windowGeometrySummary() const
{
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    osg::Camera *camera = controller ? controller->camera() : nullptr;
    if (!camera)
        return QStringLiteral("No camera");
    const osg::Viewport *viewport = camera->getViewport();
    if (!viewport)
        return QStringLiteral("No viewport");
    OSGHostView *host = controller->hostView();
    const QWidget *window = host ? host->window() : nullptr;
    const QSizeF windowSize = window ? QSizeF(window->size()) : QSizeF();
    return plat::format("Window size: %@. Viewport: %.0fx%.0f, %.0fx%.0f.", windowSize, viewport->x(), viewport->y(),
                        viewport->width(), viewport->height());
}

QString OSGBasicScene::encoderGeometrySummary() const
{
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    return controller ? controller->encoderGeometrySummary() : QString();
}

QString OSGBasicScene::cropGeometrySummary() const
{
    const std::shared_ptr<Project> owner = project();
    const std::shared_ptr<ZephroRect> crop = owner ? owner->cropRect() : nullptr;
    const std::shared_ptr<ZephroRect> absolute = owner ? owner->absoluteCropRect() : nullptr;
    return plat::format("%@, absolute: %@", crop ? crop->description() : QStringLiteral("(null)"),
                        absolute ? absolute->description() : QStringLiteral("(null)"));
}

void OSGBasicScene::dumpSizingInformation() const
{
    const std::shared_ptr<Project> owner = project();
    const std::shared_ptr<ZephroSize> canvas = owner ? owner->projectCanvasSize() : nullptr;
    const std::shared_ptr<ZephroRect> crop = owner ? owner->cropRect() : nullptr;
    const osg::Vec4f uniform = outsideOfCanvasUniformSize();
    QString text;
    QTextStream out(&text);
    out << "Scene geometry:\n";
    out << plat::format(" - Canvas in points: %@, pixels: %@. Canvas Uniform: l:%.0f, r:%.0f, b:%.0f, t:%.0f",
                        canvas ? canvas->sizeInPoints() : QSizeF(), canvas ? canvas->sizeInPixels() : QSizeF(),
                        uniform[0], uniform[1], uniform[2], uniform[3])
        << "\n";
    out << plat::format(" - Crop area in points: %@, pixels: %@", crop ? crop->rectInPoints() : QRectF(),
                        crop ? crop->rectInPixels() : QRectF())
        << "\n";
    out.flush();
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}
