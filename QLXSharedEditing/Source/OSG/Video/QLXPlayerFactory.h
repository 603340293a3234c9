#pragma once
// The process-wide pool of per-segment video players. A player given back
// by a scene item stays available and is handed to the next segment it is
// compatible with; players available for more than 5 seconds are freed by
// the next checkAndExpireUnusedPlayers() (the scene's synchronisation).
// A player is in use (its segment held weakly), available (with the time it
// was given back) or gone; never in both tables, never handed out twice.
//
// Threads: any thread. m_mutex guards both tables and is a leaf lock: the
// players are only ever called outside it (freeing a player waits for its
// queues). Taking an available player checks compatibility outside the lock
// and then claims the player under it, so two callers never get the same one.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Video/AVFPlayer.h"

#include "Platform/Media/MediaAsset.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class BasicSegment;

class QLXSHAREDEDITING_EXPORT QLXPlayerFactory
{
public:
    static constexpr double kExpirySeconds = 5.0;
    static const QString kNoSegmentException; // "NoSegment"
    static const QString kNotVisualTrackException; // "NotVisualTrack"
    static const QString kNoVideoTrackException; // "NoVideoTrack"

    // Seconds on any fixed origin (the wall clock unless a test sets one).
    using Clock = std::function<double()>;
    // Makes a player for a segment's video track (the segment video player
    // unless a test sets another).
    using PlayerMaker = std::function<AVFPlayerPtr(const std::shared_ptr<BasicSegment> &segment,
                                                   const plat::MediaAssetTrackPtr &track, plat::ErrorPtr *error)>;

    // The shared factory, made on first use and kept for the whole run.
    static QLXPlayerFactory &defaultFactory();

    QLXPlayerFactory();
    ~QLXPlayerFactory();
    QLXPlayerFactory(const QLXPlayerFactory &) = delete;
    QLXPlayerFactory &operator=(const QLXPlayerFactory &) = delete;

    // An available compatible player, switched to the segment, or a new one;
    // null (error filled by the player's maker) when none can be made, null
    // without an error for a segment without video track kind.
    AVFPlayerPtr playerForSegment(const std::shared_ptr<BasicSegment> &segment, plat::ErrorPtr *error = nullptr);
    AVFPlayerPtr constructPlayerForSegment(const std::shared_ptr<BasicSegment> &segment,
                                           plat::ErrorPtr *error = nullptr);
    AVFPlayerPtr constructSegmentPlayerFromTrack(const plat::MediaAssetTrackPtr &track,
                                                 const std::shared_ptr<BasicSegment> &segment,
                                                 plat::ErrorPtr *error = nullptr);
    void registerPlayer(const AVFPlayerPtr &player, const std::shared_ptr<BasicSegment> &segment);
    AVFPlayerPtr findAvailablePlayerInCacheFor(const std::shared_ptr<BasicSegment> &segment) const;
    AVFPlayerPtr findInUsePlayerInCacheFor(const std::shared_ptr<BasicSegment> &segment) const;
    void returnPlayerToFactory(const AVFPlayerPtr &player, bool expire);
    void checkAndExpireUnusedPlayers();
    void expirePlayers(const std::vector<AVFPlayerPtr> &players);
    void expireAllPlayersFor(const std::vector<std::shared_ptr<BasicSegment>> &segments);
    void finishedEncodingOnAllPlayers();

    // Snapshots of the tables, in their order.
    std::vector<std::pair<AVFPlayerPtr, std::weak_ptr<BasicSegment>>> inUsePlayers() const;
    std::vector<std::pair<AVFPlayerPtr, double>> availablePlayers() const;

    void setClock(Clock clock);
    void setPlayerMaker(PlayerMaker maker);

private:
    enum class Table { InUse, Available };
    std::vector<AVFPlayerPtr> playersIn(Table table) const;
    AVFPlayerPtr firstCompatible(Table table, const std::shared_ptr<BasicSegment> &segment) const;
    double now() const;
    static void freePlayers(const std::vector<AVFPlayerPtr> &players);

    mutable std::mutex m_mutex; // leaf
    std::vector<std::pair<AVFPlayerPtr, std::weak_ptr<BasicSegment>>> m_inUsePlayers; // m_mutex
    std::vector<std::pair<AVFPlayerPtr, double>> m_availablePlayers; // m_mutex
    Clock m_clock; // m_mutex
    PlayerMaker m_maker; // m_mutex
};
