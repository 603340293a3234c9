#pragma once
// The loading of an asset's values ("duration", "naturalSize", "tracks") on a
// worker queue, with a status per key that the asset manager polls while it
// waits for a file. Each key is checked by a probe, which reads the value from
// the opened movie (the default) or is given by a test.
//
// Threads: the statuses are guarded by m_mutex (a leaf lock: the probe runs
// without it). Any thread may ask for a status; the probes run one after the
// other on the queue given to load().
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <mutex>

class Asset;

class QLXSHAREDEDITING_EXPORT AssetValueLoading : public std::enable_shared_from_this<AssetValueLoading>
{
public:
    enum class Status { Unknown, Loading, Loaded, Failed };
    static const QString kDurationKey; // "duration"
    static const QString kNaturalSizeKey; // "naturalSize"
    static const QString kTracksKey; // "tracks"

    // Reads one value of the asset; false with *error when it cannot.
    using Probe = std::function<bool(const Asset &asset, const QString &key, plat::ErrorPtr *error)>;
    // The probe of opened movies: a known duration, picture sizes for every
    // video track, tracks read.
    static bool defaultProbe(const Asset &asset, const QString &key, plat::ErrorPtr *error);

    // Marks the keys as loading and probes them on `queue`, one after the
    // other; the asset is held weakly (a freed asset leaves them loading).
    // `finished` (if any) then runs on that queue, told whether every key
    // loaded; not when the asset or this object went first.
    using Finished = std::function<void(bool allLoaded)>;
    void load(const std::shared_ptr<Asset> &asset, const QStringList &keys, const Probe &probe,
              const plat::DispatchQueuePtr &queue, Finished finished = {});
    // The key's status; a failed key's error goes to *error.
    Status statusOfValueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const;

private:
    struct KeyState
    {
        Status status = Status::Unknown;
        plat::ErrorPtr error;
    };
    mutable std::mutex m_mutex;
    QMap<QString, KeyState> m_states;
};

using AssetValueLoadingPtr = std::shared_ptr<AssetValueLoading>;
