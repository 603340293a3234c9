#pragma once
// The process-wide keeper of the touch gestures gesture segments can show.
//
// Folders. The application's ready-made gestures are the resource folder
// "Gestures" of the bundle (Platform/Bundle). The user's gestures live in
// "<application support>/BuiltInGestures" ("$XDG_DATA_HOME/Vortiq Kelvane/
// BuiltInGestures"; the last name can be replaced for the whole process by
// setCustomBuiltInLocations(), for tests). On first use the loader creates
// the user's folder, copies the ready-made files into it when it holds no
// gesture file at all (in-process, never over a newer file of the user's),
// and loads every "*.json" file found there.
//
// Saving. saveGesture(g, false) queues a delayed save: a timer on the
// default global queue fires at once and then every second while gestures
// wait, saves them and suspends itself when nothing waits any more. A
// gesture waits only once however often it is queued (by identity).
//
// Observation: adding, creating, saving a list of and deleting gestures
// announce "gesturesCopy".
//
// Threads and locks: the gesture list is guarded by m_gesturesMutex, the
// save set and the timer state by m_saveQueueMutex; both are leaf locks,
// never held together, never across disk work, a save, or a change
// announcement (observers may call back into the loader). The singleton
// pointer is made and cleared under a process-wide leaf mutex; the folder is
// then loaded once, outside it (later callers wait for that load).
// Each save locks its gesture (Gesture.h).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Gestures/Gesture.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {
class DispatchTimerSource;
}

class QLXSHAREDEDITING_EXPORT GestureLoader : public plat::Observable,
                                              public std::enable_shared_from_this<GestureLoader>
{
public:
    static const QString kGesturesCopyKey; // "gesturesCopy"
    static const QString kAppGesturesResource; // "Gestures"
    static const QString kDefaultBuiltInFolderName; // "BuiltInGestures"

    using FileVisitor = std::function<bool(const QString &path, plat::ErrorPtr *error)>;

    // The single loader, made (and so loaded) on first call.
    static std::shared_ptr<GestureLoader> gestureLoader();
    // Saves what waits, drops the singleton; the next call makes a new one.
    static void clearLoaderSingleton();
    // Replaces the name "BuiltInGestures" (empty restores it). A name that
    // is not a single folder name (separators, "." or "..") is refused and
    // changes nothing.
    static bool setCustomBuiltInLocations(const QString &folderName);
    static void resetCustomLocationsAndClearOutSingleton();
    static QString builtInUserGesturesFolder();
    // The application support folder, with the subfolder when given; empty
    // when no such folder is known.
    static QString userBasedGestureFolder(const QString &subfolder = QString());

    // Use gestureLoader(); a loader made directly has loaded nothing yet.
    GestureLoader();
    ~GestureLoader() override;

    void cleanUp();
    void addGestureToSaveQueue(const GesturePtr &gesture);
    void saveQueuedGuesturesAndDrainTheQueue();
    QString appGesturesFolder() const;
    bool copyLatestAppGesturesToUserFolderOverwriteNewer(bool overwriteNewer, plat::ErrorPtr *error = nullptr);
    bool syncGestures();
    static bool iterateGestureFilesIn(const QString &folder, plat::ErrorPtr *error, const FileVisitor &visitor);
    static bool loadAndCountGesturesFrom(const QString &folder, std::vector<GesturePtr> &into,
                                         plat::ErrorPtr *error = nullptr);

    // A snapshot of the list, taken under its lock.
    std::vector<GesturePtr> gesturesCopy() const;
    GesturePtr findGestureWithName(const QString &name, int touches) const;
    void addGesture(const GesturePtr &gesture);

    bool saveGestures(const std::vector<GesturePtr> &gestures, plat::ErrorPtr *error = nullptr);
    bool saveGesture(const GesturePtr &gesture, bool immediate, plat::ErrorPtr *error = nullptr);
    bool saveGesture(const GesturePtr &gesture, plat::ErrorPtr *error = nullptr);
    bool deleteGestures(const std::vector<GesturePtr> &gestures, plat::ErrorPtr *error = nullptr);
    GesturePtr createNewGestureWithBasename(const QString &baseName, const QVariantList &movementData,
                                            plat::ErrorPtr *error = nullptr);
    QString pickNextAvailableBasename(const QString &baseName, int numberOfTouches) const;
    bool isNameAvailable(const QString &baseName, int numberOfTouches) const;

    // Whether the delayed-save timer is running (it stops when nothing waits).
    bool isSaveTimerRunning() const;

    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;

private:
    void saveTimerFired();

    std::once_flag m_loadOnce; // the first caller loads the folder; the others wait for it

    mutable std::mutex m_gesturesMutex; // guards m_gestures
    std::vector<GesturePtr> m_gestures;

    mutable std::mutex m_saveQueueMutex; // guards the three fields below
    std::shared_ptr<plat::DispatchTimerSource> m_gestureSaveTimer;
    bool m_saveTimerRunning = false;
    std::vector<GesturePtr> m_gestureSaveQueue;
};
