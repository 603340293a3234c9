#include "QLXSharedModern/Buffers/CountingAllocator.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const QString kCustomAllocatorIsDeallocating = QStringLiteral("kCustomAllocatorIsDeallocating");

namespace {

constexpr std::size_t kTrailerWords = 4;

unsigned char *blockOf(void *address)
{
    return static_cast<unsigned char *>(address) - CountingAllocator::kHeaderBytes;
}

std::uint64_t readWord(const unsigned char *at)
{
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

void writeWord(unsigned char *at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

void announceFree(std::uint64_t objectAddress)
{
    plat::DispatchQueue::main()->async([objectAddress] {
        plat::NotificationCenter::defaultCenter().post(
            kCustomAllocatorIsDeallocating, plat::NotificationObject::fromValue(QVariant::fromValue(objectAddress)));
    });
}

} // namespace

CountingAllocator &CountingAllocator::shared()
{
    // Never freed: blocks may be released while the process ends.
    static CountingAllocator *const allocator = new CountingAllocator();
    return *allocator;
}

std::size_t CountingAllocator::roundedSize(std::size_t bytes) { return (bytes + 7) / 8 * 8; }

bool CountingAllocator::fitsInABlock(std::size_t bytes) { return bytes <= kMaxRequestBytes; }

void CountingAllocator::writeGuards(unsigned char *block, std::size_t roundedBytes)
{
    writeWord(block, roundedBytes);
    writeWord(block + 8, kGuardValue);
    unsigned char *trailer = block + kHeaderBytes + roundedBytes;
    for (std::size_t i = 0; i < kTrailerWords; ++i)
        writeWord(trailer + i * 8, kGuardValue);
}

void CountingAllocator::checkGuards(const unsigned char *block)
{
    const std::uint64_t roundedBytes = readWord(block);
    bool intact = readWord(block + 8) == kGuardValue;
    const unsigned char *trailer = block + kHeaderBytes + roundedBytes;
    for (std::size_t i = 0; intact && i < kTrailerWords; ++i)
        intact = readWord(trailer + i * 8) == kGuardValue;
    if (intact)
        return;
    std::fprintf(stderr, "CountingAllocator: the guard words of block %p were overwritten\n",
                 static_cast<const void *>(block + kHeaderBytes));
    std::abort();
}

void *CountingAllocator::allocate(std::size_t bytes)
{
    if (!fitsInABlock(bytes))
        return nullptr;
    const std::size_t rounded = roundedSize(bytes);
    auto *block = static_cast<unsigned char *>(std::malloc(rounded + kHeaderBytes + kTrailerBytes));
    if (!block)
        return nullptr;
    m_liveBlocks.fetch_add(1);
    writeGuards(block, rounded);
    return block + kHeaderBytes;
}

void *CountingAllocator::reallocate(void *address, std::size_t bytes)
{
    // Without an address this is an allocation, and counts as one, so the
    // count stays right when the block is freed.
    if (!address)
        return allocate(bytes);
    checkGuards(blockOf(address));
    if (!fitsInABlock(bytes))
        return nullptr;
    const std::size_t rounded = roundedSize(bytes);
    auto *block = static_cast<unsigned char *>(std::realloc(blockOf(address), rounded + kHeaderBytes + kTrailerBytes));
    if (!block)
        return nullptr;
    writeGuards(block, rounded);
    return block + kHeaderBytes;
}

void CountingAllocator::deallocate(void *address)
{
    if (!address)
        return;
    announceFree(std::uint64_t(reinterpret_cast<std::uintptr_t>(address)) + kObjectOffset);
    m_liveBlocks.fetch_sub(1);
    checkGuards(blockOf(address));
    std::free(blockOf(address));
}
