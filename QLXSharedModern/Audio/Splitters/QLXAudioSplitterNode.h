#pragma once
// The engine's splitter node: one input copied to two outputs.
//
// Threads: as QLXAudioEngineNode.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Audio/Nodes/QLXAudioEngineNode.h"

class QLXSplitter;

class QLXSHAREDMODERN_EXPORT QLXAudioSplitterNode : public QLXAudioEngineNode
{
public:
    QString className() const override { return QStringLiteral("QLXAudioSplitterNode"); }
    plat::UnitDescription componentDescription() const override;
    // A splitter wrapper named "Splitter".
    bool instantiateAUObjectUsingGraph(const std::shared_ptr<QLXAUGraph> &graph, plat::ErrorPtr *error) override;
    std::shared_ptr<QLXSplitter> splitterAUNode() const;
    bool setupDefaultAUPropertiesBeforeInitialize(plat::ErrorPtr *error) override;
    // Output bus 0, then (when that worked) output bus 1.
    bool setOutputFormat(const QLXAudioStreamBasicDescription &format, plat::ErrorPtr *error) override;
};
