#pragma once
// The log capture of the audio tests: the debugging and audio areas on.
#include "tests/QLXShared/Foundation/FoundationLogCapture.h"

class AudioLogCapture : public FoundationLogCapture
{
public:
    explicit AudioLogCapture(qint32 sharedMask = kQLXLogLevelVerbose, qint32 applicationMask = kQLXLogLevelVerbose)
        : FoundationLogCapture(sharedMask, applicationMask, kLoggingDebug | kLoggingAudio)
    {}
};
