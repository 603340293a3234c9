#pragma once
// A generic output unit ('auou'/'genr'/'appl'): the end of a graph its owner
// renders by hand.
//
// Threads: as QLXAUClass.
#include "QLXSharedExport.h"
#include "QLXShared/Source/QLXAudio/QLXAUClass.h"

class QLXSHARED_EXPORT QLXGenericOutput : public QLXAUClass
{
public:
    static plat::UnitDescription componentDescription();

    explicit QLXGenericOutput(const std::shared_ptr<QLXAUGraph> &graph);
    static std::shared_ptr<QLXGenericOutput> initWithAUGraph(const std::shared_ptr<QLXAUGraph> &graph);
};
