#pragma once
// An input of a capture session: something that produces buffers of one
// media type (a device input or the screen input). While its session runs,
// the input's source delivers into the session.
//
// Threads: an input's identity never changes; subclasses guard their
// settings with their own mutex (a leaf lock).
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureTypes.h"
#include "Platform/Foundation/Error.h"

#include <memory>

namespace plat {

class CaptureSourcePrivate;

class PLAT_CAPTURE_EXPORT CaptureInput : public std::enable_shared_from_this<CaptureInput>
{
public:
    virtual ~CaptureInput();
    CaptureInput(const CaptureInput &) = delete;
    CaptureInput &operator=(const CaptureInput &) = delete;

    virtual CaptureMediaType mediaType() const = 0;
    // The source this input runs while its session runs; null and *error
    // when it cannot be made (the device went away, no such screen).
    virtual std::unique_ptr<CaptureSourcePrivate> makeSource(ErrorPtr *error) const = 0;

protected:
    CaptureInput() = default;
};

using CaptureInputPtr = std::shared_ptr<CaptureInput>;

} // namespace plat
