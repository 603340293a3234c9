#pragma once
// A layer that shows the live picture of a capture session: the frames of
// the video input it is connected to, newest first (a frame arriving while
// the last one is not shown yet replaces it), placed by its contents gravity
// ("resizeAspect" unless changed).
//
// The layer joins a session without a connection (setSessionWithNoConnection)
// and is connected to an input by a connection made for it
// (connectionWithInput) and added to the session (CaptureSession::
// addConnection); connection() then answers it. Nothing is shown while the
// connection is disabled.
//
// Threads: as every layer, its setters belong to the main thread; frames
// arrive on the source's thread, are kept in a one-frame slot (the preview
// output's mutex, a leaf after the session's route lock) and shown by a
// block on the main queue. session() and connection() may be read from any
// thread (the layer's session mutex, a leaf).
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureConnection.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Layers/Layer.h"

#include <memory>
#include <mutex>

namespace plat {

class CapturePreviewOutputPrivate;

class PLAT_CAPTURE_EXPORT CaptureVideoPreviewLayer : public Layer
{
public:
    static std::shared_ptr<CaptureVideoPreviewLayer> layer();
    static std::shared_ptr<CaptureVideoPreviewLayer> layerWithSessionWithNoConnection(const CaptureSessionPtr &session);
    CaptureVideoPreviewLayer();
    ~CaptureVideoPreviewLayer() override;

    CaptureSessionPtr session() const;
    // Joins the session (or none) without connecting to any input; a
    // connection to the previous session is removed from it.
    void setSessionWithNoConnection(const CaptureSessionPtr &session);
    // The layer's connection in its session, or null.
    CaptureConnectionPtr connection() const;

    // A new connection from the input to the layer, for CaptureSession::
    // addConnection; null for an input without video.
    static CaptureConnectionPtr connectionWithInput(const CaptureInputPtr &input,
                                                    const std::shared_ptr<CaptureVideoPreviewLayer> &layer);

    // The frame shown now (null before the first).
    SampleBufferPtr currentFrame() const;

    // --- used by the preview output ---------------------------------------------
    void showFrame(const SampleBufferPtr &frame);

private:
    std::shared_ptr<CapturePreviewOutputPrivate> m_output;

    mutable std::mutex m_sessionMutex;
    // Guarded by m_sessionMutex.
    std::weak_ptr<CaptureSession> m_session;
    SampleBufferPtr m_currentFrame;
};

using CaptureVideoPreviewLayerPtr = std::shared_ptr<CaptureVideoPreviewLayer>;

} // namespace plat
