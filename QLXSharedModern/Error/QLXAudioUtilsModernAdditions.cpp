#include "QLXSharedModern/Error/QLXAudioUtilsModernAdditions.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

namespace QLXAudioUtilsModernAdditions {

bool checkError(qint32 status, plat::ErrorPtr *error, const QString &message)
{
    if (status == 0)
        return true;
    QString text = message;
    if (status == kAudioHardwareExclusiveAccessStatus)
        text = QStringLiteral("some other application already has exclusive access to the device (%1)").arg(message);
    // Bounded as the C formatting into a 4096-byte buffer would be.
    text = QString::fromUtf8(text.toUtf8().left(4095));
    ErrorDomain::setError(error, "%@, %d", text, status);
    return false;
}

float inefficientVolume(const plat::AudioPlaneList &list)
{
    if (list.count() == 0)
        return 0.0f;
    double sum = 0;
    for (const plat::AudioPlane &plane : list) {
        const quint32 samples = plane.byteSize / sizeof(float);
        if (!plane.data || samples == 0)
            continue;
        const auto *values = static_cast<const float *>(plane.data);
        double planeSum = 0;
        for (quint32 i = 0; i < samples; ++i)
            planeSum += values[i];
        sum += planeSum / samples;
    }
    return float(sum / list.count());
}

void setBufferListToValue(plat::AudioPlaneList &list, float value)
{
    for (plat::AudioPlane &plane : list) {
        if (!plane.data)
            continue;
        auto *values = static_cast<float *>(plane.data);
        for (quint32 i = 0; i < plane.byteSize / sizeof(float); ++i)
            values[i] = value;
    }
}

} // namespace QLXAudioUtilsModernAdditions
