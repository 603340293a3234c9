// What happens to a new recording once the windows are back: an optional
// re-encode of the video, an optional merge of the sound into two channels
// (each with a progress sheet, each replacing the movie in place), then one
// final action (open with another application, open in the editor, or
// share). A failed or cancelled step ends the workflow.
//
// Threads: the main thread. The encoder's and the downmixer's reports come
// on any thread and hop to the main thread before touching the sheet, the
// files or the next step.
#include "App/AppDelegate.h"
#include "App/KelvaneApp.h"
#include "Models/SharingManager.h"

#include "App/VortiqMainWindowController.h"
#include "Models/RecentRecording.h"
#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "ProgressSheet/ProgressSheetController.h"

#include "QLXAVFoundation/Source/Audio/MovieAAC2chDownmixer.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

QString afterRecordingText(const char *text) { return QCoreApplication::translate("AppDelegate", text); }

// A free name beside the file for its backup ("<name>.backup-N").
QString backupPathBeside(const QString &path)
{
    for (int n = 1;; ++n) {
        const QString candidate = path + QStringLiteral(".backup-%1").arg(n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

plat::ErrorPtr fileError(const QString &message, int code)
{
    return plat::Error::make(plat::kPosixErrorDomain, code, message);
}

} // namespace

void AppDelegate::presentAfterRecordingSheet(const std::shared_ptr<ProgressSheetController> &sheet)
{
    m_afterRecordingSheet = sheet;
    if (m_mainWindowController && m_mainWindowController->isWindowVisible())
        m_mainWindowController->contentViewController()->presentViewControllerAsSheet(sheet);
}

void AppDelegate::continueRecordingWorkflowUsingProject(const std::shared_ptr<RecentRecording> &recording)
{
    if (!recording)
        return;
    const auto preset = recording->preset();
    if (!preset)
        return;
    if (!preset->enterEditingModeAfterRecord()) {
        if (m_afterRecording.recordingDoneAnimation)
            m_afterRecording.recordingDoneAnimation();
        else
            KelvaneApp::performRecordingDoneAnimation();
    }
    const std::weak_ptr<bool> alive = m_alive;
    const auto finalAction = [this, alive, recording] {
        if (alive.lock())
            runAfterRecordingFinalAction(recording);
    };
    if (preset->automaticallyReencodeAfterRecording()) {
        const bool merge = preset->mergeAudioTracks();
        reencodeVideoTrack(recording, [this, alive, recording, merge, finalAction] {
            plat::DispatchQueue::main()->async([this, alive, recording, merge, finalAction] {
                if (!alive.lock())
                    return;
                if (merge)
                    mergeAudioTracks(recording, finalAction);
                else
                    finalAction();
            });
        });
    } else if (preset->mergeAudioTracks()) {
        mergeAudioTracks(recording, finalAction);
    } else {
        finalAction();
    }
}

void AppDelegate::runAfterRecordingFinalAction(const std::shared_ptr<RecentRecording> &recording)
{
    const auto preset = recording->preset();
    const auto movie = recording->movieFile();
    if (!preset || !movie)
        return;
    if (preset->openWithAppAfterRecord()) {
        const QVariantMap app = preset->postRecordAppLocation();
        if (m_afterRecording.openWithApp)
            m_afterRecording.openWithApp(movie->path(), app);
        else
            Capabilities::sharedCapabilities().openFileWithApp(movie->path(), app);
    } else if (preset->enterEditingModeAfterRecord()) {
        if (m_afterRecording.showEditingWindow)
            m_afterRecording.showEditingWindow(recording);
        else
            showEditingWindowForProject(recording);
    } else if (preset->shareToServicesAfterRecord() && !preset->nsSharingServiceNameToShareTo().isEmpty()) {
        if (m_afterRecording.share) {
            m_afterRecording.share(movie->URL(), preset->nsSharingServiceNameToShareTo());
        } else {
            const auto sharing = SharingManager::sharedManager();
            sharing->shareRecordingAtURL(movie->URL(),
                                         sharing->sharingServiceForName(preset->nsSharingServiceNameToShareTo()));
        }
    }
}

void AppDelegate::reencodeVideoTrack(const std::shared_ptr<RecentRecording> &recording,
                                     std::function<void()> completion)
{
    if (!recording)
        return;
    const auto copy = recording->copyForEncoding();
    if (!copy) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "The recording %@ could not be copied for encoding.", recording->name());
        Project::presentError(error);
        return;
    }
    const auto copyPreset = copy->preset();
    copy->setVideoCodecToUseWhenEncoding(copyPreset ? copyPreset->outputVideoCodecActual() : plat::kVideoCodecH264);

    // The delegate holds the copy while it encodes; the handlers below hold it
    // weakly, so nothing the encoder keeps can keep the copy (and with it the
    // encoder) alive on the encoder's own thread.
    m_reencodingCopy = copy;
    const std::weak_ptr<RecentRecording> weakCopy = copy;
    const std::weak_ptr<bool> alive = m_alive;
    auto cancelled = std::make_shared<bool>(false);
    auto sheet = std::make_shared<ProgressSheetController>([this, alive, weakCopy, cancelled] {
        *cancelled = true;
        if (const auto copy = weakCopy.lock())
            copy->cancelEncoding(); // its cancellation keeps it until the encoder has stopped
        if (alive.lock())
            m_reencodingCopy.reset();
    });
    sheet->setSheetTitle(afterRecordingText("Re-encoding video, to align frame boundaries ..."));
    presentAfterRecordingSheet(sheet);

    const std::weak_ptr<ProgressSheetController> weakSheet = sheet;
    auto observation = std::make_shared<plat::ObservationToken>(copy->observe(
        QStringLiteral("progressAsDouble"), plat::ObservingOption::New, [weakSheet, weakCopy](const auto &) {
            plat::DispatchQueue::main()->async([weakSheet, weakCopy] {
                const auto sheet = weakSheet.lock();
                const auto copy = weakCopy.lock();
                if (sheet && copy)
                    sheet->updateProgressBar(static_cast<quint64>(std::floor(copy->progressAsDouble() * 100.0)), 100);
            });
        }));
    copy->kickOffEditedProjectEncoding(nullptr, [this, alive, recording, weakCopy, sheet, cancelled, observation,
                                                 completion](bool success, const plat::ErrorPtr &error) mutable {
        observation->cancel();
        if (!alive.lock())
            return;
        const auto copy = weakCopy.lock();
        if (success && copy) {
            const auto movie = recording->movieFile();
            const auto encoded = copy->movieFile();
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "After re-encoding, replacing %@ with %@",
                   movie ? movie->URL().toString() : QString(), encoded ? encoded->URL().toString() : QString());
            plat::ErrorPtr replaceError;
            if (!movie || !encoded || !replaceProjectFile(movie->path(), encoded->path(), &replaceError)) {
                Project::presentError(replaceError);
            } else {
                // The copy only carried the new movie: its archive goes,
                // and the recording measures its movie again.
                QFile::remove(RecentRecording::archivePathForUUID(copy->uuid()));
                recording->updateMovieFile(movie);
            }
            if (completion)
                completion();
        } else if (!*cancelled) {
            Project::presentError(error);
        }
        sheet->close();
        if (m_afterRecordingSheet == sheet)
            m_afterRecordingSheet.reset();
        // Released on a later turn of the main loop, after this handler (which
        // the copy's encoder holds) has returned.
        plat::DispatchQueue::main()->async([this, alive, weakCopy] {
            if (alive.lock() && m_reencodingCopy == weakCopy.lock())
                m_reencodingCopy.reset();
        });
    });
}

void AppDelegate::mergeAudioTracks(const std::shared_ptr<RecentRecording> &recording, std::function<void()> completion)
{
    const auto movie = recording ? recording->movieFile() : nullptr;
    if (!movie)
        return;
    const auto downmixer = MovieAAC2chDownmixer::create();
    const auto cancelAction = [downmixer] {
        downmixer->setProgressHandler(nullptr);
        downmixer->cancel();
    };
    auto cancelled = std::make_shared<bool>(false);
    auto sheet = std::make_shared<ProgressSheetController>([cancelled, cancelAction] {
        *cancelled = true;
        cancelAction();
    });
    sheet->setSheetTitle(afterRecordingText("Merging audio tracks..."));
    presentAfterRecordingSheet(sheet);
    const std::weak_ptr<ProgressSheetController> weakSheet = sheet;
    downmixer->setProgressHandler([weakSheet](float progress) {
        plat::DispatchQueue::main()->async([weakSheet, progress] {
            if (const auto sheet = weakSheet.lock())
                sheet->updateProgressBar(static_cast<quint64>(std::floor(progress * 100.0f)), 100);
        });
    });
    const QString moviePath = movie->path();
    const std::weak_ptr<bool> alive = m_alive;
    downmixer->downmixMovieTo2AudioChannels(
        moviePath, [this, alive, recording, moviePath, sheet, cancelled, cancelAction, completion,
                    downmixer](bool success, const QString &result, const plat::ErrorPtr &error) {
            plat::DispatchQueue::main()->async([this, alive, recording, moviePath, sheet, cancelled, cancelAction,
                                                completion, downmixer, success, result, error] {
                if (!alive.lock() || *cancelled)
                    return; // the sheet closed itself; the workflow ends silently
                if (success && QFileInfo(result) == QFileInfo(moviePath)) {
                    if (completion)
                        completion();
                } else if (success) {
                    plat::ErrorPtr replaceError;
                    if (replaceProjectFile(moviePath, result, &replaceError)) {
                        if (const auto movie = recording->movieFile())
                            recording->updateMovieFile(movie);
                        if (completion)
                            completion();
                    } else {
                        Project::presentError(replaceError);
                    }
                } else {
                    Project::presentError(error);
                }
                sheet->close();
                if (m_afterRecordingSheet == sheet)
                    m_afterRecordingSheet.reset();
                cancelAction();
            });
        });
}

bool AppDelegate::replaceProjectFile(const QString &oldPath, const QString &newPath, plat::ErrorPtr *error)
{
    std::error_code code;
    std::filesystem::rename(std::filesystem::path(newPath.toStdString()), std::filesystem::path(oldPath.toStdString()),
                            code);
    if (!code)
        return true;
    if (code.value() != EXDEV) {
        if (error)
            *error = fileError(QStringLiteral("Cannot replace %1 with %2: %3")
                                   .arg(oldPath, newPath, QString::fromStdString(code.message())),
                               code.value());
        return false;
    }
    QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
           "Failed to replace %@ with downmixed version using replaceItemAtURL, will attempt move-and-copy", oldPath);
    // The backup lies beside the movie (the same file system, so moving it
    // there is a rename) and is deleted once the new movie is in place.
    const QString backup = backupPathBeside(oldPath);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Moving %@ to %@ for backup", oldPath, backup);
    if (!QFile::rename(oldPath, backup)) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Failed to move %@ to backup location, aborting.", oldPath);
        if (error)
            *error = fileError(QStringLiteral("Cannot move %1 aside to replace it.").arg(oldPath), EIO);
        return false;
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Copying downmixed version (%@) to %@", newPath, oldPath);
    if (QFile::copy(newPath, oldPath)) {
        QFile::remove(backup);
        QFile::remove(newPath);
        return true;
    }
    QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Failed to copy downmixed version to %@, restoring original file",
           oldPath);
    QFile::remove(oldPath); // a partial copy, if any
    if (!QFile::rename(backup, oldPath))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Failed to restore %@ to %@, this is bad", backup, oldPath);
    if (error)
        *error = fileError(QStringLiteral("Cannot copy %1 to %2.").arg(newPath, oldPath), EIO);
    return false;
}
