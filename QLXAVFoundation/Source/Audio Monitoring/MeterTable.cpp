#include "QLXAVFoundation/Source/Audio Monitoring/MeterTable.h"

#include <cmath>
#include <cstdio>

double dbamp(double decibels) { return std::pow(10.0, 0.05 * decibels); }

double ampdb(double amplitude) { return 20.0 * std::log10(amplitude); }

MeterTable::MeterTable(float minimumDecibels, unsigned long tableSize, float root)
    : m_minimumDecibels(minimumDecibels)
    , m_decibelResolution(tableSize > 1 ? minimumDecibels / float(tableSize - 1) : minimumDecibels)
    , m_scaleFactor(1.0f / m_decibelResolution)
{
    if (minimumDecibels >= 0 || tableSize < 2) {
        std::printf("MeterTable inMinDecibels must be negative\n");
        return;
    }
    m_table.resize(tableSize);
    const double minimumAmplitude = dbamp(minimumDecibels);
    const double inverseRange = 1.0 / (1.0 - minimumAmplitude);
    const double inverseRoot = 1.0 / root;
    for (unsigned long i = 0; i < tableSize; ++i) {
        const float decibels = float(i) * m_decibelResolution;
        const double amplitude = dbamp(decibels);
        const double adjusted = std::max(0.0, (amplitude - minimumAmplitude) * inverseRange);
        m_table[i] = float(std::pow(adjusted, inverseRoot));
    }
}

MeterTable::~MeterTable() = default;

float MeterTable::valueAt(float decibels) const
{
    if (std::isnan(decibels))
        return 0.0f;
    if (decibels >= 0.0f)
        return 1.0f;
    if (m_table.empty() || decibels < m_minimumDecibels)
        return 0.0f;
    // Both negative: the index lies in 0 ... size - 1; a level a rounding
    // step past the last entry stays on it.
    const auto index = static_cast<std::size_t>(decibels * m_scaleFactor);
    return m_table[std::min(index, m_table.size() - 1)];
}
