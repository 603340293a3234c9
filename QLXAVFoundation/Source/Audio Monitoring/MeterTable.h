#pragma once
// Level meters: decibels to a display value between 0 and 1 through a
// table computed once (the amplitude normalised so the minimum level maps
// to 0 and full scale to 1, raised to 1/root), and the conversions between
// decibels and linear amplitude.
//
// A table is immutable once built; lookups may run on any thread.
#include "QLXAVFoundationExport.h"

#include <cstddef>
#include <vector>

QLXAVFOUNDATION_EXPORT double dbamp(double decibels);
QLXAVFOUNDATION_EXPORT double ampdb(double amplitude);

class QLXAVFOUNDATION_EXPORT MeterTable
{
public:
    // The system's meters: minimum -80 dB, 800 entries, root 1.5.
    static constexpr float kMinimumDecibels = -80.0f;
    static constexpr unsigned long kTableSize = 800;
    static constexpr float kRoot = 1.5f;

    // A minimum that is not negative prints "MeterTable inMinDecibels must
    // be negative" and builds no table; lookups of such a table answer 0
    // below 0 dB and 1 at or above it.
    MeterTable(float minimumDecibels = kMinimumDecibels, unsigned long tableSize = kTableSize, float root = kRoot);
    ~MeterTable();

    // The display value of a level in decibels.
    float valueAt(float decibels) const;

    bool hasTable() const { return !m_table.empty(); }
    float minimumDecibels() const { return m_minimumDecibels; }
    float decibelResolution() const { return m_decibelResolution; }
    float scaleFactor() const { return m_scaleFactor; }
    const std::vector<float> &table() const { return m_table; }

private:
    float m_minimumDecibels;
    float m_decibelResolution;
    float m_scaleFactor;
    std::vector<float> m_table;
};
