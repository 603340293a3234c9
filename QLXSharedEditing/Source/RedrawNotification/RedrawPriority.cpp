#include "QLXSharedEditing/Source/RedrawNotification/RedrawPriority.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char *, int>, 5> kPriorities {{
    {"TimelinesContainerViewController", 2},
    {"TopLevelTrackViewController", 3},
    {"SelectionViewController", 5},
    {"TrackGroupingController", 10},
    {"TopLevelScrollView", 20},
}};

constexpr int kDefaultPriority = 100;

} // namespace

int RedrawPriority::priorityForClass(const QStringList &classNames)
{
    for (const auto &[name, priority] : kPriorities) {
        if (classNames.contains(QLatin1String(name)))
            return priority;
    }
    return kDefaultPriority;
}

int RedrawPriority::priorityForClass(const RedrawQueueObserver &observer)
{
    return priorityForClass(observer.redrawObserverClassNames());
}
