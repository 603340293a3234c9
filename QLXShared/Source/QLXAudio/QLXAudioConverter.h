#pragma once
// A format-converter unit ('aufc'/'conv'/'appl'): sample rate, channel
// count, sample type and interleaving of its input to those of its output.
//
// Threads: as QLXAUClass.
#include "QLXSharedExport.h"
#include "QLXShared/Source/QLXAudio/QLXAUClass.h"

class QLXSHARED_EXPORT QLXAudioConverter : public QLXAUClass
{
public:
    static plat::UnitDescription componentDescription();

    // Standalone unit.
    QLXAudioConverter();
    // Node of `graph`.
    explicit QLXAudioConverter(const std::shared_ptr<QLXAUGraph> &graph);

    static std::shared_ptr<QLXAudioConverter> initAsAudioUnit();
    static std::shared_ptr<QLXAudioConverter> initWithAUGraph(const std::shared_ptr<QLXAUGraph> &graph);
};
