#include "QLXShared/Source/Utils/Spring.h"

#include "QLXShared/Source/Utils/HostTime.h"

#include <cmath>
#include <limits>

Spring::Spring()
    : m_value(std::numeric_limits<double>::quiet_NaN())
{}

Spring::~Spring() = default;

void Spring::resetTimer() { m_lastTimeCalculation = 0; }

void Spring::setValue(double value)
{
    m_value = value;
    m_hasValue = !std::isnan(value);
}

double Spring::calculateWithNewValue(double target)
{
    const std::int64_t now = std::int64_t(currentHostTime());
    if (m_lastTimeCalculation == 0)
        m_lastTimeCalculation = now;
    qlx_useconds(); // the timescale is set up before it divides
    const double deltaSeconds = double(now - m_lastTimeCalculation) / QLX_USECONDS_TIMESCALE;
    m_lastTimeCalculation = now;
    return calculateWithNewValue(target, deltaSeconds);
}

double Spring::calculateWithNewValue(double target, double deltaSeconds)
{
    if (!m_hasValue || std::isnan(m_value)) {
        m_value = target;
        m_hasValue = true;
    }
    m_velocity += ((target - m_value) * m_spring - m_velocity * m_viscocity) * deltaSeconds;
    if (std::isnan(m_velocity))
        m_velocity = 0;
    m_value += m_velocity * deltaSeconds;
    return m_value;
}

std::uint64_t Spring::currentHostTime() const { return qlx_useconds(); }
