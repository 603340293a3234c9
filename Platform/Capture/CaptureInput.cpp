#include "Platform/Capture/CaptureInput.h"

namespace plat {

CaptureInput::~CaptureInput() = default;

} // namespace plat
