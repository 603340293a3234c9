#pragma once
// Four-character codes: 32-bit identifiers written as four characters in
// reading order ('BGRA', 'lpcm'), the first character in the top byte.
//
// Threads: stateless; any thread.
#include <cstdint>

namespace plat {

// The code of four characters, e.g. fourCharCode("aumx").
constexpr std::uint32_t fourCharCode(const char (&text)[5]) noexcept
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16)
           | (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

} // namespace plat
