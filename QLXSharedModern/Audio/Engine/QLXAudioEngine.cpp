#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"

#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"
#include "QLXSharedModern/Audio/Queueing/QLXEngineDriftControl.h"
#include "QLXSharedModern/DOTGraph/DOTGraph.h"
#include "QLXSharedModern/DOTGraph/DOTGraphConnection.h"
#include "QLXSharedModern/DOTGraph/DOTGraphNode.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/PID/PIDController.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/QLXAudio/QLXAUGraph.h"
#include "QLXShared/Source/QLXAudio/QLXAudioConverter.h"

#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Units/UnitGraph.h"
#include "Platform/Audio/Util/FourCharCode.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchTimerSource.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

const QString kAudioEngineNodeParameterChanged = QStringLiteral("kAudioEngineNodeParameterChanged");

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr quint32 kPropertyDeviceHasChanged = plat::fourCharCode("diff");
constexpr quint32 kPropertyLatency = plat::fourCharCode("ltnc");
constexpr quint32 kPropertyNominalSampleRate = plat::fourCharCode("nsrt");
constexpr auto kListenerGranularity = std::chrono::milliseconds(200);
constexpr qint64 kListenerNotificationIntervalMs = 1000;

// A guarded step whose message holds no "%@": the exception is the cause.
bool guardedStep(plat::ErrorPtr *error, const char *message, const std::function<bool()> &body)
{
    try {
        return body();
    } catch (const plat::Exception &exception) {
        ErrorDomain::setErrorCausedByExceptionWithFormat(error, exception, "%@", QString::fromUtf8(message));
        return false;
    }
}

// A guarded step whose message formats the exception's text into "%@".
template <typename... Args>
bool guardedFormat(plat::ErrorPtr *error, const std::function<bool()> &body, const char *format, const Args &...args)
{
    try {
        return body();
    } catch (const plat::Exception &exception) {
        ErrorDomain::setError(error, format, args..., exception.reason());
        return false;
    }
}

// A step of a live update that calls the units' wrappers, which raise on a
// refusal: the exception becomes the update's error, never leaves the engine.
bool engineUpdateStep(plat::ErrorPtr *error, const std::function<bool()> &step)
{
    try {
        return step();
    } catch (const plat::Exception &exception) {
        ErrorDomain::setErrorCausedByExceptionWithFormat(error, exception, "Could not update the AU graph, %@",
                                                         exception.reason());
        return false;
    }
}

} // namespace

// Polls the observed parameters on the main queue every 0.2 s and announces
// changes at most once a second.
struct QLXAudioEngine::ParameterListener
{
    std::shared_ptr<plat::DispatchTimerSource> timer;
    std::weak_ptr<QLXAudioEngineNode> node;
    QString className;
    std::vector<quint32> ids;
    std::vector<float> values;
    bool pending = false;
    qint64 lastPostMs = 0;

    void poll()
    {
        const auto target = node.lock();
        if (!target)
            return;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const float value = target->getParameterFromAU(ids[i]);
            if (value != values[i]) {
                values[i] = value;
                pending = true;
            }
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (pending && now - lastPostMs >= kListenerNotificationIntervalMs) {
            pending = false;
            lastPostMs = now;
            plat::NotificationCenter::defaultCenter().post(kAudioEngineNodeParameterChanged, className);
        }
    }
};

// --- creation ----------------------------------------------------------------------------

std::shared_ptr<QLXAudioEngine> QLXAudioEngine::create()
{
    auto engine = std::make_shared<QLXAudioEngine>(ConstructionKey());
    engine->initialise();
    return engine;
}

QLXAudioEngine::QLXAudioEngine(ConstructionKey) {}

void QLXAudioEngine::initialise()
{
    m_graph = std::make_shared<QLXAUGraph>();
    try {
        m_audioConverter = QLXAudioConverter::initAsAudioUnit();
    } catch (const plat::Exception &) {
        m_audioConverter = nullptr;
    }
    if (!m_audioConverter)
        plat::Exception::raise(QStringLiteral("AudioDoom"), "Cannot create an audio converter in the engine.");
    m_audioConverter->setRenderCallback(&QLXAudioEngine::inputRenderProc, this);
    plat::ErrorPtr error;
    if (!setEngineSampleRate(kInitialSampleRate, &error))
        plat::Exception::raise(QStringLiteral("AudioDoom"), "Cannot initialize the audio converter. Err: %@",
                               error ? error->localizedDescription() : QString());
    m_graph->open();
    m_varispeed = addEffectNode<QLXAudioEffectVarispeed>(&error);
    if (!m_varispeed)
        plat::Exception::raise(QStringLiteral("AudioDoom"), "Cannot add varispeed to audio engine: %@",
                               error ? error->localizedDescription() : QString());
    renewDriftController();
    m_disableVarispeed = false;
}

QLXAudioEngine::~QLXAudioEngine()
{
    plat::ErrorPtr error;
    if (!m_cleanedUp && !cleanUp(&error))
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Engine had error during dealloc: %@",
                     error ? error->localizedDescription() : QString());
    QLXLogInArea(kLoggingAudio, kQLXLogFlagVerbose, kQLXLogAsync, "Engine %p deallocating",
                 static_cast<const void *>(this));
}

void QLXAudioEngine::refuseEffectClass(const QString &className, plat::ErrorPtr *error)
{
    ErrorDomain::setError(
        error, "Cannot add a node of type %@, it's not a descendent of QLXAudioEffectNode, or it doesn't exist",
        className);
}

// --- nodes -------------------------------------------------------------------------------

std::shared_ptr<QLXAudioMatrixMixerNode> QLXAudioEngine::addMixerNode(plat::ErrorPtr *error)
{
    return std::static_pointer_cast<QLXAudioMatrixMixerNode>(
        addNode([] { return std::make_shared<QLXAudioMatrixMixerNode>(); }, error));
}

std::shared_ptr<QLXAudioSplitterNode> QLXAudioEngine::addSplitterNode(plat::ErrorPtr *error)
{
    return std::static_pointer_cast<QLXAudioSplitterNode>(
        addNode([] { return std::make_shared<QLXAudioSplitterNode>(); }, error));
}

QLXAudioEngine::NodePtr QLXAudioEngine::addNode(const std::function<NodePtr()> &make, plat::ErrorPtr *error)
{
    NodePtr node = make ? make() : nullptr;
    if (!node) {
        ErrorDomain::setError(error, "Was not able to instantiate a node of type %@", QStringLiteral("(null)"));
        return nullptr;
    }
    bool ok = false;
    const bool guardedOk = guardedFormat(
        error,
        [&] {
            ok = node->instantiateAUObjectUsingGraph(m_graph, error);
            if (!ok)
                return false;
            return node->setupDefaultAUPropertiesBeforeInitialize(error);
        },
        "Unable to create the audio unit of a %@: %@", node->className());
    if (!guardedOk)
        return nullptr;
    if (!node->auObject() || node->nodeNumber() == 0) {
        ErrorDomain::setError(error,
                              "Node object creation worked (for a %@), but the object doesn't have a valid AUNode "
                              "reference (it's zero)",
                              node->description());
        return nullptr;
    }
    if (!node->setSampleRateOnInputAndOutput(sampleRate(), error))
        return nullptr;
    m_nodeToObjectMap[node->nodeNumber()] = node;
    return node;
}

QLXAudioEngine::NodePtr QLXAudioEngine::lookupAudioEngineNodeForNodeNumber(qint32 node) const
{
    const auto found = m_nodeToObjectMap.find(node);
    return found == m_nodeToObjectMap.end() ? nullptr : found->second;
}

bool QLXAudioEngine::connect(const NodePtr &source, const NodePtr &destination, plat::ErrorPtr *error)
{
    return connect(source, 0, destination, 0, true, error);
}

bool QLXAudioEngine::connect(const NodePtr &source, quint32 sourceBus, const NodePtr &destination,
                             quint32 destinationBus, plat::ErrorPtr *error)
{
    return connect(source, sourceBus, destination, destinationBus, true, error);
}

bool QLXAudioEngine::connect(const NodePtr &source, quint32 sourceBus, const NodePtr &destination,
                             quint32 destinationBus, bool performFormatCheck, plat::ErrorPtr *error)
{
    if (!source || !destination)
        return false;
    return guardedFormat(
        error,
        [&] {
            if (performFormatCheck) {
                // On a new connection the upstream node adapts to the
                // downstream one, never the reverse.
                const auto sourceFormat = source->outputFormatForBus(sourceBus, error);
                if (!sourceFormat)
                    return false;
                const auto destinationFormat = destination->inputFormatForBus(destinationBus, error);
                if (!destinationFormat)
                    return false;
                if (!sourceFormat->isSamePCMFormat(*destinationFormat)
                    && !source->setupFormatsOnNodeForConnectionToGraph(*destinationFormat->copy(), error))
                    return false;
            }
            m_graph->connect(source->auObject(), sourceBus, destination->auObject(), destinationBus);
            return true;
        },
        "Unable to connect %@ (bus:%d) to %@ (bus:%d). Error: %@", source->description(), sourceBus,
        destination->description(), destinationBus);
}

bool QLXAudioEngine::disconnectInputOf(const NodePtr &node, quint32 destBus, plat::ErrorPtr *error)
{
    if (!node)
        return false;
    return guardedFormat(
        error,
        [&] {
            m_graph->disconnectInputOn(node->auObject(), destBus);
            return true;
        },
        "Unable to disconnect bus %d of %@. Error: %@", destBus, node->description());
}

bool QLXAudioEngine::updateGraph(plat::ErrorPtr *error)
{
    return guardedFormat(
        error,
        [&] {
            m_graph->updateGraph();
            return true;
        },
        "Could not update the AU graph, %@");
}

bool QLXAudioEngine::insert(const NodePtr &node, quint32 inputBus, const NodePtr &before, quint32 outputBus,
                            plat::ErrorPtr *error)
{
    quint32 count = 0;
    const auto nodeIncoming = getIncomingConnectionInteractionsForNode(node, &count, error);
    if (!nodeIncoming && count != 0)
        return false;
    if (nodeIncoming && !nodeIncoming->empty()) {
        ErrorDomain::setError(
            error, "Cannot insert node %@ before %@. The source node is already connected to something in the graph",
            node->description(), before->description());
        return false;
    }
    plat::ErrorPtr readError;
    const auto incoming = getIncomingConnectionInteractionsForNode(before, &count, &readError);
    if (readError) {
        if (error)
            *error = readError;
        return false;
    }
    const std::vector<QLXNodeConnection> connections = incoming.value_or(std::vector<QLXNodeConnection>());
    if (connections.size() >= 2) {
        ErrorDomain::setError(
            error, "Cannot insert %@ in between %@ and %@. The destination node has more than one connection",
            node->description(),
            lookupAudioEngineNodeForNodeNumber(connections[0].sourceNode)
                ? lookupAudioEngineNodeForNodeNumber(connections[0].sourceNode)->description()
                : QStringLiteral("(null)"),
            before->description());
        return false;
    }
    if (connections.size() == 1) {
        const QLXNodeConnection &existing = connections[0];
        const NodePtr previous = lookupAudioEngineNodeForNodeNumber(existing.sourceNode);
        if (!previous) {
            ErrorDomain::setError(
                error, "Node %d is apparently connected to %@, but we cannot find it in the AudioNode object map",
                existing.sourceNode, before->description());
            return false;
        }
        if (!disconnectInputOf(before, existing.destInputNumber, error))
            return false;
        if (!connect(node, outputBus, before, existing.destInputNumber, error))
            return false;
        if (!connect(previous, existing.sourceOutputNumber, node, inputBus, error))
            return false;
        return updateGraph(error);
    }
    // Nothing feeds the destination yet: the node's output bus goes to the
    // destination's first input.
    return connect(node, outputBus, before, 0, error);
}

std::optional<std::vector<QLXNodeConnection>> QLXAudioEngine::connectionsForNode(const NodePtr &node, bool incoming,
                                                                                 quint32 *numInteractions,
                                                                                 plat::ErrorPtr *error) const
{
    if (!numInteractions) {
        ErrorDomain::setError(error, "'numInteractions' parameter is required to be non-nil");
        return std::nullopt;
    }
    *numInteractions = 0;
    const qint32 number = node ? node->nodeNumber() : 0;
    plat::UnitGraph *graph = m_graph ? m_graph->graphID() : nullptr;
    quint32 count = 0;
    plat::UnitStatus status = graph ? graph->countNodeInteractions(number, &count) : plat::kGraphErrorInvalidUnit;
    if (status != plat::kUnitNoError) {
        ErrorDomain::setError(error, status, "Cannot get the number of interactions for node %d, error %d", number,
                              status);
        return std::nullopt;
    }
    if (count == 0)
        return std::nullopt;
    std::vector<plat::UnitGraph::NodeInteraction> interactions;
    status = graph->getNodeInteractions(number, &interactions);
    if (status != plat::kUnitNoError) {
        ErrorDomain::setError(error, status, "Cannot get the interactions for node %d, error: %d", number, status);
        return std::nullopt;
    }
    std::vector<QLXNodeConnection> result;
    for (const auto &interaction : interactions) {
        if (interaction.kind != plat::UnitGraph::kInteractionConnection)
            continue;
        if ((incoming && interaction.destNode == number) || (!incoming && interaction.sourceNode == number))
            result.push_back({interaction.sourceNode, interaction.sourceOutputNumber, interaction.destNode,
                              interaction.destInputNumber});
    }
    *numInteractions = quint32(result.size());
    return result;
}

std::optional<std::vector<QLXNodeConnection>> QLXAudioEngine::getIncomingConnectionInteractionsForNode(
    const NodePtr &node, quint32 *numInteractions, plat::ErrorPtr *error)
{
    return connectionsForNode(node, true, numInteractions, error);
}

std::optional<std::vector<QLXNodeConnection>> QLXAudioEngine::getOutgoingConnectionInteractionsForNode(
    const NodePtr &node, quint32 *numInteractions, plat::ErrorPtr *error)
{
    return connectionsForNode(node, false, numInteractions, error);
}

bool QLXAudioEngine::iterateInteractionsForNode(const NodePtr &node, bool incoming, plat::ErrorPtr *error,
                                                const InteractionIterator &iterator)
{
    if (!iterator)
        return true;
    quint32 count = 0;
    plat::ErrorPtr readError;
    const auto connections = connectionsForNode(node, incoming, &count, &readError);
    if (readError) {
        if (error)
            *error = readError;
        return false;
    }
    quint32 index = 0;
    for (const QLXNodeConnection &connection : connections.value_or(std::vector<QLXNodeConnection>()))
        iterator(node, plat::UnitGraph::kInteractionConnection, index++,
                 lookupAudioEngineNodeForNodeNumber(connection.sourceNode),
                 lookupAudioEngineNodeForNodeNumber(connection.destNode));
    return true;
}

void QLXAudioEngine::iterateConnectionList(const ConnectionList &list, const NodePtr &node,
                                           const InteractionIterator &iterator)
{
    if (!iterator)
        plat::Exception::raise(QStringLiteral("IteratorRequired"), "Iterator required");
    for (const QLXNodeConnectionDescription &record : list) {
        if (record.fromNode == node)
            iterator(node, plat::UnitGraph::kInteractionConnection, 0, record.fromNode, record.toNode);
    }
}

std::optional<QLXAudioEngine::ConnectionList> QLXAudioEngine::connectionList(plat::ErrorPtr *error) const
{
    ConnectionList list;
    if (!m_varispeed)
        return list;
    std::set<const QLXAudioEngineNode *> visited {m_varispeed.get()};
    // Depth first from the input node: a node with several outputs (a
    // splitter) adds one record per output and walks each branch in bus
    // order; a node reached twice is walked once.
    std::function<bool(const NodePtr &)> walk = [&](const NodePtr &node) {
        quint32 count = 0;
        plat::ErrorPtr readError;
        auto outgoing = connectionsForNode(node, false, &count, &readError);
        if (readError) {
            if (error)
                *error = readError;
            return false;
        }
        if (!outgoing)
            return true;
        std::sort(outgoing->begin(), outgoing->end(), [](const QLXNodeConnection &a, const QLXNodeConnection &b) {
            return a.sourceOutputNumber != b.sourceOutputNumber ? a.sourceOutputNumber < b.sourceOutputNumber
                                                                : a.destNode < b.destNode;
        });
        for (const QLXNodeConnection &connection : *outgoing) {
            const NodePtr to = lookupAudioEngineNodeForNodeNumber(connection.destNode);
            if (!to) {
                ErrorDomain::setError(
                    error, "Graph problem: Cannot find the QLXAudioEngineNode corresponding to node %d. Aborting.",
                    connection.destNode);
                return false;
            }
            list.push_back({node, to, connection});
            if (visited.insert(to.get()).second && !walk(to))
                return false;
        }
        return true;
    };
    if (!walk(m_varispeed))
        return std::nullopt;
    return list;
}

// --- output device ------------------------------------------------------------------------

std::shared_ptr<AudioDevice> QLXAudioEngine::outputDevice() const
{
    Lock lock(m_lock);
    return m_bufferOutputDevice ? m_bufferOutputDevice->outputDevice() : nullptr;
}

std::shared_ptr<QLXAudioBufferOutputDevice> QLXAudioEngine::outputNode() const
{
    Lock lock(m_lock);
    return m_bufferOutputDevice;
}

float QLXAudioEngine::outputDeviceVolume() const
{
    Lock lock(m_lock);
    return m_bufferOutputDevice ? m_bufferOutputDevice->volume() : 0.0f;
}

void QLXAudioEngine::setOutputDeviceVolume(float volume)
{
    Lock lock(m_lock);
    if (m_bufferOutputDevice)
        m_bufferOutputDevice->setVolume(volume);
}

bool QLXAudioEngine::setOutputDevice(const std::shared_ptr<AudioDevice> &device, plat::ErrorPtr *error)
{
    if (!device) {
        ErrorDomain::setError(error, "outputDevice is required");
        return false;
    }
    const auto present = outputNode();
    if (present && present->outputDevice() && present->outputDevice()->isEqual(device.get()))
        return true;
    if (const auto delegated = m_delegatedDevice.lock())
        delegated->setDelegate(nullptr);
    bool ok = false;
    if (present) {
        ok = updateWhileRunning([&](plat::ErrorPtr *blockError) { return present->changeDeviceTo(device, blockError); },
                                error);
    } else {
        ok = guardedFormat(
            error,
            [&] {
                std::shared_ptr<QLXAudioBufferOutputDevice> node;
                {
                    Lock lock(m_lock);
                    node = QLXAudioBufferOutputDevice::initWithAudioDevice(device);
                }
                if (!node) {
                    ErrorDomain::setError(error, "Was not able to create a QLXAudioBufferOutputDevice for %@",
                                          device->description());
                    return false;
                }
                if (!node->instantiateAUObjectUsingGraph(m_graph, error))
                    return false;
                {
                    Lock lock(m_lock);
                    m_bufferOutputDevice = node;
                }
                m_nodeToObjectMap[node->nodeNumber()] = node;
                return updateGraph(error);
            },
            "Could not setup the output device: %@");
    }
    if (ok) {
        device->setDelegate(shared_from_this());
        m_delegatedDevice = device;
    }
    return ok;
}

void QLXAudioEngine::propertyChangedOnDevice(const std::shared_ptr<AudioDevice> &device, const QVariantMap &info)
{
    const auto output = outputDevice();
    if (!device || !output || !device->isEqual(output.get()))
        return;
    const quint32 property = info.value(kPropertyChangePropertyID).toUInt();
    if (property != kPropertyDeviceHasChanged && property != kPropertyLatency && property != kPropertyNominalSampleRate)
        return;
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Updating output device due to property change '%@'.",
                 plat::fourCharCodeText(property));
    resetAudioGraphWhenQuiet();
}

void QLXAudioEngine::resetAudioGraphWhenQuiet()
{
    // Main queue: a burst of changes gives one reset 0.1 s after the last.
    if (m_pendingReset)
        m_pendingReset->cancel();
    const std::weak_ptr<QLXAudioEngine> weak = weak_from_this();
    m_pendingReset = plat::DispatchTimerSource::create(plat::DispatchQueue::main());
    m_pendingReset->setTimer(std::chrono::milliseconds(qint64(kResetQuietSeconds * 1000)), std::chrono::nanoseconds(0),
                             std::chrono::milliseconds(5));
    m_pendingReset->setEventHandler([weak] {
        if (const auto engine = weak.lock())
            engine->resetAudioGraphDueToOutputDeviceChange();
    });
    m_pendingReset->resume();
}

void QLXAudioEngine::resetAudioGraphDueToOutputDeviceChange()
{
    if (m_pendingReset) {
        m_pendingReset->cancel();
        m_pendingReset.reset();
    }
    plat::ErrorPtr error;
    const auto device = outputDevice();
    const bool ok = updateWhileRunning(
        [&](plat::ErrorPtr *) {
            QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                         "Resetting the audio graph due to a change on the output device: %@",
                         device ? device->description() : QString());
            return true;
        },
        &error);
    if (!ok)
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Couldn't update the graph, %@",
                     error ? error->localizedDescription() : QString());
}

// --- formats and rate ---------------------------------------------------------------------

QLXAudioStreamBasicDescription QLXAudioEngine::inputFormat() const
{
    if (!m_audioConverter || !m_audioConverter->audioUnit())
        return QLXAudioStreamBasicDescription();
    return QLXAudioStreamBasicDescription(m_audioConverter->inputAudioFormat());
}

double QLXAudioEngine::sampleRate() const
{
    Lock lock(m_lock);
    if (!m_audioConverter)
        return 0;
    double rate = 0;
    plat::ErrorPtr error;
    const bool ok = guardedStep(&error, "Cant get sample rate", [&] {
        rate = m_audioConverter->outputAudioFormat().sampleRate;
        return true;
    });
    if (!ok)
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync,
                     "Can't get the sample rate of the audio converter, %@",
                     error ? error->localizedDescription() : QString());
    return rate;
}

bool QLXAudioEngine::configureConverterInput(const QLXAudioStreamBasicDescription &format, plat::ErrorPtr *error)
{
    return guardedStep(error, "Unable to set the input rate of our audio converter", [&] {
        m_audioConverter->audioUnitUnInitialize();
        const double outputRate = m_audioConverter->outputAudioFormat().sampleRate;
        QLXAudioStreamBasicDescription input(format);
        input.setCanonical(format.channels(), false);
        QLXAudioStreamBasicDescription output(input);
        output.setRate(outputRate);
        m_audioConverter->setInputAudioFormat(*input.asbd());
        m_audioConverter->setOutputAudioFormat(*output.asbd());
        m_audioConverter->audioUnitInitialize();
        return true;
    });
}

bool QLXAudioEngine::configureConverterOutputRate(double rate, plat::ErrorPtr *error)
{
    return guardedStep(error, "Unable to set the output sample rate of the audio converter", [&] {
        m_audioConverter->audioUnitUnInitialize();
        QLXAudioStreamBasicDescription output(m_audioConverter->outputAudioFormat());
        output.setCanonical(output.channels(), false);
        output.setRate(rate);
        m_audioConverter->setOutputAudioFormat(*output.asbd());
        m_audioConverter->audioUnitInitialize();
        return true;
    });
}

bool QLXAudioEngine::setEngineInputFormat(const QLXAudioStreamBasicDescription *format, plat::ErrorPtr *error)
{
    if (!format) {
        ErrorDomain::setError(error, "format is required");
        return false;
    }
    const QLXAudioStreamBasicDescription original(*format);
    const auto list = connectionList(error);
    if (!list)
        return false;
    // The converter is changed inside the update, while the graph is
    // stopped, so no render cycle meets it half-configured.
    return updateWhileRunning(
        [&](plat::ErrorPtr *blockError) {
            if (!configureConverterInput(original, blockError))
                return false;
            QLXAudioStreamBasicDescription engineFormat(original);
            engineFormat.setRate(sampleRate());
            for (const QLXNodeConnectionDescription &record : *list) {
                if (!record.fromNode->setInputFormat(engineFormat, blockError))
                    return false;
                if (!record.fromNode->shouldPropagateFormatChange())
                    return true;
                if (!record.fromNode->setOutputFormat(engineFormat, blockError))
                    return false;
                if (!record.toNode->setInputFormat(engineFormat, blockError))
                    return false;
            }
            return true;
        },
        error);
}

bool QLXAudioEngine::setMixerOutputFormat(const std::shared_ptr<QLXAudioMatrixMixerNode> &mixer,
                                          const QLXAudioStreamBasicDescription *format, plat::ErrorPtr *error)
{
    if (!format) {
        ErrorDomain::setError(error, "format is required");
        return false;
    }
    if (!mixer) {
        ErrorDomain::setError(error, "node is required");
        return false;
    }
    const auto list = connectionList(error);
    if (!list)
        return false;
    const QLXAudioStreamBasicDescription wanted(*format);
    return updateWhileRunning(
        [&](plat::ErrorPtr *blockError) {
            if (!mixer->setOutputFormat(wanted, blockError))
                return false;
            const NodePtr mixerNode = mixer;
            std::vector<NodePtr> work {mixerNode};
            std::set<const QLXAudioEngineNode *> done;
            auto logFailure = [](const char *text, const NodePtr &node, const plat::ErrorPtr &failure) {
                QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, text, node->description(),
                             failure ? failure->localizedDescription() : QString());
            };
            while (!work.empty()) {
                const NodePtr node = work.front();
                work.erase(work.begin());
                if (!done.insert(node.get()).second)
                    continue;
                bool any = false;
                iterateConnectionList(*list, node,
                                      [&](const NodePtr &n, quint32, quint32, const NodePtr &, const NodePtr &to) {
                                          any = true;
                                          plat::ErrorPtr stepError;
                                          if (n != mixerNode && !n->setInputFormat(wanted, &stepError))
                                              logFailure("Unable to set the input format of %@. %@", n, stepError);
                                          if (n->shouldPropagateFormatChange() || n == mixerNode) {
                                              if (!n->setOutputFormat(wanted, &stepError))
                                                  logFailure("Unable to set the output format of %@. %@", n, stepError);
                                              work.push_back(to);
                                          }
                                      });
                if (!any && node != mixerNode) {
                    plat::ErrorPtr stepError;
                    if (!node->setInputFormat(wanted, &stepError))
                        logFailure("Unable to set the input format of %@. %@", node, stepError);
                }
            }
            return true;
        },
        error);
}

bool QLXAudioEngine::setEngineSampleRate(double rate, plat::ErrorPtr *error)
{
    if (!(rate > 0)) {
        ErrorDomain::setError(error, "Rate of %2.0lf is invalid. Rate must be > 0", rate);
        return false;
    }
    // The converter's output rate changes inside the update (graph stopped),
    // not after the graph has started again.
    return updateWhileRunning(
        [&](plat::ErrorPtr *blockError) {
            for (const auto &[number, node] : m_nodeToObjectMap) {
                if (!node->setSampleRateOnInputAndOutput(rate, blockError))
                    return false;
            }
            return configureConverterOutputRate(rate, blockError);
        },
        error);
}

// --- life cycle -----------------------------------------------------------------------------

bool QLXAudioEngine::isRunning() const { return m_graph && m_graph->isRunning(); }

bool QLXAudioEngine::initializeAllNodes(plat::ErrorPtr *error)
{
    for (const auto &[number, node] : m_nodeToObjectMap) {
        if (!node->audioUnitInitialize(error) || !node->setupAUParametersAfterInitialize(error))
            return false;
    }
    return true;
}

bool QLXAudioEngine::storeAllNodes(plat::ErrorPtr *error)
{
    for (const auto &[number, node] : m_nodeToObjectMap) {
        if (!node->storeAUState(error))
            return false;
    }
    return true;
}

bool QLXAudioEngine::restoreAllNodes(plat::ErrorPtr *error)
{
    for (const auto &[number, node] : m_nodeToObjectMap) {
        if (!node->restoreAUState(error))
            return false;
    }
    return true;
}

bool QLXAudioEngine::clearGraphConnections(plat::ErrorPtr *error)
{
    plat::UnitGraph *graph = m_graph->graphID();
    const plat::UnitStatus status = graph ? graph->clearConnections() : plat::kGraphErrorInvalidUnit;
    if (status != plat::kUnitNoError) {
        ErrorDomain::setError(error, status, "Unable to clear graph connections");
        return false;
    }
    return true;
}

bool QLXAudioEngine::reconnectNodesUsingNodeConnections(const ConnectionList &list, plat::ErrorPtr *error)
{
    for (const QLXNodeConnectionDescription &record : list) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagVerbose, kQLXLogAsync, "Reconnecting using: %@", record.description());
        if (!connect(record.fromNode, record.auConnection.sourceOutputNumber, record.toNode,
                     record.auConnection.destInputNumber, false, error))
            return false;
    }
    return true;
}

bool QLXAudioEngine::start(plat::ErrorPtr *error)
{
    if (!m_initialized) {
        const bool ok = guardedFormat(
            error,
            [&] {
                if (!m_varispeed)
                    return false;
                const auto output = outputNode();
                if (!output)
                    return false;
                quint32 count = 0;
                const auto outgoing = getOutgoingConnectionInteractionsForNode(m_varispeed, &count, nullptr);
                // Only an input node that feeds nothing is joined straight to the
                // output; one that already feeds the chain keeps its one output.
                if ((!outgoing || outgoing->empty()) && !connect(m_varispeed, output, error))
                    return false;
                if (!clearQueue(error))
                    return false;
                m_varispeed->auObject()->setRenderCallback(&QLXAudioEngine::graphRenderProc, this);
                if (!initializeAllNodes(error))
                    return false;
                plat::ErrorPtr formatError;
                const auto outputFormat = output->inputFormat(&formatError);
                QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Initialize engine with output format: %@",
                             outputFormat ? outputFormat->description() : QString());
                m_graph->initialize();
                m_initialized = true;
                return true;
            },
            "Unable to initialize the engine, %@");
        if (!ok)
            return false;
    }
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Starting engine @ %d Hz", int(sampleRate()));
    return guardedFormat(
        error,
        [&] {
            m_graph->start();
            m_renderFromInputAllowed.store(true);
            return true;
        },
        "Unable to start the engine, %@");
}

bool QLXAudioEngine::stop(plat::ErrorPtr *error)
{
    // No render from the input side starts any more, and the one in
    // progress (which never waits) is let finish before the graph stops and
    // may be changed.
    m_renderFromInputAllowed.store(false);
    while (m_rendersFromInput.load() > 0)
        std::this_thread::yield();
    return guardedStep(error, "Unable to stop the engine", [&] {
        if (m_graph && m_graph->isRunning())
            m_graph->stop();
        return true;
    });
}

plat::UnitStatus QLXAudioEngine::renderNodeFromInput(QLXAudioEngineNode &node, quint32 frames,
                                                     plat::AudioPlaneList &planes)
{
    // Counted in before the flag is read, so stop() either sees this render
    // or this render sees the flag cleared (both sequentially consistent).
    m_rendersFromInput.fetch_add(1);
    plat::UnitStatus status = plat::kUnitErrorCannotDoInCurrentContext;
    plat::ProcessingUnit *unit = node.unit();
    if (m_renderFromInputAllowed.load() && unit) {
        plat::UnitRenderFlags flags = 0;
        const plat::UnitRenderTime time {m_inputRenderSampleTime.load(std::memory_order_relaxed),
                                         plat::HostClock::now()};
        status = unit->render(&flags, time, 0, frames, planes);
        if (status == plat::kUnitNoError) {
            m_inputRenderSampleTime.store(time.sampleTime + double(frames), std::memory_order_relaxed);
            m_framesRenderedFromInput.fetch_add(frames, std::memory_order_relaxed);
        }
    }
    m_rendersFromInput.fetch_sub(1);
    return status;
}

QLXAudioEngine::InputLosses QLXAudioEngine::inputLosses() const
{
    InputLosses losses {m_retiredBehindFrames.load(), m_retiredBehindSkips.load(), m_retiredLeftOutFrames.load(),
                        m_retiredLeftOutBlocks.load()};
    if (const auto queue = m_graphQueue.load()) {
        losses.behindFrames += queue->lostBehindFrames();
        losses.behindSkips += queue->lostBehindSkips();
        losses.leftOutFrames += queue->leftOutFrames();
        losses.leftOutBlocks += queue->leftOutBlocks();
    }
    return losses;
}

bool QLXAudioEngine::rebuildGraph(const ConnectionList &list, bool restoreStates, plat::ErrorPtr *error)
{
    if (!reconnectNodesUsingNodeConnections(list, error))
        return false;
    if (!guardedStep(error, "Could not initialize graph", [&] {
            m_graph->initialize();
            return true;
        }))
        return false;
    if (restoreStates && !engineUpdateStep(error, [&] { return restoreAllNodes(error); }))
        return false;
    return updateGraph(error);
}

bool QLXAudioEngine::recoverFromFailedUpdate(const ConnectionList &list, bool restoreStates, bool wasRunning)
{
    // Whatever the failed step left behind goes: a graph initialised with
    // the change, connections made since the list was taken.
    guardedStep(nullptr, "Could not un-initialize graph", [&] {
        m_graph->uninitialize();
        return true;
    });
    clearGraphConnections(nullptr);
    if (!rebuildGraph(list, restoreStates, nullptr))
        return false;
    return !wasRunning || start(nullptr);
}

bool QLXAudioEngine::updateWhileRunning(const ChangeBlock &block, plat::ErrorPtr *error)
{
    if (!block)
        return false;
    if (!m_initialized)
        return engineUpdateStep(error, [&] { return block(error); });
    const auto list = connectionList(error);
    if (!list)
        return false;
    const bool wasRunning = isRunning();
    if (!stop(error))
        return false;
    // From here on a failing step never leaves the graph half made: the
    // connections taken above are put back and the graph rebuilt and
    // started again as it was; when even that fails, the engine says that
    // it stopped.
    plat::ErrorPtr failure;
    bool stored = false;
    const bool updated = [&] {
        if (!engineUpdateStep(&failure, [&] { return storeAllNodes(&failure); }))
            return false;
        stored = true;
        if (!guardedStep(&failure, "Could not un-initialize graph", [&] {
                m_graph->uninitialize();
                return true;
            }))
            return false;
        if (!clearGraphConnections(&failure))
            return false;
        if (!engineUpdateStep(&failure, [&] { return block(&failure); }))
            return false;
        if (!rebuildGraph(*list, true, &failure))
            return false;
        if (!clearQueue(&failure))
            return false;
        return start(&failure);
    }();
    if (updated)
        return true;
    if (error)
        *error = failure;
    // States are put back only when every node stored its own: a node the
    // store did not reach would get the state of an earlier update.
    if (!recoverFromFailedUpdate(*list, stored, wasRunning)) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync,
                     "The engine stopped: its graph could not be rebuilt after a failed update, %@",
                     failure ? failure->localizedDescription() : QString());
        if (const auto listener = delegate())
            listener->audioEngineDidStop(*this, failure);
    }
    return false;
}

void QLXAudioEngine::setDelegate(const std::weak_ptr<QLXAudioEngineDelegate> &delegate)
{
    Lock lock(m_lock);
    m_delegate = delegate;
}

std::shared_ptr<QLXAudioEngineDelegate> QLXAudioEngine::delegate() const
{
    Lock lock(m_lock);
    return m_delegate.lock();
}

bool QLXAudioEngine::disableVarispeed()
{
    Lock lock(m_lock);
    m_disableVarispeed = m_varispeed && m_varispeed->bypassed(nullptr);
    return m_disableVarispeed;
}

void QLXAudioEngine::setDisableVarispeed(bool disable)
{
    Lock lock(m_lock);
    if (disable == m_disableVarispeed)
        return;
    m_disableVarispeed = disable;
    if (!m_varispeed)
        return;
    if (disable)
        m_varispeed->setRate(1.0);
    plat::ErrorPtr error;
    try {
        m_varispeed->setBypassed(disable, &error);
    } catch (const plat::Exception &exception) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Varispeed bypass failed: %@", exception.reason());
    }
}

// --- input queue --------------------------------------------------------------------------

std::shared_ptr<PIDController> QLXAudioEngine::varispeedPID() const
{
    Lock lock(m_lock);
    return m_varispeedPID;
}

void QLXAudioEngine::renewDriftController()
{
    auto controller = QLXEngineDriftControl::makeController();
    controller->start();
    std::shared_ptr<PIDController> previous;
    {
        Lock lock(m_lock);
        previous = std::move(m_varispeedPID);
        m_varispeedPID = controller;
    }
    // Stopped outside the engine lock: stopping waits for a tick in flight.
    if (previous)
        previous->stop();
}

void QLXAudioEngine::adjustVarispeedIfRequired()
{
    // Engine lock held by the caller.
    if (m_disableVarispeed || !m_varispeed || !m_varispeedPID)
        return;
    const auto queue = m_graphQueue.load();
    if (!queue)
        return;
    m_varispeed->setRate(QLXEngineDriftControl::adjustedRate(*queue, *m_varispeedPID));
}

bool QLXAudioEngine::enqueue(const std::function<bool(QLXAudioBufferListRingBuffer &)> &store, plat::ErrorPtr *error)
{
    Lock lock(m_lock);
    adjustVarispeedIfRequired();
    const auto queue = m_graphQueue.load();
    if (!queue) {
        ErrorDomain::setError(error, "The engine has no input queue yet");
        return false;
    }
    return store(*queue);
}

bool QLXAudioEngine::enqueueSampleBuffer(const plat::SampleBufferPtr &sampleBuffer, plat::ErrorPtr *error)
{
    return enqueue([&](QLXAudioBufferListRingBuffer &queue) { return queue.enqueueSampleBuffer(sampleBuffer, error); },
                   error);
}

bool QLXAudioEngine::enqueueAudioBufferList(const plat::AudioPlaneList *list, qint64 timestamp, plat::ErrorPtr *error)
{
    return enqueue(
        [&](QLXAudioBufferListRingBuffer &queue) { return queue.enqueueAudioBufferList(list, timestamp, error); },
        error);
}

bool QLXAudioEngine::clearQueue(plat::ErrorPtr *error)
{
    if (!m_varispeed)
        return false;
    const auto format = m_varispeed->inputFormat(error);
    if (!format)
        return false;
    const auto previous = m_graphQueue.load();
    const quint32 latency = previous ? previous->dequeueLatencyInFrames() : 0;
    auto queue = QLXAudioBufferListRingBuffer::nonInterleavedBufferWith(format->channels(), kQueueFramesPerChannel);
    if (previous) {
        m_retiredBehindFrames.fetch_add(previous->lostBehindFrames());
        m_retiredBehindSkips.fetch_add(previous->lostBehindSkips());
        m_retiredLeftOutFrames.fetch_add(previous->leftOutFrames());
        m_retiredLeftOutBlocks.fetch_add(previous->leftOutBlocks());
    }
    if (latency != 0)
        queue->setDequeueLatencyInFrames(latency);
    // Only while the graph is stopped (first start, live update): the render
    // thread is not running, so the pointer it reads can change under it.
    m_renderQueue.store(queue.get(), std::memory_order_release);
    m_graphQueue.store(queue);
    computeDequeueLatencyBaseOnInDevice(m_lastSeenInputDevice.lock());
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                 "The format of the engine will be: %@ with dequeue latency: %d", format->description(),
                 queue->dequeueLatencyInFrames());
    return true;
}

void QLXAudioEngine::computeDequeueLatencyBaseOnInDevice(const std::shared_ptr<AudioDevice> &inDevice)
{
    m_lastSeenInputDevice = inDevice;
    if (const auto queue = m_graphQueue.load())
        queue->computeDequeueLatencyBaseOnInDevice(inDevice, outputDevice());
    {
        Lock lock(m_lock);
        if (m_varispeed)
            m_varispeed->setRate(1.0);
    }
    renewDriftController();
}

// --- render thread -------------------------------------------------------------------------

plat::UnitStatus QLXAudioEngine::graphRenderProc(void *refCon, plat::UnitRenderFlags *flags,
                                                 const plat::UnitRenderTime *time, quint32 bus, quint32 frames,
                                                 plat::AudioPlaneList *data)
{
    return static_cast<QLXAudioEngine *>(refCon)->engineDequeue(flags, time, bus, frames, data);
}

plat::UnitStatus QLXAudioEngine::engineDequeue(plat::UnitRenderFlags *flags, const plat::UnitRenderTime *time, quint32,
                                               quint32 frames, plat::AudioPlaneList *data)
{
    if (!data || !time)
        return plat::kUnitNoError;
    plat::ProcessingUnit *converter = m_audioConverter ? m_audioConverter->audioUnit() : nullptr;
    if (!converter)
        return plat::kUnitNoError;
    const plat::UnitStatus status = converter->render(flags, *time, 0, frames, *data);
    if (status != plat::kUnitNoError) {
        // Not logged here (the render thread never logs); the diagram and
        // the node's last render error show it.
        m_lastGraphRenderStatus.store(status, std::memory_order_relaxed);
        return status;
    }
    m_numberOfGraphFramesProcessed.fetch_add(1, std::memory_order_relaxed);
    return plat::kUnitNoError;
}

plat::UnitStatus QLXAudioEngine::inputRenderProc(void *refCon, plat::UnitRenderFlags *flags,
                                                 const plat::UnitRenderTime *time, quint32 bus, quint32 frames,
                                                 plat::AudioPlaneList *data)
{
    auto *engine = static_cast<QLXAudioEngine *>(refCon);
    const plat::UnitStatus status = engine->converterDequeue(flags, time, bus, frames, data);
    if (status == plat::kUnitNoError)
        engine->m_numberOfInputFramesProcessed.fetch_add(1, std::memory_order_relaxed);
    return status;
}

qint64 QLXAudioEngine::renderedSoundEnd() const
{
    const QLXAudioBufferListRingBuffer *queue = m_renderQueue.load(std::memory_order_acquire);
    return queue ? queue->lastDeliveredEnd() : -1;
}

plat::UnitStatus QLXAudioEngine::converterDequeue(plat::UnitRenderFlags *flags, const plat::UnitRenderTime *time,
                                                  quint32, quint32 frames, plat::AudioPlaneList *data)
{
    if (!data) {
        m_dequeuedLessThanExpected.store(true, std::memory_order_relaxed);
        return plat::kUnitNoError;
    }
    QLXAudioBufferListRingBuffer *queue = m_renderQueue.load(std::memory_order_acquire);
    if (!queue || !queue->hasBuffers()) {
        if (flags)
            *flags |= plat::kUnitRenderOutputIsSilence;
        data->zeroData();
        m_dequeuedLessThanExpected.store(true, std::memory_order_relaxed);
        return plat::kUnitNoError;
    }
    const qint64 sampleTime = time ? qint64(time->sampleTime) : 0;
    const quint32 delivered = queue->dequeueIntoABL(data, frames, sampleTime, nullptr);
    if (delivered < frames) {
        m_dequeuedLessThanExpected.store(true, std::memory_order_relaxed);
        if (delivered == 0)
            data->zeroData();
    } else {
        m_dequeuedLessThanExpected.store(false, std::memory_order_relaxed);
    }
    return plat::kUnitNoError;
}

// --- observation ----------------------------------------------------------------------------

bool QLXAudioEngine::startObservingNode(const NodePtr &node, plat::ErrorPtr *error)
{
    if (!node)
        return false;
    if (m_nodeToListenerMap.count(node.get()))
        return true;
    const auto ids = node->parametersToListenTo(error);
    if (!ids)
        return false;
    auto listener = std::make_shared<ParameterListener>();
    listener->node = node;
    listener->className = node->className();
    listener->ids = *ids;
    for (const quint32 id : *ids)
        listener->values.push_back(node->getParameterFromAU(id));
    listener->timer = plat::DispatchTimerSource::create(plat::DispatchQueue::main());
    if (!listener->timer) {
        ErrorDomain::setError(error, -1, "Error creating event listener on %@", node->description());
        return false;
    }
    listener->timer->setTimer(kListenerGranularity, kListenerGranularity, std::chrono::milliseconds(20));
    const std::weak_ptr<ParameterListener> weak = listener;
    listener->timer->setEventHandler([weak] {
        if (const auto alive = weak.lock())
            alive->poll();
    });
    listener->timer->resume();
    m_nodeToListenerMap[node.get()] = listener;
    return true;
}

bool QLXAudioEngine::stopObservingNode(const NodePtr &node, plat::ErrorPtr *)
{
    const auto found = m_nodeToListenerMap.find(node.get());
    if (found == m_nodeToListenerMap.end())
        return true;
    if (found->second->timer)
        found->second->timer->cancel();
    m_nodeToListenerMap.erase(found);
    return true;
}

// --- diagram --------------------------------------------------------------------------------

std::shared_ptr<DOTGraph> QLXAudioEngine::dotGraph(plat::ErrorPtr *error)
{
    const auto list = connectionList(error);
    if (!list)
        return nullptr;
    auto graph = std::make_shared<DOTGraph>();
    const QLXAudioStreamBasicDescription input = inputFormat();
    auto converterNode = graph->addNode(m_audioConverter, QStringLiteral("Input AudioConverter"));
    converterNode->setLabel(plat::format("Input AudioConverter\n%d in, %d out\n%u frames", int(input.rate() / 1000),
                                         int(sampleRate() / 1000), numberOfInputFramesProcessed()));
    converterNode->setColor(inputAudioConverterDequeuedLessThanExpected() ? QStringLiteral("red")
                                                                          : QStringLiteral("black"));
    const auto queue = m_graphQueue.load();
    const double average = queue ? queue->averageNumFramesInBuffer() : 0;
    const double capacity = queue ? double(queue->capacity()) : 0;
    auto queueNode = graph->addNode(
        queue ? std::shared_ptr<void>(queue) : std::make_shared<int>(0),
        plat::format("Input Queue\n%d/%d\n%u pulled", int(average), int(capacity), numberOfGraphFramesProcessed()));
    graph->connect(converterNode, queueNode);
    queueNode->setColor(average < 0.05 * capacity ? QStringLiteral("red") : QStringLiteral("black"));
    for (const QLXNodeConnectionDescription &record : *list) {
        auto from = graph->addNode(record.fromNode, record.fromNode->name());
        from->setShape(QStringLiteral("box"));
        auto to = graph->addNode(record.toNode, record.toNode->name());
        to->setShape(QStringLiteral("box"));
        auto edge = graph->connect(from, to);
        const auto fromFormat = record.fromNode->outputFormatForBus(record.auConnection.sourceOutputNumber, nullptr);
        const auto toFormat = record.toNode->outputFormatForBus(0, nullptr);
        if (edge)
            edge->setLabel(DOTGraph::describeSampleBuffers(fromFormat.get(), toFormat.get()));
        if (const auto mixer = std::dynamic_pointer_cast<QLXAudioMatrixMixerNode>(record.toNode))
            to->setLabel(plat::format("%@\n%@", mixer->name(), mixer->mixerDescription()));
    }
    auto varispeedNode = graph->addNode(m_varispeed, QStringLiteral("Varispeed"));
    if (disableVarispeed()) {
        varispeedNode->setLabel(QStringLiteral("Varispeed\nDisabled"));
        varispeedNode->setColor(QStringLiteral("orange"));
    } else {
        varispeedNode->setLabel(plat::format("Varispeed\nTarget: %d. Rate: %2.5f",
                                             queue ? int(queue->dequeueLatencyInFrames()) : 0,
                                             m_varispeed ? m_varispeed->rate() : 1.0));
        varispeedNode->setColor(QStringLiteral("black"));
    }
    graph->connect(queueNode, varispeedNode);
    if (const auto output = outputNode())
        graph->addNode(output, QStringLiteral("Engine Output Node"));
    return graph;
}

// --- clean-up --------------------------------------------------------------------------------

bool QLXAudioEngine::cleanUp(plat::ErrorPtr *error)
{
    if (const auto delegated = m_delegatedDevice.lock())
        delegated->setDelegate(nullptr);
    if (m_varispeed && m_varispeed->auObject()) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagVerbose, kQLXLogAsync, "Disconnecting the input render callback from %@",
                     m_varispeed->description());
        try {
            m_varispeed->auObject()->setRenderCallback(nullptr, nullptr);
        } catch (const plat::Exception &) {}
    }
    if (!stop(error))
        return false;
    if (m_pendingReset) {
        m_pendingReset->cancel();
        m_pendingReset.reset();
    }
    for (auto &[node, listener] : m_nodeToListenerMap) {
        if (listener->timer)
            listener->timer->cancel();
    }
    m_nodeToListenerMap.clear();
    for (const auto &[number, node] : m_nodeToObjectMap) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagVerbose, kQLXLogAsync, "Cleaning up %@", node->description());
        plat::ErrorPtr nodeError;
        if (!node->cleanUp(&nodeError))
            QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Cleaning up %@ failed: %@",
                         node->description(), nodeError ? nodeError->localizedDescription() : QString());
    }
    try {
        if (m_graph)
            m_graph->close();
    } catch (const plat::Exception &exception) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Could not close graph: %@", exception.reason());
    }
    m_renderQueue.store(nullptr);
    m_nodeToObjectMap.clear();
    m_varispeed.reset();
    std::shared_ptr<PIDController> controller;
    {
        Lock lock(m_lock);
        controller = std::move(m_varispeedPID);
    }
    if (controller)
        controller->stop();
    m_cleanedUp = true;
    return true;
}
