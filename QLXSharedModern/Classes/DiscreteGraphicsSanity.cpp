#include "QLXSharedModern/Classes/DiscreteGraphicsSanity.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "QLXShared/Source/Video/DisplaysProvider.h"

#include <chrono>
#include <exception>
#include <thread>

namespace {

// One query of the primary display; false when it threw or named no display
// (0 never names one).
bool primaryDisplayAnswers()
{
    try {
        return DisplaysProvider::defaultProvider()->primaryDisplay() != 0;
    } catch (const std::exception &exception) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Primary display query failed: %s", exception.what());
        return false;
    }
}

} // namespace

bool DiscreteGraphicsSanity::ensureDiscreteGraphics(plat::ErrorPtr *error)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (primaryDisplayAnswers())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPauseBetweenAttemptsMs));
    }
    ErrorDomain::setError(error, "Unable to ensure discrete GPU is in use after %d attemps", kAttempts);
    return false;
}
