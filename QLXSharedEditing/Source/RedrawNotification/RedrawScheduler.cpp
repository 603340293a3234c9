#include "QLXSharedEditing/Source/RedrawNotification/RedrawScheduler.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"

#include <chrono>

RedrawScheduler::~RedrawScheduler() = default;

double RedrawScheduler::now() const { return plat::HostClock::toSeconds(plat::HostClock::now()); }

namespace {

class SystemRedrawScheduler final : public RedrawScheduler
{
public:
    void runAfter(double seconds, Block block) override
    {
        plat::DispatchQueue::global()->after(
            std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<float>(seconds) * 1e9f)), std::move(block));
    }
    void runInBackground(Block block) override { plat::DispatchQueue::global()->async(std::move(block)); }
    void runOnMainAfter(double seconds, Block block) override
    {
        Serializer::asyncDelayedOnMainAfter(static_cast<float>(seconds), std::move(block));
    }
};

} // namespace

std::shared_ptr<RedrawScheduler> RedrawScheduler::systemScheduler()
{
    static const auto scheduler = std::make_shared<SystemRedrawScheduler>();
    return scheduler;
}
