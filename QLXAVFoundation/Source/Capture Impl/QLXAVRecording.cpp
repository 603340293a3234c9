#include "QLXAVFoundation/Source/Capture Impl/QLXAVRecording.h"

#include <mutex>

const QString kAWRParameterQuality = QStringLiteral("kAWRParameterQuality");
const QString kAWRParameterCleanAperture = QStringLiteral("kAWRParameterCleanAperture");
const QString kAWRParameterExpectedSourceFrameRate = QStringLiteral("kAWRParameterExpectedSourceFrameRate");

namespace {

std::mutex &recorderServicesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by recorderServicesMutex().
QLXAVRecorderServices &recorderServicesStorage()
{
    static QLXAVRecorderServices services;
    return services;
}

} // namespace

void QLXAVRecorderServices::install(QLXAVRecorderServices services)
{
    std::lock_guard lock(recorderServicesMutex());
    recorderServicesStorage() = std::move(services);
}

QLXAVRecorderServices QLXAVRecorderServices::installed()
{
    std::lock_guard lock(recorderServicesMutex());
    return recorderServicesStorage();
}
