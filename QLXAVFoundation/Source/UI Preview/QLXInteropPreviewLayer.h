#pragma once
// The capture library's interface of a layer that can show a frame handed
// to it as an object: clear() shows nothing, setFrameToPreview() shows a
// frame (a std::shared_ptr<QLXSampleBuffer>; other objects are refused with
// a warning and the current frame stays).
//
// Threads: as the implementing layer says.
#include "QLXAVFoundationExport.h"

#include <any>

class QLXAVFOUNDATION_EXPORT QLXInteropPreviewLayer
{
public:
    virtual ~QLXInteropPreviewLayer() = default;
    virtual void clear() = 0;
    virtual void setFrameToPreview(const std::any &frame) = 0;
};
