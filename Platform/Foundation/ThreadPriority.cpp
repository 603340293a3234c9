#include "Platform/Foundation/ThreadPriority.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace plat {

namespace {

// PRIO_PROCESS with a thread's id reaches that one thread on Linux.
id_t thisThread() { return static_cast<id_t>(gettid()); }

constexpr int kLowestPriorityNice = 19;

} // namespace

int thisThreadsNiceValue()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thisThread());
    return errno == 0 ? nice : 0;
}

bool lowerThisThreadsPriority(int increment)
{
    if (increment <= 0)
        return false;
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thisThread());
    if (errno != 0)
        return false;
    return setpriority(PRIO_PROCESS, thisThread(), std::min(kLowestPriorityNice, current + increment)) == 0;
}

} // namespace plat
