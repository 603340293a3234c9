#pragma once
// A pull output of a player item's pictures: a display link asks which item
// time will be on screen at its next refresh (itemTimeForHostTime), whether
// a picture it has not had yet is due then, and takes it. Pictures are 4:2:2
// YCbCr ('2vuy') pixel buffers, or full-range 'BGRA' ones when the attributes
// ask for them (the item's decoding worker then converts each picture to
// RGB, so that a refresh uploads it as it is); shared, never copied. An item
// whose outputs ask for different formats makes '2vuy'. The format applies
// from the item's next start (a seek or a new player): add outputs before
// the player is made.
//
// The delegate hears, on its queue, that new pictures are about to come
// (once per requestNotificationOfMediaDataChange(), when pictures start to
// flow again after a seek or when play starts) and that the queued pictures
// were flushed (a seek or a change of direction).
//
// Threads: every member from any thread; the delegate and its queue are
// guarded by m_mutex (a leaf lock, never held while the delegate runs).
#include "PlatformPlaybackExport.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QVariantMap>

#include <memory>
#include <mutex>

namespace plat {

class PlayerItem;

class PLAT_PLAYBACK_EXPORT PlayerItemVideoOutputPullDelegate
{
public:
    virtual ~PlayerItemVideoOutputPullDelegate() = default;
    virtual void outputMediaDataWillChange(class PlayerItemVideoOutput &) {}
    virtual void outputSequenceWasFlushed(class PlayerItemVideoOutput &) {}
};

class PLAT_PLAYBACK_EXPORT PlayerItemVideoOutput : public std::enable_shared_from_this<PlayerItemVideoOutput>
{
public:
    // Attribute keys of the pixel buffers wanted; '2vuy' (the default) and
    // 'BGRA' are made, any other format gives no output.
    static const QString kPixelFormatTypeKey; // "PixelFormatType" (a four-character code)

    static std::shared_ptr<PlayerItemVideoOutput> outputWithPixelBufferAttributes(const QVariantMap &attributes);
    explicit PlayerItemVideoOutput(QVariantMap attributes);

    const QVariantMap &pixelBufferAttributes() const { return m_attributes; }
    // The pixel format the attributes ask for ('2vuy' when they name none).
    std::uint32_t pixelFormat() const;
    void setSuppressesPlayerRendering(bool suppresses) { m_suppressesPlayerRendering = suppresses; }
    bool suppressesPlayerRendering() const { return m_suppressesPlayerRendering; }

    void setDelegate(std::weak_ptr<PlayerItemVideoOutputPullDelegate> delegate, std::shared_ptr<DispatchQueue> queue);
    // The delegate hears outputMediaDataWillChange once, when pictures next
    // start to flow; `advanceSeconds` is how early (pictures are decoded
    // ahead, so it is told as soon as the first one is there).
    void requestNotificationOfMediaDataChange(double advanceSeconds);

    // The item time on screen at the host time; invalid without a player.
    MediaTime itemTimeForHostTime(HostClock::Ticks hostTime) const;
    bool hasNewPixelBufferForItemTime(const MediaTime &itemTime) const;
    // The picture due at the item time (also one handed out before), and
    // its item time in *displayTime; null when none is due.
    PixelBufferPtr copyPixelBufferForItemTime(const MediaTime &itemTime, MediaTime *displayTime = nullptr);

    // The playback layer's own.
    void attachItem(const std::shared_ptr<PlayerItem> &item);
    void detachItem();
    void notifyMediaDataWillChange();
    void notifySequenceFlushed();

private:
    std::shared_ptr<PlayerItem> item() const;

    const QVariantMap m_attributes;
    bool m_suppressesPlayerRendering = false;
    mutable std::mutex m_mutex;
    std::weak_ptr<PlayerItem> m_item; // m_mutex
    std::weak_ptr<PlayerItemVideoOutputPullDelegate> m_delegate; // m_mutex
    std::shared_ptr<DispatchQueue> m_delegateQueue; // m_mutex
    bool m_changeRequested = false; // m_mutex
};

using PlayerItemVideoOutputPtr = std::shared_ptr<PlayerItemVideoOutput>;

} // namespace plat
