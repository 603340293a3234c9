#include "QLXShared/Source/QLXAudio/QLXAUVarispeed.h"

#include "QLXShared/Source/Logging/QLXLog.h"

namespace {

constexpr plat::UnitParameterId kVarispeedRateParameter = 0;

} // namespace

plat::UnitDescription QLXAUVarispeed::componentDescription()
{
    return plat::UnitDescription {plat::kUnitTypeFormatConverter, plat::kUnitSubTypeVarispeed,
                                  plat::kUnitManufacturerBuiltIn, 0, 0};
}

QLXAUVarispeed::QLXAUVarispeed()
    : QLXAUClass(componentDescription())
{
    setRate(1.0);
}

QLXAUVarispeed::QLXAUVarispeed(const std::shared_ptr<QLXAUGraph> &graph)
    : QLXAUClass(graph, componentDescription())
{
    setRate(1.0);
}

QLXAUVarispeed::QLXAUVarispeed(const plat::UnitDescription &description)
    : QLXAUClass(description)
{}

QLXAUVarispeed::QLXAUVarispeed(const std::shared_ptr<QLXAUGraph> &graph, const plat::UnitDescription &description)
    : QLXAUClass(graph, description)
{}

std::shared_ptr<QLXAUVarispeed> QLXAUVarispeed::init() { return std::make_shared<QLXAUVarispeed>(); }

std::shared_ptr<QLXAUVarispeed> QLXAUVarispeed::initWithAUGraph(const std::shared_ptr<QLXAUGraph> &graph)
{
    return std::make_shared<QLXAUVarispeed>(graph);
}

double QLXAUVarispeed::parameterOrOne(plat::UnitParameterId id) const
{
    float value = 1.0f;
    if (caAudioUnit()->getParameter(id, plat::UnitScope::Global, 0, value) != plat::kUnitNoError)
        return 1.0;
    return double(value);
}

void QLXAUVarispeed::setParameterIfChanged(plat::UnitParameterId id, double current, double value,
                                           const char *failureText)
{
    if (current == value || !caAudioUnit()->isValid())
        return;
    const plat::UnitStatus status = caAudioUnit()->setParameter(id, plat::UnitScope::Global, 0, float(value));
    if (status != plat::kUnitNoError)
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, failureText, value, status);
}

void QLXAUVarispeed::setRate(double rate)
{
    setParameterIfChanged(kVarispeedRateParameter, this->rate(), rate,
                          "Unable to change the playback rate to %2.2f, err: %ld");
}

double QLXAUVarispeed::rate() const { return parameterOrOne(kVarispeedRateParameter); }

void QLXAUVarispeed::setInputAudioFormat(const plat::AudioStreamFormat &format)
{
    if (isAudioUnitRunning()) {
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                           "Skipping set of input format on the AU - it's running");
        return;
    }
    QLXAUClass::setInputAudioFormat(format, 0);
}

void QLXAUVarispeed::setOutputAudioFormat(const plat::AudioStreamFormat &format)
{
    if (isAudioUnitRunning()) {
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                           "Skipping set of output format on the AU - it's running");
        return;
    }
    QLXAUClass::setOutputAudioFormat(format, 0);
}
