#include "QLXSharedModern/Audio/Nodes/QLXAudioEngineNode.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/QLXAudio/QLXAUClass.h"
#include "QLXShared/Source/QLXAudio/QLXAUGraph.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <cmath>

QLXAudioEngineNode::QLXAudioEngineNode() = default;

QLXAudioEngineNode::~QLXAudioEngineNode() { removeTapNotification(); }

bool QLXAudioEngineNode::guarded(plat::ErrorPtr *error, const QString &message, const std::function<bool()> &body)
{
    try {
        return body();
    } catch (const plat::Exception &exception) {
        ErrorDomain::setErrorCausedByExceptionWithFormat(error, exception, "%@", message);
        return false;
    }
}

plat::ProcessingUnit *QLXAudioEngineNode::unit() const
{
    const auto object = auObject();
    return object ? object->audioUnit() : nullptr;
}

qint32 QLXAudioEngineNode::nodeNumber() const
{
    const auto object = auObject();
    return object ? object->node() : 0;
}

plat::UnitDescription QLXAudioEngineNode::componentDescription() const
{
    plat::Exception::raise(QStringLiteral("NotImplemented"),
                           "Subclass is expected to override %s, and provide an implementation",
                           "componentDescription");
}

bool QLXAudioEngineNode::instantiateAUObjectUsingGraph(const std::shared_ptr<QLXAUGraph> &graph, plat::ErrorPtr *)
{
    m_auObject = std::make_shared<QLXAUClass>(graph, componentDescription());
    m_auObject->instantiateAudioUnit();
    return m_auObject != nullptr;
}

QLXAudioEngineNode::DescriptionPtr QLXAudioEngineNode::inputFormatForBus(quint32 bus, plat::ErrorPtr *error)
{
    DescriptionPtr result;
    guarded(error, plat::format("Unable to get the input format for bus %d from %@", bus, description()), [&] {
        const auto object = auObject();
        if (!object)
            QLXAudioUtils::raiseAudioException(QStringLiteral("The node has no audio unit"));
        const auto format = object->inputFormat(bus);
        if (format)
            result = std::make_shared<QLXAudioStreamBasicDescription>(*format);
        return result != nullptr;
    });
    return result;
}

QLXAudioEngineNode::DescriptionPtr QLXAudioEngineNode::outputFormatForBus(quint32 bus, plat::ErrorPtr *)
{
    const auto object = auObject();
    if (!object)
        return nullptr;
    const auto format = object->outputFormat(bus);
    return format ? std::make_shared<QLXAudioStreamBasicDescription>(*format) : nullptr;
}

bool QLXAudioEngineNode::setInputFormat(const QLXAudioStreamBasicDescription &format, quint32 bus, plat::ErrorPtr *)
{
    const auto asbd = format.asbd();
    if (asbd && auObject())
        auObject()->setInputAudioFormat(*asbd, bus);
    return true;
}

bool QLXAudioEngineNode::setOutputFormat(const QLXAudioStreamBasicDescription &format, quint32 bus, plat::ErrorPtr *)
{
    const auto asbd = format.asbd();
    if (asbd && auObject())
        auObject()->setOutputAudioFormat(*asbd, bus);
    return true;
}

// --- tap -----------------------------------------------------------------------------

plat::UnitStatus QLXAudioEngineNode::tapNotification(void *refCon, plat::UnitRenderFlags *flags,
                                                     const plat::UnitRenderTime *time, quint32 bus, quint32 frames,
                                                     plat::AudioPlaneList *data)
{
    auto *node = static_cast<QLXAudioEngineNode *>(refCon);
    const TapHolder *holder = node->m_tap.load(std::memory_order_acquire);
    if (holder && holder->tap && time)
        holder->tap(node, flags, *time, bus, frames, data);
    return plat::kUnitNoError;
}

bool QLXAudioEngineNode::setAudioTap(AudioTap tap, plat::ErrorPtr *)
{
    if (!tap) {
        m_tap.store(nullptr, std::memory_order_release);
        removeTapNotification();
        return true;
    }
    m_tapHolders.push_back(std::make_unique<TapHolder>(TapHolder {std::move(tap)}));
    m_tap.store(m_tapHolders.back().get(), std::memory_order_release);
    if (!m_tapNotificationInstalled) {
        if (auto *target = unit()) {
            target->addRenderNotify(&QLXAudioEngineNode::tapNotification, this);
            m_notifiedUnit = target;
            m_tapNotificationInstalled = true;
        }
    }
    return true;
}

void QLXAudioEngineNode::removeTapNotification()
{
    if (!m_tapNotificationInstalled)
        return;
    if (m_notifiedUnit && m_notifiedUnit == unit())
        m_notifiedUnit->removeRenderNotify(&QLXAudioEngineNode::tapNotification, this);
    m_tapNotificationInstalled = false;
    m_notifiedUnit = nullptr;
}

QLXAudioEngineNode::AudioTap QLXAudioEngineNode::renderCallback() const
{
    const TapHolder *holder = m_tap.load(std::memory_order_acquire);
    return holder ? holder->tap : AudioTap();
}

// --- hooks ---------------------------------------------------------------------------

bool QLXAudioEngineNode::setupDefaultAUPropertiesBeforeInitialize(plat::ErrorPtr *) { return true; }

bool QLXAudioEngineNode::setupAUParametersAfterInitialize(plat::ErrorPtr *) { return true; }

// --- parameters ----------------------------------------------------------------------

std::unique_ptr<plat::UnitParameterInfo> QLXAudioEngineNode::getInfoForParam(plat::UnitParameterId id)
{
    auto *target = unit();
    if (!target)
        return nullptr;
    auto info = std::make_unique<plat::UnitParameterInfo>();
    if (const plat::UnitStatus status = target->parameterInfo(id, plat::UnitScope::Global, info.get());
        status != plat::kUnitNoError) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync,
                     "Unable to get the paramters info for the AU, code: %d", status);
        return nullptr;
    }
    return info;
}

float QLXAudioEngineNode::parameterBound(plat::UnitParameterId id, bool maximum, bool *known)
{
    const auto info = getInfoForParam(id);
    *known = info != nullptr;
    if (!info)
        return 0;
    return maximum ? info->maxValue : info->minValue;
}

float QLXAudioEngineNode::getMaxValueForParam(plat::UnitParameterId id)
{
    bool known = false;
    return parameterBound(id, true, &known);
}

float QLXAudioEngineNode::getMinValueForParam(plat::UnitParameterId id)
{
    bool known = false;
    return parameterBound(id, false, &known);
}

bool QLXAudioEngineNode::setParameterOnAU(plat::UnitParameterId id, float value, plat::ErrorPtr *error)
{
    return setParameterOnAU(id, plat::UnitScope::Global, 0, value, error);
}

bool QLXAudioEngineNode::setParameterOnAU(plat::UnitParameterId id, plat::UnitScope scope, quint32 element, float value,
                                          plat::ErrorPtr *error)
{
    auto *target = unit();
    if (!target)
        return true;
    // A range that cannot be read (a parameter of another scope, a unit that
    // publishes none) must not turn the value into 0: that side stays open.
    bool minimumKnown = false, maximumKnown = false;
    const float minimum = parameterBound(id, false, &minimumKnown);
    const float maximum = parameterBound(id, true, &maximumKnown);
    float clamped = value;
    if (minimumKnown && !std::isnan(minimum))
        clamped = std::max(clamped, minimum);
    if (maximumKnown && !std::isnan(maximum))
        clamped = std::min(clamped, maximum);
    const plat::UnitStatus status = target->setParameter(id, scope, element, clamped);
    if (status != plat::kUnitNoError) {
        ErrorDomain::setError(error, status, "Could not set param %d=%lf on scope %d/bus %d. Error: %d", id,
                              double(clamped), quint32(scope), element, status);
        return false;
    }
    return true;
}

float QLXAudioEngineNode::getParameterFromAU(plat::UnitParameterId id, plat::UnitScope scope, quint32 element)
{
    auto *target = unit();
    float value = 0;
    if (!target || target->getParameter(id, scope, element, &value) != plat::kUnitNoError)
        return 0;
    return value;
}

std::optional<std::vector<quint32>> QLXAudioEngineNode::parametersToListenTo(plat::ErrorPtr *error)
{
    auto *target = unit();
    if (!target) {
        ErrorDomain::setError(error, plat::kUnitErrorUninitialized, "Error getting audio unit parameter list info");
        return std::nullopt;
    }
    std::vector<quint32> ids;
    for (const plat::UnitParameterId id : target->parameterList(plat::UnitScope::Global))
        ids.push_back(id);
    return ids;
}

// --- life cycle ----------------------------------------------------------------------

bool QLXAudioEngineNode::cleanUp(plat::ErrorPtr *error)
{
    return guarded(error, plat::format("Couldn't cleanUp %@", description()), [&] {
        const auto object = auObject();
        if (!object)
            return true;
        removeTapNotification();
        if (object->isAudioUnitRunning())
            object->audioUnitStop();
        object->uninitialize();
        return true;
    });
}

bool QLXAudioEngineNode::audioUnitInitialize(plat::ErrorPtr *error)
{
    return guarded(error, plat::format("Could not initialize audio unit: %@", description()), [&] {
        auObject()->audioUnitInitialize();
        return true;
    });
}

bool QLXAudioEngineNode::audioUnitUnInitialize(plat::ErrorPtr *error)
{
    return guarded(error, QStringLiteral("Cannot uninitialize AU"), [&] {
        auObject()->audioUnitUnInitialize();
        return true;
    });
}

bool QLXAudioEngineNode::isEqual(const QLXAudioEngineNode *other) const
{
    if (other == this)
        return true;
    if (!other || other->className() != className())
        return false;
    return isEqualToNode(other);
}

bool QLXAudioEngineNode::isEqualToNode(const QLXAudioEngineNode *other) const
{
    if (!other)
        return false;
    const auto mine = auObject();
    const auto theirs = other->auObject();
    return mine == theirs || (mine && theirs && mine->isEqual(theirs));
}

quint64 QLXAudioEngineNode::hash() const
{
    const auto object = auObject();
    return object ? object->hash() : 0;
}

// --- formats -------------------------------------------------------------------------

bool QLXAudioEngineNode::setSampleRateOnInputAndOutput(double sampleRate, plat::ErrorPtr *error)
{
    auto input = inputFormat(error);
    if (!input)
        return false;
    input->setRate(sampleRate);
    if (!setInputFormat(*input, error))
        return false;
    auto output = outputFormat(error);
    if (!output)
        return false;
    output->setRate(sampleRate);
    return setOutputFormat(*output, 0, error);
}

bool QLXAudioEngineNode::setupFormatsOnNodeForConnectionToGraph(const QLXAudioStreamBasicDescription &format,
                                                                plat::ErrorPtr *error)
{
    if (!setInputFormat(format, error))
        return false;
    return setOutputFormat(format, error);
}

// --- state ---------------------------------------------------------------------------

bool QLXAudioEngineNode::storeAUState(plat::ErrorPtr *error)
{
    auto *target = unit();
    QVariantMap state;
    const plat::UnitStatus status = target ? target->classInfo(&state) : plat::kUnitErrorUninitialized;
    if (status != plat::kUnitNoError) {
        ErrorDomain::setError(error, status, "Error storing AU state");
        return false;
    }
    m_auPreset = std::move(state);
    return true;
}

bool QLXAudioEngineNode::restoreAUState(plat::ErrorPtr *error)
{
    if (!m_auPreset)
        return true;
    auto *target = unit();
    const plat::UnitStatus status = target ? target->setClassInfo(*m_auPreset) : plat::kUnitErrorUninitialized;
    if (status != plat::kUnitNoError) {
        ErrorDomain::setError(error, status, "Error restoring AU state");
        return false;
    }
    return true;
}

// --- names ---------------------------------------------------------------------------

QString QLXAudioEngineNode::name() const
{
    const auto object = auObject();
    return object ? object->nameField() : QString();
}

void QLXAudioEngineNode::setName(const QString &name)
{
    if (const auto object = auObject())
        object->setName(name);
}

QString QLXAudioEngineNode::description() const
{
    return plat::format("<%@ (%p): ", className(), static_cast<const void *>(this)) + plat::format("name=%@", name())
           + QStringLiteral(">");
}

qint32 QLXAudioEngineNode::lastRenderError() const
{
    auto *target = unit();
    return target ? target->lastRenderError() : 0;
}
