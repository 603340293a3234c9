#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Chromatic Adaptation/BradfordAdaptation.h"

namespace {

// M of the Bradford transform: cone responses (rho, gamma, beta) = M (X, Y, Z).
constexpr double kBradford[3][3] = {
    {0.8951, 0.2664, -0.1614},
    {-0.7502, 1.7135, 0.0367},
    {0.0389, -0.0685, 1.0296},
};

// The published inverse of M, to six decimal places.
constexpr double kBradfordInverse[3][3] = {
    {0.986993, -0.147054, 0.159963},
    {0.432305, 0.518360, 0.049291},
    {-0.008529, 0.040043, 0.968487},
};

} // namespace

template <typename T> BradfordAdaptation<T>::BradfordAdaptation()
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m_forward[c][r] = static_cast<T>(kBradford[r][c]);
            m_inverse[c][r] = static_cast<T>(kBradfordInverse[r][c]);
        }
    }
}

template class BradfordAdaptation<float>;
template class BradfordAdaptation<double>;
