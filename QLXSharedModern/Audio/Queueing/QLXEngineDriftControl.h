#pragma once
// The law by which the audio engine trims its varispeed to hold the input
// queue's average backlog at the dequeue latency: a PID controller (interval
// 0.01 s, Kp 0.4, Ki 0.005, Kd 0) gets the latency as set point and the
// average backlog as process value; the rate is 1 - output / 10000, held
// within 0.999 ... 1.001, and exactly 0.999 while the queue's backlog
// average is not yet full (the first 100 fetches of a new queue).
//
// The controller's integral is limited to what the rate range can use
// (±0.001 × 10000 / Ki), so a backlog that stays off target for a long time
// (a stalled output, a long prime) does not wind the integral up far beyond
// the clamp and hold the rate at a limit long after the backlog recovered.
//
// Stateless; reads the queue's backlog average (an atomic) and the
// controller, which keeps its own lock.
#include "QLXSharedModernExport.h"

#include <memory>

class PIDController;
class QLXAudioBufferListRingBuffer;

namespace QLXEngineDriftControl {

inline constexpr float kIntervalSeconds = 0.01f;
inline constexpr double kKp = 0.4;
inline constexpr double kKi = 0.005;
inline constexpr double kKd = 0.0;
inline constexpr double kMaximumRateTrim = 0.001;
inline constexpr double kOutputPerRate = 10000.0;
inline constexpr double kPrimingRate = 1.0 - kMaximumRateTrim;

// A new controller with the engine's gains and the integral limits; stopped.
QLXSHAREDMODERN_EXPORT std::shared_ptr<PIDController> makeController();

// The varispeed rate for the queue's present state: hands the controller
// the set point and process value (once the average is full) and reads its
// last output.
QLXSHAREDMODERN_EXPORT double adjustedRate(QLXAudioBufferListRingBuffer &queue, PIDController &controller);

// 1 - output / 10000, clamped to 0.999 ... 1.001.
QLXSHAREDMODERN_EXPORT double rateForOutput(double output);

} // namespace QLXEngineDriftControl
