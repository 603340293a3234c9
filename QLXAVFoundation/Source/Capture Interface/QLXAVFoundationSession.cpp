#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"

#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythroughImpl.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVIndependentSessionCapture.h"

std::shared_ptr<QLXAVCaptureImpl> QLXAVFoundationSession::createSession() { return QLXAVCaptureImpl::create(); }

std::shared_ptr<QLXAVIndependentSessionCapture> QLXAVFoundationSession::createIndependentSession()
{
    return QLXAVIndependentSessionCapture::create();
}

std::shared_ptr<QLXAVAudioPlaythroughImpl> QLXAVFoundationSession::avfBasedAudioPlaythrough()
{
    return QLXAVAudioPlaythroughImpl::create();
}
