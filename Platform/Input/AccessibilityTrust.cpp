#include "Platform/Input/AccessibilityTrust.h"

namespace plat {

bool AccessibilityTrust::isProcessTrusted() { return true; }

} // namespace plat
