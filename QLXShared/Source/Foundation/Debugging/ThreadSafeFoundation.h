#pragma once
// Taking and dropping references to shared objects that several threads
// reach through the same holder (a member that one thread copies while
// another resets it). A std::shared_ptr object itself is not safe to read
// and write from two threads at once; going through these functions, which
// share one process-wide lock, makes it so:
//
//   std::shared_ptr<PixelBuffer> frame = ThreadSafeFoundation::safeRetain(m_lastFrame);   // reader
//   ThreadSafeFoundation::safePixelBufferRelease(m_lastFrame);                           // owner
//
// Only the holder is guarded: an object dropped by safeRelease is destroyed
// after the lock is released, so destructors may take any lock. Every
// access to the holder must go through these functions (or hold
// ourLockObject()).
//
// Threads: any thread.
#include "QLXSharedExport.h"

#include <memory>
#include <mutex>

class QLXSHARED_EXPORT ThreadSafeFoundation
{
public:
    ThreadSafeFoundation() = delete;

    // The process-wide lock (recursive).
    static std::recursive_mutex &ourLockObject();

    // A new reference to what the holder holds.
    template <class T> static std::shared_ptr<T> safeRetain(const std::shared_ptr<T> &holder)
    {
        std::lock_guard lock(ourLockObject());
        return holder;
    }

    // Empties the holder.
    template <class T> static void safeRelease(std::shared_ptr<T> &holder)
    {
        std::shared_ptr<T> dropped;
        {
            std::lock_guard lock(ourLockObject());
            dropped.swap(holder);
        }
    }

    // Empties a holder of a pixel buffer (the renderer's last frame).
    template <class PixelBuffer> static void safePixelBufferRelease(std::shared_ptr<PixelBuffer> &holder)
    {
        safeRelease(holder);
    }
};
