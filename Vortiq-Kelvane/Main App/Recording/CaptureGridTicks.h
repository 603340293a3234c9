#pragma once
// Where the live scene's drawing tick belongs on the screen grab's clock.
// The screen is grabbed on a fixed grid (the grab thread's start plus whole
// periods), each grab stamped when it began: at its grid point or a little
// after (rarely a little before). A tick half a period after each grid point therefore
// composes every grab exactly once, with half a frame to spare either side.
//
// The grid is learnt from the grabs' stamps. A stamp within a quarter
// period of the grid known moves it a quarter of the way when earlier, a
// sixteenth when later: the grid settles just before the bulk of the stamps
// (they are late by the grab thread's wake-up, now and then even a little
// early), and a stamp out of line moves it little. Stamps farther from it
// either way (a grab late by more than a quarter period, even by more than
// half of one, which looks early) move it only when six come in a row that
// agree with each other within an eighth of a period (the grabbing restarted
// on a new grid; late grabs scatter), to the earliest-phased of them.
// Times are host-clock ticks (plat::HostClock).
//
// Threads: none of its own; its owner serialises the calls.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/HostClock.h"

#include <cstdint>

class VORTIQKELVANEAPP_EXPORT CaptureGridTicks
{
public:
    using Ticks = plat::HostClock::Ticks;

    // A grab stamped `grabbedAt` on a grid of `period`; a new period starts
    // a new grid. A period of 0 is ignored.
    void noteGrab(Ticks grabbedAt, Ticks period);
    void reset() { *this = CaptureGridTicks(); }

    bool isKnown() const { return m_period != 0; }
    Ticks period() const { return m_period; }
    // Whether a tick repeating every `tickPeriod` keeps to the grid's period
    // (within a thousandth: a timer's interval is single precision).
    bool matchesPeriod(Ticks tickPeriod) const;
    // The first tick time after `now`: a grid point plus half a period. 0
    // when the grid is not known.
    Ticks nextTickAfter(Ticks now) const;
    // Whether a tick due at `tickAt`, repeating every `tickPeriod`, lies
    // within an eighth of a period of the grid's half-period points.
    bool isTickOnGrid(Ticks tickAt, Ticks tickPeriod) const;

private:
    // Where `t` lies from the nearest grid point, in (-period/2, period/2].
    std::int64_t offsetFromGrid(Ticks t) const;

    Ticks m_origin = 0; // a grid point
    Ticks m_period = 0;
    // A run of stamps far from the grid: its length, its first stamp and
    // its earliest-phased one (with its offset from the first).
    int m_otherPhaseInARow = 0;
    Ticks m_otherPhaseFirst = 0;
    Ticks m_otherPhaseEarliest = 0;
    std::int64_t m_otherPhaseEarliestOffset = 0;
};
