#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"

std::shared_ptr<QLXAVCaptureImpl> QLXAVFoundationSession::createSession()
{
    return QLXAVCaptureImpl::create();
}
