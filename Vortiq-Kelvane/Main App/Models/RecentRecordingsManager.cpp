#include "Models/RecentRecordingsManager.h"

#include "App/AppFolders.h"
#include "Presets/Preset.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/ModalAlert.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/DispatchGroup.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <chrono>

const QString RecentRecordingsManager::kRecentRecordingsKey = QStringLiteral("recentRecordings");
const QString RecentRecordingsManager::kIsLoadingRecordingsKey = QStringLiteral("isLoadingRecordings");
const QString RecentRecordingsManager::kListFileName = QStringLiteral("recentrecordings");
const QString RecentRecordingsManager::kUnreadableSuffix = QStringLiteral(".unreadable");

namespace {

std::recursive_mutex &sharedManagerLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::shared_ptr<RecentRecordingsManager> &sharedManagerSlot()
{
    static std::shared_ptr<RecentRecordingsManager> manager;
    return manager;
}

QString localizedText(const char *text) { return QCoreApplication::translate("RecentRecordingsManager", text); }

// Keeps an unreadable list file beside the new one, never overwritten.
void keepUnreadableListFile(const QString &path)
{
    QString aside = path + RecentRecordingsManager::kUnreadableSuffix;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + RecentRecordingsManager::kUnreadableSuffix + QStringLiteral("-%1").arg(n);
    if (QFile::rename(path, aside))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "The unreadable list of recent recordings was kept as %@", aside);
    else
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot keep the unreadable list of recent recordings %@", path);
}

} // namespace

std::shared_ptr<RecentRecordingsManager> RecentRecordingsManager::sharedManager()
{
    std::lock_guard<std::recursive_mutex> lock(sharedManagerLock());
    auto &slot = sharedManagerSlot();
    if (!slot) {
        slot = std::make_shared<RecentRecordingsManager>();
        const QString file = recentRecordingsFile();
        if (!file.isEmpty() && QFileInfo::exists(file))
            slot->loadRecentRecordingsInBackground(file);
    }
    return slot;
}

std::shared_ptr<RecentRecordingsManager> RecentRecordingsManager::existingSharedManager()
{
    std::lock_guard<std::recursive_mutex> lock(sharedManagerLock());
    return sharedManagerSlot();
}

void RecentRecordingsManager::resetSharedManagerForTesting()
{
    std::shared_ptr<RecentRecordingsManager> old;
    {
        std::lock_guard<std::recursive_mutex> lock(sharedManagerLock());
        old.swap(sharedManagerSlot());
    }
}

RecentRecordingsManager::RecentRecordingsManager() { RecentRecording::registerArchiveClass(); }

RecentRecordingsManager::~RecentRecordingsManager() = default;

QString RecentRecordingsManager::recentRecordingsFile()
{
    const QString folder = AppFolders::vortiqApplicationSupportPath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kListFileName);
}

// --- Loading --------------------------------------------------------------

void RecentRecordingsManager::loadRecentRecordingsInBackground(const QString &listFilePath)
{
    m_isLoading.store(true);
    m_cancelLoading.store(false);
    m_loadingProgress.store(0.0);
    RecentRecording::registerArchiveClass();

    plat::ErrorPtr error;
    const QVariant root = plat::KeyedUnarchiver::unarchiveObjectWithFile(listFilePath, {}, &error);
    QStringList uuids;
    bool readable = root.metaType() == QMetaType::fromType<QVariantList>();
    for (const QVariant &entry : root.toList()) {
        if (entry.metaType() != QMetaType::fromType<QString>()) {
            readable = false;
            break;
        }
        uuids.append(entry.toString());
    }
    if (!readable) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error loading recent recordings file");
        if (QFileInfo::exists(listFilePath))
            keepUnreadableListFile(listFilePath);
        willChange(kIsLoadingRecordingsKey);
        m_isLoading.store(false);
        didChange(kIsLoadingRecordingsKey);
        return;
    }

    const auto self = shared_from_this();
    const auto group = plat::DispatchGroup::create();
    m_loadGroup = group;
    const auto start = std::chrono::steady_clock::now();
    const qsizetype count = uuids.size();
    // Each slot is written by the one worker that took its index and read
    // on the main thread once the group is done (the group's lock orders
    // the two); the workers share only two atomic counters.
    auto results = std::make_shared<std::vector<RecentRecordingPtr>>(static_cast<std::size_t>(count));
    auto loadedCount = std::make_shared<std::atomic<qsizetype>>(0);
    auto nextIndex = std::make_shared<std::atomic<qsizetype>>(0);
    const auto worker = [self, uuids, results, loadedCount, nextIndex, count] {
        for (qsizetype i = nextIndex->fetch_add(1); i < count; i = nextIndex->fetch_add(1)) {
            if (self->m_cancelLoading.load())
                continue;
            auto recording = RecentRecording::loadProjectWithUUID(uuids.at(i));
            if (!recording)
                continue;
            // The rows shown first need their pictures at once: they are
            // decoded here rather than on the main thread as the list shows.
            if (i < kThumbnailsDecodedAtLoad)
                recording->thumbnailImage();
            (*results)[static_cast<std::size_t>(i)] = std::move(recording);
            const qsizetype loaded = loadedCount->fetch_add(1) + 1;
            self->m_loadingProgress.store(static_cast<double>(loaded) / static_cast<double>(count));
        }
    };
    const qsizetype lanes = std::min<qsizetype>(m_maxConcurrentLoads, count);
    for (qsizetype lane = 0; lane < lanes; ++lane)
        group->async(plat::DispatchQueue::global(), worker);

    // The last loader to finish queues the merge on the main thread itself:
    // no other thread has to wake up (and be scheduled) between the end of
    // the reads and the merge.
    group->notify(plat::DispatchQueue::main(), [self, results, start] {
        std::vector<RecentRecordingPtr> loaded;
        loaded.reserve(results->size());
        for (auto &recording : *results)
            if (recording)
                loaded.push_back(std::move(recording));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool cancelled = self->m_cancelLoading.load();
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Took %2.6lfs to load %d items. Was cancelled: %d", seconds,
               static_cast<int>(loaded.size()), cancelled ? 1 : 0);
        if (!cancelled)
            self->mergeLoaded(std::move(loaded));
        plat::DispatchQueue::main()->async([self] {
            self->willChange(kIsLoadingRecordingsKey);
            self->m_isLoading.store(false);
            self->didChange(kIsLoadingRecordingsKey);
            self->m_loadGroup = nullptr;
        });
    });
}

void RecentRecordingsManager::mergeLoaded(std::vector<RecentRecordingPtr> loaded)
{
    willChange(kRecentRecordingsKey);
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        m_list.insert(m_list.end(), loaded.begin(), loaded.end());
    }
    didChange(kRecentRecordingsKey);
}

void RecentRecordingsManager::cancelPendingLoading() { m_cancelLoading.store(true); }

void RecentRecordingsManager::waitForLoadingReads()
{
    if (const auto group = m_loadGroup)
        group->wait();
}

// --- Reading ----------------------------------------------------------------

qsizetype RecentRecordingsManager::numberOfRecentRecordings() const
{
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    return static_cast<qsizetype>(m_list.size());
}

RecentRecordingPtr RecentRecordingsManager::firstRecording() const { return objectAtIndexedSubscript(0); }

RecentRecordingPtr RecentRecordingsManager::objectAtIndexedSubscript(qsizetype index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    if (index < 0 || index >= static_cast<qsizetype>(m_list.size()))
        return nullptr;
    return m_list[static_cast<std::size_t>(index)];
}

bool RecentRecordingsManager::recordingIsEncoding() const
{
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    return std::any_of(m_list.begin(), m_list.end(), [](const RecentRecordingPtr &r) { return r->isEncoding(); });
}

std::vector<RecentRecordingPtr> RecentRecordingsManager::recentRecordings() const
{
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    return m_list;
}

void RecentRecordingsManager::synchronizedEnumerateRecordingsUsingBlock(
    const std::function<void(const RecentRecordingPtr &recording, qsizetype index, bool *stop)> &block) const
{
    if (!block)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    bool stop = false;
    for (std::size_t i = 0; i < m_list.size() && !stop; ++i)
        block(m_list[i], static_cast<qsizetype>(i), &stop);
}

// --- Changing ---------------------------------------------------------------

void RecentRecordingsManager::addRecentRecording(const RecentRecordingPtr &recording)
{
    if (!recording)
        return;
    willChange(kRecentRecordingsKey);
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        m_list.insert(m_list.begin(), recording);
    }
    didChange(kRecentRecordingsKey);
    saveRecentRecordings();
}

bool RecentRecordingsManager::addNewFromURLIfNotAlreadyExist(const QUrl &movieURL)
{
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    const QString path = movieURL.toLocalFile();
    for (const auto &recording : m_list) {
        const auto movie = recording->movieFile();
        if (movie && movie->URL() == movieURL) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "File %@ already exists in the recent list, skipped",
                   movieURL.toString());
            return false;
        }
    }
    const QDateTime created = QFileInfo(path).birthTime().isValid() ? QFileInfo(path).birthTime()
                                                                    : QFileInfo(path).lastModified();
    const auto self = shared_from_this();
    Preset::createFakePresetFor(path,
                                [self, path, created](bool ok, std::shared_ptr<Preset> preset, plat::ErrorPtr error) {
                                    if (!ok || !preset) {
                                        plat::DispatchQueue::main()->async([error] { Project::presentError(error); });
                                        return;
                                    }
                                    auto recording = RecentRecording::projectWithPreset(preset, path, created);
                                    recording->save();
                                    self->addRecentRecording(recording);
                                });
    return true;
}

void RecentRecordingsManager::deleteRecentRecording(const RecentRecordingPtr &recording)
{
    if (!recording)
        return;
    plat::ErrorPtr error;
    if (!recording->canBeDeleted(&error)) {
        if (error)
            Project::presentError(error);
        return;
    }
    willChange(kRecentRecordingsKey);
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        m_list.erase(std::remove(m_list.begin(), m_list.end(), recording), m_list.end());
    }
    didChange(kRecentRecordingsKey);
    saveRecentRecordings();
}

void RecentRecordingsManager::clearMissingRecentRecordings()
{
    // A movie deleted or moved since it was last looked at is seen now (the
    // disk is read outside the list lock).
    for (const auto &recording : recentRecordings())
        recording->updateMovieFilePath();
    willChange(kRecentRecordingsKey);
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        m_list.erase(
            std::remove_if(m_list.begin(), m_list.end(), [](const RecentRecordingPtr &r) { return !r->canBeUsed(); }),
            m_list.end());
    }
    didChange(kRecentRecordingsKey);
    saveRecentRecordings();
}

void RecentRecordingsManager::clearAllRecentRecordings()
{
    if (recordingIsEncoding()) {
        const int response = RecentRecording::runAlert(
            localizedText("Recording encoding"),
            localizedText("Clearing all the recordings will cancel any recordings that are currently encoding. Are "
                          "you sure you want to clear all the recordings?"),
            {localizedText("No"), localizedText("Yes")});
        if (response == ModalAlert::kFirstButtonReturn)
            return;
        cancelAllEncodings();
    }
    willChange(kRecentRecordingsKey);
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        m_list.clear();
    }
    didChange(kRecentRecordingsKey);
    saveRecentRecordings();
}

void RecentRecordingsManager::cancelAllEncodings()
{
    willChange(kRecentRecordingsKey);
    std::vector<RecentRecordingPtr> encoding;
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        for (const auto &recording : m_list)
            if (recording->isEncoding())
                encoding.push_back(recording);
    }
    // Cancelling calls out (the encoder, observers): never under the list lock.
    for (const auto &recording : encoding)
        recording->cancelEncoding();
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        for (const auto &recording : encoding)
            m_list.erase(std::remove(m_list.begin(), m_list.end(), recording), m_list.end());
    }
    saveRecentRecordings();
    didChange(kRecentRecordingsKey);
}

bool RecentRecordingsManager::saveRecentRecordings(plat::ErrorPtr *error)
{
    if (m_isLoading.load())
        return true;
    QVariantList uuids;
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        for (const auto &recording : m_list)
            uuids.append(recording->uuid().toString(QUuid::WithoutBraces).toUpper());
    }
    const QString path = recentRecordingsFile();
    plat::ErrorPtr saveError;
    bool saved = false;
    if (path.isEmpty())
        ErrorDomain::setError(&saveError, "There is no folder for the list of recent recordings.");
    else
        saved = plat::KeyedArchiver::archiveRootValue(uuids, path, &saveError);
    if (!saved) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error saving recent recordings to file");
        if (error)
            *error = saveError;
    }
    return saved;
}

void RecentRecordingsManager::fireChangeToRecentRecordings()
{
    const auto announce = [self = shared_from_this()] {
        self->willChange(kRecentRecordingsKey);
        self->didChange(kRecentRecordingsKey);
    };
    if (plat::DispatchQueue::isMainThread())
        announce();
    else
        plat::DispatchQueue::main()->async(announce);
}

void RecentRecordingsManager::encodeRecentRecordingAndCreateNewRR(
    const RecentRecordingPtr &recording, std::function<void(bool success, const plat::ErrorPtr &error)> handler)
{
    const auto answer = [handler](bool ok, const plat::ErrorPtr &error) {
        if (handler)
            handler(ok, error);
    };
    if (!recording) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "There is no movie for this recording. Cannot encode. ");
        answer(false, error);
        return;
    }
    recording->updateMovieFilePath();
    if (!recording->canBeEncoded()) {
        plat::ErrorPtr error;
        if (recording->isEncoding())
            ErrorDomain::setError(&error, "This recording is already encoding, cannot encode it.");
        else
            ErrorDomain::setError(&error, "There is no movie for this recording. Cannot encode. ");
        answer(false, error);
        return;
    }
    const auto copy = recording->copyForEncoding();
    if (!copy) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "The recording %@ could not be copied for encoding.", recording->name());
        Project::presentError(error);
        answer(false, error);
        return;
    }
    copy->kickOffEditedProjectEncoding(
        [copy, answer](bool ok, const plat::ErrorPtr &error) {
            if (ok)
                sharedManager()->addRecentRecording(copy);
            else
                Project::presentError(error);
            answer(ok, error);
        },
        nullptr);
}
