#include "Platform/Audio/Units/UnitGraph.h"

#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Units/UnitComponent.h"

#include <algorithm>
#include <functional>
#include <set>

namespace plat {

namespace {

using ConfigLock = std::lock_guard<std::recursive_mutex>;

} // namespace

bool UnitGraph::Interaction::operator==(const Interaction &other) const
{
    return source == other.source && sourceOutput == other.sourceOutput && callback.function == other.callback.function
           && callback.refCon == other.callback.refCon;
}

UnitGraph::UnitGraph() = default;

UnitGraph::~UnitGraph() { close(); }

bool UnitGraph::isOpen() const
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    return m_open;
}

bool UnitGraph::isInitialized() const
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    return m_initialized;
}

bool UnitGraph::isRunning() const
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    return m_running;
}

std::vector<UnitGraph::Node> UnitGraph::nodes() const
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    std::vector<Node> result;
    for (const auto &entry : m_nodes)
        result.push_back(entry.first);
    return result;
}

// --- nodes --------------------------------------------------------------------

UnitStatus UnitGraph::instantiate(NodeRecord &record)
{
    const auto component = UnitComponent::find(record.description);
    if (!component)
        return kUnitErrorComponentNotFound;
    UnitStatus status = kUnitNoError;
    record.unit = component->instantiate(&status);
    return status;
}

UnitStatus UnitGraph::addNode(const UnitDescription &description, Node *outNode)
{
    if (!outNode)
        return kUnitErrorBadParameter;
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (!UnitComponent::find(description))
        return kUnitErrorComponentNotFound;
    NodeRecord record {description, nullptr};
    if (m_open) {
        if (const UnitStatus status = instantiate(record); status != kUnitNoError)
            return status;
    }
    const Node node = m_nextNode++;
    m_nodes.emplace(node, std::move(record));
    *outNode = node;
    return kUnitNoError;
}

UnitStatus UnitGraph::removeNode(Node node)
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    const auto found = m_nodes.find(node);
    if (found == m_nodes.end())
        return kGraphErrorNodeNotFound;
    for (auto it = m_interactions.begin(); it != m_interactions.end();)
        it = (it->first.first == node || it->second.source == node) ? m_interactions.erase(it) : std::next(it);
    for (auto it = m_applied.begin(); it != m_applied.end();) {
        if (it->first.first == node || it->second.source == node) {
            applyInteraction(it->first, nullptr);
            it = m_applied.erase(it);
        } else {
            ++it;
        }
    }
    std::shared_ptr<ProcessingUnit> unit = std::move(found->second.unit);
    m_nodes.erase(found);
    unit.reset();
    return kUnitNoError;
}

UnitStatus UnitGraph::nodeInfo(Node node, UnitDescription *description, std::shared_ptr<ProcessingUnit> *unit) const
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    const auto found = m_nodes.find(node);
    if (found == m_nodes.end())
        return kGraphErrorNodeNotFound;
    if (description)
        *description = found->second.description;
    if (unit)
        *unit = found->second.unit;
    return kUnitNoError;
}

// --- connections --------------------------------------------------------------

bool UnitGraph::reaches(Node from, Node to) const
{
    // Whether `to` feeds `from` through the wanted connections.
    std::vector<Node> pending {from};
    std::set<Node> seen;
    while (!pending.empty()) {
        const Node node = pending.back();
        pending.pop_back();
        if (node == to)
            return true;
        if (!seen.insert(node).second)
            continue;
        for (const auto &[key, interaction] : m_interactions) {
            if (key.first == node && interaction.source != 0)
                pending.push_back(interaction.source);
        }
    }
    return false;
}

UnitStatus UnitGraph::connectNodeInput(Node source, quint32 sourceOutput, Node destination, quint32 destinationInput)
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (!m_nodes.count(source) || !m_nodes.count(destination))
        return kGraphErrorNodeNotFound;
    if (source == destination || reaches(source, destination))
        return kGraphErrorInvalidConnection;
    m_interactions[{destination, destinationInput}] = Interaction {source, sourceOutput, {}};
    return m_initialized ? kUnitNoError : applyInteractions();
}

UnitStatus UnitGraph::disconnectNodeInput(Node destination, quint32 destinationInput)
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (!m_nodes.count(destination))
        return kGraphErrorNodeNotFound;
    m_interactions.erase({destination, destinationInput});
    return m_initialized ? kUnitNoError : applyInteractions();
}

UnitStatus UnitGraph::setNodeInputCallback(Node destination, quint32 destinationInput,
                                           const UnitRenderCallbackRecord &record)
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (!m_nodes.count(destination))
        return kGraphErrorNodeNotFound;
    if (record.function)
        m_interactions[{destination, destinationInput}] = Interaction {0, 0, record};
    else
        m_interactions.erase({destination, destinationInput});
    return m_initialized ? kUnitNoError : applyInteractions();
}

UnitStatus UnitGraph::getNodeInteractions(Node node, std::vector<NodeInteraction> *interactions) const
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (!m_nodes.count(node))
        return kGraphErrorNodeNotFound;
    if (!interactions)
        return kUnitErrorBadParameter;
    interactions->clear();
    for (const auto &[key, interaction] : m_interactions) {
        if (key.first != node && interaction.source != node)
            continue;
        NodeInteraction record;
        record.kind = interaction.source != 0 ? kInteractionConnection : kInteractionInputCallback;
        record.sourceNode = interaction.source;
        record.sourceOutputNumber = interaction.sourceOutput;
        record.destNode = key.first;
        record.destInputNumber = key.second;
        record.callback = interaction.callback;
        interactions->push_back(record);
    }
    return kUnitNoError;
}

UnitStatus UnitGraph::countNodeInteractions(Node node, quint32 *count) const
{
    std::vector<NodeInteraction> interactions;
    if (const UnitStatus status = getNodeInteractions(node, &interactions); status != kUnitNoError)
        return status;
    if (count)
        *count = quint32(interactions.size());
    return kUnitNoError;
}

UnitStatus UnitGraph::clearConnections()
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    m_interactions.clear();
    return m_initialized ? kUnitNoError : applyInteractions();
}

std::vector<UnitGraph::Node> UnitGraph::sourcesFirst() const
{
    std::vector<Node> order;
    std::set<Node> placed;
    std::function<void(Node)> place = [&](Node node) {
        if (!placed.insert(node).second)
            return;
        for (const auto &[key, interaction] : m_interactions) {
            if (key.first == node && interaction.source != 0)
                place(interaction.source);
        }
        order.push_back(node);
    };
    for (const auto &entry : m_nodes)
        place(entry.first);
    return order;
}

UnitStatus UnitGraph::applyInteraction(const InputKey &key, const Interaction *interaction)
{
    const auto destination = m_nodes.find(key.first);
    if (destination == m_nodes.end() || !destination->second.unit)
        return kUnitNoError;
    ProcessingUnit &unit = *destination->second.unit;
    if (interaction && interaction->source != 0) {
        const auto source = m_nodes.find(interaction->source);
        if (source == m_nodes.end() || !source->second.unit)
            return kGraphErrorNodeNotFound;
        const UnitConnection connection {source->second.unit.get(), interaction->sourceOutput, key.second};
        return unit.setPropertyValue(kUnitPropertyMakeConnection, UnitScope::Input, key.second, connection);
    }
    if (interaction)
        return unit.setPropertyValue(kUnitPropertySetRenderCallback, UnitScope::Input, key.second,
                                     interaction->callback);
    // Nothing wanted: whatever feeds the input is removed.
    const UnitStatus status = unit.setPropertyValue(kUnitPropertyMakeConnection, UnitScope::Input, key.second,
                                                    UnitConnection {nullptr, 0, key.second});
    if (status != kUnitNoError)
        return status;
    return unit.setPropertyValue(kUnitPropertySetRenderCallback, UnitScope::Input, key.second,
                                 UnitRenderCallbackRecord());
}

UnitStatus UnitGraph::applyInteractions()
{
    if (!m_open)
        return kUnitNoError;
    for (auto it = m_applied.begin(); it != m_applied.end();) {
        if (!m_interactions.count(it->first)) {
            applyInteraction(it->first, nullptr);
            it = m_applied.erase(it);
        } else {
            ++it;
        }
    }
    for (const Node node : sourcesFirst()) {
        for (const auto &[key, interaction] : m_interactions) {
            if (key.first != node)
                continue;
            const auto applied = m_applied.find(key);
            if (applied != m_applied.end() && applied->second == interaction)
                continue;
            if (const UnitStatus status = applyInteraction(key, &interaction); status != kUnitNoError)
                return status;
            m_applied[key] = interaction;
        }
    }
    return kUnitNoError;
}

// --- life cycle ---------------------------------------------------------------

UnitStatus UnitGraph::open()
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (m_open)
        return kUnitNoError;
    for (auto &entry : m_nodes) {
        if (const UnitStatus status = instantiate(entry.second); status != kUnitNoError) {
            for (auto &other : m_nodes)
                other.second.unit.reset();
            return status;
        }
    }
    m_open = true;
    return applyInteractions();
}

UnitStatus UnitGraph::close()
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (!m_open)
        return kUnitNoError;
    uninitialize();
    // Units go from the end of the chain back, so nothing pulls a unit that
    // is being destroyed.
    const std::vector<Node> order = sourcesFirst();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        m_nodes[*it].unit.reset();
    m_applied.clear();
    m_open = false;
    return kUnitNoError;
}

UnitStatus UnitGraph::initializeUnits()
{
    for (const Node node : sourcesFirst()) {
        const auto &unit = m_nodes[node].unit;
        if (!unit || unit->isInitialized())
            continue;
        if (const UnitStatus status = unit->initialize(); status != kUnitNoError)
            return status;
        if (m_running)
            unit->setRunningInGraph(true);
    }
    return kUnitNoError;
}

UnitStatus UnitGraph::initialize()
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (m_initialized)
        return kUnitNoError;
    if (!m_open)
        return kUnitErrorCannotDoInCurrentContext;
    if (const UnitStatus status = applyInteractions(); status != kUnitNoError)
        return status;
    if (const UnitStatus status = initializeUnits(); status != kUnitNoError)
        return status;
    m_initialized = true;
    return kUnitNoError;
}

UnitStatus UnitGraph::uninitialize()
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (!m_initialized)
        return kUnitNoError;
    stop();
    for (auto &entry : m_nodes) {
        if (entry.second.unit)
            entry.second.unit->uninitialize();
    }
    m_initialized = false;
    return kUnitNoError;
}

UnitStatus UnitGraph::start()
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (m_running)
        return kUnitNoError;
    if (!m_initialized)
        return kUnitErrorUninitialized;
    std::vector<ProcessingUnit *> outputs;
    for (auto &entry : m_nodes) {
        if (entry.second.unit && entry.second.unit->isOutputUnit())
            outputs.push_back(entry.second.unit.get());
    }
    if (outputs.empty())
        return kGraphErrorOutputNodeError;
    for (auto &entry : m_nodes)
        entry.second.unit->setRunningInGraph(true);
    m_running = true;
    for (ProcessingUnit *output : outputs) {
        if (const UnitStatus status = output->start(); status != kUnitNoError) {
            stop();
            return status;
        }
    }
    return kUnitNoError;
}

UnitStatus UnitGraph::stop()
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (!m_running)
        return kUnitNoError;
    for (auto &entry : m_nodes) {
        if (!entry.second.unit)
            continue;
        if (entry.second.unit->isOutputUnit())
            entry.second.unit->stop();
        else
            entry.second.unit->setRunningInGraph(false);
    }
    m_running = false;
    return kUnitNoError;
}

UnitStatus UnitGraph::update()
{
    ConfigLock lock(ProcessingUnit::configurationMutex());
    if (const UnitStatus status = applyInteractions(); status != kUnitNoError)
        return status;
    return m_initialized ? initializeUnits() : kUnitNoError;
}

} // namespace plat
