#include "QLXShared/Source/QLXAudio/QLXAUGraph.h"

#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Units/UnitGraph.h"
#include "Platform/Foundation/Exception.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/QLXAudio/QLXAUClass.h"

#include <typeinfo>

QLXAUGraph::QLXAUGraph()
    : m_playbackGraph(std::make_unique<plat::UnitGraph>())
{}

QLXAUGraph::~QLXAUGraph()
{
    try {
        stop();
        close();
    } catch (const std::exception &) {
        // Closing our own graph does not fail; nothing would hear of it anyway.
    }
    m_playbackGraph.reset();
}

QString QLXAUGraph::description() const
{
    return plat::format("<QLXAUGraph %p>", static_cast<const void *>(m_playbackGraph.get()));
}

void QLXAUGraph::removeNode(const std::shared_ptr<QLXAUClass> &unit)
{
    if (!unit)
        throw plat::Exception(QStringLiteral("QLXAUGraph"), QStringLiteral("Node isn't optional"));
    checkError(m_playbackGraph->removeNode(unit->node()), "Unable to remove the node from the graph");
    unit->uninitialize();
}

qint32 QLXAUGraph::addNode(const plat::UnitDescription *description)
{
    plat::UnitGraph::Node node = 0;
    const plat::UnitStatus status = description ? m_playbackGraph->addNode(*description, &node)
                                                : plat::kUnitErrorBadParameter;
    checkError(status, "Unable to add the node to the graph");
    return node;
}

bool QLXAUGraph::isOpen() const { return m_playbackGraph && m_playbackGraph->isOpen(); }

std::shared_ptr<plat::ProcessingUnit> QLXAUGraph::audioUnitForNode(qint32 node) const
{
    std::shared_ptr<plat::ProcessingUnit> unit;
    checkError(m_playbackGraph->nodeInfo(node, nullptr, &unit), "Unable to get the AudioUnit info");
    return unit;
}

void QLXAUGraph::connect(const std::shared_ptr<QLXAUClass> &source, const std::shared_ptr<QLXAUClass> &destination,
                         quint32 element)
{
    connect(source, 0, destination, element);
}

void QLXAUGraph::connect(const std::shared_ptr<QLXAUClass> &source, quint32 sourceElement,
                         const std::shared_ptr<QLXAUClass> &destination, quint32 destinationElement)
{
    if (!source || source->node() == 0)
        raiseAudioException(plat::format("From unit (%@) has no audio node", source));
    if (!destination || destination->node() == 0)
        raiseAudioException(plat::format("To unit (%@) has no audio node", destination));
    checkError(
        m_playbackGraph->connectNodeInput(source->node(), sourceElement, destination->node(), destinationElement),
        "Unable to connect %@ to %@", source, destination);
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                       "Connected: %@ (%dch/%dkHz out) -> (%dch/%dkHz in) %@", source,
                       source->formatForLog(plat::UnitScope::Output).channelsPerFrame,
                       int(source->formatForLog(plat::UnitScope::Output).sampleRate / 1000),
                       destination->formatForLog(plat::UnitScope::Input).channelsPerFrame,
                       int(destination->formatForLog(plat::UnitScope::Input).sampleRate / 1000), destination);
}

void QLXAUGraph::disconnectInputOn(const std::shared_ptr<QLXAUClass> &unit, quint32 inputNumber)
{
    const qint32 node = unit ? unit->node() : 0;
    checkError(m_playbackGraph->disconnectNodeInput(node, inputNumber), "Unable to disconnect input %d on node %d",
               inputNumber, node);
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Disconnected: %@, input %d", unit, inputNumber);
}

void QLXAUGraph::open() { checkError(m_playbackGraph->open(), "Unable to open the playback AUGraph"); }

void QLXAUGraph::initialize() { checkError(m_playbackGraph->initialize(), "Cannot init playback graph"); }

void QLXAUGraph::uninitialize() { checkError(m_playbackGraph->uninitialize(), "Cannot uninit playback graph"); }

void QLXAUGraph::start()
{
    const plat::UnitStatus status = m_playbackGraph->start();
    QLXSharedLogInArea(kLoggingAudio | kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync, "Starting graph");
    checkError(status, "Cannot start the playback graph");
}

bool QLXAUGraph::updateGraph()
{
    checkError(m_playbackGraph->update(), "Cannot update the AU Graph");
    return true;
}

bool QLXAUGraph::isRunning() const { return m_playbackGraph && m_playbackGraph->isRunning(); }

void QLXAUGraph::stop()
{
    if (!m_playbackGraph)
        return;
    QLXSharedLogInArea(kLoggingAudio | kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync, "Stopping graph");
    if (isRunning())
        checkError(m_playbackGraph->stop(), "Cannot stop the playback graph");
}

void QLXAUGraph::close() { checkError(m_playbackGraph->close(), "Unable to close the AU graph"); }

void QLXAUGraph::removeNodeInputCallback(const std::shared_ptr<QLXAUClass> &unit)
{
    if (!m_playbackGraph || !unit || !unit->graph())
        return;
    checkError(m_playbackGraph->setNodeInputCallback(unit->node(), 0, plat::UnitRenderCallbackRecord()),
               "Could not remove the render callback on converter node %@", unit);
}

bool QLXAUGraph::isEqual(const std::shared_ptr<const QLXAUGraph> &other) const
{
    if (other.get() == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToGraph(other);
}

bool QLXAUGraph::isEqualToGraph(const std::shared_ptr<const QLXAUGraph> &other) const
{
    if (other.get() == this)
        return true;
    return other && other->graphID() == graphID();
}

quint64 QLXAUGraph::hash() const { return quint64(reinterpret_cast<quintptr>(graphID())); }
