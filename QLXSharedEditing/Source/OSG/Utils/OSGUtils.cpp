#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXShared/Source/Layers/LayerFunctions.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bundle/Bundle.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Image>
#include <osg/Texture2D>
#include <osg/TextureRectangle>
#include <osgDB/Registry>

#include <sys/stat.h>

#include <cstring>
#include <mutex>

const osg::Vec4f *k_Color_Black = new osg::Vec4f(0.0f, 0.0f, 0.0f, 1.0f);
const osg::Vec4f *k_Color_White = new osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f);

const QString OSGUtils::kPluginFolderName = QStringLiteral("osgPlugins");

FindNodeVisitor::FindNodeVisitor(const std::string &searchName)
    : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN)
    , m_searchName(searchName)
{}

FindNodeVisitor::~FindNodeVisitor() = default;

void FindNodeVisitor::apply(osg::Node &node)
{
    if (node.getName() == m_searchName)
        m_foundNodes.emplace_back(&node);
    traverse(node);
}

// --- Library set-up ---------------------------------------------------------

namespace {

std::mutex g_pluginPathMutex;
std::vector<std::string> g_pluginFoldersAdded; // guarded by g_pluginPathMutex

// Plug-ins are loaded as code: only a folder that root owns and nobody else
// may write to is trusted.
bool pluginFolderIsTrusted(const QString &folder)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool OSGUtils::addPluginFolderToSearchPath(const QString &folder)
{
    const std::string path = QFile::encodeName(QDir::cleanPath(folder)).toStdString();
    std::lock_guard lock(g_pluginPathMutex);
    if (std::find(g_pluginFoldersAdded.begin(), g_pluginFoldersAdded.end(), path) != g_pluginFoldersAdded.end())
        return true;
    if (!pluginFolderIsTrusted(folder)) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Scene-graph plug-in folder %@ left off the search path: missing, "
               "not owned by root or writable by others",
               folder);
        return false;
    }
    osgDB::FilePathList &paths = osgDB::Registry::instance()->getLibraryFilePathList();
    paths.push_front(path);
    g_pluginFoldersAdded.push_back(path);
    return true;
}

bool OSGUtils::initializeOSG()
{
    return addPluginFolderToSearchPath(plat::Bundle::main().resourcePath() + QLatin1Char('/') + kPluginFolderName);
}

// --- Node search ------------------------------------------------------------

osg::Node *OSGUtils::findNodeWithName(const char *name, osg::Node *root)
{
    if (!root || !name)
        return nullptr;
    FindNodeVisitor visitor(name);
    root->accept(visitor);
    return visitor.foundNodes().empty() ? nullptr : visitor.foundNodes().front().get();
}

osg::Node *OSGUtils::findLastNodeWithName(const char *name, osg::Node *root)
{
    if (!root || !name)
        return nullptr;
    FindNodeVisitor visitor(name);
    root->accept(visitor);
    return visitor.foundNodes().empty() ? nullptr : visitor.foundNodes().back().get();
}

osg::Node *OSGUtils::findNodeWithNSName(const QString &name, osg::Node *root)
{
    return findNodeWithName(name.toLatin1().constData(), root);
}

void OSGUtils::findNodesWithName(const char *name, osg::Node *root, const std::function<void(osg::Node *)> &iterator)
{
    if (!root || !iterator || !name)
        return;
    FindNodeVisitor visitor(name);
    root->accept(visitor);
    for (const osg::ref_ptr<osg::Node> &node : visitor.foundNodes())
        iterator(node.get());
}

osg::Drawable *OSGUtils::findDrawableWithName(const char *name, osg::Geode *geode)
{
    if (!geode || !name)
        return nullptr;
    for (unsigned int i = 0; i < geode->getNumDrawables(); ++i) {
        osg::Drawable *drawable = geode->getDrawable(i);
        if (drawable && drawable->getName() == name)
            return drawable;
    }
    return nullptr;
}

osg::Geometry *OSGUtils::findGeometryNamed(const char *name, osg::Geode *geode)
{
    if (!geode || !name)
        return nullptr;
    for (unsigned int i = 0; i < geode->getNumDrawables(); ++i) {
        osg::Geometry *geometry = geode->getDrawable(i) ? geode->getDrawable(i)->asGeometry() : nullptr;
        if (geometry && geometry->getName() == name)
            return geometry;
    }
    return nullptr;
}

osg::Geometry *OSGUtils::findGeometryNamed(const char *name, const char *geodeName, osg::Group *root)
{
    osg::Node *node = findNodeWithName(geodeName, root);
    return findGeometryNamed(name, node ? node->asGeode() : nullptr);
}

void OSGUtils::removeNodeFromAllParents(osg::Node *node)
{
    if (!node)
        return;
    const osg::ref_ptr<osg::Node> keep = node;
    const osg::Node::ParentList parents = node->getParents();
    for (osg::Group *parent : parents)
        parent->removeChild(node);
}

QString OSGUtils::describeNodePath(const std::vector<osg::Node *> &path)
{
    QStringList entries;
    for (const osg::Node *node : path) {
        if (!node)
            continue;
        QString entry = QString::fromLatin1(node->className());
        if (!node->getName().empty())
            entry += QLatin1Char('[') + QString::fromStdString(node->getName()) + QLatin1Char(']');
        entries.append(entry);
    }
    return entries.join(QStringLiteral(" -> "));
}

// --- Images and textures ----------------------------------------------------

osg::Image *CreateOSGImageFromCGImage(const QImage &picture, bool leavePremultiplied)
{
    if (picture.isNull())
        return nullptr;
    const int width = picture.width();
    const int height = picture.height();
    QImage converted;
    GLint internalFormat = GL_RGBA8;
    GLenum pixelFormat = GL_BGRA;
    switch (picture.depth()) {
    case 16:
    case 32:
    case 48:
    case 64:
        converted = picture.convertToFormat(leavePremultiplied ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_ARGB32);
        break;
    case 24: converted = picture.convertToFormat(QImage::Format_RGB32); break;
    case 8:
        if (picture.format() == QImage::Format_Alpha8) {
            converted = picture;
            internalFormat = GL_ALPHA;
            pixelFormat = GL_ALPHA;
        } else {
            converted = picture.convertToFormat(leavePremultiplied ? QImage::Format_ARGB32_Premultiplied
                                                                   : QImage::Format_ARGB32);
        }
        break;
    default: return nullptr;
    }
    // OpenGL takes the bottom row first.
    converted = converted.mirrored(false, true);
    const int bytesPerPixel = pixelFormat == GL_ALPHA ? 1 : 4;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    auto *buffer = static_cast<unsigned char *>(std::calloc(rowBytes * static_cast<std::size_t>(height), 1));
    if (!buffer)
        return nullptr;
    for (int row = 0; row < height; ++row)
        std::memcpy(buffer + rowBytes * static_cast<std::size_t>(row), converted.constScanLine(row), rowBytes);
    auto *image = new osg::Image;
    image->setImage(width, height, 1, internalFormat, pixelFormat, GL_UNSIGNED_BYTE, buffer,
                    osg::Image::USE_MALLOC_FREE, 1);
    return image;
}

osg::Image *CreateOSGImageFromCGImage(const QImage &picture) { return CreateOSGImageFromCGImage(picture, false); }

osg::Image *OSGUtils::imageWithFileAtPath(const QString &path, bool leavePremultiplied)
{
    if (path.isNull())
        return nullptr;
    QString expanded = path;
    if (expanded.startsWith(QStringLiteral("~/")) || expanded == QStringLiteral("~"))
        expanded = QDir::homePath() + expanded.mid(1);
    if (!QFileInfo(expanded).isFile())
        return nullptr;
    const QImage picture = CreateCGImageFromFile(expanded);
    return picture.isNull() ? nullptr : CreateOSGImageFromCGImage(picture, leavePremultiplied);
}

osg::Image *OSGUtils::imageWithFileAtPath(const QString &path) { return imageWithFileAtPath(path, true); }

void OSGUtils::setOSGImage(osg::Image *image, osg::Texture *texture)
{
    if (auto *flat = dynamic_cast<osg::Texture2D *>(texture))
        flat->setImage(image);
    else if (auto *rectangle = dynamic_cast<osg::TextureRectangle *>(texture))
        rectangle->setImage(image);
}

void OSGUtils::setTextureSize(osg::Texture *texture, const QSizeF &size)
{
    const int width = static_cast<int>(size.width());
    const int height = static_cast<int>(size.height());
    if (auto *flat = dynamic_cast<osg::Texture2D *>(texture))
        flat->setTextureSize(width, height);
    else if (auto *rectangle = dynamic_cast<osg::TextureRectangle *>(texture))
        rectangle->setTextureSize(width, height);
}

osg::Texture *OSGUtils::newTextureWithImage(const QString &name, bool textureRect, const plat::Bundle *bundle)
{
    QString path = name;
    if (bundle) {
        path = bundle->pathForResource(name);
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot find image file named %@ using bundle %@", name,
                   bundle->resourcePath());
            return nullptr;
        }
    } else if (!QFileInfo(path).isFile()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot find image file at path %@", name);
        return nullptr;
    }
    const osg::ref_ptr<osg::Image> image = imageWithFileAtPath(path, true);
    if (!image)
        return nullptr;
    osg::ref_ptr<osg::Texture> texture;
    if (textureRect)
        texture = new osg::TextureRectangle;
    else
        texture = new osg::Texture2D;
    setOSGImage(image.get(), texture.get());
    return texture.release();
}

osg::Geode *OSGUtils::createNewGeodeWithImage(const QString &name, const QRectF &rect, const osg::Vec3f &offset,
                                              bool textureRect, const plat::Bundle *bundle)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    const osg::ref_ptr<osg::Texture> texture = newTextureWithImage(name, textureRect, bundle);
    float right = 1.0f;
    float top = 1.0f;
    if (texture) {
        geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
        if (textureRect && texture->getImage(0)) {
            right = static_cast<float>(texture->getImage(0)->s());
            top = static_cast<float>(texture->getImage(0)->t());
        }
    }
    const osg::Vec3f corner(offset.x() + static_cast<float>(rect.x()), offset.y(),
                            offset.z() + static_cast<float>(rect.y()));
    const osg::Vec3f widthVector(static_cast<float>(rect.width()), 0.0f, 0.0f);
    const osg::Vec3f heightVector(0.0f, 0.0f, static_cast<float>(rect.height()));
    geode->addDrawable(osg::createTexturedQuadGeometry(corner, widthVector, heightVector, 0.0f, 0.0f, right, top));
    return geode.release();
}

osg::Geode *OSGUtils::createNewGeodeWithImage(const QString &name, const QRectF &rect, const osg::Vec3f &offset,
                                              bool textureRect)
{
    return createNewGeodeWithImage(name, rect, offset, textureRect, &plat::Bundle::main());
}

QImage OSGUtils::createDrawingContextForImage(osg::Image *image)
{
    if (!image || !image->data() || image->getPixelSizeInBits() != 32)
        return QImage();
    if (image->s() > 5000)
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Very large image being created - performance will likely suck");
    return QImage(image->data(), image->s(), image->t(), static_cast<qsizetype>(image->getRowSizeInBytes()),
                  QImage::Format_ARGB32_Premultiplied);
}

unsigned int OSGUtils::getFirstTextureObjectTextureID(osg::Texture *texture, unsigned int contextID)
{
    if (!texture)
        return 0;
    const osg::Texture::TextureObject *object = texture->getTextureObject(contextID);
    return object ? object->id() : 0;
}

// --- Geometry ---------------------------------------------------------------

void OSGUtils::setGeometryColor(osg::Geometry *geometry, const osg::Vec4f &color)
{
    if (!geometry)
        return;
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(color);
    geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
}

void OSGUtils::setGeometryTextureCoords(osg::Geometry *geometry, float left, float bottom, float right, float top,
                                        unsigned int unit)
{
    if (!geometry)
        return;
    osg::ref_ptr<osg::Vec2Array> coordinates = new osg::Vec2Array;
    coordinates->push_back(osg::Vec2f(left, bottom));
    coordinates->push_back(osg::Vec2f(right, bottom));
    coordinates->push_back(osg::Vec2f(right, top));
    coordinates->push_back(osg::Vec2f(left, top));
    geometry->setTexCoordArray(unit, coordinates.get(), osg::Array::BIND_PER_VERTEX);
}

void OSGUtils::setGeometryTextureSize(osg::Geometry *geometry, const QSizeF &textureSize, unsigned int unit)
{
    setGeometryTextureCoords(geometry, 0.0f, 0.0f, static_cast<float>(textureSize.width()),
                             static_cast<float>(textureSize.height()), unit);
}

void OSGUtils::setGeometry2DSize(osg::Geometry *geometry, int width, int height)
{
    if (!geometry)
        return;
    const float halfWidth = static_cast<float>(width) / 2.0f;
    const float halfHeight = static_cast<float>(height) / 2.0f;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3f(-halfWidth, 1.0f, -halfHeight));
    vertices->push_back(osg::Vec3f(halfWidth, 1.0f, -halfHeight));
    vertices->push_back(osg::Vec3f(halfWidth, 1.0f, halfHeight));
    vertices->push_back(osg::Vec3f(-halfWidth, 1.0f, halfHeight));
    geometry->setVertexArray(vertices.get());
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.0f, -1.0f, 0.0f));
    geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    geometry->dirtyBound();
}

void OSGUtils::setGeometrySize(osg::Geometry *geometry, const osg::Vec3f &widthPart, const osg::Vec3f &heightPart)
{
    if (!geometry)
        return;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back(-(widthPart + heightPart) / 2.0f);
    vertices->push_back((widthPart - heightPart) / 2.0f);
    vertices->push_back((widthPart + heightPart) / 2.0f);
    vertices->push_back((heightPart - widthPart) / 2.0f);
    geometry->setVertexArray(vertices.get());
    osg::Vec3f normal = widthPart ^ heightPart;
    if (normal.length() > 0.0f)
        normal.normalize();
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(normal);
    geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
}

void OSGUtils::setGeometryToSuperColour(osg::Geometry *geometry)
{
    if (!geometry)
        return;
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(osg::Vec4f(0.0f, 1.0f, 0.0f, 1.0f));
    colours->push_back(osg::Vec4f(1.0f, 0.0f, 0.0f, 1.0f));
    colours->push_back(osg::Vec4f(0.0f, 0.0f, 1.0f, 1.0f));
    colours->push_back(osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    geometry->setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
}
