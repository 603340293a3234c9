#pragma once
// A developer's tool: an OpenGL view that shows a scene graph with a
// trackball camera, for trying scenes and transitions outside the editor.
// Nothing in the application makes one. Pointer, wheel and key events go to
// the embedded viewer's event queue (Control turns a left press into button
// 3, Alt into button 2; Meta starts a drag of the rendered picture); a local
// model file dropped in (a file manager's file, or a file address dragged as
// text) becomes the scene. The scene can be rendered off screen into an
// image of any size, and copied as TIFF. Rendered to another paint device
// (QWidget::render, grab, a printer) the widget draws its framebuffer's
// picture, which Qt grabs for it.
//
// It reads whatever model file is dropped on it, so it is not part of the
// installed editing library: developer programs (the tests) link it from
// the QLXSharedEditingTestbed library.
//
// Threads: main thread only (a widget); the viewer draws in the widget's
// context, 60 times a second.
#include <QtCore/QByteArray>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtOpenGLWidgets/QOpenGLWidget>

#include <osg/Node>
#include <osg/ref_ptr>
#include <osgGA/CameraManipulator>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

class ViewerCocoa : public QOpenGLWidget
{
public:
    // The pasteboard type of TIFF data.
    static const QString kTIFFType; // "image/tiff"
    // Pixel formats of the off-screen rendering.
    enum class Format {
        RGB,
        RGBA,
        Other, // refused: "Sorry, unsupported format in renderOpenGLSceneToFramebuffer…"
    };

    explicit ViewerCocoa(QWidget *parent = nullptr);
    // Placed at the frame, in the pixel format.
    ViewerCocoa(const QRect &frame, const QSurfaceFormat &pixelFormat, QWidget *parent = nullptr);
    ~ViewerCocoa() override;

    // Double-buffered, depth 32 (Qt takes the nearest the server offers).
    static QSurfaceFormat basicPixelFormat();

    // The scene (kept), made the viewer's scene data; redisplays.
    void setScene(osg::Node *scene);
    osg::Node *scene() const { return m_scene.get(); }
    osgViewer::Viewer *viewer() const { return m_viewer.get(); }
    osgViewer::GraphicsWindowEmbedded *graphicsWindow() const { return m_graphicsWindow.get(); }
    osgGA::CameraManipulator *cameraManipulator() const;
    osg::Camera *camera() const;
    // Always false: the viewer draws single-threaded in the widget's context.
    bool isUsingMultithreadedOpenGLEngine() const { return m_isUsingMultithreadedOpenGLEngine; }

    // --- Actions -------------------------------------------------------------------
    // The camera back at its home position.
    void resetPosition();
    // The colour becomes the camera's clear colour.
    void takeBackgroundColorFrom(const QColor &colour);
    void toggleFullScreen();
    // The rendered view as TIFF on the clipboard (its only type).
    void copy();
    // TIFF data of the rendered view for kTIFFType, else empty.
    QByteArray contentsAsDataOfType(const QString &type);
    QByteArray dataWithTIFFOfContentView();

    // --- Off-screen rendering --------------------------------------------------------
    // The scene rendered into an image of the size (rounded to the nearest
    // pixel) with the clear colour, through a frame-buffer camera; RGB
    // without alpha or RGBA. A null image (and a log line) for another
    // format or when it cannot be drawn.
    QImage renderOpenGLSceneToFramebuffer();
    QImage renderOpenGLSceneToFramebufferAsFormat(Format format, double width, double height);
    QImage renderOpenGLSceneToFramebufferAsFormat(Format format, double width, double height, const QColor &clear);
    // A pixmap of the picture's size holding it; null for a null picture.
    static QPixmap imageFromBitmapImageRep(const QImage &rep);

    // Whether a left press was turned into button 3 (Control) or 2 (Alt).
    bool isUsingCtrlClick() const { return m_isUsingCtrlClick; }
    bool isUsingOptionClick() const { return m_isUsingOptionClick; }
    // A model file read as the scene; false (logged: "File: <path> failed
    // to load") when it cannot be.
    bool loadSceneFromFile(const QString &path);
    // The file an address names read as the scene; false (logged) for an
    // address that is not a file's ("URL: … needs to be a file for
    // readNodeFile()") or a file that cannot be read ("URL: <address>
    // failed to load, <path>").
    bool loadSceneFromURL(const QUrl &url);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void commonInit();
    void press(QMouseEvent *event, bool doubleClick);
    void startDragAndDropAsSource();
    void resizeViewport();
    void showDropHint();

    osg::ref_ptr<osgViewer::Viewer> m_viewer;
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> m_graphicsWindow;
    osg::ref_ptr<osg::Node> m_scene;
    QTimer m_animationTimer;
    bool m_isUsingCtrlClick = false;
    bool m_isUsingOptionClick = false;
    bool m_isUsingMultithreadedOpenGLEngine = false;
};
