// Node search order, picture conversion (depths, premultiplication, row
// order), textured quads and the quad helpers, and the plug-in folder.
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Image>
#include <osg/Texture2D>
#include <osg/TextureRectangle>
#include <osgDB/Registry>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

osg::ref_ptr<osg::Group> namedGroup(const char *name)
{
    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->setName(name);
    return group;
}

TEST(OSGUtilsTest, SearchesVisitDepthFirstAndSkipHiddenSubtrees)
{
    // root "x" { a { "x"(1) } , "x"(2), hidden { "x" } }
    osg::ref_ptr<osg::Group> root = namedGroup("x");
    osg::ref_ptr<osg::Group> a = namedGroup("a");
    osg::ref_ptr<osg::Group> first = namedGroup("x");
    osg::ref_ptr<osg::Group> second = namedGroup("x");
    osg::ref_ptr<osg::Group> hidden = namedGroup("hidden");
    osg::ref_ptr<osg::Group> underHidden = namedGroup("x");
    root->addChild(a);
    a->addChild(first);
    root->addChild(second);
    root->addChild(hidden);
    hidden->addChild(underHidden);
    hidden->setNodeMask(0);

    EXPECT_EQ(OSGUtils::findNodeWithName("x", root.get()), root.get());
    EXPECT_EQ(OSGUtils::findLastNodeWithName("x", root.get()), second.get());
    EXPECT_EQ(OSGUtils::findNodeWithNSName(QStringLiteral("a"), root.get()), a.get());
    EXPECT_EQ(OSGUtils::findNodeWithName("X", root.get()), nullptr) << "names compare case-sensitively";
    EXPECT_EQ(OSGUtils::findNodeWithName("x", nullptr), nullptr);
    std::vector<osg::Node *> visited;
    OSGUtils::findNodesWithName("x", root.get(), [&](osg::Node *node) { visited.push_back(node); });
    EXPECT_EQ(visited, (std::vector<osg::Node *> {root.get(), first.get(), second.get()}));
    int calls = 0;
    OSGUtils::findNodesWithName("none", root.get(), [&](osg::Node *) { ++calls; });
    EXPECT_EQ(calls, 0);

    EXPECT_EQ(OSGUtils::describeNodePath({root.get(), a.get(), new osg::Geode}),
              QStringLiteral("Group[x] -> Group[a] -> Geode"));

    // Removal from every parent, the node kept alive by its holder.
    second->ref();
    a->addChild(second);
    OSGUtils::removeNodeFromAllParents(second.get());
    EXPECT_EQ(second->getNumParents(), 0u);
    EXPECT_EQ(a->getNumChildren(), 1u);
    EXPECT_EQ(root->getNumChildren(), 2u);
    second->unref_nodelete();
}

TEST(OSGUtilsTest, GeometriesAreFoundOnlyInTheirGeode)
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName("geode");
    osg::ref_ptr<osg::Geode> other = new osg::Geode;
    other->setName("other");
    osg::ref_ptr<osg::Geometry> wanted = new osg::Geometry;
    wanted->setName("quad");
    osg::ref_ptr<osg::Geometry> elsewhere = new osg::Geometry;
    elsewhere->setName("quad");
    geode->addDrawable(wanted);
    other->addDrawable(elsewhere);
    root->addChild(other);
    root->addChild(geode);
    EXPECT_EQ(OSGUtils::findGeometryNamed("quad", "geode", root.get()), wanted.get());
    EXPECT_EQ(OSGUtils::findGeometryNamed("quad", "missing", root.get()), nullptr);
    EXPECT_EQ(OSGUtils::findDrawableWithName("quad", other.get()), elsewhere.get());
    EXPECT_EQ(OSGUtils::findGeometryNamed("quad", nullptr, nullptr), nullptr);
}

TEST(OSGUtilsTest, PicturesBecomeBottomFirstImagesByDepth)
{
    // Top row half-transparent red, bottom row opaque blue.
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 128));
    picture.setPixel(1, 0, qRgba(255, 0, 0, 128));
    picture.setPixel(0, 1, qRgba(0, 0, 255, 255));
    picture.setPixel(1, 1, qRgba(0, 0, 255, 255));

    const osg::ref_ptr<osg::Image> straight = CreateOSGImageFromCGImage(picture, false);
    ASSERT_TRUE(straight);
    EXPECT_EQ(straight->getPixelFormat(), static_cast<GLenum>(GL_BGRA));
    EXPECT_EQ(straight->getInternalTextureFormat(), GL_RGBA8);
    const unsigned char *bottom = straight->data(0, 0);
    EXPECT_EQ(bottom[0], 255); // blue first in BGRA
    EXPECT_EQ(bottom[3], 255);
    const unsigned char *top = straight->data(0, 1);
    EXPECT_EQ(top[2], 255) << "straight colour";
    EXPECT_EQ(top[3], 128);
    const osg::ref_ptr<osg::Image> premultiplied = CreateOSGImageFromCGImage(picture, true);
    EXPECT_NEAR(premultiplied->data(0, 1)[2], 128, 1);

    struct Case
    {
        QImage::Format format;
        bool made;
        GLenum pixelFormat;
    };
    for (const Case &c : std::vector<Case> {{QImage::Format_RGB888, true, GL_BGRA},
                                            {QImage::Format_RGB16, true, GL_BGRA},
                                            {QImage::Format_RGBA64, true, GL_BGRA},
                                            {QImage::Format_Grayscale8, true, GL_BGRA},
                                            {QImage::Format_Alpha8, true, GL_ALPHA},
                                            {QImage::Format_Mono, false, 0}}) {
        QImage other = picture.convertToFormat(c.format);
        const osg::ref_ptr<osg::Image> image = CreateOSGImageFromCGImage(other, false);
        ASSERT_EQ(image.valid(), c.made) << c.format;
        if (!image)
            continue;
        EXPECT_EQ(image->getPixelFormat(), c.pixelFormat) << c.format;
        EXPECT_EQ(image->s(), 2);
        EXPECT_EQ(image->t(), 2);
    }
    EXPECT_FALSE(CreateOSGImageFromCGImage(QImage()));
}

TEST(OSGUtilsTest, ImagesLoadFromFilesAndTexturesFromThem)
{
    QTemporaryDir folder(QDir::homePath() + QStringLiteral("/osgutils-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 255, 0, 255));
    const QString path = folder.filePath(QStringLiteral("green.png"));
    ASSERT_TRUE(picture.save(path));

    const QString tilde = QStringLiteral("~") + path.mid(QDir::homePath().size());
    const osg::ref_ptr<osg::Image> image = OSGUtils::imageWithFileAtPath(tilde);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->s(), 3);
    EXPECT_EQ(image->data(0, 0)[1], 255);
    EXPECT_FALSE(OSGUtils::imageWithFileAtPath(folder.filePath(QStringLiteral("missing.png"))));
    EXPECT_FALSE(OSGUtils::imageWithFileAtPath(QString()));

    const osg::ref_ptr<osg::Texture> rectangle = OSGUtils::newTextureWithImage(path, true, nullptr);
    ASSERT_TRUE(dynamic_cast<osg::TextureRectangle *>(rectangle.get()));
    EXPECT_EQ(rectangle->getImage(0)->s(), 3);
    EXPECT_TRUE(dynamic_cast<osg::Texture2D *>(OSGUtils::newTextureWithImage(path, false, nullptr)));
    EXPECT_FALSE(OSGUtils::newTextureWithImage(folder.filePath(QStringLiteral("none.png")), false, nullptr));

    // A rectangle texture's quad runs over the picture's pixels.
    const osg::ref_ptr<osg::Geode> geode = OSGUtils::createNewGeodeWithImage(path, QRectF(1, 2, 30, 20),
                                                                             osg::Vec3f(10, 5, 100), true, nullptr);
    ASSERT_EQ(geode->getNumDrawables(), 1u);
    const osg::Geometry *quad = geode->getDrawable(0)->asGeometry();
    const auto *vertices = dynamic_cast<const osg::Vec3Array *>(quad->getVertexArray());
    ASSERT_TRUE(vertices);
    const std::vector<osg::Vec3f> corners(vertices->begin(), vertices->end());
    EXPECT_NE(std::find(corners.begin(), corners.end(), osg::Vec3f(11, 5, 102)), corners.end());
    EXPECT_NE(std::find(corners.begin(), corners.end(), osg::Vec3f(41, 5, 122)), corners.end());
    const auto *coordinates = dynamic_cast<const osg::Vec2Array *>(quad->getTexCoordArray(0));
    ASSERT_TRUE(coordinates);
    float maxS = 0;
    for (const osg::Vec2f &c : *coordinates)
        maxS = std::max(maxS, c.x());
    EXPECT_EQ(maxS, 3.0f);
    EXPECT_TRUE(geode->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE));

    // Painting straight into the image.
    const osg::ref_ptr<osg::Image> canvas = CreateOSGImageFromCGImage(picture, true);
    QImage painter = OSGUtils::createDrawingContextForImage(canvas.get());
    ASSERT_FALSE(painter.isNull());
    painter.fill(Qt::transparent);
    EXPECT_EQ(canvas->data(0, 0)[3], 0);
    EXPECT_TRUE(OSGUtils::createDrawingContextForImage(nullptr).isNull());
}

TEST(OSGUtilsTest, QuadHelpersLayOutVerticesColoursAndCoordinates)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    OSGUtils::setGeometry2DSize(geometry.get(), 4, 2);
    const auto *vertices = dynamic_cast<const osg::Vec3Array *>(geometry->getVertexArray());
    ASSERT_TRUE(vertices);
    EXPECT_EQ(std::vector<osg::Vec3f>(vertices->begin(), vertices->end()),
              (std::vector<osg::Vec3f> {{-2, 1, -1}, {2, 1, -1}, {2, 1, 1}, {-2, 1, 1}}));
    EXPECT_EQ((*dynamic_cast<const osg::Vec3Array *>(geometry->getNormalArray()))[0], osg::Vec3f(0, -1, 0));

    OSGUtils::setGeometrySize(geometry.get(), osg::Vec3f(4, 0, 0), osg::Vec3f(0, 0, 2));
    vertices = dynamic_cast<const osg::Vec3Array *>(geometry->getVertexArray());
    EXPECT_EQ(std::vector<osg::Vec3f>(vertices->begin(), vertices->end()),
              (std::vector<osg::Vec3f> {{-2, 0, -1}, {2, 0, -1}, {2, 0, 1}, {-2, 0, 1}}));
    EXPECT_EQ((*dynamic_cast<const osg::Vec3Array *>(geometry->getNormalArray()))[0], osg::Vec3f(0, -1, 0));

    OSGUtils::setGeometryTextureCoords(geometry.get(), 0.1f, 0.2f, 0.9f, 0.8f, 1);
    const auto *coordinates = dynamic_cast<const osg::Vec2Array *>(geometry->getTexCoordArray(1));
    ASSERT_TRUE(coordinates);
    EXPECT_EQ(std::vector<osg::Vec2f>(coordinates->begin(), coordinates->end()),
              (std::vector<osg::Vec2f> {{0.1f, 0.2f}, {0.9f, 0.2f}, {0.9f, 0.8f}, {0.1f, 0.8f}}));
    OSGUtils::setGeometryTextureSize(geometry.get(), QSizeF(640, 480), 0);
    EXPECT_EQ((*dynamic_cast<const osg::Vec2Array *>(geometry->getTexCoordArray(0)))[2], osg::Vec2f(640, 480));

    OSGUtils::setGeometryColor(geometry.get(), *k_Color_White);
    EXPECT_EQ(geometry->getColorArray()->getBinding(), osg::Array::BIND_OVERALL);
    EXPECT_EQ((*dynamic_cast<const osg::Vec4Array *>(geometry->getColorArray()))[0], osg::Vec4f(1, 1, 1, 1));
    EXPECT_EQ(*k_Color_Black, osg::Vec4f(0, 0, 0, 1));
    OSGUtils::setGeometryToSuperColour(geometry.get());
    EXPECT_EQ(geometry->getColorArray()->getNumElements(), 4u);
    EXPECT_EQ(geometry->getColorArray()->getBinding(), osg::Array::BIND_PER_VERTEX);
    OSGUtils::setGeometry2DSize(nullptr, 1, 1); // nothing to do, no crash
}

TEST(OSGUtilsTest, PluginFoldersGoOnThePathOnceAndOnlyWhenTrusted)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString trusted = folder.filePath(QStringLiteral("trusted"));
    const QString open = folder.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(trusted));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(trusted).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const bool runningAsRoot = ::geteuid() == 0;

    auto occurrences = [](const QString &path) {
        const osgDB::FilePathList &paths = osgDB::Registry::instance()->getLibraryFilePathList();
        return std::count(paths.begin(), paths.end(), QFile::encodeName(path).toStdString());
    };
    EXPECT_EQ(OSGUtils::addPluginFolderToSearchPath(trusted), runningAsRoot);
    EXPECT_EQ(OSGUtils::addPluginFolderToSearchPath(trusted), runningAsRoot);
    EXPECT_EQ(occurrences(trusted), runningAsRoot ? 1 : 0);
    if (runningAsRoot) {
        EXPECT_EQ(osgDB::Registry::instance()->getLibraryFilePathList().front(),
                  QFile::encodeName(trusted).toStdString());
    }
    EXPECT_FALSE(OSGUtils::addPluginFolderToSearchPath(open)) << "writable by others";
    EXPECT_EQ(occurrences(open), 0);
    EXPECT_FALSE(OSGUtils::addPluginFolderToSearchPath(folder.filePath(QStringLiteral("missing"))));
}

} // namespace
