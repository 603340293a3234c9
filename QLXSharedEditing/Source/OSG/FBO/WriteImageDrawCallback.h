#pragma once
// The draw callback of the post-render camera's quad: draws the quad into
// the output-size texture and reads the picture back into the pixel buffer
// the movie writer takes next, one frame behind (plat::GLFrameReadback's
// ring of two pixel-pack buffers): the buffer set before frame k receives
// the picture of frame k - 1, with that frame's render time. Rows land top
// row first (the quad draws the canvas upside down into the target), BGRA,
// tagged Rec. 709. A target buffer one row taller than the picture gets its
// last row repeated. Where nothing needs copying (a target of the picture's
// size, rows in order from the read itself), the picture is not copied: the
// read's pack-buffer memory is lent to it (outputPicture()) until every
// holder, the movie writer included, has let go.
//
// When the picture needs no crop or scale, the post-render pass is left out
// and the scene's own canvas texture is read instead (readSourceTexture,
// called by a SourceTextureReadCallback on the scene's camera): the canvas is
// drawn bottom row first, so its rows are copied in the opposite order and
// the buffer receives the same picture, top row first.
//
// Every frame drawn with a target buffer either copies a picture or leaves
// an error (lastError()); nothing fails silently. The reader (and its pack
// buffers) is made for the texture's size and context on first use and
// made anew when either changes; it is deleted with the callback.
//
// Threads: the draw runs on the thread that renders the frame, with the
// context current; the target buffer, counters and last error are guarded
// by the callback's mutex (never held across the read-back), so the
// encoder's thread may set the next target between frames.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/PixelBuffer.h"

#include <osg/Camera>
#include <osg/Drawable>
#include <osg/Texture>
#include <osg/ref_ptr>

#include <atomic>
#include <memory>
#include <mutex>

namespace plat {
class GLContext;
class GLFrameReadback;
} // namespace plat

class QLXSHAREDEDITING_EXPORT WriteImageDrawCallback : public osg::Drawable::DrawCallback
{
public:
    static const char *const kSnapshotPath; // "~/Desktop/snapshot.png"
    static constexpr int kNumberOfPBOs = 2;
    static constexpr int kSnapshotInterval = 150;

    WriteImageDrawCallback(osg::Texture *texture, bool debugSnapshots);

    // The buffer that receives the next copy (null: frames are skipped).
    void setOutputPixelBuffer(const plat::PixelBufferPtr &buffer);
    plat::PixelBufferPtr outputPixelBuffer() const;
    // The picture read back since the output buffer was set: the read's own
    // memory lent to it (read only; its pack buffer is not read into again
    // while anyone holds it), or the output buffer it was copied into (also
    // before a picture was read).
    plat::PixelBufferPtr outputPicture() const;

    void drawImplementation(osg::RenderInfo &renderInfo, const osg::Drawable *drawable) const override;
    // One step of the ring for the frame drawn now (simulation time in
    // seconds): false and *error when the read or the copy failed.
    bool readMultiPBO(const std::shared_ptr<plat::GLContext> &context, double frameTime, plat::ErrorPtr *error) const;
    // The step of the ring for a frame whose picture is the whole of source
    // (a 2D texture of the output size, drawn bottom row first), read from
    // the texture itself; the same bookkeeping as a drawn frame.
    void readSourceTexture(osg::RenderInfo &renderInfo, osg::Texture *source) const;

    // Frames copied into a target buffer.
    int buffersDrawn() const;
    // The render time (seconds) of the picture in the output buffer; NaN
    // while none was copied into it.
    double outputFrameTime() const;
    // The error of the last frame drawn with a target buffer; null after a
    // frame that copied or started its read.
    plat::ErrorPtr lastError() const;
    // Readers made so far (one per size and context).
    int readersMade() const;
    // From the next read on, the reader keeps `count` pack buffers beyond
    // its ring (at most GLFrameReadback::kMaxLentFrames) for frames lent to a
    // writer that holds several while it starts: made at once, before they
    // are needed, rather than one by one in the frames that lend them.
    void setBuffersAhead(int count);
    int writerIndex() const { return m_writerIndex; }
    bool debugSnapshots() const { return m_debugSnapshots; }

    static int snapshotCounter();

protected:
    ~WriteImageDrawCallback() override;

private:
    struct ReadSource
    {
        GLuint texture = 0; // 0: the frame buffer bound now
        int width = 0;
        int height = 0;
    };
    bool read(const std::shared_ptr<plat::GLContext> &context, double frameTime, const ReadSource &source,
              plat::ErrorPtr *error) const;
    // Logs a failed read and keeps its error; saves debug snapshots.
    void finishFrame(bool read, const plat::ErrorPtr &error) const;

    osg::ref_ptr<osg::Texture> m_texture;
    const bool m_debugSnapshots;
    const int m_writerIndex;

    // Used on the rendering thread only.
    mutable std::unique_ptr<plat::GLFrameReadback> m_readback;
    mutable std::weak_ptr<plat::GLContext> m_readbackContext;

    mutable std::mutex m_mutex; // the fields below
    plat::PixelBufferPtr m_outputPixelBuffer;
    mutable plat::PixelBufferPtr m_outputPicture; // a lent picture of the output buffer's frame
    mutable int m_buffersDrawn = 0;
    mutable double m_outputFrameTime;
    mutable plat::ErrorPtr m_lastError;
    mutable int m_readersMade = 0;
    mutable int m_buffersAhead = 0;
};

// The scene camera's post-draw callback while the post-render pass is left
// out: reads the camera's colour texture through the writer.
class QLXSHAREDEDITING_EXPORT SourceTextureReadCallback : public osg::Camera::DrawCallback
{
public:
    SourceTextureReadCallback(WriteImageDrawCallback *writer, osg::Texture *source);
    void operator()(osg::RenderInfo &renderInfo) const override;
    WriteImageDrawCallback *writer() const { return m_writer.get(); }

private:
    osg::ref_ptr<WriteImageDrawCallback> m_writer;
    osg::ref_ptr<osg::Texture> m_source;
};
