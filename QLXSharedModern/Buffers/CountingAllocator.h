#pragma once
// A counting memory allocator whose blocks are guarded and whose frees are
// announced: the buffer monitor learns from it when a sample buffer it waits
// for has really been freed.
//
// Block layout for a request of n bytes, L = n rounded up to a multiple of 8:
//   offset 0       8 bytes   L
//   offset 8       8 bytes   guard word
//   offset 16      L bytes   the caller's bytes (the address handed out)
//   offset 16 + L  32 bytes  four guard words
// (L + 48 bytes in all). Every guard word holds kGuardValue. Freeing a block
// whose guards were overwritten stops the process at once (abort): memory
// has been corrupted and nothing can be trusted any more.
//
// Objects made with make() sit kObjectOffset bytes into the caller's bytes,
// behind a reference to the allocator; each free posts the notification
// kCustomAllocatorIsDeallocating, asynchronously on the main queue, with the
// address of that object (handed-out address + kObjectOffset) as a number
// (quint64) for its object.
//
// One allocator for the process (shared()), made on first use and never
// freed.
//
// Threads: the live-block count is atomic; every member may be called from
// any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

// Name of the notification posted for each freed block: "kCustomAllocatorIsDeallocating".
QLXSHAREDMODERN_EXPORT extern const QString kCustomAllocatorIsDeallocating;

class QLXSHAREDMODERN_EXPORT CountingAllocator
{
public:
    static constexpr std::uint64_t kGuardValue = 0xB0FFE2D1A5C0DE5Aull;
    static constexpr std::size_t kHeaderBytes = 16;
    static constexpr std::size_t kTrailerBytes = 32;
    static constexpr std::size_t kObjectOffset = 8;

    static CountingAllocator &shared();

    // The largest request: its block size (L + 48) still fits in a size_t.
    static constexpr std::size_t kMaxRequestBytes = (SIZE_MAX - kHeaderBytes - kTrailerBytes) / 8 * 8;

    // L for a request of n bytes (n at most kMaxRequestBytes).
    static std::size_t roundedSize(std::size_t bytes);

    // The caller's bytes of a new block; null when memory runs out or the
    // request is larger than kMaxRequestBytes.
    void *allocate(std::size_t bytes);
    // Resizes the block (checking its guards first; the count does not
    // change) or, without an address, allocates a new one (counted). Null,
    // leaving the old block as it was, when that fails.
    void *reallocate(void *address, std::size_t bytes);
    // Announces, counts, checks the guards and frees the block.
    void deallocate(void *address);

    // Blocks handed out and not yet freed.
    std::int64_t liveBlockCount() const { return m_liveBlocks.load(); }

    // A new T placed in a block of this allocator, freed through it when the
    // last reference goes. T's constructor does the checking (a SampleBuffer
    // refuses contents its factories would refuse); when it throws, the
    // block is freed and the exception passes on.
    template <typename T, typename... Args> std::shared_ptr<T> make(Args &&...args)
    {
        static_assert(alignof(T) <= kObjectOffset, "objects sit 8 bytes into a 16-byte aligned block");
        void *bytes = allocate(kObjectOffset + sizeof(T));
        if (!bytes)
            throw std::bad_alloc();
        *static_cast<CountingAllocator **>(bytes) = this;
        T *object = nullptr;
        try {
            object = new (static_cast<unsigned char *>(bytes) + kObjectOffset) T(std::forward<Args>(args)...);
        } catch (...) {
            deallocate(bytes);
            throw;
        }
        return std::shared_ptr<T>(object, [this, bytes](T *made) {
            made->~T();
            deallocate(bytes);
        });
    }

private:
    CountingAllocator() = default;

    static bool fitsInABlock(std::size_t bytes);
    static void writeGuards(unsigned char *block, std::size_t roundedBytes);
    // Aborts when a guard word was overwritten.
    static void checkGuards(const unsigned char *block);

    std::atomic<std::int64_t> m_liveBlocks {0};
};
