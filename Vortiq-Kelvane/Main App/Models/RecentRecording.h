#pragma once
// One finished movie in the list of recent recordings: the preset it was
// recorded with, the movie, when it was recorded, its duration, a small
// thumbnail and, once opened in the editor, its editable project.
//
// Each recording lives in a keyed archive of its own, named by its UUID (no
// extension) in the projects folder; the list file of RecentRecordingsManager
// holds only the UUIDs. Archives of the class's former name
// ("KelvaneProject") and of the older form (the preset stored whole under
// "self.preset") still read; the older form is rewritten at once.
//
// A re-encode renders the recording's project into a new movie beside the
// source. It always runs on a copy (copyForEncoding) that takes the new movie
// while the original keeps its own; see RecentRecordingEncoding.cpp.
//
// Threads. uuid, movieFile, recordedTime, duration, lastGoodName and
// thumbnailImage are guarded by m_lock (a leaf lock, never held while
// calling out) and may be read from any thread: the list's loader decodes
// recordings on its own threads. Everything else belongs to the main thread:
// the project is loaded, edited and saved there, the thumbnail is made on the
// image generator's thread and handed to the main thread, which stores it and
// saves; a re-encode starts, finishes and is cancelled there. isEncoding is an
// atomic flag because the encoder's worker reads it.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class BookmarkablePath;
class ExportOption;
class Preset;
class Project;
namespace plat {
class ImageGenerator;
class Progress;
struct Screen;
} // namespace plat

// The offline encoder a re-encode drives: it renders a project's scene frame
// by frame into a movie. Reports come on the encoder's worker thread with
// (ended, succeeded, error, progress 0..1); the handler answers whether the
// encoder is to stop. The editing library's audio-and-video scene encoder is
// installed behind this interface by the application (setEncoderMaker).
class VORTIQKELVANEAPP_EXPORT RecentRecordingEncoder
{
public:
    using ProgressHandler =
        std::function<bool(bool ended, bool succeeded, const plat::ErrorPtr &error, double progress)>;
    // (timed out, seconds waited), on the main thread.
    using CancelHandler = std::function<void(bool timedOut, double secondsWaited)>;

    virtual ~RecentRecordingEncoder();
    // Pass this movie's sound through instead of rendering the project's.
    virtual void setPassthroughAudioFromURL(const QUrl &url) = 0;
    // Starts rendering into the destination; never calls the handler before
    // returning.
    virtual void encodeSceneTo(const QUrl &destination, const std::shared_ptr<ExportOption> &format,
                               ProgressHandler handler) = 0;
    // Removes the encode's files, stops, waits up to 10 s for the end and
    // then calls back on the main thread.
    virtual void cancelEncodingAndPublishing(CancelHandler handler) = 0;
};

class VORTIQKELVANEAPP_EXPORT RecentRecording : public plat::Observable,
                                                public plat::Coding,
                                                public std::enable_shared_from_this<RecentRecording>
{
public:
    static const QString kClassName; // "RecentRecording"
    static const QString kFormerClassName; // "KelvaneProject"
    static const QString kUUIDKey; // "self.uuid"
    static const QString kPresetDataKey; // "self.presetData"
    static const QString kMovieFileKey; // "self.movieFile"
    static const QString kRecordedTimeKey; // "self.recordedTime"
    static const QString kLastGoodNameKey; // "self.lastGoodName"
    static const QString kThumbnailImageKey; // "self.thumbnailImage"
    static const QString kDurationKey; // "self.duration"
    static const QString kEditingProjectDataKey; // "self.editingProjectData"
    static const QString kPresetKey; // "self.preset" (older archives only)
    static constexpr double kThumbnailSide = 32.0;

    // --- Life ------------------------------------------------------------
    RecentRecording(); // the reader's blank recording; use the factories
    ~RecentRecording() override;

    // A new recording of the movie at the path: a copy of the preset, no
    // project yet. Starts the thumbnail, which measures the duration and
    // saves the recording when ready.
    static std::shared_ptr<RecentRecording> projectWithPreset(const std::shared_ptr<Preset> &preset,
                                                              const QString &moviePath, const QDateTime &recordedTime);
    // The recording read from its archive in the projects folder, or null
    // (logged) when it cannot be read.
    static std::shared_ptr<RecentRecording> loadProjectWithUUID(const QString &uuidString,
                                                                plat::ErrorPtr *error = nullptr);
    // The projects folder ("Projects" in the application's support folder).
    static QString projectsDirectory();
    // Where the archive of the recording with this UUID lives.
    static QString archivePathForUUID(const QUuid &uuid);
    // Registers the class (and its former name) with the archive registry.
    static void registerArchiveClass();
    // The classes a recording archive may hold.
    static QStringList archiveClasses();

    // --- Archive ---------------------------------------------------------
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    plat::CodingPtr awakeAfterDecoding(plat::KeyedUnarchiver &coder) override;
    // Writes the archive file (temporary file and rename, so a failure keeps
    // the previous archive). Logged either way.
    bool save(plat::ErrorPtr *error = nullptr);

    // --- Stored and working values --------------------------------------
    QUuid uuid() const;
    void setUuid(const QUuid &uuid);
    // The preset, unarchived from presetData on first use.
    std::shared_ptr<Preset> preset();
    void setPreset(const std::shared_ptr<Preset> &preset);
    QByteArray presetData() const { return m_presetData; }
    std::shared_ptr<BookmarkablePath> movieFile() const;
    void setMovieFile(const std::shared_ptr<BookmarkablePath> &movieFile);
    QDateTime recordedTime() const;
    void setRecordedTime(const QDateTime &time);
    plat::MediaTime duration() const;
    void setDuration(const plat::MediaTime &duration);
    QString lastGoodName() const;
    void setLastGoodName(const QString &name);
    QImage thumbnailImage() const;
    void setThumbnailImage(const QImage &image);
    std::shared_ptr<Project> editingProject() const { return m_editingProject; }
    void setEditingProject(const std::shared_ptr<Project> &project);
    QByteArray editingProjectData() const { return m_editingProjectData; }
    void setEditingProjectData(const QByteArray &data) { m_editingProjectData = data; }
    QString videoCodecToUseWhenEncoding() const { return m_videoCodec; }
    void setVideoCodecToUseWhenEncoding(const QString &codec) { m_videoCodec = codec; }

    // --- Derived ---------------------------------------------------------
    // The movie's base name while it can be found, else lastGoodName.
    QString name() const;
    // The error of a failed re-encode, else "<date> (<duration>)" or the date.
    QString summary() const;
    // The thumbnail while the recording can be used, else a null image.
    QImage thumbnail() const;
    // A valid movie that is not in the Trash.
    bool canBeUsed() const;
    bool canBeEdited() const { return canBeUsed() && !isEncoding(); }
    bool canBeEncoded() const { return canBeUsed() && !isEncoding(); }
    bool isEditingProjectAvailable() const { return m_editingProject != nullptr; }
    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;

    // --- Project ---------------------------------------------------------
    using LoadHandler = std::function<void(bool success, const plat::ErrorPtr &error, const QVariantMap &result)>;
    // Loads the stored project (or builds one from the preset and the movie),
    // gives it an undo manager and an asset manager and resolves its assets;
    // the handler is called exactly once. Stored data that decodes to nothing
    // is reported as an error and kept.
    void loadEditingProjectAndResolveAssets(LoadHandler handler);
    std::shared_ptr<Project> createEditingProjectFromPreset(plat::ErrorPtr *error = nullptr);

    // --- Movie and thumbnail -------------------------------------------
    // Re-resolves the movie's bookmark: a moved movie is found again, a
    // deleted one becomes invalid.
    void updateMovieFilePath();
    // Takes another movie and makes a new thumbnail (which saves).
    void updateMovieFile(const std::shared_ptr<BookmarkablePath> &movieFile);
    // Measures the duration and makes the thumbnail (at most 32 points on its
    // longer side) from the frame at half the duration, then saves on the
    // main thread. Nothing without a movie.
    void createThumbnailImage();

    // --- Removal ---------------------------------------------------------
    // True when no re-encode runs; otherwise asks the user whether to stop it
    // (and stops it on yes).
    bool canBeDeleted(plat::ErrorPtr *error = nullptr);

    // --- Re-encoding (RecentRecordingEncoding.cpp) ---------------------
    using EncodingHandler = std::function<void(bool success, const plat::ErrorPtr &error)>;
    // Makes the encoder for a project rendered on a screen (null with *error
    // when it cannot). The application installs one; without one a re-encode
    // fails to start with a clear error.
    using EncoderMaker = std::function<std::shared_ptr<RecentRecordingEncoder>(
        const std::shared_ptr<Project> &project, const std::shared_ptr<const plat::Screen> &screen,
        plat::ErrorPtr *error)>;
    static void setEncoderMaker(EncoderMaker maker);

    bool isEncoding() const { return m_isEncoding.load(); }
    std::shared_ptr<plat::Progress> encodingProgress() const { return m_encodingProgress; }
    plat::ErrorPtr encodingError() const { return m_encodingError; }
    std::shared_ptr<RecentRecording> sourceForEncoding() const { return m_sourceForEncoding; }
    std::shared_ptr<RecentRecordingEncoder> encoder() const { return m_encoder; }
    // The fraction of the running re-encode; 0 without one.
    double progressAsDouble() const;

    // A copy through the archive: new UUID, recorded now, this recording as
    // its source; no loaded project, no codec.
    std::shared_ptr<RecentRecording> copyForEncoding();
    // Loads the project when needed, then starts the encode. `completion`
    // hears once whether it started; `finished` once, on the main thread,
    // how it ended (or at once when it could not start); never after a
    // cancellation.
    void kickOffEditedProjectEncoding(EncodingHandler completion, EncodingHandler finished);
    void continueEncodingWithCompletionHandler(EncodingHandler completion, EncodingHandler finished);
    void cancelEncoding();
    void finishEncodingOfDestinationPath(const QString &destinationPath, bool success, const plat::ErrorPtr &error);
    // "<source>-encoded.<ext>", else "<source>-encoded-N.<ext>" from N = 2:
    // the first such path at which nothing exists.
    static QString encodingDestinationPathForSource(const QString &sourcePath);
    // Creates the destination exclusively (an empty file), taking the next
    // free name when another process took one first. Empty on failure.
    static QString reserveEncodingDestinationForSource(const QString &sourcePath, plat::ErrorPtr *error = nullptr);

    // --- Questions to the user (tests answer them) ----------------------
    using AlertRunner =
        std::function<int(const QString &message, const QString &informative, const QStringList &buttons)>;
    static void setAlertRunnerForTesting(AlertRunner runner);
    static int runAlert(const QString &message, const QString &informative, const QStringList &buttons);

private:
    void storeThumbnail(const QImage &image);
    void failToStart(const plat::ErrorPtr &error, const EncodingHandler &completion, const EncodingHandler &finished);
    bool projectKeepsMovieTiming() const;
    QByteArray archivedProjectData() const;

    mutable std::mutex m_lock; // leaf: the atomic properties below
    QUuid m_uuid;
    std::shared_ptr<BookmarkablePath> m_movieFile;
    QDateTime m_recordedTime;
    plat::MediaTime m_duration;
    QString m_lastGoodName;
    // The thumbnail as read from the archive is kept encoded and decoded on
    // first use: a long list loads without decoding pictures nobody sees
    // (the image decoders share one lock). When both are set they are the
    // same picture; a new picture drops the encoded one.
    mutable QImage m_thumbnailImage;
    mutable QByteArray m_thumbnailData;
    // The generator of the thumbnail being made; destroyed outside the lock,
    // on the main thread or with the recording.
    std::unique_ptr<plat::ImageGenerator> m_thumbnailGenerator;

    // Main thread (or the one thread decoding the recording).
    std::shared_ptr<Preset> m_preset;
    QByteArray m_presetData;
    std::shared_ptr<Project> m_editingProject;
    QByteArray m_editingProjectData;
    QString m_videoCodec;
    bool m_needsRewrite = false;

    std::atomic<bool> m_isEncoding {false};
    std::shared_ptr<plat::Progress> m_encodingProgress;
    plat::ErrorPtr m_encodingError;
    std::shared_ptr<RecentRecording> m_sourceForEncoding;
    std::shared_ptr<RecentRecordingEncoder> m_encoder;
    QString m_reservedDestination;
    bool m_cancelledBeforeStart = false; // a cancellation came while the project loaded
    std::vector<std::shared_ptr<void>> m_progressObservations;
};

using RecentRecordingPtr = std::shared_ptr<RecentRecording>;
