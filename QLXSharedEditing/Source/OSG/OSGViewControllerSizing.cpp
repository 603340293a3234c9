// The view controller's canvas, viewport and projection arithmetic.
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/PanZoomAnimationPathCallback.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <osg/Viewport>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>

namespace {

QString sizingSizeText(const QSizeF &size) { return plat::format("{%.0f, %.0f}", size.width(), size.height()); }

} // namespace

void OSGViewController::resize(const QSizeF &size)
{
    osg::Camera *main = camera();
    if (!main)
        return;
    const QSizeF canvas = canvasPoints();
    QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "Window resized to %@", sizingSizeText(size));
    {
        std::lock_guard lock(m_lock);
        OSGUtils::setProjectionMatrixOnCamera(main, canvas, fieldOfView());
        debugCameraProjectionMatrix(QStringLiteral("resize:"));
        double zNear = 0, zFar = 0;
        main->getProjectionMatrixAsPerspective(m_defaultFovy, m_defaultAR, zNear, zFar);
        if (m_cameraAnimationPathCallback) {
            m_cameraAnimationPathCallback->setDefaultProjection(static_cast<float>(m_defaultFovy),
                                                                static_cast<float>(m_defaultAR));
            storeNonZoomedProjectionMatrix();
        }
        const float viewAspect = static_cast<float>(size.width()) / static_cast<float>(size.height());
        double halfWidth = 0, halfHeight = 0;
        if (m_defaultFovy > fieldOfView()) {
            halfWidth = canvas.width() * 0.5;
            halfHeight = halfWidth / viewAspect;
        } else {
            halfHeight = canvas.height() * 0.5;
            halfWidth = viewAspect * halfHeight;
        }
        if (m_bgProjection && size.width() > 0 && size.height() > 0)
            m_bgProjection->setMatrix(osg::Matrixd::ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, -1.0, 1.0));
    }
    if (auto scene = projectScene())
        scene->hostViewWasResized(size);
}

void OSGViewController::resizeWithCurrentSize()
{
    disablePanZoomAnimations();
    OSGHostView *view = hostView();
    resize(view ? view->boundsUsingBackingStore().size() : QSizeF());
    setupOriginalCameraViewMatrix();
    reconstructPanZoomAnimations();
}

void OSGViewController::setupOriginalCameraViewMatrix()
{
    std::lock_guard lock(m_lock);
    osg::Camera *main = camera();
    if (!main)
        return;
    const QSizeF canvas = canvasPoints();
    const double distance = OSGUtils::distanceFromZeroToFit(canvas, fieldOfView());
    main->setViewMatrixAsLookAt(osg::Vec3d(0, distance, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    double zNear = 0, zFar = 0;
    main->getProjectionMatrixAsPerspective(m_defaultFovy, m_defaultAR, zNear, zFar);
    QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync,
                 "Setup original camera view matrix. Distance: %f, FOV: %lf, AR: %lf, Geometry: %@", distance,
                 fieldOfView(), m_defaultAR, sizingSizeText(canvas));
    storeNonZoomedProjectionMatrix();
    if (m_cameraAnimationPathCallback) {
        QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "Set projection on cameraAnimationPathCallback");
        m_cameraAnimationPathCallback->setDefaultProjection(static_cast<float>(m_defaultFovy),
                                                            static_cast<float>(m_defaultAR));
    }
    m_setupCameras = true;
}

void OSGViewController::storeNonZoomedProjectionMatrix()
{
    std::lock_guard lock(m_lock);
    osg::Camera *main = camera();
    if (!main)
        return;
    m_nonZoomedCameraProjectionMatrix = main->getProjectionMatrix();
    m_nonZoomedCameraProjectionMatrix.getFrustum(m_nonZoomed[0], m_nonZoomed[1], m_nonZoomed[2], m_nonZoomed[3],
                                                 m_nonZoomed[4], m_nonZoomed[5]);
}

void OSGViewController::getNonZoomedCameraProjectionMatrixAsFrustum(double *left, double *right, double *bottom,
                                                                    double *top, double *zNear, double *zFar) const
{
    std::lock_guard lock(m_lock);
    double *outputs[6] = {left, right, bottom, top, zNear, zFar};
    for (int i = 0; i < 6; ++i) {
        if (outputs[i])
            *outputs[i] = m_nonZoomed[i];
    }
}

void OSGViewController::revertCameraToDefaultPosition()
{
    osg::Camera *main = camera();
    if (!main)
        return;
    QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagInfo, kQLXLogAsync, "Reset camera to default position. Size: %@",
                 sizingSizeText(canvasPoints()));
    std::lock_guard lock(m_lock);
    OSGUtils::setProjectionMatrixOnCamera(main, canvasPoints(), fieldOfView());
}

void OSGViewController::changeCamera(int change)
{
    if (change == 2)
        revertCameraToDefaultPosition();
    if (OSGHostView *view = hostView())
        view->update();
}

void OSGViewController::debugCameraProjectionMatrix(const QString &text)
{
    osg::Camera *main = camera();
    if (!main)
        return;
    double left = 0, right = 0, bottom = 0, top = 0, zNear = 0, zFar = 0;
    main->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar);
    QLXLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "Camera Proj Matrix:[%@] / %f, %f, %f, %f, %f, %f",
                 text, left, right, bottom, top, zNear, zFar);
}

void OSGViewController::updateViewportToCurrentProjectSize()
{
    if (OSGHostView *view = hostView())
        view->performReshape(false, true);
}

void OSGViewController::updateProjectCanvas()
{
    std::lock_guard lock(m_lock);
    osg::Camera *main = camera();
    if (!main || !m_fboRenderCamera)
        return;
    const bool reset = resetRenderCamerasAndTextureIfProjectCanvasSizeChanged();
    const bool full = reset || m_setupCameras;
    m_setupCameras = false;

    const QSizeF canvas = canvasPixels();
    double l = 0, r = 0, b = 0, t = 0, n = 0, f = 0;
    main->getProjectionMatrixAsFrustum(l, r, b, t, n, f);
    const osg::Viewport *viewport = main->getViewport();
    const double viewportWidth = viewport ? viewport->width() : 0.0;
    const double viewportHeight = viewport ? viewport->height() : 0.0;
    const double viewportAspect = viewportHeight > 0 ? viewportWidth / viewportHeight : 0.0;
    const double canvasAspect = canvas.height() > 0 ? canvas.width() / canvas.height() : 0.0;
    if (viewportAspect > canvasAspect) {
        const double cx = l + (r - l) / 2.0;
        const double hw = 0.5 * canvasAspect * (t - b);
        l = cx - hw;
        r = cx + hw;
    } else if (canvasAspect > 0) {
        const double cy = b + (t - b) / 2.0;
        const double hh = 0.5 * (r - l) / canvasAspect;
        b = cy - hh;
        t = cy + hh;
    }
    QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagVerbose, kQLXLogAsync,
                 "Set to %@ / %f, %f, %f, %f, %f, %f, vpw: %f, vph: %f", sizingSizeText(canvas), l, r, b, t, n, f,
                 viewportWidth, viewportHeight);
    m_fboRenderCamera->setProjectionMatrixAsFrustum(l, r, b, t, n, f);
    const osg::Vec4f edges = croppedCanvasSizeNormalized();
    if (m_postRender)
        m_postRender->adjustCameraToCropArea(edges);
    updateReadPathLocked();
    m_fboRenderCamera->setViewMatrix(main->getViewMatrix());
    m_fboRenderCamera->dirtyBound();
    if (!full)
        return;
    const auto encoding = encodingRect();
    const auto size = canvasSize();
    const bool resetFBO = size && OSGUtils::forceCameraToResetup(m_fboRenderCamera.get(), *size);
    const bool resetPost = encoding && m_postRender
                           && OSGUtils::forceCameraToResetup(m_postRender->camera(), *encoding->size());
    const auto crop = cropRect();
    ++m_canvasSummaryCount;
    const auto yes = [](bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); };
    QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagInfo, kQLXLogAsync, "%@", QString(76, QLatin1Char('=')));
    QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagInfo, kQLXLogAsync, "      Proj Canvas Size: %@",
                 size ? size->description() : QString());
    QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagInfo, kQLXLogAsync, "        Proj Crop Rect: %@",
                 crop ? crop->description() : QString());
    QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagInfo, kQLXLogAsync, "         Encoding Size: %@",
                 encoding ? encoding->description() : QString());
    QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagInfo, kQLXLogAsync,
                 "Main camera projection: l:%2.3f, r:%2.3f, b:%2.3f, t:%2.3f, n:%2.3f, f:%2.3f", l, r, b, t, n, f);
    QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagInfo, kQLXLogAsync, "  Project Aspect Ratio: %2.4f", canvasAspect);
    QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagInfo, kQLXLogAsync, " Viewport Aspect Ratio: %2.4f", viewportAspect);
    QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagInfo, kQLXLogAsync,
                 " Normalized crop edges: l:%2.3f, r:%2.3f, b:%2.3f, t:%2.3f", double(edges[0]), double(edges[1]),
                 double(edges[2]), double(edges[3]));
    QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagInfo, kQLXLogAsync, "       Reset Render OK: %@, Post OK: %@",
                 yes(resetFBO), yes(resetPost));
}

bool OSGViewController::resetRenderCamerasAndTextureIfProjectCanvasSizeChanged()
{
    std::lock_guard lock(m_lock);
    const auto canvas = canvasSize();
    const auto encoding = encodingRect();
    const auto crop = cropRect();
    const bool canvasSame = canvas && m_lastProjectCanvasSize && m_lastProjectCanvasSize->isEqualToSize(canvas.get());
    const bool encoderSame = encoding && m_lastEncoderRect && encoding->isEqualToRect(m_lastEncoderRect.get());
    const bool cropSame = crop && m_lastSetupCropSize && m_lastSetupCropSize->isEqualToRect(crop.get());
    if (canvasSame && encoderSame && cropSame)
        return false;
    if (canvas)
        OSGUtils::setCameraAndTexture(m_fboRenderCamera.get(), m_fboTex.get(), canvas->sizeForTextureUse());
    if (m_postRender && encoding)
        m_postRender->updateTargetTextureSize(encoding->sizeInPixels());
    m_lastProjectCanvasSize = canvas ? canvas->copy() : nullptr;
    m_lastSetupCropSize = crop ? crop->copy() : nullptr;
    m_lastEncoderRect = encoding ? encoding->copy() : nullptr;
    return true;
}

bool OSGViewController::resetRenderCamerasAndTextureSizesIfCropSizeHasChanged()
{
    std::lock_guard lock(m_lock);
    const auto encoding = encodingRect();
    const auto crop = cropRect();
    const bool encoderSame = encoding && m_lastEncoderRect && encoding->isEqualToRect(m_lastEncoderRect.get());
    const bool cropSame = crop && m_lastSetupCropSize && m_lastSetupCropSize->isEqualToRect(crop.get());
    if (encoderSame && cropSame)
        return false;
    if (m_postRender && encoding)
        m_postRender->updateTargetTextureSize(encoding->sizeInPixels());
    m_lastSetupCropSize = crop ? crop->copy() : nullptr;
    m_lastEncoderRect = encoding ? encoding->copy() : nullptr;
    return true;
}

std::shared_ptr<ZephroRect> OSGViewController::encodingRect() const
{
    std::shared_ptr<ZephroRect> rect = cropRect();
    const QSizeF output = encodingOutputFrameSizeInPixels();
    if (output.width() > 0 && output.height() > 0)
        rect = ZephroRect::rectWithPixels(QRectF(QPointF(0, 0), output), 1.0, 1.0);
    if (!rect)
        return ZephroRect::rectWithPixels(QRectF(), 1.0, 1.0);
    return rect->integralize(AlignmentOption::AllEdgesNearest);
}

osg::Vec4f OSGViewController::croppedCanvasSizeInWindowPixels(const ZephroRect &crop, bool makeRelativeToWindow,
                                                              bool usePixels, bool normalized) const
{
    const auto canvasZephro = canvasSize();
    const QSizeF canvas = canvasZephro ? canvasZephro->sizeForGeometryUse() : QSizeF();
    const QSizeF size = crop.sizeInPoints();
    const QPointF centre = crop.originInPoints();
    const double halfX = (std::isnan(size.width()) ? canvas.width() : std::min(size.width(), canvas.width())) * 0.5;
    const double halfY = (std::isnan(size.height()) ? canvas.height() : std::min(size.height(), canvas.height())) * 0.5;
    double left = centre.x() - halfX;
    double right = centre.x() + halfX;
    double bottom = centre.y() - halfY;
    double top = centre.y() + halfY;
    if (normalized) {
        if (canvas.width() > 0 && canvas.height() > 0) {
            left /= canvas.width();
            right /= canvas.width();
            bottom /= canvas.height();
            top /= canvas.height();
        }
        return osg::Vec4f(float(left), float(right), float(bottom), float(top));
    }
    if (usePixels && canvasZephro) {
        const double scale = canvasZephro->pointsToPixelsScale();
        left *= scale;
        right *= scale;
        bottom *= scale;
        top *= scale;
    }
    std::lock_guard lock(m_lock);
    osg::Camera *main = m_mainView ? m_mainView->getCamera() : nullptr;
    if (makeRelativeToWindow && main && main->getViewport() && m_bgProjection) {
        const osg::Matrixd matrix = m_bgProjection->getMatrix() * main->getViewport()->computeWindowMatrix();
        const osg::Vec4d lowerLeft = osg::Vec4d(left, bottom, 0, 1) * matrix;
        const osg::Vec4d upperRight = osg::Vec4d(right, top, 0, 1) * matrix;
        if (lowerLeft.w() != 0 && upperRight.w() != 0) {
            left = lowerLeft.x() / lowerLeft.w();
            bottom = lowerLeft.y() / lowerLeft.w();
            right = upperRight.x() / upperRight.w();
            top = upperRight.y() / upperRight.w();
        }
    }
    return osg::Vec4f(float(left), float(right), float(bottom), float(top));
}

osg::Vec4f OSGViewController::croppedCanvasSizeInWindowPixels() const
{
    const auto crop = cropRect();
    return crop ? croppedCanvasSizeInWindowPixels(*crop, false, false, false) : osg::Vec4f();
}

osg::Vec4f OSGViewController::croppedCanvasSizeNormalized() const
{
    const auto crop = cropRect();
    return crop ? croppedCanvasSizeInWindowPixels(*crop, false, false, true) : osg::Vec4f(-0.5f, 0.5f, -0.5f, 0.5f);
}

void OSGViewController::clearBackgrounAndStencilAndTurnOffBlending()
{
    osg::Camera *main = camera();
    if (!main)
        return;
    std::lock_guard lock(m_lock);
    main->setClearStencil(0);
    main->setClearColor(osg::Vec4f(0.29f, 0.29f, 0.29f, 1.0f));
    main->setClearMask(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

QRectF OSGViewController::rectToFitScale(float scale, const QSizeF &projectSize) const
{
    OSGHostView *view = hostView();
    const QWidget *window = view ? view->window() : nullptr;
    const QRectF frame = window ? QRectF(window->frameGeometry()) : QRectF();
    const double hostWidth = view ? view->width() : 0.0;
    const double hostHeight = view ? view->height() : 0.0;
    const int newWidth = static_cast<int>(frame.width() - hostWidth) + static_cast<int>(projectSize.width() * scale);
    const int newHeight = static_cast<int>(frame.height() - hostHeight)
                          + static_cast<int>(projectSize.height() * scale);
    const double x = frame.x() + frame.width() / 2.0 - newWidth / 2.0;
    // Qt frames grow downwards from their top edge, which stays.
    const double y = frame.y();
    return QRectF(x, y, newWidth, newHeight);
}
