#pragma once
// The pitch of a recorded tone from the median length of its periods.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vktest {

// The tone's pitch (Hz) from the median length of its periods, the time
// between rising zero crossings (interpolated), counting only periods whose
// peak reaches `minimumPeak`; 0 with fewer than `minimumPeriods` of them.
// A silence, a jump of phase or the encoder's ringing where sound was cut
// upsets a period or a few, never the median; a count of crossings over the
// whole stretch reads every such ringing as extra periods, so a cut sound read
// as 455 Hz for a 440 Hz tone.
inline double medianTonePitch(const float *samples, std::size_t count, double sampleRate, double minimumPeak = 0.0,
                              std::size_t minimumPeriods = 2)
{
    std::vector<double> crossings;
    for (std::size_t i = 1; i < count; ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            crossings.push_back(double(i - 1) + double(samples[i - 1]) / double(samples[i - 1] - samples[i]));
    std::vector<double> periods;
    for (std::size_t k = 1; k < crossings.size(); ++k) {
        float peak = 0.0f;
        for (auto i = std::size_t(crossings[k - 1]); i <= std::min(count - 1, std::size_t(crossings[k])); ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        if (peak >= minimumPeak)
            periods.push_back(crossings[k] - crossings[k - 1]);
    }
    if (periods.size() < std::max<std::size_t>(1, minimumPeriods))
        return 0.0;
    std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
    return sampleRate / periods[periods.size() / 2];
}

inline double medianTonePitch(const std::vector<float> &samples, double sampleRate, double minimumPeak = 0.0,
                              std::size_t minimumPeriods = 2)
{
    return medianTonePitch(samples.data(), samples.size(), sampleRate, minimumPeak, minimumPeriods);
}

} // namespace vktest
