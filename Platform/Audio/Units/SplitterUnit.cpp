#include "Platform/Audio/Units/SplitterUnit.h"

#include <cstring>

namespace plat {

SplitterUnit::SplitterUnit(const UnitDescription &description, QString componentName)
    : ProcessingUnit(description, std::move(componentName), 1, kOutputBusCount, AudioStreamFormat::canonical(44100, 2))
{}

UnitStatus SplitterUnit::prepareToRender()
{
    const AudioStreamFormat &input = inputFormatForRender(0);
    for (quint32 bus = 0; bus < kOutputBusCount; ++bus) {
        const AudioStreamFormat &output = outputFormatForRender(bus);
        if (output.sampleRate != input.sampleRate || output.channelsPerFrame != input.channelsPerFrame)
            return kUnitErrorFormatNotSupported;
    }
    releaseRenderResources();
    return kUnitNoError;
}

void SplitterUnit::releaseRenderResources()
{
    m_pulled = nullptr;
    m_pulledFrames = 0;
    m_pulledSampleTime = -1;
    m_served[0] = m_served[1] = false;
}

UnitStatus SplitterUnit::renderBus(UnitRenderFlags &, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                                   AudioPlaneList &data)
{
    const bool newCycle = m_pulled == nullptr || m_served[outputBus] || time.sampleTime != m_pulledSampleTime
                          || frames != m_pulledFrames;
    if (newCycle) {
        m_pullStatus = pullInput(0, time, frames, m_pulled);
        m_pulledFrames = frames;
        m_pulledSampleTime = time.sampleTime;
        m_served[0] = m_served[1] = false;
    }
    m_served[outputBus] = true;
    if (m_pullStatus != kUnitNoError)
        return m_pullStatus;
    data.copyDataFrom(*m_pulled);
    return kUnitNoError;
}

} // namespace plat
