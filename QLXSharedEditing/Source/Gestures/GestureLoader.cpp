#include "QLXSharedEditing/Source/Gestures/GestureLoader.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchTimerSource.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <algorithm>
#include <chrono>

const QString GestureLoader::kGesturesCopyKey = QStringLiteral("gesturesCopy");
const QString GestureLoader::kAppGesturesResource = QStringLiteral("Gestures");
const QString GestureLoader::kDefaultBuiltInFolderName = QStringLiteral("BuiltInGestures");

namespace {

std::mutex &gestureLoaderSingletonMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by gestureLoaderSingletonMutex().
std::shared_ptr<GestureLoader> &gestureLoaderSingleton()
{
    static std::shared_ptr<GestureLoader> loader;
    return loader;
}

std::mutex gestureFolderNameMutex;
QString gestureCustomFolderName; // guarded by gestureFolderNameMutex

// Copies one file so that a reader never sees half of it, keeping the
// source's modification time (so a later "newer" test compares the times the
// user's edits leave).
bool gestureCopyFile(const QString &source, const QString &destination, QString *problem)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *problem = in.errorString();
        return false;
    }
    const QByteArray bytes = in.readAll();
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *problem = out.errorString();
        return false;
    }
    QFile written(destination);
    if (written.open(QIODevice::ReadWrite))
        written.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
    return true;
}

} // namespace

std::shared_ptr<GestureLoader> GestureLoader::gestureLoader()
{
    std::shared_ptr<GestureLoader> loader;
    {
        // Only the pointer is made under the lock; the folder is read outside it.
        std::lock_guard lock(gestureLoaderSingletonMutex());
        std::shared_ptr<GestureLoader> &shared = gestureLoaderSingleton();
        if (!shared)
            shared = std::make_shared<GestureLoader>();
        loader = shared;
    }
    std::call_once(loader->m_loadOnce, [&loader] {
        QLXLogInArea(kLoggingGestures, kQLXLogFlagInfo, kQLXLogAsync, "App gestures are in : %@",
                     loader->appGesturesFolder());
        loader->syncGestures();
    });
    return loader;
}

void GestureLoader::clearLoaderSingleton()
{
    std::shared_ptr<GestureLoader> loader;
    {
        std::lock_guard lock(gestureLoaderSingletonMutex());
        loader = std::move(gestureLoaderSingleton());
        gestureLoaderSingleton().reset();
    }
    if (loader)
        loader->cleanUp();
}

bool GestureLoader::setCustomBuiltInLocations(const QString &folderName)
{
    if (!folderName.isEmpty() && !Gesture::isSafeBaseName(folderName))
        return false;
    std::lock_guard lock(gestureFolderNameMutex);
    gestureCustomFolderName = folderName;
    return true;
}

void GestureLoader::resetCustomLocationsAndClearOutSingleton()
{
    setCustomBuiltInLocations(QString());
    clearLoaderSingleton();
}

QString GestureLoader::userBasedGestureFolder(const QString &subfolder)
{
    const QString support = plat::Bundle::main().applicationSupportFolder();
    if (support.isEmpty())
        return QString();
    return subfolder.isEmpty() ? support : QDir(support).filePath(subfolder);
}

QString GestureLoader::builtInUserGesturesFolder()
{
    QString name;
    {
        std::lock_guard lock(gestureFolderNameMutex);
        name = gestureCustomFolderName;
    }
    return userBasedGestureFolder(name.isEmpty() ? kDefaultBuiltInFolderName : name);
}

GestureLoader::GestureLoader() = default;

GestureLoader::~GestureLoader()
{
    std::lock_guard lock(m_saveQueueMutex);
    if (m_gestureSaveTimer)
        m_gestureSaveTimer->cancel();
}

void GestureLoader::cleanUp()
{
    saveQueuedGuesturesAndDrainTheQueue();
    std::lock_guard lock(m_saveQueueMutex);
    if (m_gestureSaveTimer)
        m_gestureSaveTimer->cancel();
    m_gestureSaveTimer.reset();
    m_saveTimerRunning = false;
}

void GestureLoader::addGestureToSaveQueue(const GesturePtr &gesture)
{
    if (!gesture)
        return;
    std::lock_guard lock(m_saveQueueMutex);
    if (!m_gestureSaveTimer) {
        m_gestureSaveTimer = plat::DispatchTimerSource::create(plat::DispatchQueue::global());
        const std::weak_ptr<GestureLoader> weakSelf = weak_from_this();
        m_gestureSaveTimer->setEventHandler([weakSelf] {
            if (const auto self = weakSelf.lock())
                self->saveTimerFired();
        });
        m_gestureSaveTimer->setTimer(std::chrono::nanoseconds(0), std::chrono::seconds(1),
                                     std::chrono::milliseconds(100));
    }
    if (!m_saveTimerRunning) {
        m_saveTimerRunning = true;
        m_gestureSaveTimer->resume();
    }
    if (std::find(m_gestureSaveQueue.begin(), m_gestureSaveQueue.end(), gesture) == m_gestureSaveQueue.end())
        m_gestureSaveQueue.push_back(gesture);
}

void GestureLoader::saveTimerFired()
{
    {
        std::lock_guard lock(m_saveQueueMutex);
        if (m_gestureSaveQueue.empty()) {
            // Nothing waits: the timer sleeps until the next gesture is queued.
            if (m_saveTimerRunning && m_gestureSaveTimer) {
                m_saveTimerRunning = false;
                m_gestureSaveTimer->suspend();
            }
            return;
        }
    }
    QLXLogInArea(kLoggingGestures, kQLXLogFlagVerbose, kQLXLogAsync, "Saving modified gestures...");
    saveQueuedGuesturesAndDrainTheQueue();
}

bool GestureLoader::isSaveTimerRunning() const
{
    std::lock_guard lock(m_saveQueueMutex);
    return m_saveTimerRunning;
}

void GestureLoader::saveQueuedGuesturesAndDrainTheQueue()
{
    std::vector<GesturePtr> waiting;
    {
        std::lock_guard lock(m_saveQueueMutex);
        waiting.swap(m_gestureSaveQueue);
    }
    for (const GesturePtr &gesture : waiting) {
        plat::ErrorPtr error;
        if (!saveGesture(gesture, true, &error))
            QLXLogInArea(kLoggingGestures, kQLXLogFlagError, kQLXLogAsync, "Can't save gesture %@, %@", gesture->name(),
                         error ? error->description() : QString());
    }
}

QString GestureLoader::appGesturesFolder() const { return plat::Bundle::main().pathForResource(kAppGesturesResource); }

bool GestureLoader::copyLatestAppGesturesToUserFolderOverwriteNewer(bool overwriteNewer, plat::ErrorPtr *error)
{
    const QString source = appGesturesFolder();
    const QString destination = builtInUserGesturesFolder();
    if (source.isEmpty() || destination.isEmpty())
        return false;
    // The folder's content, recursively; links are not followed, so a link
    // in the resources never copies something from elsewhere.
    QDirIterator it(source, QDir::Files | QDir::NoDotAndDotDot | QDir::Dirs | QDir::Hidden,
                    QDirIterator::Subdirectories);
    const QDir sourceDir(source);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        const QString target = QDir(destination).filePath(sourceDir.relativeFilePath(path));
        QString problem;
        if (info.isDir()) {
            if (!QDir().mkpath(target))
                problem = QStringLiteral("cannot create the folder %1").arg(target);
        } else {
            const QFileInfo existing(target);
            if (!overwriteNewer && existing.exists() && existing.lastModified() > info.lastModified())
                continue;
            gestureCopyFile(path, target, &problem);
        }
        if (!problem.isEmpty()) {
            ErrorDomain::setError(error, "Unable to copy gesture data from %@ -> %@, %@", source, destination, problem);
            return false;
        }
    }
    return true;
}

bool GestureLoader::iterateGestureFilesIn(const QString &folder, plat::ErrorPtr *error, const FileVisitor &visitor)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        ErrorDomain::setError(error, "Cannot list the folder %@", folder);
        return false;
    }
    plat::ErrorPtr running;
    bool result = true;
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!info.exists() || info.isDir() || info.suffix() != QLatin1String("json"))
            continue;
        if (!visitor(info.absoluteFilePath(), &running)) {
            result = false;
            break;
        }
    }
    if (error && running)
        *error = running;
    return result;
}

bool GestureLoader::loadAndCountGesturesFrom(const QString &folder, std::vector<GesturePtr> &into,
                                             plat::ErrorPtr *error)
{
    if (!QDir(folder).exists()) {
        ErrorDomain::setError(error, "Cannot list the folder %@", folder);
        return false;
    }
    iterateGestureFilesIn(folder, error, [&into](const QString &path, plat::ErrorPtr *running) {
        if (GesturePtr gesture = Gesture::gestureFromFile(path, running)) {
            QLXLogInArea(kLoggingGestures, kQLXLogFlagInfo, kQLXLogAsync, "Added %@ with %lu movements",
                         QFileInfo(path).fileName(), static_cast<unsigned long>(gesture->maximumNumberOfTouches()));
            into.push_back(std::move(gesture));
        }
        return true;
    });
    return true;
}

bool GestureLoader::syncGestures()
{
    const QString folder = builtInUserGesturesFolder();
    QDir().mkpath(folder);
    QLXLogInArea(kLoggingGestures, kQLXLogFlagInfo, kQLXLogAsync, "Loading gestures from: %@", folder);

    int count = 0;
    plat::ErrorPtr error;
    if (!iterateGestureFilesIn(folder, &error, [&count](const QString &, plat::ErrorPtr *) {
            ++count;
            return true;
        })) {
        QLXLogInArea(kLoggingGestures, kQLXLogFlagError, kQLXLogAsync,
                     "Can't find the number of gesture files in %@. %@", folder,
                     error ? error->description() : QString());
        return false;
    }
    if (count == 0) {
        QLXLogInArea(kLoggingGestures, kQLXLogFlagInfo, kQLXLogAsync, "No gestures found in %@. Copying them in again",
                     folder);
        plat::ErrorPtr copyError;
        if (!copyLatestAppGesturesToUserFolderOverwriteNewer(false, &copyError))
            QLXLogInArea(kLoggingGestures, kQLXLogFlagError, kQLXLogAsync, "Error copying gestures: %@",
                         copyError ? copyError->description() : QStringLiteral("no gesture folders"));
    }

    // Read the files first, then file them under the lock.
    std::vector<GesturePtr> read;
    plat::ErrorPtr readError;
    const bool result = iterateGestureFilesIn(folder, &readError,
                                              [&read](const QString &path, plat::ErrorPtr *running) {
                                                  if (GesturePtr gesture = Gesture::gestureFromFile(path, running))
                                                      read.push_back(std::move(gesture));
                                                  return true;
                                              });
    bool added = false;
    {
        std::lock_guard lock(m_gesturesMutex);
        for (GesturePtr &gesture : read) {
            const bool known = std::any_of(m_gestures.begin(), m_gestures.end(),
                                           [&gesture](const GesturePtr &g) { return g->isEqual(gesture.get()); });
            if (known)
                continue;
            QLXLogInArea(kLoggingGestures, kQLXLogFlagInfo, kQLXLogAsync, "Added %@ with %li movements",
                         gesture->baseName(), static_cast<long>(gesture->items().size()));
            m_gestures.push_back(std::move(gesture));
            added = true;
        }
    }
    (void)added;
    return result;
}

std::vector<GesturePtr> GestureLoader::gesturesCopy() const
{
    std::lock_guard lock(m_gesturesMutex);
    return m_gestures;
}

QVariant GestureLoader::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kGesturesCopyKey) {
        QVariantList list;
        for (const GesturePtr &gesture : gesturesCopy())
            list.append(QVariant::fromValue(std::static_pointer_cast<plat::Observable>(gesture)));
        return list;
    }
    return plat::Observable::valueForKey(key, error);
}

GesturePtr GestureLoader::findGestureWithName(const QString &name, int touches) const
{
    const QString wanted = name.toLower();
    std::lock_guard lock(m_gesturesMutex);
    for (const GesturePtr &gesture : m_gestures) {
        if (gesture->baseName().toLower() == wanted && gesture->maximumNumberOfTouches() == touches)
            return gesture;
    }
    return nullptr;
}

void GestureLoader::addGesture(const GesturePtr &gesture)
{
    if (!gesture)
        return;
    {
        std::lock_guard lock(m_gesturesMutex);
        if (std::any_of(m_gestures.begin(), m_gestures.end(),
                        [&gesture](const GesturePtr &g) { return g->isEqual(gesture.get()); }))
            return;
    }
    willChange(kGesturesCopyKey);
    {
        std::lock_guard lock(m_gesturesMutex);
        m_gestures.push_back(gesture);
    }
    didChange(kGesturesCopyKey);
}

bool GestureLoader::saveGesture(const GesturePtr &gesture, bool immediate, plat::ErrorPtr *error)
{
    if (!gesture) {
        ErrorDomain::setError(error, kErrorNilArgument);
        return false;
    }
    if (!immediate) {
        addGestureToSaveQueue(gesture);
        return true;
    }
    return gesture->saveTo(builtInUserGesturesFolder(), error);
}

bool GestureLoader::saveGesture(const GesturePtr &gesture, plat::ErrorPtr *error)
{
    return saveGesture(gesture, true, error);
}

bool GestureLoader::saveGestures(const std::vector<GesturePtr> &gestures, plat::ErrorPtr *error)
{
    willChange(kGesturesCopyKey);
    bool result = true;
    for (const GesturePtr &gesture : gestures) {
        if (!saveGesture(gesture, true, error)) {
            result = false;
            break;
        }
    }
    didChange(kGesturesCopyKey);
    return result;
}

bool GestureLoader::deleteGestures(const std::vector<GesturePtr> &gestures, plat::ErrorPtr *)
{
    willChange(kGesturesCopyKey);
    {
        std::lock_guard lock(m_gesturesMutex);
        for (const GesturePtr &gesture : gestures)
            m_gestures.erase(std::remove(m_gestures.begin(), m_gestures.end(), gesture), m_gestures.end());
    }
    {
        // A deleted gesture that still waits for its delayed save must not
        // come back as a file.
        std::lock_guard lock(m_saveQueueMutex);
        for (const GesturePtr &gesture : gestures)
            m_gestureSaveQueue.erase(std::remove(m_gestureSaveQueue.begin(), m_gestureSaveQueue.end(), gesture),
                                     m_gestureSaveQueue.end());
    }
    for (const GesturePtr &gesture : gestures) {
        if (gesture)
            gesture->deleteFromDisk(nullptr);
    }
    didChange(kGesturesCopyKey);
    return true;
}

GesturePtr GestureLoader::createNewGestureWithBasename(const QString &baseName, const QVariantList &movementData,
                                                       plat::ErrorPtr *error)
{
    if (!Gesture::isSafeBaseName(baseName)) {
        ErrorDomain::setError(error, "The name contains invalid characters");
        return nullptr;
    }
    GesturePtr gesture = Gesture::gestureFromRecordedData(movementData, baseName, error);
    if (!gesture)
        return nullptr;
    const QString picked = pickNextAvailableBasename(baseName, gesture->maximumNumberOfTouches());
    if (!gesture->setBaseName(picked, false, error))
        return nullptr;
    saveGesture(gesture, false, nullptr);
    willChange(kGesturesCopyKey);
    {
        std::lock_guard lock(m_gesturesMutex);
        m_gestures.push_back(gesture);
    }
    didChange(kGesturesCopyKey);
    return gesture;
}

bool GestureLoader::isNameAvailable(const QString &baseName, int numberOfTouches) const
{
    if (!Gesture::isSafeBaseName(baseName))
        return false;
    return !QFileInfo::exists(
        QDir(builtInUserGesturesFolder()).filePath(Gesture::filenameForBasename(baseName, numberOfTouches)));
}

QString GestureLoader::pickNextAvailableBasename(const QString &baseName, int numberOfTouches) const
{
    if (!Gesture::isSafeBaseName(baseName) || isNameAvailable(baseName, numberOfTouches))
        return baseName;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 #%2").arg(baseName).arg(n);
        if (isNameAvailable(candidate, numberOfTouches))
            return candidate;
    }
}
