#pragma once
// A time-pitch unit ('aufc'/'tmpt'/'appl'): rate (parameter 0) and pitch in
// cents (parameter 1), both on the global scope, element 0, changed and read
// as the varispeed's rate is.
//
// Threads: as QLXAUClass.
#include "QLXSharedExport.h"
#include "QLXShared/Source/QLXAudio/QLXAUVarispeed.h"

class QLXSHARED_EXPORT QLXAUTimePitch : public QLXAUVarispeed
{
public:
    static plat::UnitDescription componentDescription();

    // Standalone unit at rate 1.0.
    QLXAUTimePitch();
    // Node of `graph`.
    explicit QLXAUTimePitch(const std::shared_ptr<QLXAUGraph> &graph);

    static std::shared_ptr<QLXAUTimePitch> init();
    static std::shared_ptr<QLXAUTimePitch> initWithAUGraph(const std::shared_ptr<QLXAUGraph> &graph);

    void setRate(double rate) override;
    double rate() const override;
    void setPitch(double pitch);
    // 1.0 when the unit cannot tell.
    double pitch() const;
};
