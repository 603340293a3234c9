#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Color Space/Chromaticity.h"

#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/Logging/ErrorLine.h"

template <typename T> Chromaticity<T>::Chromaticity(const T *chromaticities) { SetChromaticity(chromaticities); }

template <typename T> void Chromaticity<T>::SetChromaticity(const T *chromaticities)
{
    if (!chromaticities)
        return;
    for (int n = 0; n < 4; ++n) {
        const T x = chromaticities[2 * n];
        const T y = chromaticities[2 * n + 1];
        m_table[n][0] = x;
        m_table[n][1] = y;
        m_table[n][2] = T(1) - x - y;
    }
}

template <typename T> bool Chromaticity<T>::validIndex(std::int64_t colour, std::int64_t coordinate) const
{
    if (colour < 0 || colour > 3)
        ReportColourError(">> ERROR: Color ", colour, " is not part of the Chromaticity matrix!");
    else if (coordinate < 0 || coordinate > 2)
        ReportColourError(">> ERROR: The coordinate ", coordinate, " is not part of the Chromaticity matrix!");
    else
        return true;
    return false;
}

template <typename T> T &Chromaticity<T>::operator()(std::int64_t colour, std::int64_t coordinate)
{
    return validIndex(colour, coordinate) ? m_table[colour][coordinate] : m_table[0][0];
}

template <typename T> T Chromaticity<T>::operator()(std::int64_t colour, std::int64_t coordinate) const
{
    return validIndex(colour, coordinate) ? m_table[colour][coordinate] : m_table[0][0];
}

template class Chromaticity<float>;
template class Chromaticity<double>;
