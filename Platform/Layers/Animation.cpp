#include "Platform/Layers/Animation.h"

#include "Platform/Layers/AnimationDelegate.h"

#include <QtCore/QStringList>

namespace plat {

Animation::~Animation() = default;

std::optional<double> Animation::progressAt(double elapsedSeconds) const
{
    const double duration = effectiveDuration();
    double fraction = elapsedSeconds / duration;
    if (elapsedSeconds < 0) {
        if (m_fillMode != FillMode::Backwards && m_fillMode != FillMode::Both)
            return std::nullopt;
        fraction = 0;
    } else if (elapsedSeconds >= duration) {
        if (m_fillMode != FillMode::Forwards && m_fillMode != FillMode::Both)
            return std::nullopt;
        fraction = 1;
    }
    return m_timingFunction ? m_timingFunction->valueAt(fraction) : fraction;
}

QString Animation::description() const
{
    return QStringLiteral("<Animation duration %1 begin %2>").arg(effectiveDuration()).arg(m_beginTime);
}

} // namespace plat
