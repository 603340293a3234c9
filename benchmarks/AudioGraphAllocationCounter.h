#pragma once
// Counts heap allocations made on the calling thread while counting is on:
// malloc, calloc, realloc and the aligned allocators of this process are
// replaced by counting forms of the C library's own, so allocations inside
// shared libraries (FFmpeg, soxr, Qt) count as well as ours.
//
// For benchmark programs only (one definition per program).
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

extern "C" {
void *malloc(std::size_t size)
{
    allocationcounter::count();
    return __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size)
{
    allocationcounter::count();
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, std::size_t size)
{
    allocationcounter::count();
    return __libc_realloc(pointer, size);
}
int posix_memalign(void **result, std::size_t alignment, std::size_t size)
{
    allocationcounter::count();
    void *pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}
void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    allocationcounter::count();
    return __libc_memalign(alignment, size);
}
void *memalign(std::size_t alignment, std::size_t size)
{
    allocationcounter::count();
    return __libc_memalign(alignment, size);
}
void free(void *pointer) { __libc_free(pointer); }
}
