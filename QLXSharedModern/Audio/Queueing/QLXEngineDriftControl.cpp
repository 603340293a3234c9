#include "QLXSharedModern/Audio/Queueing/QLXEngineDriftControl.h"

#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"
#include "QLXSharedModern/PID/PIDController.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>

namespace QLXEngineDriftControl {

std::shared_ptr<PIDController> makeController()
{
    auto controller = PIDController::create(kIntervalSeconds, kKp, kKi, kKd);
    const double integralLimit = kMaximumRateTrim * kOutputPerRate / kKi;
    controller->setOutputLimitMaximum(integralLimit);
    controller->setOutputLimitMinimum(-integralLimit);
    return controller;
}

double rateForOutput(double output)
{
    return std::clamp(1.0 - output / kOutputPerRate, 1.0 - kMaximumRateTrim, 1.0 + kMaximumRateTrim);
}

double adjustedRate(QLXAudioBufferListRingBuffer &queue, PIDController &controller)
{
    if (!queue.averageNumFramesInBufferFull())
        return kPrimingRate;
    const double average = queue.averageNumFramesInBuffer();
    const double target = double(queue.dequeueLatencyInFrames());
    controller.setSetPointAndProcessValue(target, average);
    const double rate = rateForOutput(controller.output());
    QLXLogInArea(kLoggingAudio, kQLXLogFlagVerbose, kQLXLogAsync,
                 "Varispeed adjustment, average buffer size: %f, target size: %f, varispeed: %f", average, target,
                 rate);
    return rate;
}

} // namespace QLXEngineDriftControl
