#include "Platform/Display/DisplayRenderers.h"

#include "Platform/Display/Fnv1aHashPrivate.h"
#include "Platform/Display/GlxRendererQueryPrivate.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace plat {

namespace {

// The driver's value for "no PCI identity" (software renderers).
constexpr std::uint32_t kNoPciID = 0xffffffffu;

enum class Reading { None, Running, Done };

std::mutex s_mutex; // guards everything below; never held across the query
std::condition_variable s_readingEnded; // signalled whenever a reading ends
Reading s_reading = Reading::None;
std::vector<RendererFacts> s_renderers; // valid once s_reading is Done
int s_readingsStarted = 0;
DisplayRenderers::Query s_queryForTesting;

// The background reading's thread. Defined after the state above, so it is
// joined before that state goes at exit.
struct BackgroundReading
{
    std::thread thread;
    ~BackgroundReading()
    {
        if (thread.joinable())
            thread.join();
    }
};
BackgroundReading s_background;

// Runs one reading that the caller marked as Running, and publishes its end.
std::optional<std::vector<RendererFacts>> readAndPublish()
{
    DisplayRenderers::Query query;
    {
        std::lock_guard lock(s_mutex);
        query = s_queryForTesting;
    }
    std::optional<std::vector<RendererFacts>> found;
    try {
        found = query ? query() : GlxRendererQueryPrivate::query();
    } catch (...) {
        // Only an allocation can fail here; the next caller asks again.
    }
    std::lock_guard lock(s_mutex);
    if (found) {
        s_renderers = *found;
        s_reading = Reading::Done;
    } else {
        s_reading = Reading::None;
    }
    s_readingEnded.notify_all();
    return found;
}

} // namespace

std::int32_t DisplayRenderers::rendererIDFor(std::uint32_t vendorID, std::uint32_t deviceID, const QString &name)
{
    // Real devices are known by their PCI numbers, which survive driver
    // updates; software renderers only by their name's first word.
    const QByteArray key = vendorID != kNoPciID && deviceID != kNoPciID && vendorID != 0
                               ? QByteArray::number(vendorID, 16) + ':' + QByteArray::number(deviceID, 16)
                               : name.section(QLatin1Char(' '), 0, 0).toUtf8();
    const std::uint32_t hash = fnv1a::hashBytes(fnv1a::kOffsetBasis, key.constData(), key.size()) & 0x7fffffffu;
    return std::int32_t(hash == 0 ? 1 : hash);
}

std::vector<RendererFacts> DisplayRenderers::renderers()
{
    {
        std::unique_lock lock(s_mutex);
        s_readingEnded.wait(lock, [] { return s_reading != Reading::Running; });
        if (s_reading == Reading::Done)
            return s_renderers;
        s_reading = Reading::Running;
        ++s_readingsStarted;
    }
    return readAndPublish().value_or(std::vector<RendererFacts> {});
}

void DisplayRenderers::startReadingInBackground()
{
    std::lock_guard lock(s_mutex);
    if (s_reading != Reading::None || s_background.thread.joinable())
        return;
    try {
        s_background.thread = std::thread([] { readAndPublish(); });
    } catch (const std::system_error &) {
        return; // no thread: the first caller reads the renderers itself
    }
    s_reading = Reading::Running;
    ++s_readingsStarted;
}

std::vector<RendererFacts> DisplayRenderers::renderersForDisplayMask(std::uint32_t displayMask)
{
    return displayMask == 0 ? std::vector<RendererFacts> {} : renderers();
}

void DisplayRenderers::setQueryForTesting(Query query)
{
    std::thread finished;
    {
        std::unique_lock lock(s_mutex);
        s_readingEnded.wait(lock, [] { return s_reading != Reading::Running; });
        s_queryForTesting = std::move(query);
        s_reading = Reading::None;
        s_renderers.clear();
        finished = std::move(s_background.thread);
    }
    if (finished.joinable())
        finished.join(); // its reading has ended: only the thread's return is left
}

int DisplayRenderers::readingsStartedForTesting()
{
    std::lock_guard lock(s_mutex);
    return s_readingsStarted;
}

} // namespace plat
