#pragma once
// The capture library's factory: the capture object the application drives.
//
// Stateless; the factory may be called from any thread (the application
// calls it on the main thread).
#include "QLXAVFoundationExport.h"

#include <memory>

class QLXAVCaptureImpl;
class QLXAVIndependentSessionCapture;
class QLXAVAudioPlaythroughImpl;

class QLXAVFOUNDATION_EXPORT QLXAVFoundationSession
{
public:
    QLXAVFoundationSession() = delete;
    // A new capture object with its three named sessions, not running.
    static std::shared_ptr<QLXAVCaptureImpl> createSession();
    // A capture object whose sessions each record a movie of their own.
    static std::shared_ptr<QLXAVIndependentSessionCapture> createIndependentSession();
    // A new audio playthrough (stopped, no sources).
    static std::shared_ptr<QLXAVAudioPlaythroughImpl> avfBasedAudioPlaythrough();
};
