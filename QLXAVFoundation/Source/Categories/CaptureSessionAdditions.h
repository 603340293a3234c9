#pragma once
// Diagnostics of a capture session: its inputs, outputs and connections as
// text and in the log. A connection stands for one input port here.
//
// Stateless; any thread.
#include "QLXAVFoundationExport.h"

#include "Platform/Capture/CaptureSession.h"

#include <vector>

namespace CaptureSession_Additions {

// "<input>, <media type>, Enabled|Disabled"
QLXAVFOUNDATION_EXPORT QString descriptionForPort(const plat::CaptureConnection &port);
// "(<n>l ports) (<Enabled|DISABLED>:<media type>, ...)"
QLXAVFOUNDATION_EXPORT QString descriptionForPorts(const std::vector<plat::CaptureConnectionPtr> &ports);
QLXAVFOUNDATION_EXPORT void logInputConfiguration(const plat::CaptureSession &session);
QLXAVFOUNDATION_EXPORT QString fullDescription(const plat::CaptureSession &session);

} // namespace CaptureSession_Additions
