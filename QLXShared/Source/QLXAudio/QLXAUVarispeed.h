#pragma once
// A varispeed unit ('aufc'/'vari'/'appl') with its playback rate (parameter
// 0, global scope, element 0). Rate changes on a wrapper without an instance
// are dropped; failures to set the rate are logged, not raised. Stream
// formats are left alone while the unit runs (logged).
//
// Threads: as QLXAUClass.
#include "QLXSharedExport.h"
#include "QLXShared/Source/QLXAudio/QLXAUClass.h"

class QLXSHARED_EXPORT QLXAUVarispeed : public QLXAUClass
{
public:
    static plat::UnitDescription componentDescription();

    // Standalone unit at rate 1.0.
    QLXAUVarispeed();
    // Node of `graph` (rate 1.0 once instantiated).
    explicit QLXAUVarispeed(const std::shared_ptr<QLXAUGraph> &graph);

    static std::shared_ptr<QLXAUVarispeed> init();
    static std::shared_ptr<QLXAUVarispeed> initWithAUGraph(const std::shared_ptr<QLXAUGraph> &graph);

    virtual void setRate(double rate);
    // 1.0 when the unit cannot tell.
    virtual double rate() const;

    using QLXAUClass::setInputAudioFormat;
    using QLXAUClass::setOutputAudioFormat;
    void setInputAudioFormat(const plat::AudioStreamFormat &format) override;
    void setOutputAudioFormat(const plat::AudioStreamFormat &format) override;

protected:
    // For subclasses: the unit of another description, rate untouched.
    explicit QLXAUVarispeed(const plat::UnitDescription &description);
    QLXAUVarispeed(const std::shared_ptr<QLXAUGraph> &graph, const plat::UnitDescription &description);

    // Sets a global parameter unless it already has the value or there is
    // no instance; a failure is logged with `failureText` (value, status).
    void setParameterIfChanged(plat::UnitParameterId id, double current, double value, const char *failureText);
    double parameterOrOne(plat::UnitParameterId id) const;
};
