#include "QLXSharedModern/Audio/Splitters/QLXAudioSplitterNode.h"

#include "QLXShared/Source/QLXAudio/QLXSplitter.h"

plat::UnitDescription QLXAudioSplitterNode::componentDescription() const { return QLXSplitter::componentDescription(); }

bool QLXAudioSplitterNode::instantiateAUObjectUsingGraph(const std::shared_ptr<QLXAUGraph> &graph, plat::ErrorPtr *)
{
    auto splitter = std::make_shared<QLXSplitter>(graph, componentDescription());
    splitter->setName(QStringLiteral("Splitter"));
    splitter->instantiateAudioUnit();
    m_auObject = splitter;
    return true;
}

std::shared_ptr<QLXSplitter> QLXAudioSplitterNode::splitterAUNode() const
{
    return std::dynamic_pointer_cast<QLXSplitter>(auObject());
}

bool QLXAudioSplitterNode::setupDefaultAUPropertiesBeforeInitialize(plat::ErrorPtr *) { return true; }

bool QLXAudioSplitterNode::setOutputFormat(const QLXAudioStreamBasicDescription &format, plat::ErrorPtr *error)
{
    if (!QLXAudioEngineNode::setOutputFormat(format, 0, error))
        return false;
    return QLXAudioEngineNode::setOutputFormat(format, 1, error);
}
