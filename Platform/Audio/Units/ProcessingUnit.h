#pragma once
// One processing unit: a render-callback audio processor with input and
// output buses (elements), a stream format per bus, properties and
// parameters addressed by (identifier, scope, element), a life cycle
// (initialise, uninitialise; output units also start and stop), render
// notifications and bypass.
//
// Rendering is pulled: render() asks the unit for frames on one output bus;
// the unit pulls what it needs from its inputs, each fed either by another
// unit's output bus (a connection, which also copies that bus's format to the
// input) or by a render callback. Initialising allocates everything rendering
// needs, so render() allocates nothing and never blocks: it only tries to
// enter the unit's render gate and answers kUnitErrorCannotDoInCurrentContext
// with silence while configuration holds it.
//
// Threads: configuration calls (properties, parameters, life cycle) from any
// thread, serialised by one configuration mutex shared by all units; every
// change that rendering sees is made inside the render gate as well.
// render() and the pull helpers run on the render thread of whoever pulls.
// Parameters are atomics and take effect at the next render cycle.
//
// Units are made by UnitComponent::instantiate(); the shared pointer it
// returns stops, uninitialises and disconnects the unit before deleting it.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/UnitDescription.h"
#include "Platform/Audio/Units/UnitRenderGate.h"
#include "Platform/Audio/Units/UnitTypes.h"
#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Audio/Util/AudioPlaneStorage.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

// Returned when the element count changes on an initialised unit.
inline constexpr UnitStatus kUnitErrorInitialized = -10849;

// What a unit tells of one of its parameters.
struct UnitParameterInfo
{
    QString name;
    QString unitName; // "dB", "Hz", "s", "%", or empty
    float minValue = 0;
    float maxValue = 0;
    float defaultValue = 0;
};

class PLAT_AUDIO_EXPORT ProcessingUnit
{
public:
    static constexpr quint32 kDefaultMaximumFramesPerSlice = 4096;
    static constexpr quint32 kMaximumChannels = 64;
    static constexpr int kMaximumRenderNotifications = 8;

    virtual ~ProcessingUnit();
    ProcessingUnit(const ProcessingUnit &) = delete;
    ProcessingUnit &operator=(const ProcessingUnit &) = delete;

    const UnitDescription &description() const { return m_description; }
    const QString &componentName() const { return m_componentName; }

    // The mutex that serialises the configuration of every unit and graph.
    static std::recursive_mutex &configurationMutex();

    // --- life cycle ---------------------------------------------------------
    UnitStatus initialize();
    UnitStatus uninitialize();
    bool isInitialized() const { return m_initialized.load(std::memory_order_acquire); }
    // Output units only (kUnitErrorInvalidProperty otherwise); starting
    // needs an initialised unit.
    UnitStatus start();
    UnitStatus stop();
    bool isOutputUnit() const { return m_description.type == kUnitTypeOutput; }
    // Started (output units), or part of a running graph (other units).
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    // Set by a graph for the units it runs.
    void setRunningInGraph(bool running);

    // --- properties ---------------------------------------------------------
    UnitStatus getPropertyInfo(UnitPropertyId id, UnitScope scope, quint32 element, quint32 *dataSize, bool *writable);
    UnitStatus getProperty(UnitPropertyId id, UnitScope scope, quint32 element, void *data, quint32 *ioDataSize);
    UnitStatus setProperty(UnitPropertyId id, UnitScope scope, quint32 element, const void *data, quint32 dataSize);

    template <typename T> UnitStatus getPropertyValue(UnitPropertyId id, UnitScope scope, quint32 element, T &value)
    {
        quint32 size = sizeof(T);
        return getProperty(id, scope, element, &value, &size);
    }
    template <typename T>
    UnitStatus setPropertyValue(UnitPropertyId id, UnitScope scope, quint32 element, const T &value)
    {
        return setProperty(id, scope, element, &value, sizeof(T));
    }

    AudioStreamFormat streamFormat(UnitScope scope, quint32 element) const;
    UnitStatus setStreamFormat(UnitScope scope, quint32 element, const AudioStreamFormat &format);
    quint32 elementCount(UnitScope scope) const;
    quint32 maximumFramesPerSlice() const { return m_maximumFramesPerSlice; }

    // --- parameters ---------------------------------------------------------
    UnitStatus getParameter(UnitParameterId id, UnitScope scope, quint32 element, float *value);
    UnitStatus setParameter(UnitParameterId id, UnitScope scope, quint32 element, float value);

    // The unit's parameters on a scope, in the unit's order (empty when it
    // has none there), and what it tells of one (kUnitErrorInvalidParameter
    // for an unknown one).
    virtual std::vector<UnitParameterId> parameterList(UnitScope scope) const;
    virtual UnitStatus parameterInfo(UnitParameterId id, UnitScope scope, UnitParameterInfo *info) const;

    // The unit's complete state as a property list: its component, bypass and
    // the value of every global parameter ("parameters": id as text →
    // value); setClassInfo() puts such a state back (a state of another
    // component is refused with kUnitErrorInvalidPropertyValue, unknown
    // parameters are skipped, values are clamped to their ranges).
    virtual UnitStatus classInfo(QVariantMap *state);
    virtual UnitStatus setClassInfo(const QVariantMap &state);

    // The status of the last failed render (0 when the last render worked).
    UnitStatus lastRenderError() const { return m_lastRenderError.load(std::memory_order_relaxed); }

    // --- render notifications ----------------------------------------------
    // At most kMaximumRenderNotifications; the same pair may be added once.
    UnitStatus addRenderNotify(UnitRenderCallback function, void *refCon);
    UnitStatus removeRenderNotify(UnitRenderCallback function, void *refCon);

    // --- rendering (render thread) -------------------------------------------
    // Fills `data` (planes of the output bus's format, each with room for
    // `frames` frames; their byte sizes are set to exactly that) with the
    // next `frames` frames of `outputBus`.
    UnitStatus render(UnitRenderFlags *flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                      AudioPlaneList &data);

protected:
    ProcessingUnit(const UnitDescription &description, QString componentName, quint32 inputBuses, quint32 outputBuses,
                   const AudioStreamFormat &defaultFormat);

    // Hooks, called with the configuration mutex held and the render gate
    // entered. prepareToRender allocates what renderBus needs (the formats
    // and the maximum frames per slice are final); releaseRenderResources
    // frees it again.
    virtual UnitStatus prepareToRender() { return kUnitNoError; }
    virtual void releaseRenderResources() {}
    // Render thread, inside the gate; data is sized for `frames` frames.
    virtual UnitStatus renderBus(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                                 AudioPlaneList &data) = 0;

    // Whether a format is acceptable on a bus; the default accepts
    // non-interleaved 32-bit float with 1 to kMaximumChannels channels.
    virtual UnitStatus validateStreamFormat(UnitScope scope, quint32 element, const AudioStreamFormat &format) const;
    // Whether a stream format may be written on a bus (false for formats a
    // device dictates).
    virtual bool isStreamFormatWritable(UnitScope, quint32) const { return true; }
    virtual bool canChangeElementCount(UnitScope) const { return false; }

    // Unit-specific properties and parameters; defaults answer
    // kUnitErrorInvalidProperty / kUnitErrorInvalidParameter.
    virtual UnitStatus customPropertyInfo(UnitPropertyId id, UnitScope scope, quint32 element, quint32 *dataSize,
                                          bool *writable);
    virtual UnitStatus getCustomProperty(UnitPropertyId id, UnitScope scope, quint32 element, void *data,
                                         quint32 *ioDataSize);
    virtual UnitStatus setCustomProperty(UnitPropertyId id, UnitScope scope, quint32 element, const void *data,
                                         quint32 dataSize);
    virtual UnitStatus getParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float &value);
    virtual UnitStatus setParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float value);

    // Output units: start and stop pulling (configuration mutex held, gate not entered).
    virtual UnitStatus startOutput() { return kUnitNoError; }
    virtual void stopOutput() {}

    // Render thread helpers: render input bus `bus` into the bus's own
    // buffers (`data` then points at them) or into caller-given planes.
    UnitStatus pullInput(quint32 bus, const UnitRenderTime &time, quint32 frames, AudioPlaneList *&data);
    UnitStatus pullInputInto(quint32 bus, const UnitRenderTime &time, quint32 frames, AudioPlaneList &data);
    bool hasInputSource(quint32 bus) const;

    // The unit's state as rendering sees it; for subclasses' render code.
    const AudioStreamFormat &inputFormatForRender(quint32 bus) const { return m_inputs[bus]->format; }
    const AudioStreamFormat &outputFormatForRender(quint32 bus) const { return m_outputFormats[bus]; }

    // Configuration side: re-runs preparation when initialised (after a
    // change that affects it). Configuration mutex held, gate entered.
    UnitStatus reprepareIfInitialized();
    UnitRenderGate &renderGate() { return m_gate; }
    // Configuration side: replaces a bus's format without validation or
    // re-preparation (formats a device dictates). Configuration mutex held,
    // gate not entered.
    void assignStreamFormat(UnitScope scope, quint32 element, const AudioStreamFormat &format);
    // Render thread, inside the gate: calls the render notifications.
    void callRenderNotifications(UnitRenderFlags flags, const UnitRenderTime &time, quint32 bus, quint32 frames,
                                 AudioPlaneList &data);
    void setOutputRunning(bool running) { m_running.store(running, std::memory_order_release); }

private:
    friend class UnitComponent;

    struct InputBus
    {
        AudioStreamFormat format;
        ProcessingUnit *source = nullptr;
        quint32 sourceBus = 0;
        UnitRenderCallbackRecord callback;
        AudioPlaneStorage storage;
    };
    struct Downstream
    {
        ProcessingUnit *unit = nullptr;
        quint32 bus = 0;
    };

    void prepareForDestruction();
    UnitStatus initializeLocked();
    void uninitializeLocked();
    UnitStatus renderInsideGate(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                                AudioPlaneList &data);
    bool canBypass(quint32 outputBus) const;

    UnitStatus setConnection(quint32 bus, const UnitConnection &connection);
    UnitStatus setRenderCallback(quint32 bus, const UnitRenderCallbackRecord &record);
    void disconnectInput(quint32 bus);
    UnitStatus setElementCount(UnitScope scope, quint32 count);
    UnitStatus setMaximumFramesPerSlice(quint32 frames);
    UnitStatus getStandardProperty(UnitPropertyId id, UnitScope scope, quint32 element, void *data, quint32 *ioDataSize,
                                   bool *handled);
    UnitStatus setStandardProperty(UnitPropertyId id, UnitScope scope, quint32 element, const void *data,
                                   quint32 dataSize, bool *handled);
    UnitStatus standardPropertyInfo(UnitPropertyId id, UnitScope scope, quint32 element, quint32 *dataSize,
                                    bool *writable, bool *handled);

    const UnitDescription m_description;
    const QString m_componentName;
    const AudioStreamFormat m_defaultFormat;

    UnitRenderGate m_gate;
    std::atomic<bool> m_initialized {false};
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_bypassed {false};
    std::atomic<UnitStatus> m_lastRenderError {kUnitNoError};
    quint32 m_maximumFramesPerSlice = kDefaultMaximumFramesPerSlice;

    std::vector<std::unique_ptr<InputBus>> m_inputs;
    std::vector<AudioStreamFormat> m_outputFormats;
    std::vector<Downstream> m_downstream;
    std::array<UnitRenderCallbackRecord, kMaximumRenderNotifications> m_notifications {};
    int m_notificationCount = 0;
};

} // namespace plat
