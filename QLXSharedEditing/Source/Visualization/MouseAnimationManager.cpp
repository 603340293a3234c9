#include "QLXSharedEditing/Source/Visualization/MouseAnimationManager.h"

#include "QLXShared/Source/Localization/LocalizationBundle.h"

#include "Platform/Bundle/Bundle.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include <cstring>

const QString MouseAnimationManager::kResourceFolder = QStringLiteral("ClickAnimations");
const QString MouseAnimationManager::kHaloIdentifier = QStringLiteral("circle-outline");
const QString MouseAnimationManager::kSolidIdentifier = QStringLiteral("circle-filled");

MouseAnimationManager::MouseAnimationManager(const MetadataRecorderPtr &metadata)
    : m_metadata(metadata)
{}

MouseAnimationManager::~MouseAnimationManager() = default;

QVariantList MouseAnimationManager::animationStyles()
{
    const auto bundle = LocalizationBundle::mainBundle();
    const auto name = [&bundle](const QString &key) {
        return bundle ? bundle->localizedStringForKey(key, QString(), QString()) : key;
    };
    return {
        QVariantMap {{QStringLiteral("value"), name(QStringLiteral("Halo"))}, {QStringLiteral("object"), kHaloStyle}},
        QVariantMap {{QStringLiteral("value"), name(QStringLiteral("Solid"))},
                     {QStringLiteral("object"), kSolidStyle}}};
}

const std::vector<MetadataRecorderEventPtr> &MouseAnimationManager::sortedButtonDownEvents()
{
    if (m_mouseDownEvents)
        return *m_mouseDownEvents;
    std::vector<MetadataRecorderEventPtr> presses;
    if (const auto recorder = m_metadata.lock()) {
        if (const auto events = recorder->copyOfEvents()) {
            for (const MetadataRecorderEventPtr &event : *events) {
                if (event && (event->type() == 1 || event->type() == 3 || event->type() == 25))
                    presses.push_back(event);
            }
        }
    }
    m_mouseDownEvents = std::move(presses);
    return *m_mouseDownEvents;
}

QString MouseAnimationManager::pathForAnimationImage(const QString &identifier)
{
    if (identifier.isEmpty() || identifier.startsWith(QLatin1Char('.')) || identifier.contains(QLatin1Char('/'))
        || identifier.contains(QLatin1Char('\\')))
        return QString();
    return plat::Bundle::main().pathForResource(kResourceFolder + QLatin1Char('/') + identifier
                                                + QStringLiteral(".png"));
}

bool MouseAnimationManager::animationImageExists(const QString &identifier)
{
    const QString path = pathForAnimationImage(identifier);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

osg::ref_ptr<osg::Image> MouseAnimationManager::imageWithFileAtPath(const QString &path)
{
    QString expanded = path;
    if (expanded.startsWith(QStringLiteral("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    if (expanded.isEmpty() || !QFileInfo(expanded).isFile())
        return nullptr;
    QImage picture(expanded);
    if (picture.isNull())
        return nullptr;
    // Straight (not premultiplied) RGBA, bottom row first.
    picture = picture.convertToFormat(QImage::Format_RGBA8888).mirrored(false, true);
    const int width = picture.width();
    const int height = picture.height();
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    image->setInternalTextureFormat(GL_RGBA);
    for (int row = 0; row < height; ++row)
        std::memcpy(image->data(0, row), picture.constScanLine(row), static_cast<std::size_t>(width) * 4);
    image->setFileName(expanded.toStdString());
    return image;
}

osg::ref_ptr<osg::Image> MouseAnimationManager::animationImage(const QString &identifier)
{
    const QString path = pathForAnimationImage(identifier);
    return path.isEmpty() ? nullptr : imageWithFileAtPath(path);
}

osg::ref_ptr<osg::Image> MouseAnimationManager::haloImage()
{
    if (!m_haloImage)
        m_haloImage = animationImage(kHaloIdentifier);
    return m_haloImage;
}

osg::ref_ptr<osg::Image> MouseAnimationManager::solidImage()
{
    if (!m_solidImage)
        m_solidImage = animationImage(kSolidIdentifier);
    return m_solidImage;
}

osg::ref_ptr<osg::Texture2D> MouseAnimationManager::haloTexture()
{
    if (!m_haloTexture)
        m_haloTexture = new osg::Texture2D(haloImage().get());
    return m_haloTexture;
}

osg::ref_ptr<osg::Texture2D> MouseAnimationManager::solidTexture()
{
    if (!m_solidTexture)
        m_solidTexture = new osg::Texture2D(solidImage().get());
    return m_solidTexture;
}
