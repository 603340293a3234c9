#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/AssetAlias.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/AssetProxy.h"

#include "QLXShared/Source/Layers/LayerFunctions.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/AppKit/FileManagerModern.h"
#include "QLXSharedModern/Categories/MediaAssetAdditions.h"
#include "QLXSharedModern/Categories/MediaAssetTrackAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/MD5/FileMD5Hash.h"
#include "QLXSharedModern/UI/ImageQLXZephro.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Media/ImageGenerator.h"
#include "Platform/Media/PdfPageImage.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QMimeType>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <cstring>
#include <typeinfo>

const QString Asset::kArchiveClassName = QStringLiteral("Asset");
const QString Asset::kBookmarkedURLKey = QStringLiteral("bookmarkedURL");
const QString Asset::kRelativePathKey = QStringLiteral("kRelativePathKey");
const QString Asset::kOriginalURLKey = QStringLiteral("kOriginalURLKey");
const QString Asset::kTrackReferenceQLXTrackKey = QStringLiteral("qlxTrack");
const QString Asset::kTrackReferenceNameKey = QStringLiteral("trackName");
const QString Asset::kTrackReferenceMediaTypeKey = QStringLiteral("mediaType");
const QString Asset::kTrackReferenceIsVideoKey = QStringLiteral("isVideo");
const QString Asset::kTrackReferenceTrackIDKey = QStringLiteral("trackID");

namespace asset_detail {

QString mediaTypeText(const plat::MediaAssetTrack &track)
{
    switch (track.mediaType()) {
    case plat::MediaAssetTrack::MediaType::Video: return QStringLiteral("vide");
    case plat::MediaAssetTrack::MediaType::Audio: return QStringLiteral("soun");
    case plat::MediaAssetTrack::MediaType::Subtitle: return QStringLiteral("sbtl");
    case plat::MediaAssetTrack::MediaType::Data: return QStringLiteral("meta");
    case plat::MediaAssetTrack::MediaType::Other: break;
    }
    return QStringLiteral("unknown");
}

QMimeType mimeTypeOfFile(const QString &path)
{
    static const QMimeDatabase database;
    return database.mimeTypeForFile(path);
}

bool mimeTypeIsPlayable(const QMimeType &type)
{
    const QString name = type.name();
    return name.startsWith(QLatin1String("video/")) || name.startsWith(QLatin1String("audio/"))
           || type.inherits(QStringLiteral("video/quicktime")) || type.inherits(QStringLiteral("video/mp4"));
}

bool formatDescriptionsEqual(const plat::FormatDescriptionPtr &a, const plat::FormatDescriptionPtr &b)
{
    if (!a || !b)
        return a == b;
    return a->mediaType() == b->mediaType() && a->mediaSubType() == b->mediaSubType()
           && a->dimensions() == b->dimensions() && a->sampleRate() == b->sampleRate()
           && a->channelCount() == b->channelCount() && a->sampleFormat() == b->sampleFormat()
           && a->isInterleaved() == b->isInterleaved() && a->extensions() == b->extensions();
}

// A folder outline, for files that are neither pictures nor media.
QImage folderImage()
{
    QImage image(128, 104, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(70, 120, 190), 3));
    painter.setBrush(QColor(120, 170, 230));
    QPainterPath path;
    path.moveTo(6, 20);
    path.lineTo(48, 20);
    path.lineTo(56, 30);
    path.lineTo(122, 30);
    path.lineTo(122, 98);
    path.lineTo(6, 98);
    path.closeSubpath();
    painter.drawPath(path);
    return image;
}

[[maybe_unused]] const bool kAssetArchiveClassRegistered = plat::ArchiveClassRegistry::shared().registerClass<Asset>(
    Asset::kArchiveClassName);

} // namespace asset_detail

using namespace asset_detail;

std::shared_ptr<Asset> Asset::assetWithAVAsset(const plat::MediaAssetPtr &avasset)
{
    return std::make_shared<Asset>(avasset);
}

Asset::Asset(const plat::MediaAssetPtr &avasset)
{
    if (!avasset)
        plat::Exception::raise(QStringLiteral("InvalidArgument"), "AVAsset cannot be nil");
    m_avasset = avasset;
    m_relativePath = QFileInfo(avasset->path()).fileName();
    m_originalURL = avasset->path();
    m_isStillImageOnly = doesURLRepresentStillImage(m_originalURL);
    m_isAudioOnly = doesURLRepresentAudioOnly(m_originalURL);
    m_containsAudio = !avasset->tracksWithMediaType(plat::MediaAssetTrack::MediaType::Audio).empty();
}

Asset::Asset() = default;

Asset::~Asset() = default;

void Asset::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    const QString url = URL();
    plat::ErrorPtr bookmarkError;
    const std::shared_ptr<BookmarkablePath> bookmark = url.isEmpty() ? nullptr
                                                                     : BookmarkablePath::bookmarkablePathFromString(
                                                                         url, &bookmarkError);
    if (bookmark && bookmark->isValid()) {
        coder.encodeObject(bookmark, kBookmarkedURLKey);
    } else {
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagWarning, kQLXLogAsync,
                     "Unable to create a bookmarkable path for asset URL %@ during encoding of Asset object. Might "
                     "fail to load next time. Error: %@",
                     url, bookmarkError ? bookmarkError->localizedDescription() : QString());
    }
    coder.encodeString(relativePath(), kRelativePathKey);
    coder.encodeString(url.isEmpty() ? QString() : QUrl::fromLocalFile(url).toString(), kOriginalURLKey);
}

bool Asset::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_cachedFPS = -1.0;
    m_relativePath = coder.decodeString(kRelativePathKey);
    // Only file locations are taken.
    const QUrl original(coder.decodeString(kOriginalURLKey));
    m_originalURL = original.isLocalFile() ? original.toLocalFile() : QString();
    m_bookmarkablePath = coder.decodeObjectOfClass<BookmarkablePath>(kBookmarkedURLKey);
    if (m_bookmarkablePath) {
        const QUrl resolved = m_bookmarkablePath->URL();
        if (resolved.isLocalFile() && !resolved.toLocalFile().isEmpty()) {
            m_originalURL = resolved.toLocalFile();
        } else {
            QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagWarning, kQLXLogAsync,
                         "Unable to resolve %@ to a scoped URL. Asset may fail to load",
                         m_bookmarkablePath->description());
        }
    }
    return true;
}

plat::CodingPtr Asset::awakeAfterDecoding(plat::KeyedUnarchiver &)
{
    // Until the project resolves it, a decoded asset answers only its location.
    return std::make_shared<AssetProxy>(shared_from_this());
}

QString Asset::relativePath() const
{
    std::lock_guard lock(m_mutex);
    return m_relativePath;
}

void Asset::setRelativePath(const QString &relativePath)
{
    std::lock_guard lock(m_mutex);
    m_relativePath = relativePath;
}

QString Asset::URL() const { return m_avasset ? m_avasset->path() : m_originalURL; }

QStringList Asset::urlsForAsset() const
{
    const QString url = URL();
    return url.isEmpty() ? QStringList() : QStringList {url};
}

QString Asset::readableName() const { return QFileInfo(URL()).completeBaseName(); }

QString Asset::description() const
{
    return plat::format("<%@: ", QStringLiteral("Asset"))
           + plat::format("asset=%@, still=%d", URL(), m_isStillImageOnly ? 1 : 0) + QStringLiteral(">");
}

std::optional<QString> Asset::generatePartialMD5ForFileAtPath(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    return FileMD5HashCreateWithPath(path, kPartialDigestChunkBytes, kPartialDigestChunkLimit);
}

void Asset::regenerateHash()
{
    const QString url = URL();
    if (url.isEmpty())
        return;
    std::optional<QString> digest = generatePartialMD5ForFileAtPath(url);
    std::lock_guard lock(m_mutex);
    m_md5Hash = std::move(digest);
}

std::optional<QString> Asset::md5Hash()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_md5Hash)
            return m_md5Hash;
    }
    regenerateHash();
    std::lock_guard lock(m_mutex);
    return m_md5Hash;
}

namespace {

// Whether two files hold the same bytes; a file that cannot be read is not
// the same as anything.
bool assetFilesHaveTheSameBytes(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    constexpr qint64 kChunk = qint64(1) << 20;
    QByteArray left(kChunk, Qt::Uninitialized);
    QByteArray right(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 readLeft = a.read(left.data(), kChunk);
        const qint64 readRight = b.read(right.data(), kChunk);
        if (readLeft < 0 || readRight < 0 || readLeft != readRight)
            return false;
        if (readLeft == 0)
            return a.atEnd() && b.atEnd();
        if (std::memcmp(left.constData(), right.constData(), std::size_t(readLeft)) != 0)
            return false;
    }
}

} // namespace

bool Asset::isIdenticalToAssetAt(const QString &path)
{
    const QString own = URL();
    if (own.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo ownInfo(own);
    const QFileInfo otherInfo(path);
    if (!ownInfo.isFile() || !otherInfo.isFile() || ownInfo.size() != otherInfo.size())
        return false;
    const std::optional<QString> ownDigest = md5Hash();
    const std::optional<QString> otherDigest = generatePartialMD5ForFileAtPath(path);
    // A digest that cannot be made leaves the question open: not the same.
    if (!ownDigest || !otherDigest || *ownDigest != *otherDigest)
        return false;
    const qint64 partialReach = qint64(kPartialDigestChunkBytes) * kPartialDigestChunkLimit;
    if (ownInfo.size() <= partialReach)
        return true;
    // Equal beginnings of long files: compare the whole content, byte for
    // byte (no digest to compute, and it stops at the first difference).
    return assetFilesHaveTheSameBytes(own, path);
}

bool Asset::isEqualToAsset(const Asset *other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    const QString url = URL();
    if (!url.isEmpty() && url != other->URL())
        return false;
    return relativePath() == other->relativePath();
}

bool Asset::isEqual(const Asset *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToAsset(other);
}

std::size_t Asset::hash() const { return qHash(relativePath()); }

QString Asset::veryFastToComputeAndAlmostUniqueString() const
{
    const QString url = URL();
    if (url.isEmpty())
        return {};
    const qint64 size = QFileInfo(url).size();
    return plat::format(
        "%@-%@-%lua-%luv", QString::number(size), QString::number(assetDuration().seconds(), 'f', 5) + QLatin1Char('s'),
        static_cast<unsigned long>(audioTracks().size()), static_cast<unsigned long>(videoTracks().size()));
}

Asset::Tracks Asset::tracks() const { return m_avasset ? m_avasset->tracks() : Tracks(); }

Asset::Tracks Asset::audioTracks() const
{
    Tracks result;
    for (const TrackPtr &track : tracks()) {
        if (track->isAudio())
            result.push_back(track);
    }
    return result;
}

Asset::Tracks Asset::videoTracks() const
{
    Tracks result;
    for (const TrackPtr &track : tracks()) {
        if (track->isVideo())
            result.push_back(track);
    }
    return result;
}

QSet<QString> Asset::trackNames() const
{
    if (m_isStillImageOnly)
        return {};
    return MediaAssetAdditions::getTrackNamesForTracks(tracks());
}

Asset::TrackPtr Asset::trackWithQLXTrackName(const QString &name) const
{
    if (name.isNull())
        return nullptr;
    for (const TrackPtr &track : tracks()) {
        if (MediaAssetTrackAdditions::qlxMetadataTrackName(*track) == name)
            return track;
    }
    return nullptr;
}

bool Asset::managesTrack(const TrackPtr &track) const { return indexOfTrack(track) >= 0; }

int Asset::indexOfTrack(const TrackPtr &track) const
{
    if (!track)
        return -1;
    const Tracks all = tracks();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == track)
            return static_cast<int>(i);
    }
    return -1;
}

Asset::Tracks Asset::getSubsetOfTracksWithNames(const QStringList &names, const Tracks &tracks)
{
    Tracks result;
    for (const QString &name : names) {
        for (const TrackPtr &track : tracks) {
            if (MediaAssetTrackAdditions::qlxMetadataTrackName(*track) == name)
                result.push_back(track);
        }
    }
    return result;
}

Asset::Tracks Asset::videoTracksMatchingNames(const QStringList &names) const
{
    return getSubsetOfTracksWithNames(names, videoTracks());
}

Asset::Tracks Asset::audioTracksMatchingNames(const QStringList &names) const
{
    return getSubsetOfTracksWithNames(names, audioTracks());
}

Asset::TrackPtr Asset::trackToUseForVideoThumbnail() const
{
    TrackPtr best;
    double bestArea = 0.0;
    for (const TrackPtr &track : tracks()) {
        const double area = track->naturalSize().width() * track->naturalSize().height();
        if (!best || area > bestArea) {
            best = track;
            bestArea = area;
        }
    }
    return best;
}

bool Asset::trackFromSourceAssetMatchesTrackInSelf(const Asset *sourceAsset, const TrackPtr &trackToBeFound,
                                                   const TrackPtr &trackInSelf) const
{
    if (!trackToBeFound || !trackInSelf || trackToBeFound->mediaType() != trackInSelf->mediaType())
        return false;
    const plat::MediaTimeRange sought = sourceAsset ? sourceAsset->timeRangeForTrack(trackToBeFound)
                                                    : plat::MediaTimeRange::invalid();
    const plat::MediaTimeRange own = timeRangeForTrack(trackInSelf);
    if (sought.start() != own.start() || sought.duration() != own.duration())
        return false;
    if (trackToBeFound->isVideo()
        && (trackToBeFound->naturalSize() != trackInSelf->naturalSize()
            || trackToBeFound->nominalFrameRate() != trackInSelf->nominalFrameRate()))
        return false;
    // Every local file holds its own samples; the sample rate, channels and
    // picture sizes of the formats stand for the sample data.
    if (trackToBeFound->sampleRate() != trackInSelf->sampleRate()
        || trackToBeFound->channelCount() != trackInSelf->channelCount())
        return false;
    const QList<plat::FormatDescriptionPtr> soughtFormats = trackToBeFound->formatDescriptions();
    const QList<plat::FormatDescriptionPtr> ownFormats = trackInSelf->formatDescriptions();
    if (soughtFormats.size() != ownFormats.size())
        return false;
    for (const plat::FormatDescriptionPtr &format : soughtFormats) {
        const bool found = std::any_of(ownFormats.begin(), ownFormats.end(), [&](const plat::FormatDescriptionPtr &o) {
            return formatDescriptionsEqual(format, o);
        });
        if (!found)
            return false;
    }
    return true;
}

Asset::TrackPtr Asset::findTrackEquivalentTo(const TrackPtr &track, const Asset *sourceAsset) const
{
    if (!track || !sourceAsset)
        return nullptr;
    for (const TrackPtr &candidate : tracks()) {
        if (trackFromSourceAssetMatchesTrackInSelf(sourceAsset, track, candidate))
            return candidate;
    }
    return nullptr;
}

QVariantMap Asset::createTrackReferenceFrom(const TrackPtr &track)
{
    QVariantMap reference;
    if (!track)
        return reference;
    const QString name = MediaAssetTrackAdditions::qlxMetadataTrackName(*track);
    if (!name.isEmpty()) {
        reference.insert(kTrackReferenceQLXTrackKey, true);
        reference.insert(kTrackReferenceNameKey, name);
    }
    reference.insert(kTrackReferenceMediaTypeKey, mediaTypeText(*track));
    reference.insert(kTrackReferenceIsVideoKey, track->isVideo());
    reference.insert(kTrackReferenceTrackIDKey, track->trackID());
    return reference;
}

QVariantList Asset::createTrackReferencesFrom(const Tracks &tracks)
{
    QVariantList references;
    for (const TrackPtr &track : tracks)
        references.append(createTrackReferenceFrom(track));
    return references;
}

Asset::TrackPtr Asset::resolveAssetTrackReference(const QVariantMap &reference, const plat::MediaAsset *asset)
{
    if (reference.isEmpty() || !asset)
        return nullptr;
    if (reference.value(kTrackReferenceQLXTrackKey).toBool() && reference.contains(kTrackReferenceNameKey)) {
        if (auto track = MediaAssetAdditions::trackWithQLXTrackName(*asset,
                                                                    reference.value(kTrackReferenceNameKey).toString()))
            return track;
    }
    bool ok = false;
    const qint32 trackID = reference.value(kTrackReferenceTrackIDKey).toInt(&ok);
    if (!ok)
        return nullptr;
    // Track identifiers are stream positions, which another file may use for
    // another kind of track: the fallback never crosses media types.
    const QString mediaType = reference.value(kTrackReferenceMediaTypeKey).toString();
    for (const TrackPtr &track : asset->tracks()) {
        if (track->trackID() != trackID)
            continue;
        if (!mediaType.isEmpty() && mediaType != mediaTypeText(*track))
            return nullptr;
        return track;
    }
    return nullptr;
}

Asset::TrackPtr Asset::resolveAssetTrackReference(const QVariantMap &reference) const
{
    return resolveAssetTrackReference(reference, m_avasset.get());
}

bool Asset::resolveReferencesToTracks(Tracks &videoTracks, Tracks &audioTracks, const QVariantList *references,
                                      plat::ErrorPtr *error) const
{
    if (!references)
        return ErrorDomain::setError(error, "No references supplied"), false;
    for (const QVariant &reference : *references) {
        const TrackPtr track = resolveAssetTrackReference(reference.toMap());
        if (!track)
            continue;
        if (track->isVideo())
            videoTracks.push_back(track);
        else if (track->isAudio())
            audioTracks.push_back(track);
    }
    return true;
}

double Asset::fps()
{
    if (m_isStillImageOnly)
        return 30.0;
    std::lock_guard lock(m_mutex);
    if (m_cachedFPS == -1.0)
        m_cachedFPS = m_avasset ? MediaAssetAdditions::maxfps(*m_avasset) : 0.0;
    return m_cachedFPS;
}

plat::MediaTime Asset::assetDuration() const
{
    if (m_isStillImageOnly)
        return plat::MediaTime::make(1, 30);
    return m_avasset ? m_avasset->duration() : plat::MediaTime::invalid();
}

plat::MediaTimeRange Asset::durationAsTimeRange() const
{
    return plat::MediaTimeRange(plat::MediaTime::zero(), assetDuration());
}

plat::MediaTimeRange Asset::timeRangeForTrack(const TrackPtr &track) const
{
    if (!track)
        return plat::MediaTimeRange::invalid();
    plat::MediaTimeRange range = track->timeRange();
    if (range.start().isIndefinite())
        range.setStart(plat::MediaTime::zero());
    if (range.duration().isIndefinite())
        range = plat::MediaTimeRange::makeFromTimeToTime(range.start(), assetDuration());
    return range;
}

plat::MediaTimeRange Asset::timeRangeForTracks(const Tracks &tracks) const
{
    plat::MediaTimeRange accumulated = plat::MediaTimeRange::invalid();
    for (const TrackPtr &track : tracks) {
        const plat::MediaTimeRange range = timeRangeForTrack(track);
        if (!range.start().isNumeric() || !range.duration().isNumeric()) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
                   "Time range for %@ is %@ - something indefinite there, can't work out the time",
                   QString::number(track ? track->trackID() : -1),
                   QString::number(range.start().seconds()) + QLatin1Char('+')
                       + QString::number(range.duration().seconds()));
        }
        accumulated = accumulated.isValid() ? accumulated.unionWith(range) : range;
    }
    return accumulated;
}

plat::MediaTimeRange Asset::timeRangeForTrackName(const QString &name) const
{
    if (name.isNull())
        plat::Exception::raise(QStringLiteral("Asset"), "No track name specified. Can't return a time range");
    for (const TrackPtr &track : tracks()) {
        if (MediaAssetTrackAdditions::qlxMetadataTrackName(*track) == name)
            return timeRangeForTrack(track);
    }
    return plat::MediaTimeRange::invalid();
}

QImage Asset::copyCGImageRefFromAVSegmentForTargetTime(const plat::MediaTime &time, const TrackPtr &track,
                                                       plat::ErrorPtr *error) const
{
    if (!time.isValid() || !track || !m_avasset)
        return {};
    const plat::MediaTimeRange range = timeRangeForTrack(track);
    plat::MediaTime clamped = time;
    if (range.start().isNumeric() && clamped < range.start())
        clamped = range.start();
    if (range.end().isNumeric() && clamped > range.end())
        clamped = range.end();
    std::unique_ptr<plat::ImageGenerator> generator = plat::ImageGenerator::generatorForTrack(m_avasset->path(),
                                                                                              track->trackID(), error);
    if (!generator) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Cannot create still image for %@ at source time %@, could not create a single track composition of %@",
               readableName(), StringCMTimeAdditions::stringForCMTime(clamped), QString::number(track->trackID()));
        return {};
    }
    QImage image = imageFromPixelBuffer(generator->copyImageAtTime(clamped, nullptr, error));
    if (image.isNull() && clamped == range.end())
        image = imageFromPixelBuffer(
            generator->copyImageAtTime(clamped - plat::MediaTime::make(1, 100), nullptr, error));
    return image;
}

QImage Asset::copyImageForAsset() const
{
    const QString url = URL();
    return url.isEmpty() ? QImage() : CreateCGImageFromFile(url);
}

QImage Asset::copyPDFImageForAsset(plat::ErrorPtr *error) const
{
    const QString url = URL();
    return url.isEmpty() ? QImage() : plat::PdfPageImage::firstPageImage(url, error);
}

QImage Asset::staticWaveformImage()
{
    // A sound wave of falling and rising peaks over a dark strip.
    QImage image(256, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 44, 52));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(120, 200, 140), 2));
    for (int x = 2; x < image.width(); x += 4) {
        const double envelope = 0.25 + 0.75 * std::fabs(std::sin(x / 37.0));
        const double height = envelope * std::fabs(std::sin(x / 5.3)) * (image.height() / 2 - 4);
        painter.drawLine(QPointF(x, image.height() / 2.0 - height), QPointF(x, image.height() / 2.0 + height));
    }
    return image;
}

QImage Asset::stillImage()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_transientThumbImage.isNull())
            return m_transientThumbImage;
    }
    const QString url = URL();
    QImage made;
    if (m_isStillImageOnly) {
        QImage picture;
        if (doesURLRepresentPDF(url)) {
            plat::ErrorPtr error;
            picture = copyPDFImageForAsset(&error);
            if (picture.isNull() && error)
                QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot draw the first page of %@: %@", url,
                       error->localizedDescription());
        } else {
            picture = copyImageForAsset();
        }
        made = ImageQLXZephro::drawImageIntoSmallerThumb(picture);
    } else if (m_isAudioOnly) {
        made = ImageQLXZephro::drawImageIntoSmallerThumb(staticWaveformImage());
    } else if (doesURLRepresentAVFPlayableMedia(url)) {
        if (videoTracks().empty())
            return ImageQLXZephro::drawImageIntoSmallerThumb(staticWaveformImage());
        const TrackPtr track = trackToUseForVideoThumbnail();
        if (!track) {
            std::lock_guard lock(m_mutex);
            return m_transientThumbImage;
        }
        const plat::MediaTime duration = assetDuration();
        const plat::MediaTime half = plat::MediaTime::make(duration.value() / 2, duration.timescale());
        plat::ErrorPtr error;
        const QImage frame = copyCGImageRefFromAVSegmentForTargetTime(half, track, &error);
        if (error || frame.isNull()) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Can't generate still iamge for %@, %@", url,
                   error ? error->localizedDescription() : QStringLiteral("no picture"));
            return {};
        }
        made = ImageQLXZephro::drawImageIntoSmallerThumb(frame);
    } else {
        made = folderImage();
    }
    if (made.isNull())
        return {};
    std::lock_guard lock(m_mutex);
    m_transientThumbImage = made;
    return made;
}

QImage Asset::imageFromPixelBuffer(const plat::PixelBufferPtr &buffer)
{
    if (!buffer || !buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly))
        return {};
    const QImage view(buffer->baseAddress(), buffer->width(), buffer->height(),
                      static_cast<qsizetype>(buffer->bytesPerRow()), QImage::Format_ARGB32);
    QImage copy = view.copy();
    buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return copy;
}

QString Asset::utiForURL(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    return mimeTypeOfFile(path).name();
}

bool Asset::doesURLRepresentPDF(const QString &path)
{
    return !path.isEmpty() && mimeTypeOfFile(path).inherits(QStringLiteral("application/pdf"));
}

bool Asset::doesURLRepresentStillImage(const QString &path)
{
    if (path.isEmpty())
        return false;
    return mimeTypeOfFile(path).name().startsWith(QLatin1String("image/")) || doesURLRepresentPDF(path);
}

bool Asset::doesURLRepresentAudioOnly(const QString &path)
{
    return !path.isEmpty() && mimeTypeOfFile(path).name().startsWith(QLatin1String("audio/"));
}

bool Asset::doesURLRepresentAVFPlayableMedia(const QString &path)
{
    return !path.isEmpty() && mimeTypeIsPlayable(mimeTypeOfFile(path));
}

std::shared_ptr<AssetAlias> Asset::createVideoAliasWithVideoTracks(const TrackPtr &videoTrack, const QString &name,
                                                                   plat::ErrorPtr *error)
{
    return AssetAlias::aliasWithAsset(shared_from_this(), videoTrack, name, error);
}

bool Asset::moveToTrashWithHandler(
    const std::function<void(bool allMoved, const QVariantList &items, plat::ErrorPtr error)> &handler)
{
    return FileManagerModern::moveFilesToTrash(urlsForAsset(), handler);
}

bool Asset::removeFromDisk(plat::ErrorPtr *error)
{
    bool allRemoved = true;
    for (const QString &path : urlsForAsset()) {
        QFile file(path);
        if (!file.exists())
            continue;
        if (!file.remove()) {
            allRemoved = false;
            ErrorDomain::setError(error, "Cannot remove %@: %@", path, file.errorString());
        }
    }
    return allRemoved;
}
