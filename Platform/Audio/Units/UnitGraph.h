#pragma once
// A graph of processing units: nodes (one unit each, made from a component
// description), connections from a node's output bus to another node's input
// bus, and input callbacks on node inputs. Life cycle:
//   addNode… → open (makes the units) → connect… → initialize (applies the
//   connections and callbacks, sources first, then initialises every unit)
//   → start (starts the output units, which pull the graph) → stop →
//   uninitialize → close (drops the units).
// Connection and callback changes on an initialised graph wait for update();
// before that they are only recorded. Removing a node disconnects it at once.
// A connection that would close a loop is refused.
//
// Node numbers start at 1 and are never reused; 0 is no node.
//
// Threads: any configuration thread; every operation holds the units'
// configuration mutex (ProcessingUnit::configurationMutex). Rendering runs
// on the output units' threads.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/UnitDescription.h"
#include "Platform/Audio/Units/UnitTypes.h"

#include <map>
#include <memory>
#include <vector>

namespace plat {

class ProcessingUnit;

class PLAT_AUDIO_EXPORT UnitGraph
{
public:
    using Node = qint32;

    // What feeds one node input, as the graph's users read it back.
    enum InteractionKind : quint32 {
        kInteractionConnection = 1,
        kInteractionInputCallback = 2,
    };
    struct NodeInteraction
    {
        InteractionKind kind = kInteractionConnection;
        Node sourceNode = 0; // connections only
        quint32 sourceOutputNumber = 0;
        Node destNode = 0;
        quint32 destInputNumber = 0;
        UnitRenderCallbackRecord callback; // input callbacks only
    };

    UnitGraph();
    // Stops, uninitialises and closes.
    ~UnitGraph();
    UnitGraph(const UnitGraph &) = delete;
    UnitGraph &operator=(const UnitGraph &) = delete;

    UnitStatus addNode(const UnitDescription &description, Node *outNode);
    UnitStatus removeNode(Node node);
    // The node's description and (while open) its unit.
    UnitStatus nodeInfo(Node node, UnitDescription *description, std::shared_ptr<ProcessingUnit> *unit) const;
    std::vector<Node> nodes() const;

    UnitStatus connectNodeInput(Node source, quint32 sourceOutput, Node destination, quint32 destinationInput);
    UnitStatus disconnectNodeInput(Node destination, quint32 destinationInput);
    // A record without a function removes the callback.
    UnitStatus setNodeInputCallback(Node destination, quint32 destinationInput, const UnitRenderCallbackRecord &record);

    // The interactions a node takes part in (as destination, or as source of
    // a connection), in input order; kGraphErrorNodeNotFound for an unknown
    // node.
    UnitStatus countNodeInteractions(Node node, quint32 *count) const;
    UnitStatus getNodeInteractions(Node node, std::vector<NodeInteraction> *interactions) const;
    // Removes every connection and input callback (applied at once while
    // uninitialised, else at the next update()).
    UnitStatus clearConnections();

    UnitStatus open();
    UnitStatus close();
    UnitStatus initialize();
    UnitStatus uninitialize();
    UnitStatus start();
    UnitStatus stop();
    // Applies pending connection and callback changes and initialises nodes
    // added since the graph was initialised.
    UnitStatus update();

    bool isOpen() const;
    bool isInitialized() const;
    bool isRunning() const;

private:
    struct NodeRecord
    {
        UnitDescription description;
        std::shared_ptr<ProcessingUnit> unit;
    };
    // What feeds one node input: another node's output bus, or a callback.
    struct Interaction
    {
        Node source = 0;
        quint32 sourceOutput = 0;
        UnitRenderCallbackRecord callback;

        bool operator==(const Interaction &other) const;
    };
    using InputKey = std::pair<Node, quint32>;

    UnitStatus instantiate(NodeRecord &record);
    bool reaches(Node from, Node to) const;
    std::vector<Node> sourcesFirst() const;
    UnitStatus applyInteractions();
    UnitStatus applyInteraction(const InputKey &key, const Interaction *interaction);
    UnitStatus initializeUnits();

    std::map<Node, NodeRecord> m_nodes;
    std::map<InputKey, Interaction> m_interactions; // what is wanted
    std::map<InputKey, Interaction> m_applied; // what the units have
    Node m_nextNode = 1;
    bool m_open = false;
    bool m_initialized = false;
    bool m_running = false;
};

} // namespace plat
