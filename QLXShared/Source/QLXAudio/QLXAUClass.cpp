#include "QLXShared/Source/QLXAudio/QLXAUClass.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/QLXAudio/QLXAUGraph.h"
#include "Platform/Audio/Units/ProcessingUnit.h"

#include <typeinfo>

namespace {

std::shared_ptr<QLXAUGraph> requireGraph(const std::shared_ptr<QLXAUGraph> &graph)
{
    if (!graph)
        QLXAudioUtils::raiseAudioException(QStringLiteral("Cannot setup an AU against null graph"));
    return graph;
}

} // namespace

QLXAUClass::QLXAUClass(const plat::UnitDescription &description)
    : m_ownedComponent(plat::UnitComponent::find(description))
{
    m_component = m_ownedComponent.get();
    checkError(m_audioUnit.open(m_ownedComponent), "Cannot open specified audio component");
    if (!m_audioUnit.isValid())
        raiseAudioException(QStringLiteral("Audio unit invalid for some reason"));
}

QLXAUClass::QLXAUClass(const std::shared_ptr<QLXAUGraph> &graph, const plat::UnitDescription &description)
    : m_initFromGraph(true)
    , m_graph(requireGraph(graph))
{
    m_node = graph->addNode(&description);
}

QLXAUClass::~QLXAUClass()
{
    try {
        uninitialize();
    } catch (const std::exception &) {
        // Nothing to report to: the unit is gone either way.
    }
    if (!m_name.isNull())
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Deallocate %@", m_name);
    else
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Deallocate Unknown AU");
}

// --- life cycle ---------------------------------------------------------------

bool QLXAUClass::requiresUninit() const
{
    if (m_initFromGraph)
        return graph() != nullptr && m_node != 0;
    return m_ownedComponent != nullptr;
}

void QLXAUClass::uninitialize()
{
    if (!requiresUninit())
        return;
    if (!m_name.isNull())
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Uninitialize %@", m_name);
    else
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Uninitialize Unknown AU");
    if (m_initFromGraph) {
        // Removing the node is the graph's (removeNode), which calls this afterwards.
        setGraph(nullptr);
        m_node = 0;
        m_component = nullptr;
    } else {
        audioUnitUnInitialize();
        m_ownedComponent.reset();
        m_component = nullptr;
    }
    m_audioUnit.close();
}

void QLXAUClass::audioUnitInitialize()
{
    mustHaveValidAudioUnit();
    checkError(m_audioUnit.unit()->initialize(), "Couldn't initialize audio unit for %@", componentName());
}

void QLXAUClass::audioUnitUnInitialize()
{
    mustHaveValidAudioUnit();
    checkError(m_audioUnit.unit()->uninitialize(), "Couldn't unintialize audio unit for %@", componentName());
}

void QLXAUClass::audioUnitStart()
{
    mustHaveValidAudioUnit();
    checkError(m_audioUnit.unit()->start(), "Couldn't start audio unit for %@", componentName());
}

void QLXAUClass::audioUnitStop()
{
    mustHaveValidAudioUnit();
    checkError(m_audioUnit.unit()->stop(), "Couldn't stop audio unit for %@", componentName());
}

void QLXAUClass::instantiateAudioUnit()
{
    const std::shared_ptr<QLXAUGraph> owner = graph();
    if (!owner) {
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                           "No instantiation performed on %@ - no graph has been supplied", name());
        return;
    }
    if (!owner->isOpen())
        raiseAudioException(QStringLiteral("The AUGraph is not open - can't use the QLXAU yet"));
    m_audioUnit = plat::UnitHandle(m_node, owner->audioUnitForNode(m_node));
    if (!m_audioUnit.isValid())
        raiseAudioException(plat::format("Unable to setup component %@, it's not valid", this));
    m_component = m_audioUnit.component();
}

// --- identity -------------------------------------------------------------------

QString QLXAUClass::componentName() const { return m_component ? m_component->name() : QString(); }

QString QLXAUClass::name() const
{
    QString text = QStringLiteral("[");
    if (!m_name.isNull())
        text += m_name;
    if (m_audioUnit.isValid())
        text += QStringLiteral(":") + componentName();
    return text + QStringLiteral("]");
}

QString QLXAUClass::description() const { return name(); }

void QLXAUClass::setName(const QString &name) { m_name = name; }

std::shared_ptr<QLXAUGraph> QLXAUClass::graph() const
{
    std::lock_guard<std::mutex> lock(m_graphMutex);
    return m_graph;
}

void QLXAUClass::setGraph(const std::shared_ptr<QLXAUGraph> &graph)
{
    std::lock_guard<std::mutex> lock(m_graphMutex);
    m_graph = graph;
}

plat::ProcessingUnit *QLXAUClass::audioUnit() const { return m_audioUnit.unit(); }

plat::UnitHandle *QLXAUClass::caAudioUnit() { return &m_audioUnit; }

const plat::UnitHandle *QLXAUClass::caAudioUnit() const { return &m_audioUnit; }

bool QLXAUClass::isEqual(const std::shared_ptr<const QLXAUClass> &other) const
{
    if (other.get() == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToAClass(other);
}

bool QLXAUClass::isEqualToAClass(const std::shared_ptr<const QLXAUClass> &other) const
{
    if (other.get() == this)
        return true;
    if (!other)
        return false;
    const std::shared_ptr<QLXAUGraph> mine = graph();
    const std::shared_ptr<QLXAUGraph> theirs = other->graph();
    const bool sameGraph = mine == theirs || (mine && mine->isEqual(theirs));
    return m_component == other->m_component && sameGraph && m_node == other->m_node;
}

quint64 QLXAUClass::hash() const
{
    const std::shared_ptr<QLXAUGraph> owner = graph();
    const quint64 graphHash = owner ? owner->hash() : 0;
    return graphHash * 31 + quint64(reinterpret_cast<quintptr>(m_component)) * 961 + quint64(qint64(m_node));
}

// --- connections ------------------------------------------------------------------

quint32 QLXAUClass::sourceOutputNumber() const { return 0; }

quint32 QLXAUClass::destinationInputNumber() const { return 0; }

void QLXAUClass::connectTo(const std::shared_ptr<QLXAUClass> &other, quint32 element)
{
    if (const std::shared_ptr<QLXAUGraph> owner = graph()) {
        owner->connect(shared_from_this(), other, element);
        return;
    }
    const plat::UnitConnection connection {m_audioUnit.unit(), sourceOutputNumber(), element};
    const plat::UnitStatus status = other ? other->m_audioUnit.setProperty(plat::kUnitPropertyMakeConnection,
                                                                           plat::UnitScope::Input, element, &connection,
                                                                           sizeof(connection))
                                          : plat::kUnitErrorBadParameter;
    if (status != plat::kUnitNoError)
        raiseAudioException(
            plat::format("Unable to connect %@ to %@, element %d, error %ld", this, other, element, status));
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Connected: %@:%ld -> %@:%ld", this,
                       sourceOutputNumber(), other, element);
}

void QLXAUClass::connectTo(const std::shared_ptr<QLXAUClass> &other) { connectTo(other, destinationInputNumber()); }

// --- formats ----------------------------------------------------------------------

void QLXAUClass::mustHaveValidAudioUnit() const
{
    if (m_audioUnit.isValid())
        return;
    if (m_name.isNull())
        raiseAudioException(plat::format("The audio unit for %@ hasn't been initialized", nullptr));
    raiseAudioException(plat::format("The audio unit for %@ hasn't been initialized", m_name));
}

void QLXAUClass::setInputAudioFormat(const plat::AudioStreamFormat &format, quint32 element)
{
    mustHaveValidAudioUnit();
    checkError(m_audioUnit.setStreamFormat(plat::UnitScope::Input, element, format),
               "Unable to set input format on element %ld", element);
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Set input format of %@ (bus %d) %@", this,
                       element, describeFormat(&format));
}

void QLXAUClass::setInputAudioFormat(const plat::AudioStreamFormat &format) { setInputAudioFormat(format, 0); }

plat::AudioStreamFormat QLXAUClass::inputAudioFormat() const
{
    mustHaveValidAudioUnit();
    plat::AudioStreamFormat format;
    checkError(m_audioUnit.getStreamFormat(plat::UnitScope::Input, 0, format), "Unable to get input format");
    return format;
}

void QLXAUClass::setOutputAudioFormat(const plat::AudioStreamFormat &format) { setOutputAudioFormat(format, 0); }

void QLXAUClass::setOutputAudioFormat(const plat::AudioStreamFormat &format, quint32 bus)
{
    mustHaveValidAudioUnit();
    checkError(m_audioUnit.setStreamFormat(plat::UnitScope::Output, bus, format), "Unable to set output format");
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Set output format of %@ (bus %d) to %@", this,
                       bus, describeFormat(&format));
}

std::unique_ptr<plat::AudioStreamFormat> QLXAUClass::inputFormat(quint32 element) const
{
    mustHaveValidAudioUnit();
    auto format = std::make_unique<plat::AudioStreamFormat>();
    checkError(m_audioUnit.getStreamFormat(plat::UnitScope::Input, element, *format), "Unable to get input format");
    return format;
}

std::unique_ptr<plat::AudioStreamFormat> QLXAUClass::outputFormat(quint32 bus) const
{
    mustHaveValidAudioUnit();
    auto format = std::make_unique<plat::AudioStreamFormat>();
    checkError(m_audioUnit.getStreamFormat(plat::UnitScope::Output, bus, *format), "Unable to get output format");
    return format;
}

plat::AudioStreamFormat QLXAUClass::outputAudioFormat() const
{
    mustHaveValidAudioUnit();
    plat::AudioStreamFormat format;
    checkError(m_audioUnit.getStreamFormat(plat::UnitScope::Output, 0, format), "Unable to get output format");
    return format;
}

plat::AudioStreamFormat QLXAUClass::formatForLog(plat::UnitScope scope) const
{
    plat::AudioStreamFormat format;
    if (m_audioUnit.isValid())
        m_audioUnit.getStreamFormat(scope, 0, format);
    return format;
}

// --- callbacks --------------------------------------------------------------------

void QLXAUClass::setInputCallback(plat::UnitRenderCallback callback, void *refCon)
{
    mustHaveValidAudioUnit();
    const plat::UnitRenderCallbackRecord record {callback, refCon};
    checkError(m_audioUnit.setProperty(plat::kUnitPropertySetInputCallback, plat::UnitScope::Global, 0, &record,
                                       sizeof(record)),
               "Cannot set input render proc");
}

void QLXAUClass::setRenderCallback(plat::UnitRenderCallback callback, void *refCon)
{
    mustHaveValidAudioUnit();
    const plat::UnitRenderCallbackRecord record {callback, refCon};
    checkError(m_audioUnit.setProperty(plat::kUnitPropertySetRenderCallback, plat::UnitScope::Input, 0, &record,
                                       sizeof(record)),
               "Cannot set render proc on input");
}

void QLXAUClass::removeRenderNotification(plat::UnitRenderCallback callback, void *refCon)
{
    mustHaveValidAudioUnit();
    checkError(m_audioUnit.unit()->removeRenderNotify(callback, refCon),
               "Unable to remove the render notification callback");
}

void QLXAUClass::addRenderNotification(plat::UnitRenderCallback callback, void *refCon)
{
    mustHaveValidAudioUnit();
    checkError(m_audioUnit.unit()->addRenderNotify(callback, refCon),
               "Unable to setup the render notification callback");
}

// --- bypass and state -------------------------------------------------------------

bool QLXAUClass::bypassed() const
{
    quint32 value = 0;
    quint32 size = sizeof(value);
    checkError(m_audioUnit.getProperty(plat::kUnitPropertyBypassEffect, plat::UnitScope::Global, 0, &value, &size),
               "Cannot get the bypassed property");
    return value != 0;
}

void QLXAUClass::setBypassed(bool bypassed)
{
    const quint32 value = bypassed ? 1 : 0;
    checkError(
        m_audioUnit.setProperty(plat::kUnitPropertyBypassEffect, plat::UnitScope::Global, 0, &value, sizeof(value)),
        "Cannot set the bypassed property");
}

bool QLXAUClass::isAudioUnitRunning() const
{
    if (!m_audioUnit.isValid())
        return false;
    quint32 running = 0;
    quint32 size = sizeof(running);
    if (m_audioUnit.getProperty(plat::kUnitPropertyIsRunning, plat::UnitScope::Global, 0, &running, &size)
        != plat::kUnitNoError)
        return false;
    return running != 0;
}
