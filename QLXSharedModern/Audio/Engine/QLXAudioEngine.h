#pragma once
// The audio engine: the processing graph through which the microphone's
// sound travels to a preview output device, and from which the movie writer
// takes the processed sound through a tap.
//
// Fixed parts: the input queue (captured buffers go in on the capture
// threads, the render thread takes them out), the input converter (a
// standalone unit that converts the queued sound to the engine's rate, fed
// from the queue by its input callback), the varispeed (the graph's first
// node, fed by rendering the converter; its rate is trimmed by a PID
// controller so the queue's backlog stays at its target) and the output node
// (a hardware output unit whose render cycles drive the graph). Between the
// varispeed and the output node the user places effects, matrix mixers and
// splitters that the engine creates from their class.
//
// Configuration before the first start acts on the graph directly; after it
// every change is a live update: the graph is stopped and taken apart, the
// change applied, and the graph rebuilt from the connections read before.
//
// Threads and locks:
// - the main thread makes every configuration call, start, stop, the
//   diagram and the volume; the device-change reset and the parameter
//   notifications run on the main queue; the delegate is told on the thread
//   of the live update, without the engine lock;
// - capture threads call enqueueSampleBuffer / enqueueAudioBufferList: they
//   take the engine lock (m_lock, recursive) for the drift adjustment and the
//   store, then the queue's writers' mutex, then the controller's;
// - the render thread (the output unit's) runs the two input callbacks and
//   takes no engine lock: the queue is handed to it through an atomic pointer
//   that changes only while the graph is stopped (the queue rebuild of a live
//   update), and the queue it points at stays alive (held in m_graphQueue)
//   until then. The fetch itself takes no lock either (see the queue).
// - a capture thread may also render a node from the input side
//   (renderNodeFromInput) while the output stops asking for sound: it only
//   tries the node's render gate, so it and the output's cycle exclude each
//   other without waiting, and it runs only while the graph runs (stop()
//   waits until such a render in progress has left, which never waits).
// - the drift controller's timer takes only the controller's lock.
// Lock order: engine lock → queue writers' mutex → controller lock.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Audio/Mixers/QLXAudioMatrixMixerNode.h"
#include "QLXSharedModern/Audio/Nodes/QLXAudioBufferOutputDevice.h"
#include "QLXSharedModern/Audio/Nodes/QLXAudioEffectNode.h"
#include "QLXSharedModern/Audio/Nodes/QLXNodeConnectionDescription.h"
#include "QLXSharedModern/Audio/Splitters/QLXAudioSplitterNode.h"

#include "QLXShared/Source/Audio/AudioDeviceNotificationDelegate.h"

#include "Platform/Audio/Units/UnitTypes.h"
#include "Platform/Foundation/Demangle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

class AudioDevice;
class DOTGraph;
class PIDController;
class QLXAUGraph;
class QLXAudioBufferListRingBuffer;
class QLXAudioConverter;

namespace plat {
class DispatchTimerSource;
}

// Posted on the main queue when an observed node's parameter changed; the
// object is the node's class name.
QLXSHAREDMODERN_EXPORT extern const QString kAudioEngineNodeParameterChanged; // "kAudioEngineNodeParameterChanged"

class QLXAudioEngine;

// Hears when the engine stopped without being asked to: a live update failed
// and the graph could not be rebuilt as it was before the update. The
// engine's connections are in place again, its graph is stopped; the next
// live update that succeeds starts it again. Called on the thread that made
// the update (the main thread), after the update, with no engine lock held.
class QLXSHAREDMODERN_EXPORT QLXAudioEngineDelegate
{
public:
    virtual ~QLXAudioEngineDelegate() = default;
    virtual void audioEngineDidStop(QLXAudioEngine &engine, const plat::ErrorPtr &error) = 0;
};

class QLXSHAREDMODERN_EXPORT QLXAudioEngine : public AudioDeviceNotificationDelegate,
                                              public std::enable_shared_from_this<QLXAudioEngine>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    using NodePtr = std::shared_ptr<QLXAudioEngineNode>;
    using ConnectionList = std::vector<QLXNodeConnectionDescription>;
    // node, interaction kind, index, source node, destination node.
    using InteractionIterator =
        std::function<void(const NodePtr &node, quint32 kind, quint32 index, const NodePtr &from, const NodePtr &to)>;
    using ChangeBlock = std::function<bool(plat::ErrorPtr *error)>;

    static constexpr quint32 kQueueFramesPerChannel = 8192;
    static constexpr double kInitialSampleRate = 44100.0;
    static constexpr double kResetQuietSeconds = 0.1;

    // Builds the fixed parts; raises "AudioDoom" when it cannot.
    static std::shared_ptr<QLXAudioEngine> create();
    explicit QLXAudioEngine(ConstructionKey);
    ~QLXAudioEngine() override;
    QLXAudioEngine(const QLXAudioEngine &) = delete;
    QLXAudioEngine &operator=(const QLXAudioEngine &) = delete;

    // --- nodes ------------------------------------------------------------------
    // Refuses a class that does not descend from QLXAudioEffectNode (nothing
    // is created then).
    template <typename Node> std::shared_ptr<Node> addEffectNode(plat::ErrorPtr *error)
    {
        if constexpr (!std::is_base_of_v<QLXAudioEffectNode, Node>) {
            refuseEffectClass(plat::demangledName(typeid(Node).name()), error);
            return nullptr;
        } else {
            return std::static_pointer_cast<Node>(addNode([] { return std::make_shared<Node>(); }, error));
        }
    }
    std::shared_ptr<QLXAudioMatrixMixerNode> addMixerNode(plat::ErrorPtr *error);
    std::shared_ptr<QLXAudioSplitterNode> addSplitterNode(plat::ErrorPtr *error);
    NodePtr addNode(const std::function<NodePtr()> &make, plat::ErrorPtr *error);

    bool connect(const NodePtr &source, const NodePtr &destination, plat::ErrorPtr *error);
    bool connect(const NodePtr &source, quint32 sourceBus, const NodePtr &destination, quint32 destinationBus,
                 plat::ErrorPtr *error);
    bool connect(const NodePtr &source, quint32 sourceBus, const NodePtr &destination, quint32 destinationBus,
                 bool performFormatCheck, plat::ErrorPtr *error);
    bool disconnectInputOf(const NodePtr &node, plat::ErrorPtr *error) { return disconnectInputOf(node, 0, error); }
    bool disconnectInputOf(const NodePtr &node, quint32 destBus, plat::ErrorPtr *error);
    bool insert(const NodePtr &node, const NodePtr &before, plat::ErrorPtr *error)
    {
        return insert(node, 0, before, 0, error);
    }
    bool insert(const NodePtr &node, quint32 inputBus, const NodePtr &before, quint32 outputBus, plat::ErrorPtr *error);

    // Node-to-node connections in which the node is the destination
    // (incoming) or the source (outgoing); nullopt with an error.
    std::optional<std::vector<QLXNodeConnection>> getIncomingConnectionInteractionsForNode(const NodePtr &node,
                                                                                           quint32 *numInteractions,
                                                                                           plat::ErrorPtr *error);
    std::optional<std::vector<QLXNodeConnection>> getOutgoingConnectionInteractionsForNode(const NodePtr &node,
                                                                                           quint32 *numInteractions,
                                                                                           plat::ErrorPtr *error);
    bool iterateInteractionsForNode(const NodePtr &node, bool incoming, plat::ErrorPtr *error,
                                    const InteractionIterator &iterator);
    // The same over a captured connection list; an empty iterator raises
    // "IteratorRequired".
    static void iterateConnectionList(const ConnectionList &list, const NodePtr &node,
                                      const InteractionIterator &iterator);

    NodePtr lookupAudioEngineNodeForNodeNumber(qint32 node) const;
    NodePtr lookupAudioNodeObjectForAUNode(qint32 node) const { return lookupAudioEngineNodeForNodeNumber(node); }

    // Every connection reachable from the input node, depth first (a node
    // with several outputs — a splitter — gives one record per output, its
    // branches in bus order); nullopt with an error when a connection leads to
    // a node the engine does not know.
    std::optional<ConnectionList> connectionList(plat::ErrorPtr *error) const;

    // --- output, formats, rate -------------------------------------------------
    bool setOutputDevice(const std::shared_ptr<AudioDevice> &device, plat::ErrorPtr *error);
    std::shared_ptr<AudioDevice> outputDevice() const;
    std::shared_ptr<QLXAudioBufferOutputDevice> outputNode() const;
    float outputDeviceVolume() const;
    void setOutputDeviceVolume(float volume);
    bool setEngineInputFormat(const QLXAudioStreamBasicDescription *format, plat::ErrorPtr *error);
    bool setMixerOutputFormat(const std::shared_ptr<QLXAudioMatrixMixerNode> &mixer,
                              const QLXAudioStreamBasicDescription *format, plat::ErrorPtr *error);
    bool setEngineSampleRate(double rate, plat::ErrorPtr *error);
    // The converter's input format; all zeros without a converter.
    QLXAudioStreamBasicDescription inputFormat() const;
    double sampleRate() const;
    // Render thread (no lock): where the queued sound that the newest fetch
    // of the input queue delivered ends, in the queue's sample time (the
    // presentation time of the enqueued sound, in frames of its rate); -1
    // when that fetch delivered no queued sound or no queue is in use. Read
    // after a render cycle's pull (a tap's post-render), it tells which
    // captured sound the cycle carries.
    qint64 renderedSoundEnd() const;
    std::shared_ptr<QLXAudioEffectVarispeed> inputNode() const { return m_varispeed; }

    // AudioDeviceNotificationDelegate (main queue).
    void propertyChangedOnDevice(const std::shared_ptr<AudioDevice> &device, const QVariantMap &info) override;
    void resetAudioGraphWhenQuiet();

    // --- life cycle -------------------------------------------------------------
    bool start(plat::ErrorPtr *error);
    bool stop(plat::ErrorPtr *error);
    // A failure after the graph was stopped puts the connections taken
    // before back, rebuilds the graph and starts it again when it ran; when
    // that fails too, the delegate hears that the engine stopped.
    bool updateWhileRunning(const ChangeBlock &block, plat::ErrorPtr *error);
    void setDelegate(const std::weak_ptr<QLXAudioEngineDelegate> &delegate);
    std::shared_ptr<QLXAudioEngineDelegate> delegate() const;
    bool isInitialized() const { return m_initialized; }
    bool isRunning() const;

    bool disableVarispeed();
    void setDisableVarispeed(bool disable);

    // --- input (capture threads) -------------------------------------------------
    bool enqueueSampleBuffer(const plat::SampleBufferPtr &sampleBuffer, plat::ErrorPtr *error);
    bool enqueueAudioBufferList(const plat::AudioPlaneList *list, qint64 timestamp, plat::ErrorPtr *error);
    void computeDequeueLatencyBaseOnInDevice(const std::shared_ptr<AudioDevice> &inDevice);
    bool clearQueue(plat::ErrorPtr *error);
    std::shared_ptr<QLXAudioBufferListRingBuffer> graphQueue() const { return m_graphQueue.load(); }
    // Captured sound the input queues lost since the engine was made, over
    // every queue it used (any thread).
    struct InputLosses
    {
        quint64 behindFrames = 0; // skipped when the reader fell a whole queue behind
        quint64 behindSkips = 0;
        quint64 leftOutFrames = 0; // the oldest frames of blocks longer than the queue
        quint64 leftOutBlocks = 0;
    };
    InputLosses inputLosses() const;
    // Renders `node` once for `frames` frames into `planes` (which must fit
    // its output format), as the output's render cycle would pull it, from a
    // thread that is not the output's: the capture thread, when the output
    // stopped asking for sound and the input queue would otherwise overrun.
    // Every cycle of the output that reaches the input must pass through
    // `node`: its render gate is what keeps the two renders apart. Never
    // waits, locks or logs; answers kUnitErrorCannotDoInCurrentContext when
    // the graph does not run or the output's cycle is inside the node now.
    plat::UnitStatus renderNodeFromInput(QLXAudioEngineNode &node, quint32 frames, plat::AudioPlaneList &planes);
    // Frames rendered that way so far (any thread).
    quint64 framesRenderedFromInput() const { return m_framesRenderedFromInput.load(std::memory_order_relaxed); }
    std::shared_ptr<PIDController> varispeedPID() const;

    // --- observation, diagram, clean-up ---------------------------------------------
    bool startObservingNode(const NodePtr &node, plat::ErrorPtr *error);
    bool stopObservingNode(const NodePtr &node, plat::ErrorPtr *error);
    std::shared_ptr<DOTGraph> dotGraph(plat::ErrorPtr *error);
    bool cleanUp(plat::ErrorPtr *error);

    // Counters and the flag the render callbacks keep (read by the diagram).
    bool inputAudioConverterDequeuedLessThanExpected() const { return m_dequeuedLessThanExpected.load(); }
    quint32 numberOfInputFramesProcessed() const { return m_numberOfInputFramesProcessed.load(); }
    quint32 numberOfGraphFramesProcessed() const { return m_numberOfGraphFramesProcessed.load(); }
    // The status of the last failed converter render in the varispeed's
    // input callback (0 while none has failed); the render thread does not
    // log, so this is where such a failure shows.
    plat::UnitStatus lastGraphRenderStatus() const { return m_lastGraphRenderStatus.load(); }
    std::shared_ptr<QLXAUGraph> graph() const { return m_graph; }

private:
    struct ParameterListener;

    void initialise();
    static void refuseEffectClass(const QString &className, plat::ErrorPtr *error);
    std::optional<std::vector<QLXNodeConnection>> connectionsForNode(const NodePtr &node, bool incoming,
                                                                     quint32 *numInteractions,
                                                                     plat::ErrorPtr *error) const;
    bool initializeAllNodes(plat::ErrorPtr *error);
    bool storeAllNodes(plat::ErrorPtr *error);
    bool restoreAllNodes(plat::ErrorPtr *error);
    bool clearGraphConnections(plat::ErrorPtr *error);
    bool reconnectNodesUsingNodeConnections(const ConnectionList &list, plat::ErrorPtr *error);
    // The second half of a live update: connections, graph initialisation,
    // node states, graph update.
    bool rebuildGraph(const ConnectionList &list, bool restoreStates, plat::ErrorPtr *error);
    // After a live update failed with the graph stopped: the graph as it was
    // before the update, started when it ran; false when it cannot be.
    bool recoverFromFailedUpdate(const ConnectionList &list, bool restoreStates, bool wasRunning);
    bool updateGraph(plat::ErrorPtr *error);
    bool configureConverterInput(const QLXAudioStreamBasicDescription &format, plat::ErrorPtr *error);
    bool configureConverterOutputRate(double rate, plat::ErrorPtr *error);
    void resetAudioGraphDueToOutputDeviceChange();
    void adjustVarispeedIfRequired();
    // Under the engine lock: the drift adjustment, then `store` on the queue.
    bool enqueue(const std::function<bool(QLXAudioBufferListRingBuffer &)> &store, plat::ErrorPtr *error);
    void renewDriftController();

    // Render thread.
    static plat::UnitStatus graphRenderProc(void *refCon, plat::UnitRenderFlags *flags,
                                            const plat::UnitRenderTime *time, quint32 bus, quint32 frames,
                                            plat::AudioPlaneList *data);
    static plat::UnitStatus inputRenderProc(void *refCon, plat::UnitRenderFlags *flags,
                                            const plat::UnitRenderTime *time, quint32 bus, quint32 frames,
                                            plat::AudioPlaneList *data);
    plat::UnitStatus engineDequeue(plat::UnitRenderFlags *flags, const plat::UnitRenderTime *time, quint32 bus,
                                   quint32 frames, plat::AudioPlaneList *data);
    plat::UnitStatus converterDequeue(plat::UnitRenderFlags *flags, const plat::UnitRenderTime *time, quint32 bus,
                                      quint32 frames, plat::AudioPlaneList *data);

    mutable std::recursive_mutex m_lock; // the engine lock
    bool m_disableVarispeed = false; // m_lock
    bool m_initialized = false;
    std::atomic<bool> m_dequeuedLessThanExpected {false};
    std::atomic<quint32> m_numberOfInputFramesProcessed {0};
    std::atomic<quint32> m_numberOfGraphFramesProcessed {0};
    std::shared_ptr<QLXAudioBufferOutputDevice> m_bufferOutputDevice; // m_lock
    std::weak_ptr<QLXAudioEngineDelegate> m_delegate; // m_lock
    std::atomic<std::shared_ptr<QLXAudioBufferListRingBuffer>> m_graphQueue;
    std::atomic<QLXAudioBufferListRingBuffer *> m_renderQueue {nullptr};
    std::shared_ptr<QLXAUGraph> m_graph;
    std::shared_ptr<QLXAudioEffectVarispeed> m_varispeed;
    std::shared_ptr<PIDController> m_varispeedPID; // m_lock
    std::map<qint32, NodePtr> m_nodeToObjectMap;
    std::map<const QLXAudioEngineNode *, std::shared_ptr<ParameterListener>> m_nodeToListenerMap;
    std::shared_ptr<QLXAudioConverter> m_audioConverter;
    std::atomic<plat::UnitStatus> m_lastGraphRenderStatus {0}; // written by the render thread
    // Renders from the input side: allowed while the graph runs; stop()
    // clears the flag, then waits for those in flight.
    std::atomic<bool> m_renderFromInputAllowed {false};
    std::atomic<int> m_rendersFromInput {0};
    std::atomic<double> m_inputRenderSampleTime {0};
    std::atomic<quint64> m_framesRenderedFromInput {0};
    // The losses of the queues replaced so far (main thread writes; atomics).
    std::atomic<quint64> m_retiredBehindFrames {0};
    std::atomic<quint64> m_retiredBehindSkips {0};
    std::atomic<quint64> m_retiredLeftOutFrames {0};
    std::atomic<quint64> m_retiredLeftOutBlocks {0};
    std::weak_ptr<AudioDevice> m_lastSeenInputDevice;
    std::weak_ptr<AudioDevice> m_delegatedDevice;
    std::shared_ptr<plat::DispatchTimerSource> m_pendingReset;
    bool m_cleanedUp = false;
};
