#pragma once
// The scene item of an asset segment with a video track: it shows the frames
// its per-segment player decodes for the playhead. The player pushes each
// frame it has found (playerSeekCompletedFrameAvailable); a frame outside the
// segment's source range is replaced by black; a repaint that cannot be met
// (no player, no frame time) clears the repaint flag instead.
//
// Threads: frames arrive on the thread that finished the player's seek; the
// buffer and its time are read and replaced under the sample-buffer item's
// m_bufferLock. m_playerMutex is a leaf lock guarding the player reference;
// the player is always called outside it.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGSampleBufferOSGItem.h"
#include "QLXSharedEditing/Source/OSG/Video/AVFPlayer.h"

#include <atomic>
#include <memory>
#include <mutex>

class QLXSHAREDEDITING_EXPORT OSGAVPlayerMediaItem : public OSGSampleBufferOSGItem, public AVFPlayerNotifications
{
public:
    // A new item of the class T (this class or one derived from it) bound to
    // the player: the track dimensions are the player's, and the item is one
    // of the player's notification targets.
    template <class T = OSGAVPlayerMediaItem>
    static std::shared_ptr<T> osgPlayerMediaItemWithPlayer(const AVFPlayerPtr &player,
                                                           const std::shared_ptr<BasicSegment> &segment,
                                                           const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                                           const std::shared_ptr<OSGBasicScene> &scene,
                                                           const std::shared_ptr<OSGBasicScene> &undo)
    {
        std::shared_ptr<T> item = BaseOSGMediaItem::mediaItemForSegment<T>(segment, openGLMaster, scene, undo);
        item->bindToPlayer(player);
        return item;
    }

    explicit OSGAVPlayerMediaItem(ConstructionKey key);
    ~OSGAVPlayerMediaItem() override;

    AVFPlayerPtr player() const;
    bool shouldPaintEmptyFrame() const { return m_shouldPaintEmptyFrame; }

    // AVFPlayerNotifications: always takes the frame.
    bool playerSeekCompletedFrameAvailable(const plat::MediaTime &frameTime,
                                           const plat::SampleBufferPtr &sampleBuffer) override;
    void setRepaintRequired() override;
    bool ableToPaintWithFrameTime(const plat::MediaTime &frameTime) const;
    bool expectToPaintBlackFrame(const plat::SampleBufferPtr &buffer, const plat::MediaTime &frameTime) const;
    void playerOutOfRange();
    void itemIsBeingHidden() override;
    void freeResourcesAfterItemRemovedFromOSGGraph() override;
    QString description() const override;

    // On a renderer that runs on the CPU the player's pictures ('BGRA' while
    // encoding, '2vuy' otherwise, both opaque) go through a 2D texture,
    // which that renderer copies texel for pixel on its fast path; an
    // accelerated one keeps the rectangle texture and converts '2vuy' on
    // the GPU.
    bool showsPicturesIn2DTexture() const override;

protected:
    void bindToPlayer(const AVFPlayerPtr &player);

private:
    mutable std::mutex m_playerMutex; // leaf
    AVFPlayerPtr m_player; // m_playerMutex
    std::atomic<bool> m_shouldPaintEmptyFrame {false};
};

using OSGAVPlayerMediaItemPtr = std::shared_ptr<OSGAVPlayerMediaItem>;
