#include "Platform/Media/Playback/Player.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Media/Playback/AudioFeedPrivate.h"
#include "Platform/Media/Playback/PlaybackClockPrivate.h"
#include "Platform/Media/Playback/PlaybackTimePrivate.h"
#include "Platform/Media/Playback/PlayerItemVideoOutput.h"
#include "Platform/Media/Playback/VideoFeedPrivate.h"

#include <algorithm>
#include <cmath>

namespace plat {

using playback::fromNanoseconds;
using playback::toNanoseconds;

struct Player::ObserverRecord
{
    std::int64_t intervalNs = 0;
    TimeObserver observer;
    std::weak_ptr<Player> player;
    std::atomic<bool> removed {false};
    MediaTime lastReported = MediaTime::invalid(); // main queue only
};

struct Player::State
{
    PlayerItemPtr item;
    bool hasSound = false;
    float rate = 0;
    int direction = 1;
    Status status = Status::Unknown;
    ErrorPtr error;

    playback::AnchorCell hostAnchor; // written with m_mutex held
    playback::AnchorCell heard; // written by the audio callback only
    std::uint64_t soundGeneration = 0; // non-zero while the sound drives the time
    std::int64_t soundStartNs = 0;
    double soundRate = 1; // the rate the sound was rendered for
    std::uint64_t primedSoundGeneration = 0; // prerolled at soundStartNs and soundRate, not playing yet
    playback::ForwardOnlyTime soundTimeHandedOut; // the current times of the sound that drives the time
    std::unique_ptr<playback::AudioFeed> audio;
    QByteArray sinkName;
    bool soundUnavailable = false;

    std::uint64_t seekGeneration = 0;
    std::vector<Completion> seekCompletions;

    Completion preroll;
    std::uint64_t prerollSoundGeneration = 0;

    std::uint64_t endToken = 0;
    std::vector<std::weak_ptr<ObserverRecord>> observers;

    // The clock followed while playing, and the mapping of its time onto
    // this player's (source: this item's times; target: the clock's).
    std::shared_ptr<Player> clock;
    playback::Placement clockPlacement;
};

namespace {

// Rates the sound plays at (stretched with its pitch kept); at others
// (backwards, a standstill, faster or slower than these) it is silent and
// the host clock drives the time.
bool soundsAtRate(float rate) { return rate >= Player::kMinSoundRate && rate <= Player::kMaxSoundRate; }

bool compositionHasSound(const CompositionPtr &composition)
{
    if (!composition)
        return false;
    for (const auto &track : composition->tracks())
        if (track->mediaType() == MediaAssetTrack::MediaType::Audio && !track->segments().empty())
            return true;
    return false;
}

std::int64_t endOf(const PlayerItemPtr &item) { return item ? toNanoseconds(item->effectiveEndTime()) : 0; }

} // namespace

std::shared_ptr<Player> Player::player() { return std::make_shared<Player>(ConstructionKey()); }

std::shared_ptr<Player> Player::playerWithPlayerItem(PlayerItemPtr item)
{
    auto made = player();
    made->replaceCurrentItem(std::move(item));
    return made;
}

Player::Player(ConstructionKey)
    : m(std::make_unique<State>())
{}

Player::~Player()
{
    PlayerItemPtr item;
    std::unique_ptr<playback::AudioFeed> audio;
    {
        std::lock_guard lock(m_mutex);
        item = std::move(m->item);
        audio = std::move(m->audio);
    }
    if (item) {
        item->videoFeed().setFirstFrameListener({});
        item->videoFeed().setFilledListener({});
        item->videoFeed().halt();
        item->detachPlayer(this);
    }
    audio.reset(); // stops the output before the anchors it writes go
}

Player::Status Player::status() const
{
    std::lock_guard lock(m_mutex);
    return m->status;
}

ErrorPtr Player::error() const
{
    std::lock_guard lock(m_mutex);
    return m->error;
}

PlayerItemPtr Player::currentItem() const
{
    std::lock_guard lock(m_mutex);
    return m->item;
}

void Player::wireItemLocked()
{
    PlayerItem &item = *m->item;
    std::weak_ptr<Player> weakSelf = weak_from_this();
    // Heard on the main queue: the last reference to a player (and so to its
    // item and feed) is never dropped on the feed's own thread.
    item.videoFeed().setFirstFrameListener([weakSelf](std::uint64_t generation) {
        DispatchQueue::main()->async([weakSelf, generation] {
            if (auto self = weakSelf.lock())
                self->seekPrimed(generation);
        });
    });
    item.videoFeed().setFilledListener([weakSelf](std::uint64_t) {
        DispatchQueue::main()->async([weakSelf] {
            if (auto self = weakSelf.lock())
                self->prerollProgress();
        });
    });
    m->hasSound = compositionHasSound(item.composition());
    m->status = item.status() == PlayerItem::Status::Failed ? Status::Failed : Status::ReadyToPlay;
    m->error = item.error();
    if (m->status == Status::ReadyToPlay) {
        m->seekGeneration = item.videoFeed().restart(0, 1);
        for (const auto &output : item.outputs())
            output->notifySequenceFlushed();
    }
}

void Player::replaceCurrentItem(PlayerItemPtr item)
{
    std::vector<Completion> cancelled;
    PlayerItemPtr old;
    {
        std::lock_guard lock(m_mutex);
        old = std::move(m->item);
        takePrerollLocked(cancelled);
        for (auto &completion : m->seekCompletions)
            cancelled.push_back(std::move(completion));
        m->seekCompletions.clear();
        stopSoundLocked();
        m->primedSoundGeneration = 0;
        m->item = std::move(item);
        m->rate = 0;
        m->direction = 1;
        setAnchorLocked(0, 0);
        if (m->item) {
            m->item->attachPlayer(shared_from_this());
            wireItemLocked();
        } else {
            m->status = Status::Unknown;
            m->error.reset();
            m->hasSound = false;
        }
        ++m->endToken;
    }
    if (old && old != currentItem()) {
        old->videoFeed().setFirstFrameListener({});
        old->videoFeed().setFilledListener({});
        old->videoFeed().halt();
        old->detachPlayer(this);
    }
    callOnMain(std::move(cancelled), false);
    fireObserversSoon();
}

float Player::rate() const
{
    std::lock_guard lock(m_mutex);
    return m->rate;
}

std::int64_t Player::nowNsLocked(HostClock::Ticks host, HostClock::Ticks readAt) const
{
    std::int64_t t;
    if (m->clock && m->rate != 0) {
        // The clock's mutex inside this one (see Threads in Player.h).
        t = m->clockPlacement.toSource(m->clock->nowNs(host, readAt));
    } else if (m->soundGeneration != 0) {
        const playback::ClockAnchor anchor = m->heard.load();
        t = anchor.tag == m->soundGeneration ? std::max(m->soundStartNs, playback::extrapolate(anchor, host, readAt))
                                             : m->soundStartNs;
    } else {
        t = playback::extrapolate(m->hostAnchor.load(), host);
    }
    // Forward play stops at the end time: until the end check runs, the time
    // waits there rather than run past it. Seeks may go past it.
    const std::int64_t whole = m->item ? toNanoseconds(m->item->duration()) : 0;
    if (m->rate > 0)
        t = std::min(t, endOf(m->item));
    return std::clamp<std::int64_t>(t, 0, std::max<std::int64_t>(0, whole));
}

std::int64_t Player::nowNs(HostClock::Ticks host, HostClock::Ticks readAt) const
{
    std::lock_guard lock(m_mutex);
    return nowNsLocked(host, readAt);
}

bool Player::followClock(std::shared_ptr<Player> clock, const MediaTimeRange &clockRange,
                         const MediaTimeRange &itemRange)
{
    playback::Placement placement;
    if (clock) {
        if (clock.get() == this || clock->followedClock() || !clockRange.isValid() || !itemRange.isValid()
            || !clockRange.start().isNumeric() || !clockRange.duration().isNumeric() || !itemRange.start().isNumeric()
            || !itemRange.duration().isNumeric() || clockRange.duration() <= MediaTime::zero()
            || itemRange.duration() <= MediaTime::zero())
            return false;
        placement = playback::Placement::of(itemRange, clockRange);
    }
    std::shared_ptr<Player> previous;
    {
        std::lock_guard lock(m_mutex);
        const std::int64_t t = nowNsLocked(HostClock::now());
        previous = std::move(m->clock);
        m->clock = std::move(clock);
        m->clockPlacement = placement;
        // Left while playing: the own clock goes on from the time reached
        // (unless this player's sound drives it).
        if (!m->clock && previous && m->soundGeneration == 0)
            setAnchorLocked(t, m->rate);
        if (m->rate != 0)
            scheduleEndCheckLocked();
    }
    previous.reset(); // outside the mutex: it may be the clock's last reference
    return true;
}

std::shared_ptr<Player> Player::followedClock() const
{
    std::lock_guard lock(m_mutex);
    return m->clock;
}

MediaTime Player::currentTime() const
{
    std::lock_guard lock(m_mutex);
    std::int64_t t = nowNsLocked(HostClock::now());
    // While sound drives the time forwards, the current time never goes back.
    if (!m->clock && m->soundGeneration != 0 && m->rate > 0)
        t = m->soundTimeHandedOut.pass(m->soundGeneration, t);
    return fromNanoseconds(t);
}

MediaTime Player::itemTimeForHostTime(HostClock::Ticks hostTime) const
{
    std::lock_guard lock(m_mutex);
    if (!m->item)
        return MediaTime::invalid();
    return fromNanoseconds(nowNsLocked(hostTime));
}

MediaTime Player::itemTimeForDisplayAtHostTime(HostClock::Ticks hostTime) const
{
    std::lock_guard lock(m_mutex);
    if (!m->item)
        return MediaTime::invalid();
    // A refresh to come: the sound rendered until then plays then.
    const std::int64_t t = nowNsLocked(hostTime, std::min(hostTime, HostClock::now()));
    if (m->rate > 0) {
        playback::VideoFeed &feed = m->item->videoFeed();
        feed.noteClock(t, feed.generation());
    }
    return fromNanoseconds(t);
}

void Player::setAnchorLocked(std::int64_t itemNs, double rate)
{
    playback::ClockAnchor anchor;
    anchor.host = HostClock::now();
    anchor.itemNs = itemNs;
    anchor.rate = rate;
    m->hostAnchor.store(anchor);
}

void Player::ensureSoundOutput()
{
    QByteArray sink;
    {
        std::lock_guard lock(m_mutex);
        if (!m->hasSound || m->soundUnavailable || m->audio)
            return;
        sink = m->sinkName;
    }
    // Opening the server's stream blocks: never with the player's mutex held.
    auto made = std::make_unique<playback::AudioFeed>(&m->heard, sink);
    std::weak_ptr<Player> weakSelf = weak_from_this();
    made->setPrimedListener([weakSelf](std::uint64_t) {
        DispatchQueue::main()->async([weakSelf] {
            if (auto self = weakSelf.lock())
                self->prerollProgress();
        });
    });
    ErrorPtr error;
    const bool opened = made->ensureOutput(&error);
    {
        std::lock_guard lock(m_mutex);
        if (!m->audio && opened) {
            m->audio = std::move(made);
        } else if (!opened) {
            m->soundUnavailable = true; // the host clock drives the time from now on
            m->error = error;
        }
    }
    made.reset(); // one made meanwhile by another caller goes here, outside the mutex
}

bool Player::startSoundLocked(std::int64_t itemNs, float rate)
{
    if (!soundsAtRate(rate) || !m->hasSound || m->soundUnavailable || !m->item || !m->audio)
        return false;
    if (m->primedSoundGeneration != 0 && m->soundStartNs == itemNs && m->soundRate == double(rate)) {
        m->soundGeneration = m->primedSoundGeneration;
    } else {
        m->soundGeneration = m->audio->restart(m->item->composition(), m->item->audioMix(), itemNs,
                                               toNanoseconds(m->item->duration()), rate);
        m->soundStartNs = itemNs;
        m->soundRate = rate;
    }
    m->primedSoundGeneration = 0;
    m->audio->setPlaying(true);
    setAnchorLocked(itemNs, 0); // read only once the sound stops driving the time
    return true;
}

void Player::stopSoundLocked()
{
    if (m->audio)
        m->audio->setPlaying(false);
    m->soundGeneration = 0;
}

void Player::setRate(float rate)
{
    if (!std::isfinite(rate))
        return;
    if (soundsAtRate(rate))
        ensureSoundOutput();
    std::vector<Completion> cancelled;
    {
        std::lock_guard lock(m_mutex);
        const float previous = m->rate;
        if (!m->item || m->status != Status::ReadyToPlay) {
            m->rate = rate;
            return;
        }
        const std::int64_t t = nowNsLocked(HostClock::now());
        m->rate = rate;
        // Paused, the feed keeps to its few pictures, unless a preroll
        // waits for its read-ahead.
        m->item->videoFeed().setReadsAhead(rate != 0 || m->preroll != nullptr);
        if (rate != 0)
            takePrerollLocked(cancelled);
        const int direction = rate < 0 ? -1 : 1;
        if (rate != 0 && direction != m->direction) {
            m->direction = direction;
            m->seekGeneration = m->item->videoFeed().restart(t, direction);
            for (const auto &output : m->item->outputs())
                output->notifySequenceFlushed();
        }
        const std::uint64_t primed = m->primedSoundGeneration;
        stopSoundLocked();
        m->primedSoundGeneration = primed;
        if (!startSoundLocked(t, rate))
            setAnchorLocked(t, rate);
        if (rate != 0 && previous == 0) {
            for (const auto &output : m->item->outputs())
                output->notifyMediaDataWillChange();
        }
        scheduleEndCheckLocked();
    }
    callOnMain(std::move(cancelled), false);
    fireObserversSoon();
}

void Player::seekToTime(const MediaTime &time, Completion completion)
{
    seekToTime(time, MediaTime::zero(), MediaTime::zero(), std::move(completion));
}

void Player::seekToTime(const MediaTime &time, const MediaTime &toleranceBefore, const MediaTime &toleranceAfter,
                        Completion completion)
{
    std::vector<Completion> replaced;
    bool immediate = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m->item || m->status != Status::ReadyToPlay || !time.isNumeric()) {
            replaced.push_back(std::move(completion));
        } else {
            takePrerollLocked(replaced);
            const std::int64_t t = std::clamp<std::int64_t>(toNanoseconds(time), 0, toNanoseconds(m->item->duration()));
            const std::int64_t before = toleranceBefore.isNumeric()
                                            ? std::max<std::int64_t>(0, toNanoseconds(toleranceBefore))
                                            : INT64_MAX / 4;
            const std::int64_t after = toleranceAfter.isNumeric()
                                           ? std::max<std::int64_t>(0, toNanoseconds(toleranceAfter))
                                           : INT64_MAX / 4;
            playback::VideoFeed &feed = m->item->videoFeed();
            if (!feed.hasVideo() || feed.hasFrameWithin(t - before, t + after, m->direction)) {
                immediate = true;
            } else {
                for (auto &older : m->seekCompletions)
                    replaced.push_back(std::move(older));
                m->seekCompletions.clear();
                m->seekGeneration = feed.restart(t, m->direction);
                if (completion)
                    m->seekCompletions.push_back(std::move(completion));
                for (const auto &output : m->item->outputs())
                    output->notifySequenceFlushed();
            }
            const bool sounding = m->soundGeneration != 0;
            stopSoundLocked();
            m->primedSoundGeneration = 0;
            if (!(sounding && startSoundLocked(t, m->rate)))
                setAnchorLocked(t, m->rate);
            scheduleEndCheckLocked();
        }
    }
    callOnMain(std::move(replaced), false);
    if (immediate)
        callOnMain({std::move(completion)}, true);
    fireObserversSoon();
}

void Player::seekPrimed(std::uint64_t generation)
{
    std::vector<Completion> done;
    PlayerItemPtr item;
    {
        std::lock_guard lock(m_mutex);
        item = m->item;
        if (generation == m->seekGeneration) {
            done = std::move(m->seekCompletions);
            m->seekCompletions.clear();
        }
    }
    if (item) {
        for (const auto &output : item->outputs())
            output->notifyMediaDataWillChange();
    }
    callOnMain(std::move(done), true);
    prerollProgress();
}

void Player::takePrerollLocked(std::vector<Completion> &calls)
{
    if (m->preroll)
        calls.push_back(std::move(m->preroll));
    m->preroll = nullptr;
    m->prerollSoundGeneration = 0;
}

void Player::prerollAtRate(float rate, Completion completion)
{
    if (soundsAtRate(rate))
        ensureSoundOutput();
    std::vector<Completion> replaced;
    {
        std::lock_guard lock(m_mutex);
        takePrerollLocked(replaced);
        if (!m->item || m->status != Status::ReadyToPlay || m->rate != 0 || rate == 0 || !std::isfinite(rate)) {
            replaced.push_back(std::move(completion));
        } else {
            m->preroll = std::move(completion);
            m->item->videoFeed().setReadsAhead(true);
            const std::int64_t t = nowNsLocked(HostClock::now());
            const int direction = rate < 0 ? -1 : 1;
            if (direction != m->direction) {
                m->direction = direction;
                m->seekGeneration = m->item->videoFeed().restart(t, direction);
                for (const auto &output : m->item->outputs())
                    output->notifySequenceFlushed();
            }
            if (soundsAtRate(rate) && m->hasSound && m->audio) {
                m->primedSoundGeneration = m->audio->restart(m->item->composition(), m->item->audioMix(), t,
                                                             toNanoseconds(m->item->duration()), rate);
                m->soundStartNs = t;
                m->soundRate = rate;
                m->prerollSoundGeneration = m->primedSoundGeneration;
            }
        }
    }
    callOnMain(std::move(replaced), false);
    prerollProgress();
}

void Player::prerollProgress()
{
    Completion done;
    {
        std::lock_guard lock(m_mutex);
        if (!m->preroll || !m->item)
            return;
        const playback::VideoFeed &feed = m->item->videoFeed();
        // Play starts with the read-ahead filled, not with one picture: a
        // worker starting from one picture races the clock while its
        // decoder's threads start up, and drops the first second's frames
        // on a busy machine.
        const bool pictures = !feed.hasVideo() || feed.isFilled();
        const bool sound = m->prerollSoundGeneration == 0
                           || (m->audio && m->audio->isPrimed(m->prerollSoundGeneration));
        if (!pictures || !sound)
            return;
        done = std::move(m->preroll);
        m->preroll = nullptr;
        m->prerollSoundGeneration = 0;
    }
    callOnMain({std::move(done)}, true);
}

void Player::cancelPendingPrerolls()
{
    std::vector<Completion> cancelled;
    {
        std::lock_guard lock(m_mutex);
        takePrerollLocked(cancelled);
    }
    callOnMain(std::move(cancelled), false);
}

void Player::setAudioOutputSinkName(const QByteArray &sinkName)
{
    std::lock_guard lock(m_mutex);
    if (m->audio)
        return; // the output is open already
    m->sinkName = sinkName;
}

void Player::itemAudioMixChanged(const PlayerItem &item)
{
    std::lock_guard lock(m_mutex);
    if (m->item.get() == &item && m->audio)
        m->audio->setAudioMix(item.audioMix());
}

void Player::scheduleEndCheckLocked()
{
    const std::uint64_t token = ++m->endToken;
    if (m->rate == 0 || !m->item)
        return;
    const std::int64_t t = nowNsLocked(HostClock::now());
    const std::int64_t target = m->rate > 0 ? endOf(m->item) : 0;
    const double remaining = std::abs(double(target - t)) / std::abs(double(m->rate));
    const auto delay = std::chrono::nanoseconds(std::max<std::int64_t>(1'000'000, std::int64_t(remaining)));
    std::weak_ptr<Player> weakSelf = weak_from_this();
    DispatchQueue::main()->after(delay, [weakSelf, token] {
        if (auto self = weakSelf.lock())
            self->endCheck(token);
    });
}

void Player::endCheck(std::uint64_t token)
{
    PlayerItemPtr ended;
    {
        std::lock_guard lock(m_mutex);
        if (token != m->endToken || m->rate == 0 || !m->item)
            return;
        const std::int64_t t = nowNsLocked(HostClock::now());
        const std::int64_t end = endOf(m->item);
        const bool reached = m->rate > 0 ? t >= end : t <= 0;
        if (!reached) {
            scheduleEndCheckLocked();
            return;
        }
        if (m->rate > 0)
            ended = m->item;
        stopSoundLocked();
        setAnchorLocked(m->rate > 0 ? end : 0, 0);
        m->rate = 0;
    }
    if (ended)
        NotificationCenter::defaultCenter().post(PlayerItem::kDidPlayToEndTimeNotification, NotificationObject(ended));
    fireObserversSoon();
}

Player::ObserverToken Player::addPeriodicTimeObserver(const MediaTime &interval, TimeObserver observer)
{
    auto record = std::make_shared<ObserverRecord>();
    record->intervalNs = std::max<std::int64_t>(1'000'000, toNanoseconds(interval));
    record->observer = std::move(observer);
    record->player = weak_from_this();
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m->observers, [](const std::weak_ptr<ObserverRecord> &r) { return r.expired(); });
        m->observers.push_back(record);
    }
    scheduleObserver(record);
    return record;
}

void Player::removeTimeObserver(const ObserverToken &token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m->observers, [&](const std::weak_ptr<ObserverRecord> &r) {
        auto held = r.lock();
        if (held && held.get() == token.get())
            held->removed = true;
        return !held || held.get() == token.get();
    });
}

namespace {

void reportTime(const std::shared_ptr<Player::ObserverRecord> &record, const MediaTime &time);

} // namespace

void Player::scheduleObserver(const std::shared_ptr<ObserverRecord> &record)
{
    std::weak_ptr<ObserverRecord> weakRecord = record;
    DispatchQueue::main()->after(std::chrono::nanoseconds(record->intervalNs), [weakRecord] {
        auto held = weakRecord.lock();
        if (!held || held->removed)
            return;
        auto self = held->player.lock();
        if (!self)
            return;
        reportTime(held, self->currentTime());
        self->scheduleObserver(held);
    });
}

void Player::fireObserversSoon()
{
    std::vector<std::weak_ptr<ObserverRecord>> records;
    {
        std::lock_guard lock(m_mutex);
        records = m->observers;
    }
    std::weak_ptr<Player> weakSelf = weak_from_this();
    DispatchQueue::main()->async([records, weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        for (const auto &weakRecord : records) {
            auto held = weakRecord.lock();
            if (held && !held->removed)
                reportTime(held, self->currentTime());
        }
    });
}

namespace {

void reportTime(const std::shared_ptr<Player::ObserverRecord> &record, const MediaTime &time)
{
    if (record->lastReported.isValid() && record->lastReported == time)
        return; // the time stands still
    record->lastReported = time;
    if (record->observer)
        record->observer(time);
}

} // namespace

void Player::callOnMain(std::vector<Completion> calls, bool finished)
{
    std::erase_if(calls, [](const Completion &c) { return !c; });
    if (calls.empty())
        return;
    DispatchQueue::main()->async([calls = std::move(calls), finished] {
        for (const Completion &call : calls)
            call(finished);
    });
}

} // namespace plat
