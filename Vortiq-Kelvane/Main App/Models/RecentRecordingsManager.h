#pragma once
// The one list of recent recordings of a run, newest first. The list file
// ("recentrecordings" in the application's support folder) is a keyed
// archive of an array of UUID strings; each names a recording's own archive
// in the projects folder (RecentRecording).
//
// Start: the list file is read at once on the launching thread, the
// recordings' archives four at a time on a loader queue; the results keep
// the file's order and are appended on the main thread behind any recording
// added meanwhile. A list file that cannot be read is kept aside as
// "recentrecordings.unreadable" (never overwritten by the next save) and the
// list starts empty. The list file is written after every change, except
// while the load runs; a write goes to a temporary file and is renamed over
// the old one, so a failed save keeps the previous list.
//
// Every change of the list is announced under "recentRecordings" on the
// thread that makes it.
//
// Threads. The list is guarded by m_listLock (recursive: a thread holding it
// may call the manager again). It is never held while calling a recording's
// alert, an observer or the disk. isLoadingRecordings, cancelLoadingRecordings
// and loadingProgress are atomics read from any thread.
#include "VortiqKelvaneAppExport.h"

#include "App/AppShellServices.h"
#include "Models/RecentRecording.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {
class DispatchGroup;
}

class VORTIQKELVANEAPP_EXPORT RecentRecordingsManager : public plat::Observable,
                                                        public AppRecentRecordings,
                                                        public std::enable_shared_from_this<RecentRecordingsManager>
{
public:
    static const QString kRecentRecordingsKey; // "recentRecordings"
    // Announced when a load ends (on the main thread).
    static const QString kIsLoadingRecordingsKey; // "isLoadingRecordings"
    static const QString kListFileName; // "recentrecordings"
    static const QString kUnreadableSuffix; // ".unreadable"
    static constexpr int kMaxConcurrentLoads = 4;
    // The first recordings of the file, whose thumbnails the loaders decode
    // (the others are decoded when first shown): a screen of rows and the
    // rows just below it.
    static constexpr int kThumbnailsDecodedAtLoad = 16;

    // The one manager, made on first use (which starts the load).
    static std::shared_ptr<RecentRecordingsManager> sharedManager();
    // The shared manager when it has been made, else null (makes nothing).
    static std::shared_ptr<RecentRecordingsManager> existingSharedManager();
    // Drops the shared manager (tests); the next sharedManager() reads again.
    static void resetSharedManagerForTesting();

    // Empty; sharedManager() starts the load when the list file exists.
    RecentRecordingsManager();
    ~RecentRecordingsManager() override;

    static QString recentRecordingsFile();

    // --- Loading ---------------------------------------------------------
    void loadRecentRecordingsInBackground(const QString &listFilePath);
    void cancelPendingLoading();
    bool isLoadingRecordings() const override { return m_isLoading.load(); }
    bool cancelLoadingRecordings() const { return m_cancelLoading.load(); }
    double loadingProgress() const override { return m_loadingProgress.load(); }
    // How many archives are read at once (4; measurements compare others).
    void setMaxConcurrentLoads(int count) { m_maxConcurrentLoads = count < 1 ? 1 : count; }
    // Blocks until the running load's reads are over (tests, benchmarks);
    // the merge still comes on the main queue.
    void waitForLoadingReads();

    // --- Reading the list ----------------------------------------------
    qsizetype numberOfRecentRecordings() const override;
    RecentRecordingPtr firstRecording() const;
    RecentRecordingPtr objectAtIndexedSubscript(qsizetype index) const;
    bool recordingIsEncoding() const override;
    // A copy of the list (the observed key's value).
    std::vector<RecentRecordingPtr> recentRecordings() const;
    void synchronizedEnumerateRecordingsUsingBlock(
        const std::function<void(const RecentRecordingPtr &recording, qsizetype index, bool *stop)> &block) const;

    // --- Changing the list ---------------------------------------------
    void addRecentRecording(const RecentRecordingPtr &recording);
    // False when that movie is already listed; otherwise the recording joins
    // the list once its preset has been made from the movie.
    bool addNewFromURLIfNotAlreadyExist(const QUrl &movieURL) override;
    void deleteRecentRecording(const RecentRecordingPtr &recording);
    void clearMissingRecentRecordings();
    void clearAllRecentRecordings();
    void cancelAllEncodings() override;
    // Writes the list file (nothing while loading). False when it failed.
    bool saveRecentRecordings(plat::ErrorPtr *error);
    void saveRecentRecordings() override { saveRecentRecordings(nullptr); }
    // Announces "recentRecordings" on the main thread.
    void fireChangeToRecentRecordings();

    // Re-encodes the recording into a copy that heads the list from the
    // start of its encode; the handler hears whether it started.
    static void encodeRecentRecordingAndCreateNewRR(
        const RecentRecordingPtr &recording, std::function<void(bool success, const plat::ErrorPtr &error)> handler);

private:
    void mergeLoaded(std::vector<RecentRecordingPtr> loaded);

    mutable std::recursive_mutex m_listLock;
    std::vector<RecentRecordingPtr> m_list; // guarded by m_listLock

    std::atomic<bool> m_isLoading {false};
    std::atomic<bool> m_cancelLoading {false};
    std::atomic<double> m_loadingProgress {0.0};
    std::shared_ptr<plat::DispatchGroup> m_loadGroup; // main thread
    int m_maxConcurrentLoads = kMaxConcurrentLoads; // main thread
};
