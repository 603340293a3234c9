#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecorderSessionTiming.h"

QLXAVRecording::~QLXAVRecording() = default;
QLXAVRecorderSessionTiming::~QLXAVRecorderSessionTiming() = default;
