#pragma once
// One media file of a project (a movie, a sound file, a picture or a PDF):
// the movie opened by the media layer plus what the editing model keeps
// beside it: the file's name inside the project, where it was first loaded
// from, a partial digest that recognises the same file elsewhere, and the
// answers to track questions in the program's own terms (tracks named by
// their track names).
//
// Threads: the flags, the movie and the original location are fixed at
// creation; relativePath, the digest and the frame rate are guarded by the
// asset's own mutex (m_mutex, a leaf: nothing is called while it is held).
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AssetAlias;
class BookmarkablePath;

class QLXSHAREDEDITING_EXPORT Asset : public plat::Coding, public std::enable_shared_from_this<Asset>
{
public:
    // Archive class and keys.
    static const QString kArchiveClassName; // "Asset"
    static const QString kBookmarkedURLKey; // "bookmarkedURL"
    static const QString kRelativePathKey; // "kRelativePathKey"
    static const QString kOriginalURLKey; // "kOriginalURLKey"
    using TrackPtr = plat::MediaAssetTrackPtr;
    using Tracks = std::vector<TrackPtr>;

    // Track reference keys.
    static const QString kTrackReferenceQLXTrackKey; // "qlxTrack"
    static const QString kTrackReferenceNameKey; // "trackName"
    static const QString kTrackReferenceMediaTypeKey; // "mediaType"
    static const QString kTrackReferenceIsVideoKey; // "isVideo"
    static const QString kTrackReferenceTrackIDKey; // "trackID"

    // The partial digest reads at most this many chunks of this size (1 GiB).
    static constexpr std::size_t kPartialDigestChunkBytes = 131072;
    static constexpr int kPartialDigestChunkLimit = 8192;

    // The asset of the opened movie; a null movie raises "InvalidArgument"
    // ("AVAsset cannot be nil").
    static std::shared_ptr<Asset> assetWithAVAsset(const plat::MediaAssetPtr &avasset);
    explicit Asset(const plat::MediaAssetPtr &avasset);
    // An asset without a movie, as decoding makes it (it answers only its
    // location until the project resolves it).
    Asset();
    ~Asset() override;
    Asset(const Asset &) = delete;
    Asset &operator=(const Asset &) = delete;

    virtual bool containsAudio() const { return m_containsAudio; }
    virtual bool isStillImageOnly() const { return m_isStillImageOnly; }
    virtual bool isAudioOnly() const { return m_isAudioOnly; }
    virtual QString relativePath() const;
    virtual void setRelativePath(const QString &relativePath);
    virtual plat::MediaAssetPtr avasset() const { return m_avasset; }
    // The movie's file, or the original location when there is no movie.
    virtual QString URL() const;
    QString originalURL() const { return m_originalURL; }
    // The files that make up the asset (the movie's file alone; empty when
    // there is none).
    virtual QStringList urlsForAsset() const;
    // The last path component of URL() without its extension.
    virtual QString readableName() const;
    virtual QString description() const;

    // Identity.
    virtual std::optional<QString> md5Hash();
    virtual void regenerateHash();
    static std::optional<QString> generatePartialMD5ForFileAtPath(const QString &path);
    // Whether the file at `path` holds this asset's file content. Undecidable
    // (a digest that cannot be made) counts as different; files longer than
    // the partial digest's reach are compared whole.
    virtual bool isIdenticalToAssetAt(const QString &path);
    virtual bool isEqualToAsset(const Asset *other) const;
    // The same object, or an asset of the same class that isEqualToAsset.
    bool isEqual(const Asset *other) const;
    virtual std::size_t hash() const;
    // Key of the asset's cache folders: "<size>-<duration>s-<n>a-<n>v";
    // null when the asset has no file.
    virtual QString veryFastToComputeAndAlmostUniqueString() const;

    // Tracks.
    virtual Tracks tracks() const;
    virtual Tracks audioTracks() const;
    virtual Tracks videoTracks() const;
    virtual QSet<QString> trackNames() const;
    virtual TrackPtr trackWithQLXTrackName(const QString &name) const;
    virtual bool managesTrack(const TrackPtr &track) const;
    // The index in tracks(), or -1.
    virtual int indexOfTrack(const TrackPtr &track) const;
    static Tracks getSubsetOfTracksWithNames(const QStringList &names, const Tracks &tracks);
    virtual Tracks videoTracksMatchingNames(const QStringList &names) const;
    virtual Tracks audioTracksMatchingNames(const QStringList &names) const;
    virtual TrackPtr trackToUseForVideoThumbnail() const;
    // The track of this asset that holds the same media as `track` of
    // `sourceAsset` (same kind, range, picture size and rate, formats); null
    // when none does.
    virtual TrackPtr findTrackEquivalentTo(const TrackPtr &track, const Asset *sourceAsset) const;
    bool trackFromSourceAssetMatchesTrackInSelf(const Asset *sourceAsset, const TrackPtr &trackToBeFound,
                                                const TrackPtr &trackInSelf) const;

    // Track references.
    static QVariantMap createTrackReferenceFrom(const TrackPtr &track);
    static QVariantList createTrackReferencesFrom(const Tracks &tracks);
    static TrackPtr resolveAssetTrackReference(const QVariantMap &reference, const plat::MediaAsset *asset);
    virtual TrackPtr resolveAssetTrackReference(const QVariantMap &reference) const;
    virtual bool resolveReferencesToTracks(Tracks &videoTracks, Tracks &audioTracks, const QVariantList *references,
                                           plat::ErrorPtr *error = nullptr) const;

    // Time.
    virtual double fps();
    virtual plat::MediaTime assetDuration() const;
    virtual plat::MediaTimeRange durationAsTimeRange() const;
    virtual plat::MediaTimeRange timeRangeForAsset() const { return durationAsTimeRange(); }
    virtual plat::MediaTimeRange timeRangeForTrack(const TrackPtr &track) const;
    virtual plat::MediaTimeRange timeRangeForTracks(const Tracks &tracks) const;
    // A null name raises "Asset".
    virtual plat::MediaTimeRange timeRangeForTrackName(const QString &name) const;

    // Images. The frame of the track shown at `time` (clamped into the
    // track's range; at the very end, 1/100 s earlier when the end gives
    // none); null for an invalid time or when no picture can be made.
    virtual QImage copyCGImageRefFromAVSegmentForTargetTime(const plat::MediaTime &time, const TrackPtr &track,
                                                            plat::ErrorPtr *error = nullptr) const;
    // The first image of a picture file; null without a file.
    virtual QImage copyImageForAsset() const;
    // Page 0 of a PDF file drawn over white at four pixels a point, capped
    // for huge page boxes (see plat::PdfPageImage); null without a file, or
    // with *error filled when the file is no readable PDF.
    virtual QImage copyPDFImageForAsset(plat::ErrorPtr *error = nullptr) const;
    // The small picture that stands for the asset (128 pixels wide): the
    // picture itself, the waveform picture for sound, the middle frame of a
    // movie, a folder picture for anything else. Made once and kept; a
    // failure is not kept, so the next call tries again.
    virtual QImage stillImage();
    // The picture that stands for sound files.
    static QImage staticWaveformImage();
    // A 'BGRA' pixel buffer as a picture of its own (null for none).
    static QImage imageFromPixelBuffer(const plat::PixelBufferPtr &buffer);

    // File kinds, by the file's content and name (MIME types).
    static QString utiForURL(const QString &path);
    static bool doesURLRepresentStillImage(const QString &path);
    static bool doesURLRepresentPDF(const QString &path);
    static bool doesURLRepresentAudioOnly(const QString &path);
    static bool doesURLRepresentAVFPlayableMedia(const QString &path);

    // An alias over this asset offering the one video track and no sound.
    std::shared_ptr<AssetAlias> createVideoAliasWithVideoTracks(const TrackPtr &videoTrack, const QString &name,
                                                                plat::ErrorPtr *error = nullptr);
    // Moves the asset's files to the user's trash; the handler gets the
    // undo records (see FileManagerModern). True when every file tried moved.
    virtual bool moveToTrashWithHandler(
        const std::function<void(bool allMoved, const QVariantList &items, plat::ErrorPtr error)> &handler);
    // The bookmark decoded from an archive; null for a freshly made asset.
    std::shared_ptr<BookmarkablePath> bookmarkablePath() const { return m_bookmarkablePath; }

    // Archive: "bookmarkedURL" (when a bookmark of the file can be made),
    // "kRelativePathKey", "kOriginalURLKey" (the current location as a file
    // URL). A decoded asset stands in the decoded graph as an AssetProxy.
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    plat::CodingPtr awakeAfterDecoding(plat::KeyedUnarchiver &coder) override;

    // Deletes every file of urlsForAsset() that exists; true when all went
    // (or there was nothing); *error holds the last failure.
    virtual bool removeFromDisk(plat::ErrorPtr *error = nullptr);

private:
    plat::MediaAssetPtr m_avasset;
    bool m_containsAudio = false;
    bool m_isStillImageOnly = false;
    bool m_isAudioOnly = false;
    QString m_originalURL;
    mutable std::mutex m_mutex;
    QString m_relativePath;
    std::optional<QString> m_md5Hash;
    double m_cachedFPS = -1.0;
    QImage m_transientThumbImage;
    std::shared_ptr<BookmarkablePath> m_bookmarkablePath;
};

using AssetPtr = std::shared_ptr<Asset>;
