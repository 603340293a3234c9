#pragma once
// One audio-unit graph: creates and disposes a plat::UnitGraph, adds and
// removes nodes for component descriptions, hands out a node's unit,
// connects and disconnects node buses, and runs the graph's open,
// initialise, start, stop, update, uninitialise and close steps. Every
// failure raises the "QLXAudio" exception (QLXAudioUtils), except removeNode
// with no unit, which raises "QLXAUGraph".
//
// Threads: reference-counted (std::shared_ptr). Not synchronised: the owner's
// configuration code calls it; the started graph renders on its output
// units' threads.
#include "QLXSharedExport.h"
#include "QLXShared/Source/QLXAudio/QLXAudioUtils.h"
#include "Platform/Audio/Units/UnitDescription.h"
#include "Platform/Audio/Units/UnitTypes.h"

#include <QtCore/QString>

#include <memory>

namespace plat {
class ProcessingUnit;
class UnitGraph;
} // namespace plat

class QLXAUClass;

class QLXSHARED_EXPORT QLXAUGraph : public QLXAudioUtils, public std::enable_shared_from_this<QLXAUGraph>
{
public:
    QLXAUGraph();
    // Stops, closes and disposes the graph.
    ~QLXAUGraph() override;
    QLXAUGraph(const QLXAUGraph &) = delete;
    QLXAUGraph &operator=(const QLXAUGraph &) = delete;

    void removeNode(const std::shared_ptr<QLXAUClass> &unit);
    qint32 addNode(const plat::UnitDescription *description);
    bool isOpen() const;
    std::shared_ptr<plat::ProcessingUnit> audioUnitForNode(qint32 node) const;
    // Source output element 0 to `element` of the destination.
    void connect(const std::shared_ptr<QLXAUClass> &source, const std::shared_ptr<QLXAUClass> &destination,
                 quint32 element);
    void connect(const std::shared_ptr<QLXAUClass> &source, quint32 sourceElement,
                 const std::shared_ptr<QLXAUClass> &destination, quint32 destinationElement);
    void disconnectInputOn(const std::shared_ptr<QLXAUClass> &unit, quint32 inputNumber);
    void open();
    void initialize();
    void uninitialize();
    void start();
    // Applies pending changes; true whenever it returns.
    bool updateGraph();
    bool isRunning() const;
    void stop();
    void close();
    void removeNodeInputCallback(const std::shared_ptr<QLXAUClass> &unit);

    bool isEqual(const std::shared_ptr<const QLXAUGraph> &other) const;
    bool isEqualToGraph(const std::shared_ptr<const QLXAUGraph> &other) const;
    quint64 hash() const;
    plat::UnitGraph *graphID() const { return m_playbackGraph.get(); }
    QString description() const;

private:
    std::unique_ptr<plat::UnitGraph> m_playbackGraph;
};
