#include "QLXSharedEditing/Source/OSG/Transitions/Testbed/ViewerCocoa.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/GL/GLContext.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QWheelEvent>

#include <osg/Camera>
#include <osg/DisplaySettings>
#include <osg/Geode>
#include <osg/Hint>
#include <osg/Image>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgGA/EventQueue>
#include <osgGA/TrackballManipulator>
#include <osgText/Text>
#include <osgViewer/ViewerEventHandlers>

#include <cstring>

const QString ViewerCocoa::kTIFFType = QStringLiteral("image/tiff");

namespace {

// The scene graph's button of a pointer button other than left and right:
// the middle one is 2, the others one above their number counted from 0
// (left 0, right 1, middle 2, then the extra buttons).
int otherButtonNumber(Qt::MouseButton button)
{
    if (button == Qt::MiddleButton)
        return 2;
    int number = 3;
    for (unsigned bit = Qt::BackButton; bit && bit != unsigned(button); bit <<= 1)
        ++number;
    return number + 1;
}

} // namespace

ViewerCocoa::ViewerCocoa(QWidget *parent)
    : QOpenGLWidget(parent)
{
    setFormat(basicPixelFormat());
    commonInit();
}

ViewerCocoa::ViewerCocoa(const QRect &frame, const QSurfaceFormat &pixelFormat, QWidget *parent)
    : QOpenGLWidget(parent)
{
    setGeometry(frame);
    setFormat(pixelFormat);
    commonInit();
}

void ViewerCocoa::commonInit()
{
    plat::GLContext::prepareWidgetContextSharing();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    m_viewer = new osgViewer::Viewer();
    m_viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    m_graphicsWindow = m_viewer->setUpViewerAsEmbeddedInWindow(0, 0, 740, 650);
    m_viewer->addEventHandler(new osgViewer::StatsHandler());
    osg::ref_ptr<osg::DisplaySettings> settings = new osg::DisplaySettings(*osg::DisplaySettings::instance());
    settings->setMaxNumberOfGraphicsContexts(1);
    m_viewer->setDisplaySettings(settings.get());
    m_viewer->setCameraManipulator(new osgGA::TrackballManipulator());
    m_viewer->setKeyEventSetsDone(0);
    m_animationTimer.setInterval(1000 / 60);
    QObject::connect(&m_animationTimer, &QTimer::timeout, this, [this] { update(); });
    m_animationTimer.start();
    setAcceptDrops(true);
}

ViewerCocoa::~ViewerCocoa()
{
    m_animationTimer.stop();
    if (context()) {
        makeCurrent();
        m_viewer = nullptr;
        doneCurrent();
    }
}

QSurfaceFormat ViewerCocoa::basicPixelFormat()
{
    QSurfaceFormat format;
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setDepthBufferSize(32);
    format.setSwapInterval(1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    return format;
}

void ViewerCocoa::setScene(osg::Node *scene)
{
    m_scene = scene;
    if (!m_viewer)
        return;
    m_viewer->setSceneData(scene);
    update();
}

osgGA::CameraManipulator *ViewerCocoa::cameraManipulator() const
{
    return m_viewer ? m_viewer->getCameraManipulator() : nullptr;
}

osg::Camera *ViewerCocoa::camera() const { return m_viewer ? m_viewer->getCamera() : nullptr; }

// --- Actions --------------------------------------------------------------------------------

void ViewerCocoa::resetPosition()
{
    if (osgGA::CameraManipulator *manipulator = cameraManipulator())
        manipulator->home(0.0);
    update();
}

void ViewerCocoa::takeBackgroundColorFrom(const QColor &colour)
{
    if (osg::Camera *main = camera())
        main->setClearColor(osg::Vec4(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()));
    update();
}

void ViewerCocoa::toggleFullScreen()
{
    QWidget *top = window();
    if (!top || !top->isWindow())
        return;
    if (top->isFullScreen())
        top->showNormal();
    else
        top->showFullScreen();
}

void ViewerCocoa::copy()
{
    const QByteArray tiff = dataWithTIFFOfContentView();
    if (tiff.isEmpty())
        return;
    auto *data = new QMimeData();
    data->setData(kTIFFType, tiff);
    QGuiApplication::clipboard()->setMimeData(data);
}

QByteArray ViewerCocoa::contentsAsDataOfType(const QString &type)
{
    return type == kTIFFType ? dataWithTIFFOfContentView() : QByteArray();
}

QByteArray ViewerCocoa::dataWithTIFFOfContentView()
{
    const QImage image = renderOpenGLSceneToFramebuffer();
    if (image.isNull())
        return {};
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "TIFF"))
        return {};
    return tiff;
}

// --- Off-screen rendering --------------------------------------------------------------------

QImage ViewerCocoa::renderOpenGLSceneToFramebuffer()
{
    return renderOpenGLSceneToFramebufferAsFormat(Format::RGB, width(), height());
}

QImage ViewerCocoa::renderOpenGLSceneToFramebufferAsFormat(Format format, double width, double height)
{
    const osg::Camera *main = camera();
    const osg::Vec4 clear = main ? main->getClearColor() : osg::Vec4(0, 0, 0, 1);
    return renderOpenGLSceneToFramebufferAsFormat(format, width, height,
                                                  QColor::fromRgbF(clear.r(), clear.g(), clear.b(), clear.a()));
}

QImage ViewerCocoa::renderOpenGLSceneToFramebufferAsFormat(Format format, double width, double height,
                                                           const QColor &clear)
{
    const int w = int(width + 0.5);
    const int h = int(height + 0.5);
    if (format == Format::Other) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Sorry, unsupported format in renderOpenGLSceneToFramebufferAsFormat");
        return {};
    }
    if (!m_viewer || !context() || w <= 0 || h <= 0) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Image not valid");
        return {};
    }
    const bool alpha = format == Format::RGBA;
    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->setPacking(1);
    image->allocateImage(w, h, 1, alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, 1);

    m_viewer->getEventQueue()->windowResize(0, 0, w, h);
    m_graphicsWindow->resized(0, 0, w, h);

    osg::Camera *main = m_viewer->getCamera();
    osg::ref_ptr<osg::Camera> offscreen = new osg::Camera();
    offscreen->setClearMask(main->getClearMask());
    offscreen->setProjectionMatrix(main->getProjectionMatrix());
    offscreen->setViewMatrix(main->getViewMatrix());
    offscreen->setViewport(0, 0, w, h);
    offscreen->setClearColor(osg::Vec4(clear.redF(), clear.greenF(), clear.blueF(), clear.alphaF()));
    offscreen->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    osg::ref_ptr<osg::Node> shown = m_viewer->getSceneData();
    if (shown)
        offscreen->addChild(shown.get());
    offscreen->setRenderOrder(osg::Camera::PRE_RENDER, 0);
    offscreen->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
    offscreen->attach(osg::Camera::COLOR_BUFFER, image.get());

    // The manipulator keeps its place across the swap of the scene data.
    const osg::Matrixd placed = cameraManipulator() ? cameraManipulator()->getMatrix() : osg::Matrixd();
    m_viewer->setSceneData(offscreen.get());
    if (cameraManipulator())
        cameraManipulator()->setByMatrix(placed);
    makeCurrent();
    m_graphicsWindow->setDefaultFboId(defaultFramebufferObject());
    m_viewer->frame();
    doneCurrent();
    image->flipVertical();
    m_viewer->setSceneData(shown.get());
    if (cameraManipulator())
        cameraManipulator()->setByMatrix(placed);
    resizeViewport();
    update();

    QImage result(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const unsigned rowBytes = image->getRowSizeInBytes();
    for (int row = 0; row < h; ++row)
        std::memcpy(result.scanLine(row), image->data(0, row), std::min<std::size_t>(rowBytes, result.bytesPerLine()));
    return result;
}

// --- Drawing -------------------------------------------------------------------------------------

void ViewerCocoa::initializeGL()
{
    // Nicest smoothing and perspective correction for the whole scene.
    osg::StateSet *state = m_viewer->getCamera()->getOrCreateStateSet();
    for (const GLenum target : {GLenum(GL_POLYGON_SMOOTH_HINT), GLenum(GL_LINE_SMOOTH_HINT),
                                GLenum(GL_POINT_SMOOTH_HINT), GLenum(GL_PERSPECTIVE_CORRECTION_HINT)})
        state->setAttributeAndModes(new osg::Hint(target, GL_NICEST));
    // The viewer draws on this thread, in this context: no second engine.
    m_isUsingMultithreadedOpenGLEngine = false;
    resizeViewport();
    if (!m_scene)
        showDropHint();
}

void ViewerCocoa::showDropHint()
{
    const QString key = QStringLiteral("DragAndDropHere");
    const QString translated = QCoreApplication::translate("ViewerCocoa", "DragAndDropHere");
    osg::ref_ptr<osgText::Text> text = new osgText::Text();
    text->setText((translated == key ? QString() : translated).toStdString(), osgText::String::ENCODING_UTF8);
    text->setAlignment(osgText::Text::CENTER_CENTER);
    text->setAxisAlignment(osgText::Text::XZ_PLANE);
    text->setColor(osg::Vec4(1, 1, 0, 1));
    text->setBackdropType(osgText::Text::OUTLINE);
    text->setBackdropColor(osg::Vec4(0, 0, 0, 1));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->setName(key.toStdString());
    geode->addDrawable(text.get());
    m_viewer->setSceneData(geode.get());
}

void ViewerCocoa::resizeViewport()
{
    if (!m_viewer)
        return;
    const double ratio = devicePixelRatioF();
    const int w = int(width() * ratio);
    const int h = int(height() * ratio);
    m_viewer->getEventQueue()->windowResize(0, 0, w, h);
    m_graphicsWindow->resized(0, 0, w, h);
}

void ViewerCocoa::resizeGL(int, int) { resizeViewport(); }

void ViewerCocoa::paintGL()
{
    if (!m_viewer)
        return;
    m_graphicsWindow->setDefaultFboId(defaultFramebufferObject());
    m_viewer->frame();
}

// --- Pointer and keys ---------------------------------------------------------------------------

void ViewerCocoa::press(QMouseEvent *event, bool doubleClick)
{
    osgGA::EventQueue *queue = m_viewer->getEventQueue();
    const float x = float(event->position().x());
    const float y = float(event->position().y());
    int button = 1;
    if (event->button() == Qt::LeftButton) {
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        if (modifiers & Qt::MetaModifier) {
            startDragAndDropAsSource();
            return;
        }
        if (modifiers & Qt::ControlModifier) {
            button = 3;
            m_isUsingCtrlClick = true;
        } else if (modifiers & Qt::AltModifier) {
            button = 2;
            m_isUsingOptionClick = true;
        } else if (doubleClick) {
            toggleFullScreen();
        }
    } else if (event->button() == Qt::RightButton) {
        button = 3;
    } else {
        button = otherButtonNumber(event->button());
    }
    if (doubleClick)
        queue->mouseDoubleButtonPress(x, y, unsigned(button));
    else
        queue->mouseButtonPress(x, y, unsigned(button));
    update();
}

void ViewerCocoa::mousePressEvent(QMouseEvent *event) { press(event, false); }

void ViewerCocoa::mouseDoubleClickEvent(QMouseEvent *event) { press(event, true); }

void ViewerCocoa::mouseReleaseEvent(QMouseEvent *event)
{
    const float x = float(event->position().x());
    const float y = float(event->position().y());
    int button = 1;
    if (event->button() == Qt::LeftButton) {
        button = m_isUsingCtrlClick ? 3 : m_isUsingOptionClick ? 2 : 1;
        m_isUsingCtrlClick = false;
        m_isUsingOptionClick = false;
    } else if (event->button() == Qt::RightButton) {
        button = 3;
    } else {
        button = otherButtonNumber(event->button());
    }
    m_viewer->getEventQueue()->mouseButtonRelease(x, y, unsigned(button));
    update();
}

void ViewerCocoa::mouseMoveEvent(QMouseEvent *event)
{
    m_viewer->getEventQueue()->mouseMotion(float(event->position().x()), float(event->position().y()));
    update();
}

void ViewerCocoa::wheelEvent(QWheelEvent *event)
{
    const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 8.0
                                                       : QPointF(event->pixelDelta());
    const float x = float(event->position().x());
    const float y = float(event->position().y());
    osgGA::EventQueue *queue = m_viewer->getEventQueue();
    queue->mouseButtonPress(x, y, 1);
    queue->mouseMotion(x - float(delta.x()), y + float(delta.y()));
    queue->mouseButtonRelease(x - float(delta.x()), y + float(delta.y()), 1);
    update();
}

void ViewerCocoa::keyPressEvent(QKeyEvent *event)
{
    if (!event->text().isEmpty())
        m_viewer->getEventQueue()->keyPress(int(event->text().at(0).unicode()));
    update();
}

void ViewerCocoa::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->text().isEmpty())
        m_viewer->getEventQueue()->keyRelease(int(event->text().at(0).unicode()));
    update();
}

// --- Dragging a picture out, dropping a file in --------------------------------------------------------

void ViewerCocoa::startDragAndDropAsSource()
{
    const QImage rgb = renderOpenGLSceneToFramebufferAsFormat(Format::RGB, width(), height());
    QImage rgba = renderOpenGLSceneToFramebufferAsFormat(Format::RGBA, width(), height());
    QByteArray tiff;
    if (!rgb.isNull()) {
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        rgb.save(&buffer, "TIFF");
    }
    if (tiff.isEmpty() || rgba.isNull()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error, failed to create image data");
        return;
    }
    for (int row = 0; row < rgba.height(); ++row) {
        uchar *pixel = rgba.scanLine(row);
        for (int column = 0; column < rgba.width(); ++column)
            pixel[4 * column + 3] = 50;
    }
    auto *data = new QMimeData();
    data->setData(kTIFFType, tiff);
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(imageFromBitmapImageRep(rgba));
    drag->setHotSpot(QPoint(rgba.width() / 2, rgba.height() / 2));
    drag->exec(Qt::CopyAction);
}

QPixmap ViewerCocoa::imageFromBitmapImageRep(const QImage &rep)
{
    return rep.isNull() ? QPixmap() : QPixmap::fromImage(rep);
}

namespace {

// A file manager's files are local addresses in the URI list; an address
// dragged on its own (from a browser's address bar, say) comes as text.
QUrl droppedAddress(const QMimeData *data)
{
    if (!data->hasText())
        return {};
    const QUrl url(data->text().trimmed(), QUrl::TolerantMode);
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

} // namespace

void ViewerCocoa::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() != this && (event->mimeData()->hasUrls() || !droppedAddress(event->mimeData()).isEmpty())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void ViewerCocoa::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    const QList<QUrl> urls = data->urls();
    bool loaded = false;
    if (!urls.isEmpty() && urls.front().isLocalFile())
        loaded = loadSceneFromFile(urls.front().toLocalFile());
    else if (!urls.isEmpty())
        loaded = loadSceneFromURL(urls.front());
    else if (const QUrl url = droppedAddress(data); !url.isEmpty())
        loaded = loadSceneFromURL(url);
    if (loaded)
        event->acceptProposedAction();
    else
        event->ignore();
    update();
}

namespace {

osg::ref_ptr<osg::Node> readModelFile(const QString &path)
{
    return osgDB::readRefNodeFile(path.toStdString(), osgDB::Registry::instance()->getOptions());
}

} // namespace

bool ViewerCocoa::loadSceneFromFile(const QString &path)
{
    osg::ref_ptr<osg::Node> node = readModelFile(path);
    if (!node) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "File: %@ failed to load", path);
        return false;
    }
    setScene(node.get());
    return true;
}

bool ViewerCocoa::loadSceneFromURL(const QUrl &url)
{
    // Only a file is read: the model readers would fetch a remote address
    // themselves.
    if (!url.isLocalFile()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "URL: %@ needs to be a file for readNodeFile()", url.toString());
        return false;
    }
    const QString path = url.toLocalFile();
    osg::ref_ptr<osg::Node> node = readModelFile(path);
    if (!node) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "URL: %@ failed to load, %@", url.toString(), path);
        return false;
    }
    setScene(node.get());
    return true;
}
