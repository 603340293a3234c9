#pragma once
// A table of chromaticity coordinates: rows red, green, blue, white; columns
// x, y, z (z = 1 - x - y). All zero until set.
//
// Threads: a value type; not thread-safe.
#include "QLXSharedExport.h"

#include <cstdint>

template <typename T> class QLXSHARED_EXPORT Chromaticity
{
public:
    Chromaticity() = default;
    // From eight values: x, y of red, green, blue and white.
    explicit Chromaticity(const T *chromaticities);

    // Sets the table from eight values (x, y of red, green, blue, white);
    // null leaves it unchanged.
    void SetChromaticity(const T *chromaticities);

    // Element (colour, coordinate): colour 0 red to 3 white, coordinate 0 x,
    // 1 y, 2 z. An index out of range writes its message and element (0, 0)
    // is used instead.
    T &operator()(std::int64_t colour, std::int64_t coordinate);
    T operator()(std::int64_t colour, std::int64_t coordinate) const;

    // The twelve values, row by row.
    const T *GetChromaticity() const { return &m_table[0][0]; }

private:
    bool validIndex(std::int64_t colour, std::int64_t coordinate) const;

    T m_table[4][3] = {};
};

extern template class Chromaticity<float>;
extern template class Chromaticity<double>;
