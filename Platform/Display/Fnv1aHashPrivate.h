#pragma once
// The 32-bit FNV-1a hash that display and renderer identifiers are made of.
// Stateless.
#include <cstdint>

namespace plat::fnv1a {

constexpr std::uint32_t kOffsetBasis = 2166136261u;
constexpr std::uint32_t kPrime = 16777619u;

// Continues `hash` over `length` bytes.
inline std::uint32_t hashBytes(std::uint32_t hash, const char *bytes, long long length)
{
    for (long long i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= kPrime;
    }
    return hash;
}

} // namespace plat::fnv1a
