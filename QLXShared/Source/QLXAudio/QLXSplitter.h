#pragma once
// A splitter unit ('aufc'/'splt'/'appl'): one input, two outputs carrying
// copies of it.
//
// Threads: as QLXAUClass.
#include "QLXSharedExport.h"
#include "QLXShared/Source/QLXAudio/QLXAUClass.h"

class QLXSHARED_EXPORT QLXSplitter : public QLXAUClass
{
public:
    static plat::UnitDescription componentDescription();

    // Standalone unit.
    QLXSplitter();
    // Node of `graph` with the given description (the splitter's own, as a
    // caller spells it).
    QLXSplitter(const std::shared_ptr<QLXAUGraph> &graph, const plat::UnitDescription &description);

    static std::shared_ptr<QLXSplitter> initAsAudioUnit();
};
