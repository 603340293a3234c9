#include "Recording/CaptureGridTicks.h"

#include <cstdlib>

namespace {

constexpr int kStampsToMove = 6;

} // namespace

std::int64_t CaptureGridTicks::offsetFromGrid(Ticks t) const
{
    const auto period = std::int64_t(m_period);
    std::int64_t offset = (std::int64_t(t) - std::int64_t(m_origin)) % period;
    if (offset < 0)
        offset += period;
    return offset > period / 2 ? offset - period : offset;
}

void CaptureGridTicks::noteGrab(Ticks grabbedAt, Ticks period)
{
    if (period == 0)
        return;
    if (!isKnown() || !matchesPeriod(period)) {
        *this = CaptureGridTicks();
        m_origin = grabbedAt;
        m_period = period;
        return;
    }
    const std::int64_t quarter = std::int64_t(m_period / 4);
    const std::int64_t offset = offsetFromGrid(grabbedAt);
    if (std::llabs(offset) <= quarter) {
        m_otherPhaseInARow = 0;
        // The grid follows an earlier stamp a quarter of the way and a later
        // one a sixteenth: it settles just before the stamps' bulk, and one
        // stamp out of line (even an early one) moves it little. The newest
        // grid point keeps the origin near the stamps, so the period's
        // rounding never adds up.
        const std::int64_t share = offset < 0 ? offset / 4 : offset / 16;
        m_origin = Ticks(std::int64_t(grabbedAt) - offset + share);
        return;
    }
    // A stamp far from the grid: a grab late by more than a quarter period
    // (even by more than half of one, which looks early), or one of a new
    // grid. Only a run of stamps that agree with each other (within an
    // eighth of a period; late grabs scatter) moves the grid, to the
    // earliest-phased of them.
    CaptureGridTicks run;
    run.m_origin = m_otherPhaseFirst;
    run.m_period = m_period;
    const std::int64_t fromFirst = m_otherPhaseInARow > 0 ? run.offsetFromGrid(grabbedAt) : 0;
    if (m_otherPhaseInARow == 0 || std::llabs(fromFirst) > std::int64_t(m_period / 8)) {
        m_otherPhaseInARow = 0;
        m_otherPhaseFirst = grabbedAt;
        m_otherPhaseEarliest = grabbedAt;
        m_otherPhaseEarliestOffset = 0;
    } else if (fromFirst < m_otherPhaseEarliestOffset) {
        m_otherPhaseEarliest = grabbedAt;
        m_otherPhaseEarliestOffset = fromFirst;
    }
    if (++m_otherPhaseInARow >= kStampsToMove) {
        m_origin = m_otherPhaseEarliest;
        m_otherPhaseInARow = 0;
    }
}

bool CaptureGridTicks::matchesPeriod(Ticks tickPeriod) const
{
    if (!isKnown())
        return false;
    const Ticks difference = tickPeriod > m_period ? tickPeriod - m_period : m_period - tickPeriod;
    return difference <= m_period / 1000;
}

CaptureGridTicks::Ticks CaptureGridTicks::nextTickAfter(Ticks now) const
{
    if (!isKnown())
        return 0;
    const std::int64_t period = std::int64_t(m_period);
    const std::int64_t first = std::int64_t(m_origin) + period / 2;
    const std::int64_t since = std::int64_t(now) - first;
    // Whole periods from the first tick to the last one at or before now.
    std::int64_t periods = since / period;
    if (since < 0 && since % period != 0)
        --periods;
    return Ticks(first + (periods + 1) * period);
}

bool CaptureGridTicks::isTickOnGrid(Ticks tickAt, Ticks tickPeriod) const
{
    if (!matchesPeriod(tickPeriod))
        return false;
    return std::llabs(offsetFromGrid(tickAt - m_period / 2)) <= std::int64_t(m_period / 8);
}
