#pragma once
// The operations of an object that runs blocks one at a time on a serial
// queue of its own. The class entries that go with them (making a named
// serializer, running blocks on the main thread) are static members of
// Serializer.
#include "QLXSharedExport.h"

#include <functional>

class QLXSHARED_EXPORT SerializerWrapper
{
public:
    using Block = std::function<void()>;

    virtual ~SerializerWrapper() = default;

    // Runs the block on the serial queue and returns after it has run.
    virtual void serialize(const Block &block) = 0;
    // Queues the block and returns at once.
    virtual void async(Block block) = 0;
    // Queues the block `delaySeconds` from now.
    virtual void asyncAfter(double delaySeconds, Block block) = 0;
};
