#pragma once
// The base of every node of the audio engine: one audio unit of the engine's
// unit graph, held through its wrapper (QLXAUClass), with the hooks the
// engine calls when it creates a node, initialises the graph, changes
// formats or the sample rate and takes the graph down; formats per bus as
// stream descriptions; parameters with range clamping and their metadata;
// the unit's complete state saved and put back around graph rebuilds; and a
// tap that sees every buffer the unit renders.
//
// Life: made by the engine (subclass constructor), then
// instantiateAUObjectUsingGraph, setupDefaultAUPropertiesBeforeInitialize,
// setSampleRateOnInputAndOutput; at initialisation audioUnitInitialize and
// setupAUParametersAfterInitialize; storeAUState / restoreAUState around
// every live change; cleanUp at the engine's end.
//
// Guarded operations catch the wrappers' "QLXAudio" exceptions and turn them
// into errors (message, the exception as cause); the others let them pass.
//
// Threads: configured on the main thread. The tap runs on the render thread:
// it is published through an atomic pointer (a replaced tap stays allocated
// until the node goes, so a render in flight never sees it freed) and read
// once per render call. The node takes no lock.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"

#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Units/UnitDescription.h"
#include "Platform/Audio/Units/UnitTypes.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLXAUClass;
class QLXAUGraph;

class QLXSHAREDMODERN_EXPORT QLXAudioEngineNode : public std::enable_shared_from_this<QLXAudioEngineNode>
{
public:
    using Ptr = std::shared_ptr<QLXAudioEngineNode>;
    using DescriptionPtr = std::shared_ptr<QLXAudioStreamBasicDescription>;
    // node, render flags, time, bus, frames, buffer list being rendered.
    using AudioTap =
        std::function<void(QLXAudioEngineNode *node, plat::UnitRenderFlags *flags, const plat::UnitRenderTime &time,
                           quint32 bus, quint32 frames, plat::AudioPlaneList *data)>;

    QLXAudioEngineNode();
    virtual ~QLXAudioEngineNode();
    QLXAudioEngineNode(const QLXAudioEngineNode &) = delete;
    QLXAudioEngineNode &operator=(const QLXAudioEngineNode &) = delete;

    // The class name used in messages and notifications.
    virtual QString className() const { return QStringLiteral("QLXAudioEngineNode"); }

    // Creates the wrapper for componentDescription() on the graph and its
    // unit; unguarded.
    virtual bool instantiateAUObjectUsingGraph(const std::shared_ptr<QLXAUGraph> &graph, plat::ErrorPtr *error);
    // Raises "NotImplemented" in the base.
    virtual plat::UnitDescription componentDescription() const;

    DescriptionPtr inputFormatForBus(quint32 bus, plat::ErrorPtr *error);
    DescriptionPtr outputFormatForBus(quint32 bus, plat::ErrorPtr *error);
    DescriptionPtr inputFormat(plat::ErrorPtr *error) { return inputFormatForBus(0, error); }
    DescriptionPtr outputFormat(plat::ErrorPtr *error) { return outputFormatForBus(0, error); }
    bool setInputFormat(const QLXAudioStreamBasicDescription &format, plat::ErrorPtr *error)
    {
        return setInputFormat(format, 0, error);
    }
    virtual bool setOutputFormat(const QLXAudioStreamBasicDescription &format, plat::ErrorPtr *error)
    {
        return setOutputFormat(format, 0, error);
    }
    bool setInputFormat(const QLXAudioStreamBasicDescription &format, quint32 bus, plat::ErrorPtr *error);
    bool setOutputFormat(const QLXAudioStreamBasicDescription &format, quint32 bus, plat::ErrorPtr *error);

    // Installs (or with an empty function removes) the tap; always true.
    bool setAudioTap(AudioTap tap, plat::ErrorPtr *error);
    bool hasAudioTap() const { return m_tap.load(std::memory_order_acquire) != nullptr; }

    virtual bool setupDefaultAUPropertiesBeforeInitialize(plat::ErrorPtr *error);
    virtual bool setupAUParametersAfterInitialize(plat::ErrorPtr *error);

    bool setParameterOnAU(plat::UnitParameterId id, float value, plat::ErrorPtr *error);
    // Clamped to the parameter's range; a bound that cannot be read leaves
    // the value alone on that side.
    bool setParameterOnAU(plat::UnitParameterId id, plat::UnitScope scope, quint32 element, float value,
                          plat::ErrorPtr *error);
    float getParameterFromAU(plat::UnitParameterId id) { return getParameterFromAU(id, plat::UnitScope::Global, 0); }
    float getParameterFromAU(plat::UnitParameterId id, quint32 element)
    {
        return getParameterFromAU(id, plat::UnitScope::Global, element);
    }
    // 0 without a unit or when the read fails.
    float getParameterFromAU(plat::UnitParameterId id, plat::UnitScope scope, quint32 element);
    // 0 when the information cannot be read.
    float getMaxValueForParam(plat::UnitParameterId id);
    float getMinValueForParam(plat::UnitParameterId id);
    // Null without a unit or when it cannot be read (logged).
    std::unique_ptr<plat::UnitParameterInfo> getInfoForParam(plat::UnitParameterId id);

    virtual bool cleanUp(plat::ErrorPtr *error);
    virtual bool audioUnitInitialize(plat::ErrorPtr *error);
    virtual bool audioUnitUnInitialize(plat::ErrorPtr *error);
    virtual bool shouldPropagateFormatChange() const { return true; }

    // Same object, or same class and equal wrappers.
    bool isEqual(const QLXAudioEngineNode *other) const;
    bool isEqualToNode(const QLXAudioEngineNode *other) const;
    quint64 hash() const;

    virtual bool setSampleRateOnInputAndOutput(double sampleRate, plat::ErrorPtr *error);
    virtual bool setupFormatsOnNodeForConnectionToGraph(const QLXAudioStreamBasicDescription &format,
                                                        plat::ErrorPtr *error);
    virtual bool storeAUState(plat::ErrorPtr *error);
    virtual bool restoreAUState(plat::ErrorPtr *error);

    // The wrapper's name; null (and not kept) before the node has a wrapper.
    QString name() const;
    void setName(const QString &name);

    std::optional<std::vector<quint32>> parametersToListenTo(plat::ErrorPtr *error);
    virtual QString description() const;
    qint32 lastRenderError() const;

    virtual std::shared_ptr<QLXAUClass> auObject() const { return m_auObject; }
    void setAuObject(const std::shared_ptr<QLXAUClass> &object) { m_auObject = object; }
    AudioTap renderCallback() const;
    const std::optional<QVariantMap> &auPreset() const { return m_auPreset; }
    // The unit, or null before the node has one.
    plat::ProcessingUnit *unit() const;
    // The graph node number of the unit (0 without one).
    qint32 nodeNumber() const;

protected:
    // Runs `body`, turning a wrapper exception into an error with `message`.
    static bool guarded(plat::ErrorPtr *error, const QString &message, const std::function<bool()> &body);

    std::shared_ptr<QLXAUClass> m_auObject;

private:
    struct TapHolder
    {
        AudioTap tap;
    };
    static plat::UnitStatus tapNotification(void *refCon, plat::UnitRenderFlags *flags,
                                            const plat::UnitRenderTime *time, quint32 bus, quint32 frames,
                                            plat::AudioPlaneList *data);
    float parameterBound(plat::UnitParameterId id, bool maximum, bool *known);
    void removeTapNotification();

    std::atomic<TapHolder *> m_tap {nullptr};
    std::vector<std::unique_ptr<TapHolder>> m_tapHolders; // every tap ever installed, freed with the node
    bool m_tapNotificationInstalled = false;
    plat::ProcessingUnit *m_notifiedUnit = nullptr;
    std::optional<QVariantMap> m_auPreset;
};
