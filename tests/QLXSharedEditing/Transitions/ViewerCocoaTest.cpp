// The developer's scene viewer on the test X server: what each pointer,
// wheel and key event sends to the scene graph, the off-screen pictures and
// their TIFF data, and model files dropped in.
#include "QLXSharedEditing/Source/OSG/Transitions/Testbed/ViewerCocoa.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <osg/Geode>
#include <osg/Group>
#include <osg/Shape>
#include <osg/ShapeDrawable>
#include <osgDB/WriteFile>
#include <osgGA/EventQueue>

#include <gtest/gtest.h>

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

TEST_F(ViewerCocoaTest, ADroppedModelFileBecomesTheScene)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    osg::ref_ptr<osg::Geode> model = new osg::Geode();
    model->setName("dropped box");
    model->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 1.0f)));
    const QString path = dir.filePath(QStringLiteral("box.osgt"));
    ASSERT_TRUE(osgDB::writeNodeFile(*model, path.toStdString()));

    auto *data = new QMimeData();
    data->setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewer, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewer, &drop);
    ASSERT_TRUE(viewer->scene());
    EXPECT_EQ(viewer->scene()->getName(), "dropped box");
    EXPECT_EQ(viewer->viewer()->getSceneData(), viewer->scene());
    delete data;

    // Not loaded: a missing file, a remote address; the scene stays.
    EXPECT_FALSE(viewer->loadSceneFromURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.osgt")))));
    EXPECT_FALSE(viewer->loadSceneFromURL(QUrl(QStringLiteral("https://example.invalid/box.osgt"))));
    EXPECT_EQ(viewer->scene()->getName(), "dropped box");
}
