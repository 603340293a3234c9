#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionThumbnailer.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cmath>
#include <cstring>

namespace {

const QSize kMaximumFrameSize(512, int(std::ceil(512 / 1.666)));

// The frame's pixels as an image (BGRA memory is ARGB32 on this platform).
QImage thumbnailImageFrom(const plat::PixelBufferPtr &buffer)
{
    if (!buffer || buffer->pixelFormatType() != plat::kPixelFormat32BGRA
        || !buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly))
        return {};
    QImage image(buffer->width(), buffer->height(), QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < buffer->height(); ++row)
        std::memcpy(image.scanLine(row), buffer->baseAddress() + size_t(row) * buffer->bytesPerRow(),
                    size_t(buffer->width()) * 4);
    buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return image;
}

} // namespace

QString TransitionThumbnailer::defaultPreviewFolder()
{
    return plat::Bundle::main().pathForResource(QStringLiteral("TransitionPreviews"));
}

std::shared_ptr<TransitionThumbnailer> TransitionThumbnailer::thumbnailerWith(const QVariantMap &entry,
                                                                              AssetReady assetReady,
                                                                              const QString &previewFolder)
{
    QString type = entry.value(QStringLiteral("type")).toString();
    if (type.isEmpty())
        return nullptr;
    if (const QString unique = entry.value(QStringLiteral("uniqueType")).toString(); !unique.isEmpty())
        type = unique;
    auto thumbnailer = std::make_shared<TransitionThumbnailer>();
    thumbnailer->m_transitionType = type;
    thumbnailer->m_transitionViewDictionary = entry;
    thumbnailer->m_previewFolder = previewFolder;
    const QString movie = thumbnailer->moviePath();
    if (!movie.isEmpty()) {
        // Opened off the main thread; the block hears of it on the main queue.
        plat::DispatchQueue::global()->async([movie, assetReady = std::move(assetReady)] {
            plat::ErrorPtr error;
            std::shared_ptr<const plat::MediaAsset> asset = plat::MediaAsset::assetWithPath(movie, &error);
            Serializer::asyncOnMain([assetReady, asset] {
                if (assetReady)
                    assetReady(asset);
            });
        });
    }
    return thumbnailer;
}

QString TransitionThumbnailer::moviePath() const
{
    if (m_transitionType.isEmpty() || m_previewFolder.isEmpty())
        return {};
    const QString path = QDir(m_previewFolder).filePath(m_transitionType + QStringLiteral(".mov"));
    return QFileInfo(path).isFile() ? path : QString();
}

std::shared_ptr<const plat::MediaAsset> TransitionThumbnailer::asset() const
{
    const QString path = moviePath();
    return path.isEmpty() ? nullptr : plat::MediaAsset::assetWithPath(path);
}

QImage TransitionThumbnailer::image() const
{
    if (m_transitionType.isEmpty() || m_previewFolder.isEmpty())
        return {};
    return QImage(QDir(m_previewFolder).filePath(m_transitionType + QStringLiteral(".png")));
}

double TransitionThumbnailer::cacheKeyForTime(double time)
{
    // Whole hundredths first, then tenths, in double with a tolerance, so
    // 0.6 is 0.6 (and not 0.5 as a float's 59.99… would make it).
    const long hundredths = long(std::trunc(100 * time + 1e-6));
    return double(hundredths / 10) / 10;
}

QImage TransitionThumbnailer::imageAtUniformTime(float time)
{
    const double key = cacheKeyForTime(time);
    const int tenth = int(std::lround(key * 10));
    if (const auto cached = m_cache.find(tenth); cached != m_cache.end())
        return cached->second;
    if (!m_generator) {
        m_generatorAsset = asset();
        plat::ErrorPtr error;
        const auto video = m_generatorAsset
                               ? m_generatorAsset->tracksWithMediaType(plat::MediaAssetTrack::MediaType::Video)
                               : std::vector<plat::MediaAssetTrackPtr>();
        if (!video.empty())
            m_generator = plat::ImageGenerator::generatorForTrack(m_generatorAsset->path(), video.front()->trackID(),
                                                                  &error);
        if (!m_generator) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not get the image from the asset %@, %@", moviePath(),
                   error ? error->description() : QStringLiteral("no preview movie"));
            return {};
        }
        m_generator->setMaximumSize(kMaximumFrameSize);
    }
    const plat::MediaTime at = plat::MediaTime::makeWithSeconds(m_generatorAsset->duration().seconds() * time, 600000);
    plat::ErrorPtr error;
    const QImage image = thumbnailImageFrom(m_generator->copyImageAtTime(at, nullptr, &error));
    if (image.isNull()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not get the image from the asset %@, %@", moviePath(),
               error ? error->description() : QString());
        return {};
    }
    m_cache[tenth] = image;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Got image for time %@, from asset %@", QString::number(key), moviePath());
    return image;
}
