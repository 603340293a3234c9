#include "QLXShared/Source/QLXAudio/QLXAUTimePitch.h"

namespace {

constexpr plat::UnitParameterId kRateParameter = 0;
constexpr plat::UnitParameterId kPitchParameter = 1;

} // namespace

plat::UnitDescription QLXAUTimePitch::componentDescription()
{
    return plat::UnitDescription {plat::kUnitTypeFormatConverter, plat::kUnitSubTypeTimePitch,
                                  plat::kUnitManufacturerBuiltIn, 0, 0};
}

QLXAUTimePitch::QLXAUTimePitch()
    : QLXAUVarispeed(componentDescription())
{
    setRate(1.0);
}

QLXAUTimePitch::QLXAUTimePitch(const std::shared_ptr<QLXAUGraph> &graph)
    : QLXAUVarispeed(graph, componentDescription())
{
    setRate(1.0);
}

std::shared_ptr<QLXAUTimePitch> QLXAUTimePitch::init() { return std::make_shared<QLXAUTimePitch>(); }

std::shared_ptr<QLXAUTimePitch> QLXAUTimePitch::initWithAUGraph(const std::shared_ptr<QLXAUGraph> &graph)
{
    return std::make_shared<QLXAUTimePitch>(graph);
}

void QLXAUTimePitch::setRate(double rate)
{
    setParameterIfChanged(kRateParameter, this->rate(), rate, "Unable to change the playback rate to %2.2f, err: %ld");
}

double QLXAUTimePitch::rate() const { return parameterOrOne(kRateParameter); }

void QLXAUTimePitch::setPitch(double pitch)
{
    setParameterIfChanged(kPitchParameter, this->pitch(), pitch, "Unable to change the pitch to %2.2f, err: %ld");
}

double QLXAUTimePitch::pitch() const { return parameterOrOne(kPitchParameter); }
