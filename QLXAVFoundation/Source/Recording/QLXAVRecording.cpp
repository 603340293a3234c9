#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecorderSessionTiming.h"

#include <mutex>

const QString kTrackNameScreenInput = QStringLiteral("screen");
const QString kTrackNameMicrophone = QStringLiteral("microphoneAudio");
const QString kTrackNameCamera = QStringLiteral("camera");
const QString kTrackNameApplicationAudio = QStringLiteral("applicationAudio");
const QString kTrackNameiOSVideo = QStringLiteral("iOSVideo");
const QString kTrackNameiOSAudio = QStringLiteral("iOSAudio");
const QString kAWRParameterQuality = QStringLiteral("kAWRParameterQuality");
const QString kAWRParameterCleanAperture = QStringLiteral("kAWRParameterCleanAperture");
const QString kAWRParameterExpectedSourceFrameRate = QStringLiteral("kAWRParameterExpectedSourceFrameRate");

QLXAVRecording::~QLXAVRecording() = default;

void QLXAVRecording::setRecordingEnd(const plat::MediaTime &, const plat::MediaTime &, const QStringList &) {}

std::map<std::pair<QString, QString>, quint64> QLXAVRecording::lostBufferCounts() const { return {}; }
QLXAVRecorderSessionTiming::~QLXAVRecorderSessionTiming() = default;

namespace qlxavrecording_services {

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

} // namespace qlxavrecording_services

void QLXAVRecorderServices::install(QLXAVRecorderServices services)
{
    std::lock_guard lock(qlxavrecording_services::recorderServicesMutex());
    qlxavrecording_services::recorderServicesStorage() = std::move(services);
}

QLXAVRecorderServices QLXAVRecorderServices::installed()
{
    std::lock_guard lock(qlxavrecording_services::recorderServicesMutex());
    return qlxavrecording_services::recorderServicesStorage();
}
