// The developer's scene viewer on the test X server: what each pointer,
// wheel and key event sends to the scene graph, the off-screen pictures and
// their TIFF data, the view drawn on other devices, model files and file
// addresses dropped in, and views made at a frame in a pixel format.
#include "QLXSharedEditing/Source/OSG/Transitions/Testbed/ViewerCocoa.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QOpenGLContext>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <osg/Geode>
#include <osg/Group>
#include <osg/Shape>
#include <osg/ShapeDrawable>
#include <osgDB/WriteFile>
#include <osgGA/EventQueue>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>

namespace {

class ViewerCocoaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewer = new ViewerCocoa();
        viewer->resize(320, 240);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
        QCoreApplication::processEvents();
        takeEvents();
    }
    void TearDown() override { delete viewer; }

    // "push 1", "release 3", "doubleclick 1", "drag", "keydown a", … as
    // queued since the last call (button masks: 1 left, 2 middle, 4 right).
    QStringList takeEvents()
    {
        osgGA::EventQueue::Events events;
        viewer->viewer()->getEventQueue()->takeEvents(events);
        QStringList seen;
        for (const auto &event : events) {
            const osgGA::GUIEventAdapter *adapter = event->asGUIEventAdapter();
            if (!adapter)
                continue;
            switch (adapter->getEventType()) {
            case osgGA::GUIEventAdapter::PUSH: seen << QStringLiteral("push %1").arg(adapter->getButton()); break;
            case osgGA::GUIEventAdapter::RELEASE: seen << QStringLiteral("release %1").arg(adapter->getButton()); break;
            case osgGA::GUIEventAdapter::DOUBLECLICK:
                seen << QStringLiteral("doubleclick %1").arg(adapter->getButton());
                break;
            case osgGA::GUIEventAdapter::DRAG:
            case osgGA::GUIEventAdapter::MOVE:
                seen << QStringLiteral("motion %1,%2").arg(adapter->getX()).arg(adapter->getY());
                break;
            case osgGA::GUIEventAdapter::KEYDOWN:
                seen << QStringLiteral("keydown %1").arg(QChar(adapter->getKey()));
                break;
            case osgGA::GUIEventAdapter::KEYUP: seen << QStringLiteral("keyup %1").arg(QChar(adapter->getKey())); break;
            default: break;
            }
        }
        return seen;
    }
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF at = {40, 30})
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, viewer->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(viewer, &event);
    }

    ViewerCocoa *viewer = nullptr;
};

} // namespace

TEST_F(ViewerCocoaTest, PointerWheelAndKeysReachTheSceneGraphAsTheTableSays)
{
    struct Case
    {
        Qt::MouseButton button;
        Qt::KeyboardModifiers atPress;
        QStringList expected;
    };
    const Case cases[] = {
        {Qt::LeftButton, Qt::NoModifier, {QStringLiteral("push 1"), QStringLiteral("release 1")}},
        {Qt::LeftButton, Qt::ControlModifier, {QStringLiteral("push 4"), QStringLiteral("release 4")}},
        {Qt::LeftButton, Qt::AltModifier, {QStringLiteral("push 2"), QStringLiteral("release 2")}},
        {Qt::RightButton, Qt::NoModifier, {QStringLiteral("push 4"), QStringLiteral("release 4")}},
        {Qt::MiddleButton, Qt::NoModifier, {QStringLiteral("push 2"), QStringLiteral("release 2")}},
    };
    for (const Case &c : cases) {
        mouse(QEvent::MouseButtonPress, c.button, c.atPress);
        EXPECT_EQ(viewer->isUsingCtrlClick(), c.button == Qt::LeftButton && c.atPress == Qt::ControlModifier);
        // The modifier is let go before the release.
        mouse(QEvent::MouseButtonRelease, c.button, Qt::NoModifier);
        EXPECT_EQ(takeEvents(), c.expected) << int(c.button) << " " << int(c.atPress);
        EXPECT_FALSE(viewer->isUsingCtrlClick());
        EXPECT_FALSE(viewer->isUsingOptionClick());
    }

    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::NoModifier);
    mouse(QEvent::MouseMove, Qt::LeftButton, Qt::NoModifier, QPointF(50, 35));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoModifier, QPointF(50, 35));
    EXPECT_EQ(takeEvents(),
              (QStringList {QStringLiteral("push 1"), QStringLiteral("motion 50,35"), QStringLiteral("release 1")}));

    // A wheel turn is a drag of button 1 by (-dx, +dy) from the pointer.
    QWheelEvent wheel(QPointF(100, 80), viewer->mapToGlobal(QPointF(100, 80)), QPoint(6, -4), QPoint(48, -32),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer, &wheel);
    EXPECT_EQ(takeEvents(),
              (QStringList {QStringLiteral("push 1"), QStringLiteral("motion 94,76"), QStringLiteral("release 1")}));

    QTest::keyClick(viewer, Qt::Key_A);
    EXPECT_EQ(takeEvents(), (QStringList {QStringLiteral("keydown a"), QStringLiteral("keyup a")}));
}

TEST_F(ViewerCocoaTest, OffscreenPicturesTakeTheSizeFormatAndClearColour)
{
    viewer->setScene(new osg::Group());
    viewer->takeBackgroundColorFrom(QColor::fromRgbF(1, 0, 0, 1));
    const QImage rgba = viewer->renderOpenGLSceneToFramebufferAsFormat(ViewerCocoa::Format::RGBA, 64.4, 47.6,
                                                                       QColor(0, 0, 255));
    ASSERT_FALSE(rgba.isNull());
    EXPECT_EQ(rgba.size(), QSize(64, 48));
    EXPECT_TRUE(rgba.hasAlphaChannel());
    EXPECT_EQ(rgba.pixelColor(10, 10), QColor(0, 0, 255));
    EXPECT_TRUE(viewer->renderOpenGLSceneToFramebufferAsFormat(ViewerCocoa::Format::Other, 64, 48).isNull());

    // TIFF of the view's size in the camera's clear colour; no other type.
    EXPECT_TRUE(viewer->contentsAsDataOfType(QStringLiteral("image/png")).isEmpty());
    const QImage tiff = QImage::fromData(viewer->contentsAsDataOfType(ViewerCocoa::kTIFFType), "TIFF");
    ASSERT_FALSE(tiff.isNull());
    EXPECT_EQ(tiff.size(), viewer->size());
    EXPECT_FALSE(tiff.hasAlphaChannel());
    EXPECT_EQ(tiff.pixelColor(5, 5), QColor(255, 0, 0));
}

TEST_F(ViewerCocoaTest, DroppedFilesAndFileAddressesBecomeTheSceneOthersAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto writeModel = [&dir](const char *name) {
        osg::ref_ptr<osg::Geode> model = new osg::Geode();
        model->setName(name);
        model->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 1.0f)));
        const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".osgt"));
        EXPECT_TRUE(osgDB::writeNodeFile(*model, path.toStdString()));
        return path;
    };
    const QString first = writeModel("first");
    const QString second = writeModel("second");
    const QString missing = dir.filePath(QStringLiteral("missing.osgt"));

    struct Case
    {
        const char *label;
        std::function<void(QMimeData &)> fill;
        bool entered; // the drag is taken (copy)
        const char *loaded; // the scene's name after the drop; nullptr: refused, the scene stays
    };
    const Case cases[] = {
        {"a file manager's file", [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(first)}); }, true, "first"},
        {"the first of two files",
         [&](QMimeData &d) {
             d.setUrls({QUrl::fromLocalFile(second), QUrl::fromLocalFile(first)});
         },
         true, "second"},
        {"a missing file", [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(missing)}); }, true, nullptr},
        {"a remote address in the list",
         [&](QMimeData &d) { d.setUrls({QUrl(QStringLiteral("https://example.invalid/box.osgt"))}); }, true, nullptr},
        {"a file address as text", [&](QMimeData &d) { d.setText(QUrl::fromLocalFile(first).toString()); }, true,
         "first"},
        {"a missing file's address as text", [&](QMimeData &d) { d.setText(QUrl::fromLocalFile(missing).toString()); },
         true, nullptr},
        {"a remote address as text",
         [&](QMimeData &d) { d.setText(QStringLiteral("https://example.invalid/box.osgt")); }, true, nullptr},
        {"plain text", [&](QMimeData &d) { d.setText(QStringLiteral("a box")); }, false, nullptr},
        {"a picture", [&](QMimeData &d) { d.setImageData(QImage(4, 4, QImage::Format_RGB32)); }, false, nullptr},
    };
    for (const Case &c : cases) {
        // Each drop starts from a scene of its own.
        osg::ref_ptr<osg::Group> before = new osg::Group();
        before->setName("before");
        viewer->setScene(before.get());
        QMimeData data;
        c.fill(data);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(viewer, &enter);
        EXPECT_EQ(enter.isAccepted(), c.entered) << c.label;
        if (c.entered) {
            EXPECT_EQ(enter.dropAction(), Qt::CopyAction) << c.label;
        }
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewer, &drop);
        EXPECT_EQ(drop.isAccepted(), c.loaded != nullptr) << c.label;
        ASSERT_TRUE(viewer->scene()) << c.label;
        EXPECT_EQ(viewer->scene()->getName(), c.loaded ? c.loaded : "before") << c.label;
        EXPECT_EQ(viewer->viewer()->getSceneData(), viewer->scene()) << c.label;
    }

    // The same rules called directly.
    EXPECT_TRUE(viewer->loadSceneFromFile(second));
    EXPECT_FALSE(viewer->loadSceneFromFile(missing));
    EXPECT_TRUE(viewer->loadSceneFromURL(QUrl::fromLocalFile(first)));
    EXPECT_FALSE(viewer->loadSceneFromURL(QUrl(QStringLiteral("https://example.invalid/box.osgt"))));
    EXPECT_EQ(viewer->scene()->getName(), "first");
}

TEST_F(ViewerCocoaTest, MadeAtAFrameInAPixelFormat)
{
    QSurfaceFormat format = ViewerCocoa::basicPixelFormat();
    format.setStencilBufferSize(8);
    ViewerCocoa placed(QRect(10, 20, 200, 150), format);
    EXPECT_EQ(placed.geometry(), QRect(10, 20, 200, 150));
    EXPECT_EQ(placed.format().stencilBufferSize(), 8);
    placed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&placed));
    ASSERT_TRUE(placed.context());
    EXPECT_GE(placed.context()->format().stencilBufferSize(), 8);
    EXPECT_EQ(placed.context()->format().swapBehavior(), QSurfaceFormat::DoubleBuffer);
    // The default view's format: double-buffered, 32 bits of depth asked for.
    EXPECT_EQ(viewer->format().depthBufferSize(), 32);
    EXPECT_EQ(viewer->format().swapBehavior(), QSurfaceFormat::DoubleBuffer);
}

TEST_F(ViewerCocoaTest, DrawnOnAnotherDeviceTheViewShowsItsSceneAndPicturesBecomePixmaps)
{
    // Printing and grabbing draw the rendered scene, here its clear colour.
    viewer->setScene(new osg::Group());
    viewer->takeBackgroundColorFrom(QColor(0, 200, 40));
    QImage page(viewer->size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    viewer->render(&page);
    EXPECT_EQ(page.pixelColor(page.width() / 2, page.height() / 2), QColor(0, 200, 40));
    EXPECT_EQ(page.pixelColor(2, page.height() - 3), QColor(0, 200, 40));
    const QImage grabbed = viewer->grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(grabbed.width() / 2, grabbed.height() / 2), QColor(0, 200, 40));

    EXPECT_TRUE(ViewerCocoa::imageFromBitmapImageRep(QImage()).isNull());
    const QImage rep = viewer->renderOpenGLSceneToFramebufferAsFormat(ViewerCocoa::Format::RGBA, 33, 21);
    const QPixmap pixmap = ViewerCocoa::imageFromBitmapImageRep(rep);
    EXPECT_EQ(pixmap.size(), QSize(33, 21));
    EXPECT_EQ(pixmap.toImage().pixelColor(16, 10), QColor(0, 200, 40));
}

TEST(ViewerCocoaLibrary, TheViewerIsNotInTheInstalledEditingLibrary)
{
    // It reads whatever file is dropped on it: only developer programs link
    // it. The editing library is loaded (this program uses it) but has none
    // of the viewer's code.
    void *library = dlopen("libQLXSharedEditing.so", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_TRUE(library) << dlerror();
    // The look-up finds what the library does export.
    EXPECT_TRUE(dlsym(library, "_ZN17TransitionFactory15transitionTypesEv"));
    EXPECT_FALSE(dlsym(library, "_ZN11ViewerCocoa16basicPixelFormatEv"));
    EXPECT_FALSE(dlsym(library, "_ZN11ViewerCocoa17loadSceneFromFileERK7QString"));
    dlclose(library);
}
