#pragma once
// One audio unit: a standalone instance the wrapper opens itself, or a node
// of a QLXAUGraph whose instance it takes from the graph once the graph is
// open (instantiateAudioUnit). Offers the unit's life cycle, stream formats
// per scope and element, render callbacks and notifications, bypass and
// connection to another unit. Every failure raises the "QLXAudio" exception
// (QLXAudioUtils).
//
// Reference-counted (std::shared_ptr); made by its constructors or the
// subclasses' factories.
//
// Threads: not synchronised; the owner's configuration code calls it; the
// graph field alone is read and written under its own lock. Callbacks
// installed through it run on the render thread.
#include "QLXSharedExport.h"
#include "QLXShared/Source/QLXAudio/QLXAudioUtils.h"
#include "Platform/Audio/Units/UnitDescription.h"
#include "Platform/Audio/Units/UnitHandle.h"
#include "Platform/Audio/Units/UnitTypes.h"

#include <QtCore/QString>

#include <memory>
#include <mutex>

class QLXAUGraph;

class QLXSHARED_EXPORT QLXAUClass : public QLXAudioUtils, public std::enable_shared_from_this<QLXAUClass>
{
public:
    // A standalone unit of the first component matching the description.
    explicit QLXAUClass(const plat::UnitDescription &description);
    // A node of `graph` (no instance until instantiateAudioUnit).
    QLXAUClass(const std::shared_ptr<QLXAUGraph> &graph, const plat::UnitDescription &description);
    ~QLXAUClass() override;
    QLXAUClass(const QLXAUClass &) = delete;
    QLXAUClass &operator=(const QLXAUClass &) = delete;

    // Whether uninitialize still has something to let go of.
    bool requiresUninit() const;
    void uninitialize();

    void audioUnitInitialize();
    void audioUnitUnInitialize();
    void audioUnitStart();
    void audioUnitStop();

    // Takes the node's instance from the (open) graph; a standalone unit
    // only logs.
    virtual void instantiateAudioUnit();

    // name().
    QString description() const;
    // The output element connections from this unit leave from.
    virtual quint32 sourceOutputNumber() const;
    // The input element connectTo(other) feeds on the other unit.
    virtual quint32 destinationInputNumber() const;
    void connectTo(const std::shared_ptr<QLXAUClass> &other, quint32 element);
    void connectTo(const std::shared_ptr<QLXAUClass> &other);

    void mustHaveValidAudioUnit() const;

    void setInputAudioFormat(const plat::AudioStreamFormat &format, quint32 element);
    virtual void setInputAudioFormat(const plat::AudioStreamFormat &format);
    plat::AudioStreamFormat inputAudioFormat() const;
    virtual void setOutputAudioFormat(const plat::AudioStreamFormat &format);
    void setOutputAudioFormat(const plat::AudioStreamFormat &format, quint32 bus);
    std::unique_ptr<plat::AudioStreamFormat> inputFormat(quint32 element) const;
    std::unique_ptr<plat::AudioStreamFormat> outputFormat(quint32 bus) const;
    plat::AudioStreamFormat outputAudioFormat() const;

    void setInputCallback(plat::UnitRenderCallback callback, void *refCon);
    void setRenderCallback(plat::UnitRenderCallback callback, void *refCon);
    void removeRenderNotification(plat::UnitRenderCallback callback, void *refCon);
    void addRenderNotification(plat::UnitRenderCallback callback, void *refCon);

    bool bypassed() const;
    void setBypassed(bool bypassed);
    bool isAudioUnitRunning() const;

    // "[" name field ":" component name "]" (each part only when present).
    QString name() const;
    plat::ProcessingUnit *audioUnit() const;
    plat::UnitHandle *caAudioUnit();
    const plat::UnitHandle *caAudioUnit() const;

    bool isEqual(const std::shared_ptr<const QLXAUClass> &other) const;
    bool isEqualToAClass(const std::shared_ptr<const QLXAUClass> &other) const;
    quint64 hash() const;

    void setName(const QString &name);
    QString nameField() const { return m_name; }
    std::shared_ptr<QLXAUGraph> graph() const;
    void setGraph(const std::shared_ptr<QLXAUGraph> &graph);
    qint32 node() const { return m_node; }
    bool isFromGraph() const { return m_initFromGraph; }
    const plat::UnitComponent *component() const { return m_component; }

private:
    QString componentName() const;
    // The format of a bus, or zeros when there is no instance (for logs).
    plat::AudioStreamFormat formatForLog(plat::UnitScope scope) const;
    friend class QLXAUGraph;

    bool m_initFromGraph = false;
    qint32 m_node = 0;
    mutable std::mutex m_graphMutex;
    std::shared_ptr<QLXAUGraph> m_graph; // m_graphMutex
    std::shared_ptr<const plat::UnitComponent> m_ownedComponent;
    const plat::UnitComponent *m_component = nullptr;
    plat::UnitHandle m_audioUnit;
    QString m_name;
};
