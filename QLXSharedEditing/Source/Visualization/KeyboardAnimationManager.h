#pragma once
// Rebuilds, from the key events of a recording's input record, the strings a
// key-press overlay shows and the overlay's opacity over time, and answers
// them frame by frame: keypressesForTime() gives the string typed up to a
// time (shown from its own time until the next string, and for less than
// the pause P = clearStringAfterInactivityPeriod after the last one);
// opacityAnimationKeyframes() is 0 before the first string, 1 while strings
// show, and fades over 1 s once a string has shown for P / 2 unchanged.
//
// Strings are filed by whole second ("buckets"), so a query looks at about
// 2 P + 1 buckets whatever the length of the recording. Times are seconds
// since the start of the recording.
//
// Rebuilds run on a background queue, one at a time; a new request cancels
// the running one and waits for it to stop. Until a rebuild completes
// (orderedStringBucketKeys() null) queries answer nothing. Display options
// (KeypressDisplayOptions: ignore duplicates, single key) change the
// strings, so each distinct set gets a derived manager, built at once and
// kept for the manager's life; options that change nothing give the manager
// itself.
//
// Threads and locks: the buckets live on the serial queue
// "com.qlx.v3.keypresses" (a Serializer: filing and searching run there,
// synchronously); the published key list, the curve and the derived-manager
// map are guarded by m_propertyMutex, a leaf lock; the rebuild queue is a
// serial dispatch queue "com.qlx.v3.keypresses.rebuild". A rebuild holds the
// serializer while it feeds the builder; the curve is filled privately and
// published whole when the rebuild ends. reconstructKeypressStrings() waits
// for a running rebuild: never call it from the serializer or the rebuild
// queue.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Visualization/KeypressStringConstuctor.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KeyframeContainerImpl;
class Serializer;
namespace plat {
class DispatchQueue;
}

// The display options of a key-press overlay (the key-press segment).
class QLXSHAREDEDITING_EXPORT KeypressDisplayOptions
{
public:
    virtual ~KeypressDisplayOptions();
    virtual bool ignoreDuplicates() const = 0;
    virtual bool restrictToSingleChar() const = 0;
    // {"ignoreDuplicates": bool, "restrictToSingleChar": bool}
    virtual QVariantMap options() const;
};

class QLXSHAREDEDITING_EXPORT KeyboardAnimationManager : public std::enable_shared_from_this<KeyboardAnimationManager>
{
public:
    static const QString kSerializerName; // "com.qlx.v3.keypresses"
    static constexpr double kFadeDurationSeconds = 1.0;
    using Bucket = std::map<double, QString>; // exact time → string
    using BucketKeys = std::vector<std::int64_t>;

    // A manager whose first rebuild is already queued.
    static std::shared_ptr<KeyboardAnimationManager> managerWithMetadata(
        MetadataRecorderPtr metadata, std::shared_ptr<const KeypressDisplayOptions> options = nullptr);
    ~KeyboardAnimationManager();

    void reconstructKeypressStrings();
    void reloadKeypressData() { reconstructKeypressStrings(); }
    // The rebuild itself; `cancelled` (may be null) is polled after each event.
    void performActualReconstruction(const std::atomic<bool> *cancelled);

    // The string shown at the time, or a null string; its time through
    // timeOfLastKeypress (-1 when there is none; untouched while not ready).
    QString keypressesForTime(const plat::MediaTime &time, double *timeOfLastKeypress = nullptr);

    std::shared_ptr<KeyboardAnimationManager> managerForOptions(
        const std::shared_ptr<const KeypressDisplayOptions> &options);
    std::shared_ptr<KeyboardAnimationManager> createDerivedManagerUsingOptions(
        const std::shared_ptr<const KeypressDisplayOptions> &options);
    static QString createDerivedKPManageKey(const KeypressDisplayOptions &options);

    // Bucket queries (on the serializer).
    Bucket bucketForTime(double seconds);
    QString nextStringAfterKey(double seconds, double *nextStringTime);
    std::optional<Bucket> nextBucketAfter(double seconds, double *timeOfBucket);
    static QString findStringAfterTime(double seconds, const Bucket &bucket, double *timeOfNextString);

    static bool includeKeyEventInKeypressData(const MetadataRecorderEvent &event);
    std::vector<MetadataRecorderEventPtr> sortedKeypressesOnly() const;

    // The user's double-click interval (the desktop's setting when a GUI
    // application runs, else 0.457 s), limited to 0.2 … 0.75 s.
    static double doubleClickInterval();
    static double clampDoubleClickInterval(std::optional<double> seconds);

    int maximumStringLength() const { return m_maximumStringLength.load(); }
    // A different value rebuilds the strings.
    void setMaximumStringLength(int length);
    double clearStringAfterInactivityPeriod() const { return m_clearStringAfterInactivityPeriod; }
    std::shared_ptr<KeyframeContainerImpl> opacityAnimationKeyframes() const;
    std::shared_ptr<const BucketKeys> orderedStringBucketKeys() const;
    const MetadataRecorderPtr &metadata() const { return m_metadata; }
    const std::shared_ptr<const KeypressDisplayOptions> &associatedOptions() const { return m_associatedOptions; }
    // Waits until queued rebuilds have run (for tests and shutdown).
    void waitUntilRebuildsFinish();

private:
    KeyboardAnimationManager(MetadataRecorderPtr metadata, std::shared_ptr<const KeypressDisplayOptions> options);
    void addOpacityFullKeyFrameAtTime(KeyframeContainerImpl &curve, double seconds) const;
    void addFadeOutKeyframes(KeyframeContainerImpl &curve) const;
    Bucket *bucketForTimeOnQueue(double seconds);

    const MetadataRecorderPtr m_metadata;
    const std::shared_ptr<const KeypressDisplayOptions> m_associatedOptions;
    const double m_clearStringAfterInactivityPeriod = 2.0;
    std::atomic<int> m_maximumStringLength {0};
    const std::shared_ptr<Serializer> m_serializer;
    const std::shared_ptr<plat::DispatchQueue> m_rebuildQueue;

    // Owned by the serializer's queue.
    std::map<std::int64_t, Bucket> m_stringBuckets;

    mutable std::mutex m_propertyMutex; // guards the fields below; a leaf lock
    std::shared_ptr<const BucketKeys> m_orderedStringBucketKeys;
    std::shared_ptr<KeyframeContainerImpl> m_opacityAnimationKeyframes;
    std::shared_ptr<std::atomic<bool>> m_currentCancel;
    // Options key → derived manager; null stands for this manager itself.
    QHash<QString, std::shared_ptr<KeyboardAnimationManager>> m_derivedManagers;
};
