#include "QLXSharedEditing/Source/OSG/Callbacks/DiscreteAnimationPath.h"

#include <cmath>

bool DiscreteAnimationPath::getInterpolatedControlPoint(double time, ControlPoint &controlPoint) const
{
    if (_timeControlPointMap.empty())
        return false;
    const double first = getFirstTime();
    const double period = getPeriod();
    switch (_loopMode) {
    case LOOP:
        if (period > 0) {
            const double cycles = std::floor((time - first) / period);
            time -= cycles * period;
        }
        break;
    case SWING:
        if (period > 0) {
            const double span = 2.0 * period;
            const double cycles = std::floor((time - first) / span);
            time -= cycles * span;
            if (time > first + period)
                time = first + span - (time - first);
        }
        break;
    case NO_LOOPING: break;
    }
    // The last key strictly before the time; the first when none is.
    TimeControlPointMap::const_iterator next = _timeControlPointMap.lower_bound(time);
    if (next == _timeControlPointMap.begin())
        controlPoint = next->second;
    else
        controlPoint = std::prev(next)->second;
    return true;
}
