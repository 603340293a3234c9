#pragma once
// The record, per thread, of which queues' blocks the thread is running.
// A frame lives on the stack of the thread that runs a block of `queue`; the
// frames of one thread form a chain through `heldChain`. Blocks run through
// the main queue's sync on behalf of a waiting thread continue that thread's
// chain, so a nested sync back onto a queue the waiting thread holds is seen.
// Threads: the thread the frame lives on (no locking; a chain is only read
// by its own thread, or while the thread that built it waits).
namespace plat {

class DispatchQueue;

class DispatchFramePrivate
{
public:
    // Enters a block of `queue` on this thread; the chain continues from this
    // thread's current frame.
    explicit DispatchFramePrivate(DispatchQueue *queue);
    // As above, but the chain continues from `waiterFrame`, the innermost
    // frame of a thread that waits for this block.
    DispatchFramePrivate(DispatchQueue *queue, const DispatchFramePrivate *waiterFrame);
    ~DispatchFramePrivate();
    DispatchFramePrivate(const DispatchFramePrivate &) = delete;
    DispatchFramePrivate &operator=(const DispatchFramePrivate &) = delete;

    // The innermost frame of the calling thread, or nullptr.
    static const DispatchFramePrivate *top() noexcept;
    // The queue of the innermost frame of the calling thread, or nullptr.
    static DispatchQueue *topQueue() noexcept;
    // Whether `queue` is in the calling thread's chain.
    static bool chainHolds(const DispatchQueue *queue) noexcept;

    DispatchQueue *queue() const noexcept { return m_queue; }

private:
    DispatchQueue *m_queue;
    const DispatchFramePrivate *m_previousOnThread;
    const DispatchFramePrivate *m_heldChain;
};

} // namespace plat
