#include "Platform/Foundation/DispatchFramePrivate.h"

namespace plat {

namespace {
thread_local const DispatchFramePrivate *t_topFrame = nullptr;
}

DispatchFramePrivate::DispatchFramePrivate(DispatchQueue *queue)
    : DispatchFramePrivate(queue, t_topFrame)
{}

DispatchFramePrivate::DispatchFramePrivate(DispatchQueue *queue, const DispatchFramePrivate *waiterFrame)
    : m_queue(queue)
    , m_previousOnThread(t_topFrame)
    , m_heldChain(waiterFrame)
{
    t_topFrame = this;
}

DispatchFramePrivate::~DispatchFramePrivate() { t_topFrame = m_previousOnThread; }

const DispatchFramePrivate *DispatchFramePrivate::top() noexcept { return t_topFrame; }

DispatchQueue *DispatchFramePrivate::topQueue() noexcept { return t_topFrame ? t_topFrame->m_queue : nullptr; }

bool DispatchFramePrivate::chainHolds(const DispatchQueue *queue) noexcept
{
    for (const DispatchFramePrivate *frame = t_topFrame; frame; frame = frame->m_heldChain) {
        if (frame->m_queue == queue)
            return true;
    }
    return false;
}

} // namespace plat
