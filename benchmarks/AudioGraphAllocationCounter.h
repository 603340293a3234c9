#pragma once
// Counts heap allocations made on the calling thread while counting is on:
// malloc, calloc, realloc and the aligned allocators of this process are
// replaced by counting forms of the C library's own, so allocations inside
// shared libraries (FFmpeg, soxr, Qt) count as well as ours.
//
// For benchmark programs only (one definition per program).
//
// The replacements are exported from the program whatever the build's
// default visibility: hidden (as clang makes them under -fvisibility=hidden),
// they would take only the program's own calls, and the libraries' would go
// on to the C library uncounted.
#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *pointer);
}

namespace allocationcounter {

inline thread_local bool t_counting = false;
inline std::atomic<std::int64_t> g_allocations {0};

inline void count()
{
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}

// Counts this thread's allocations for its lifetime.
class Scope
{
public:
    Scope()
        : m_start(g_allocations.load())
    {
        t_counting = true;
    }
    ~Scope() { t_counting = false; }
    std::int64_t allocations() const { return g_allocations.load() - m_start; }

private:
    std::int64_t m_start;
};

} // namespace allocationcounter

#define VK_ALLOCATION_COUNTER_EXPORT __attribute__((visibility("default")))

extern "C" {
VK_ALLOCATION_COUNTER_EXPORT void *malloc(std::size_t size)
{
    allocationcounter::count();
    return __libc_malloc(size);
}
VK_ALLOCATION_COUNTER_EXPORT void *calloc(std::size_t count, std::size_t size)
{
    allocationcounter::count();
    return __libc_calloc(count, size);
}
VK_ALLOCATION_COUNTER_EXPORT void *realloc(void *pointer, std::size_t size)
{
    allocationcounter::count();
    return __libc_realloc(pointer, size);
}
VK_ALLOCATION_COUNTER_EXPORT int posix_memalign(void **result, std::size_t alignment, std::size_t size)
{
    allocationcounter::count();
    void *pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}
VK_ALLOCATION_COUNTER_EXPORT void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    allocationcounter::count();
    return __libc_memalign(alignment, size);
}
VK_ALLOCATION_COUNTER_EXPORT void *memalign(std::size_t alignment, std::size_t size)
{
    allocationcounter::count();
    return __libc_memalign(alignment, size);
}
VK_ALLOCATION_COUNTER_EXPORT void free(void *pointer) { __libc_free(pointer); }
}
