#include "Platform/Audio/Units/ProcessingUnit.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

using ConfigLock = std::lock_guard<std::recursive_mutex>;

bool isBusScope(UnitScope scope) { return scope == UnitScope::Input || scope == UnitScope::Output; }

template <typename T> UnitStatus copyOut(const T &value, void *data, quint32 *ioDataSize)
{
    if (!data || !ioDataSize || *ioDataSize < sizeof(T))
        return kUnitErrorBadParameter;
    std::memcpy(data, &value, sizeof(T));
    *ioDataSize = sizeof(T);
    return kUnitNoError;
}

template <typename T> bool readIn(const void *data, quint32 dataSize, T &value)
{
    if (!data || dataSize != sizeof(T))
        return false;
    std::memcpy(&value, data, sizeof(T));
    return true;
}

} // namespace

std::recursive_mutex &ProcessingUnit::configurationMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

ProcessingUnit::ProcessingUnit(const UnitDescription &description, QString componentName, quint32 inputBuses,
                               quint32 outputBuses, const AudioStreamFormat &defaultFormat)
    : m_description(description)
    , m_componentName(std::move(componentName))
    , m_defaultFormat(defaultFormat)
    , m_outputFormats(outputBuses, defaultFormat)
{
    m_inputs.reserve(inputBuses);
    for (quint32 i = 0; i < inputBuses; ++i) {
        auto bus = std::make_unique<InputBus>();
        bus->format = defaultFormat;
        m_inputs.push_back(std::move(bus));
    }
}

ProcessingUnit::~ProcessingUnit() = default;

void ProcessingUnit::prepareForDestruction()
{
    ConfigLock lock(configurationMutex());
    if (isOutputUnit())
        stop();
    uninitialize();
    // Units this one feeds forget it; so do the units that feed it.
    for (const Downstream &downstream : m_downstream) {
        UnitRenderGateHold hold(downstream.unit->m_gate);
        if (downstream.bus < downstream.unit->m_inputs.size()) {
            InputBus &input = *downstream.unit->m_inputs[downstream.bus];
            if (input.source == this)
                input.source = nullptr;
        }
    }
    m_downstream.clear();
    for (quint32 bus = 0; bus < m_inputs.size(); ++bus)
        disconnectInput(bus);
}

// --- life cycle ---------------------------------------------------------------

UnitStatus ProcessingUnit::initialize()
{
    ConfigLock lock(configurationMutex());
    if (isInitialized())
        return kUnitNoError;
    UnitRenderGateHold hold(m_gate);
    return initializeLocked();
}

UnitStatus ProcessingUnit::initializeLocked()
{
    for (auto &input : m_inputs) {
        if (!input->storage.allocate(input->format, m_maximumFramesPerSlice)) {
            uninitializeLocked();
            return kUnitErrorOutOfMemory;
        }
    }
    const UnitStatus status = prepareToRender();
    if (status != kUnitNoError) {
        uninitializeLocked();
        return status;
    }
    m_initialized.store(true, std::memory_order_release);
    return kUnitNoError;
}

UnitStatus ProcessingUnit::uninitialize()
{
    ConfigLock lock(configurationMutex());
    if (!isInitialized())
        return kUnitNoError;
    if (isOutputUnit() && isRunning())
        stop();
    UnitRenderGateHold hold(m_gate);
    uninitializeLocked();
    return kUnitNoError;
}

void ProcessingUnit::uninitializeLocked()
{
    m_initialized.store(false, std::memory_order_release);
    releaseRenderResources();
    for (auto &input : m_inputs)
        input->storage.release();
}

UnitStatus ProcessingUnit::reprepareIfInitialized()
{
    if (!isInitialized())
        return kUnitNoError;
    uninitializeLocked();
    return initializeLocked();
}

UnitStatus ProcessingUnit::start()
{
    ConfigLock lock(configurationMutex());
    if (!isOutputUnit())
        return kUnitErrorInvalidProperty;
    if (!isInitialized())
        return kUnitErrorUninitialized;
    if (isRunning())
        return kUnitNoError;
    const UnitStatus status = startOutput();
    if (status == kUnitNoError)
        m_running.store(true, std::memory_order_release);
    return status;
}

UnitStatus ProcessingUnit::stop()
{
    ConfigLock lock(configurationMutex());
    if (!isOutputUnit())
        return kUnitErrorInvalidProperty;
    if (!isRunning())
        return kUnitNoError;
    stopOutput();
    m_running.store(false, std::memory_order_release);
    return kUnitNoError;
}

void ProcessingUnit::setRunningInGraph(bool running)
{
    if (!isOutputUnit())
        m_running.store(running, std::memory_order_release);
}

// --- formats and buses --------------------------------------------------------

AudioStreamFormat ProcessingUnit::streamFormat(UnitScope scope, quint32 element) const
{
    ConfigLock lock(configurationMutex());
    if (scope == UnitScope::Input && element < m_inputs.size())
        return m_inputs[element]->format;
    if (scope == UnitScope::Output && element < m_outputFormats.size())
        return m_outputFormats[element];
    return AudioStreamFormat();
}

UnitStatus ProcessingUnit::validateStreamFormat(UnitScope, quint32, const AudioStreamFormat &format) const
{
    if (!format.isCanonicalNonInterleavedFloat() || format.sampleRate <= 0 || format.channelsPerFrame == 0
        || format.channelsPerFrame > kMaximumChannels)
        return kUnitErrorFormatNotSupported;
    return kUnitNoError;
}

UnitStatus ProcessingUnit::setStreamFormat(UnitScope scope, quint32 element, const AudioStreamFormat &format)
{
    ConfigLock lock(configurationMutex());
    if (!isBusScope(scope))
        return kUnitErrorInvalidScope;
    if (element >= elementCount(scope))
        return kUnitErrorInvalidElement;
    if (!isStreamFormatWritable(scope, element))
        return kUnitErrorPropertyNotWritable;
    if (const UnitStatus status = validateStreamFormat(scope, element, format); status != kUnitNoError)
        return status;
    AudioStreamFormat &slot = scope == UnitScope::Input ? m_inputs[element]->format : m_outputFormats[element];
    if (slot == format)
        return kUnitNoError;
    UnitRenderGateHold hold(m_gate);
    slot = format;
    return reprepareIfInitialized();
}

void ProcessingUnit::assignStreamFormat(UnitScope scope, quint32 element, const AudioStreamFormat &format)
{
    UnitRenderGateHold hold(m_gate);
    if (scope == UnitScope::Input && element < m_inputs.size())
        m_inputs[element]->format = format;
    else if (scope == UnitScope::Output && element < m_outputFormats.size())
        m_outputFormats[element] = format;
}

quint32 ProcessingUnit::elementCount(UnitScope scope) const
{
    switch (scope) {
    case UnitScope::Input: return quint32(m_inputs.size());
    case UnitScope::Output: return quint32(m_outputFormats.size());
    case UnitScope::Global: return 1;
    }
    return 0;
}

UnitStatus ProcessingUnit::setElementCount(UnitScope scope, quint32 count)
{
    if (!isBusScope(scope))
        return kUnitErrorInvalidScope;
    if (!canChangeElementCount(scope))
        return kUnitErrorPropertyNotWritable;
    if (isInitialized())
        return kUnitErrorInitialized;
    if (count > kMaximumChannels)
        return kUnitErrorInvalidPropertyValue;
    if (scope == UnitScope::Output) {
        UnitRenderGateHold hold(m_gate);
        m_outputFormats.resize(count, m_defaultFormat);
        return kUnitNoError;
    }
    for (quint32 bus = count; bus < m_inputs.size(); ++bus)
        disconnectInput(bus);
    UnitRenderGateHold hold(m_gate);
    while (m_inputs.size() > count)
        m_inputs.pop_back();
    while (m_inputs.size() < count) {
        auto bus = std::make_unique<InputBus>();
        bus->format = m_defaultFormat;
        m_inputs.push_back(std::move(bus));
    }
    return kUnitNoError;
}

UnitStatus ProcessingUnit::setMaximumFramesPerSlice(quint32 frames)
{
    if (frames == 0 || frames > 65536)
        return kUnitErrorInvalidPropertyValue;
    UnitRenderGateHold hold(m_gate);
    m_maximumFramesPerSlice = frames;
    return reprepareIfInitialized();
}

// --- connections --------------------------------------------------------------

void ProcessingUnit::disconnectInput(quint32 bus)
{
    InputBus &input = *m_inputs[bus];
    ProcessingUnit *source = input.source;
    if (!source)
        return;
    {
        UnitRenderGateHold hold(m_gate);
        input.source = nullptr;
    }
    auto &list = source->m_downstream;
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const Downstream &d) { return d.unit == this && d.bus == bus; }),
        list.end());
}

UnitStatus ProcessingUnit::setConnection(quint32 bus, const UnitConnection &connection)
{
    if (bus >= m_inputs.size())
        return kUnitErrorInvalidElement;
    ProcessingUnit *source = connection.sourceUnit;
    if (!source) {
        disconnectInput(bus);
        return kUnitNoError;
    }
    if (source == this)
        return kGraphErrorInvalidConnection;
    if (connection.sourceOutputNumber >= source->m_outputFormats.size())
        return kUnitErrorInvalidElement;
    const AudioStreamFormat sourceFormat = source->m_outputFormats[connection.sourceOutputNumber];
    if (m_inputs[bus]->format != sourceFormat) {
        if (const UnitStatus status = setStreamFormat(UnitScope::Input, bus, sourceFormat); status != kUnitNoError)
            return status;
    }
    disconnectInput(bus);
    {
        UnitRenderGateHold hold(m_gate);
        InputBus &input = *m_inputs[bus];
        input.source = source;
        input.sourceBus = connection.sourceOutputNumber;
        input.callback = UnitRenderCallbackRecord();
    }
    source->m_downstream.push_back(Downstream {this, bus});
    return kUnitNoError;
}

UnitStatus ProcessingUnit::setRenderCallback(quint32 bus, const UnitRenderCallbackRecord &record)
{
    if (bus >= m_inputs.size())
        return kUnitErrorInvalidElement;
    disconnectInput(bus);
    UnitRenderGateHold hold(m_gate);
    m_inputs[bus]->callback = record;
    return kUnitNoError;
}

bool ProcessingUnit::hasInputSource(quint32 bus) const
{
    return bus < m_inputs.size() && (m_inputs[bus]->source || m_inputs[bus]->callback.function);
}

// --- properties ---------------------------------------------------------------

UnitStatus ProcessingUnit::standardPropertyInfo(UnitPropertyId id, UnitScope scope, quint32 element, quint32 *dataSize,
                                                bool *writable, bool *handled)
{
    *handled = true;
    quint32 size = 0;
    bool canWrite = true;
    switch (id) {
    case kUnitPropertyStreamFormat:
        if (!isBusScope(scope))
            return kUnitErrorInvalidScope;
        if (element >= elementCount(scope))
            return kUnitErrorInvalidElement;
        size = sizeof(AudioStreamFormat);
        canWrite = isStreamFormatWritable(scope, element);
        break;
    case kUnitPropertyElementCount:
        size = sizeof(quint32);
        canWrite = isBusScope(scope) && canChangeElementCount(scope);
        break;
    case kUnitPropertyMaximumFramesPerSlice:
    case kUnitPropertyBypassEffect: size = sizeof(quint32); break;
    case kUnitPropertyIsRunning:
        size = sizeof(quint32);
        canWrite = false;
        break;
    case kUnitPropertyMakeConnection:
        if (scope != UnitScope::Input)
            return kUnitErrorInvalidScope;
        size = sizeof(UnitConnection);
        break;
    case kUnitPropertySetRenderCallback:
        if (scope != UnitScope::Input)
            return kUnitErrorInvalidScope;
        size = sizeof(UnitRenderCallbackRecord);
        break;
    default: *handled = false; return kUnitErrorInvalidProperty;
    }
    if (dataSize)
        *dataSize = size;
    if (writable)
        *writable = canWrite;
    return kUnitNoError;
}

UnitStatus ProcessingUnit::getPropertyInfo(UnitPropertyId id, UnitScope scope, quint32 element, quint32 *dataSize,
                                           bool *writable)
{
    ConfigLock lock(configurationMutex());
    bool handled = false;
    const UnitStatus status = standardPropertyInfo(id, scope, element, dataSize, writable, &handled);
    return handled ? status : customPropertyInfo(id, scope, element, dataSize, writable);
}

UnitStatus ProcessingUnit::getStandardProperty(UnitPropertyId id, UnitScope scope, quint32 element, void *data,
                                               quint32 *ioDataSize, bool *handled)
{
    *handled = true;
    switch (id) {
    case kUnitPropertyStreamFormat:
        if (!isBusScope(scope))
            return kUnitErrorInvalidScope;
        if (element >= elementCount(scope))
            return kUnitErrorInvalidElement;
        return copyOut(streamFormat(scope, element), data, ioDataSize);
    case kUnitPropertyElementCount: return copyOut(elementCount(scope), data, ioDataSize);
    case kUnitPropertyMaximumFramesPerSlice: return copyOut(m_maximumFramesPerSlice, data, ioDataSize);
    case kUnitPropertyBypassEffect: return copyOut(quint32(m_bypassed.load() ? 1 : 0), data, ioDataSize);
    case kUnitPropertyIsRunning: return copyOut(quint32(isRunning() ? 1 : 0), data, ioDataSize);
    case kUnitPropertyMakeConnection: {
        if (scope != UnitScope::Input)
            return kUnitErrorInvalidScope;
        if (element >= m_inputs.size())
            return kUnitErrorInvalidElement;
        const InputBus &input = *m_inputs[element];
        return copyOut(UnitConnection {input.source, input.sourceBus, element}, data, ioDataSize);
    }
    case kUnitPropertySetRenderCallback:
        if (scope != UnitScope::Input)
            return kUnitErrorInvalidScope;
        if (element >= m_inputs.size())
            return kUnitErrorInvalidElement;
        return copyOut(m_inputs[element]->callback, data, ioDataSize);
    default: *handled = false; return kUnitErrorInvalidProperty;
    }
}

UnitStatus ProcessingUnit::getProperty(UnitPropertyId id, UnitScope scope, quint32 element, void *data,
                                       quint32 *ioDataSize)
{
    ConfigLock lock(configurationMutex());
    bool handled = false;
    const UnitStatus status = getStandardProperty(id, scope, element, data, ioDataSize, &handled);
    return handled ? status : getCustomProperty(id, scope, element, data, ioDataSize);
}

UnitStatus ProcessingUnit::setStandardProperty(UnitPropertyId id, UnitScope scope, quint32 element, const void *data,
                                               quint32 dataSize, bool *handled)
{
    *handled = true;
    switch (id) {
    case kUnitPropertyStreamFormat: {
        AudioStreamFormat format;
        if (!readIn(data, dataSize, format))
            return kUnitErrorBadParameter;
        return setStreamFormat(scope, element, format);
    }
    case kUnitPropertyElementCount: {
        quint32 count = 0;
        if (!readIn(data, dataSize, count))
            return kUnitErrorBadParameter;
        return setElementCount(scope, count);
    }
    case kUnitPropertyMaximumFramesPerSlice: {
        quint32 frames = 0;
        if (!readIn(data, dataSize, frames))
            return kUnitErrorBadParameter;
        return setMaximumFramesPerSlice(frames);
    }
    case kUnitPropertyBypassEffect: {
        quint32 value = 0;
        if (!readIn(data, dataSize, value))
            return kUnitErrorBadParameter;
        m_bypassed.store(value != 0);
        return kUnitNoError;
    }
    case kUnitPropertyIsRunning: return kUnitErrorPropertyNotWritable;
    case kUnitPropertyMakeConnection: {
        UnitConnection connection;
        if (scope != UnitScope::Input)
            return kUnitErrorInvalidScope;
        if (!readIn(data, dataSize, connection))
            return kUnitErrorBadParameter;
        if (connection.destinationInputNumber != element)
            return kUnitErrorInvalidPropertyValue;
        return setConnection(element, connection);
    }
    case kUnitPropertySetRenderCallback: {
        UnitRenderCallbackRecord record;
        if (scope != UnitScope::Input)
            return kUnitErrorInvalidScope;
        if (!readIn(data, dataSize, record))
            return kUnitErrorBadParameter;
        return setRenderCallback(element, record);
    }
    default: *handled = false; return kUnitErrorInvalidProperty;
    }
}

UnitStatus ProcessingUnit::setProperty(UnitPropertyId id, UnitScope scope, quint32 element, const void *data,
                                       quint32 dataSize)
{
    ConfigLock lock(configurationMutex());
    bool handled = false;
    const UnitStatus status = setStandardProperty(id, scope, element, data, dataSize, &handled);
    return handled ? status : setCustomProperty(id, scope, element, data, dataSize);
}

UnitStatus ProcessingUnit::customPropertyInfo(UnitPropertyId, UnitScope, quint32, quint32 *, bool *)
{
    return kUnitErrorInvalidProperty;
}

UnitStatus ProcessingUnit::getCustomProperty(UnitPropertyId, UnitScope, quint32, void *, quint32 *)
{
    return kUnitErrorInvalidProperty;
}

UnitStatus ProcessingUnit::setCustomProperty(UnitPropertyId, UnitScope, quint32, const void *, quint32)
{
    return kUnitErrorInvalidProperty;
}

// --- parameters ---------------------------------------------------------------

UnitStatus ProcessingUnit::getParameter(UnitParameterId id, UnitScope scope, quint32 element, float *value)
{
    if (!value)
        return kUnitErrorBadParameter;
    return getParameterValue(id, scope, element, *value);
}

UnitStatus ProcessingUnit::setParameter(UnitParameterId id, UnitScope scope, quint32 element, float value)
{
    return setParameterValue(id, scope, element, value);
}

UnitStatus ProcessingUnit::getParameterValue(UnitParameterId, UnitScope, quint32, float &)
{
    return kUnitErrorInvalidParameter;
}

UnitStatus ProcessingUnit::setParameterValue(UnitParameterId, UnitScope, quint32, float)
{
    return kUnitErrorInvalidParameter;
}

std::vector<UnitParameterId> ProcessingUnit::parameterList(UnitScope) const { return {}; }

UnitStatus ProcessingUnit::parameterInfo(UnitParameterId, UnitScope, UnitParameterInfo *) const
{
    return kUnitErrorInvalidParameter;
}

UnitStatus ProcessingUnit::classInfo(QVariantMap *state)
{
    if (!state)
        return kUnitErrorBadParameter;
    QVariantMap parameters;
    for (const UnitParameterId id : parameterList(UnitScope::Global)) {
        float value = 0;
        if (getParameterValue(id, UnitScope::Global, 0, value) == kUnitNoError)
            parameters.insert(QString::number(id), double(value));
    }
    QVariantMap result;
    result.insert(QStringLiteral("type"), m_description.type);
    result.insert(QStringLiteral("subtype"), m_description.subType);
    result.insert(QStringLiteral("manufacturer"), m_description.manufacturer);
    result.insert(QStringLiteral("name"), m_componentName);
    result.insert(QStringLiteral("bypass"), m_bypassed.load());
    result.insert(QStringLiteral("parameters"), parameters);
    *state = result;
    return kUnitNoError;
}

UnitStatus ProcessingUnit::setClassInfo(const QVariantMap &state)
{
    if (state.value(QStringLiteral("type")).toUInt() != m_description.type
        || state.value(QStringLiteral("subtype")).toUInt() != m_description.subType)
        return kUnitErrorInvalidPropertyValue;
    const QVariantMap parameters = state.value(QStringLiteral("parameters")).toMap();
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        bool ok = false;
        const UnitParameterId id = it.key().toUInt(&ok);
        UnitParameterInfo info;
        if (!ok || parameterInfo(id, UnitScope::Global, &info) != kUnitNoError)
            continue;
        const float value = std::clamp(it.value().toFloat(), info.minValue, info.maxValue);
        if (const UnitStatus status = setParameterValue(id, UnitScope::Global, 0, value); status != kUnitNoError)
            return status;
    }
    if (state.contains(QStringLiteral("bypass")))
        m_bypassed.store(state.value(QStringLiteral("bypass")).toBool());
    return kUnitNoError;
}

// --- render notifications -----------------------------------------------------

UnitStatus ProcessingUnit::addRenderNotify(UnitRenderCallback function, void *refCon)
{
    if (!function)
        return kUnitErrorBadParameter;
    ConfigLock lock(configurationMutex());
    UnitRenderGateHold hold(m_gate);
    for (int i = 0; i < m_notificationCount; ++i) {
        if (m_notifications[size_t(i)].function == function && m_notifications[size_t(i)].refCon == refCon)
            return kUnitNoError;
    }
    if (m_notificationCount == kMaximumRenderNotifications)
        return kUnitErrorOutOfMemory;
    m_notifications[size_t(m_notificationCount++)] = UnitRenderCallbackRecord {function, refCon};
    return kUnitNoError;
}

UnitStatus ProcessingUnit::removeRenderNotify(UnitRenderCallback function, void *refCon)
{
    ConfigLock lock(configurationMutex());
    UnitRenderGateHold hold(m_gate);
    for (int i = 0; i < m_notificationCount; ++i) {
        if (m_notifications[size_t(i)].function == function && m_notifications[size_t(i)].refCon == refCon) {
            for (int j = i + 1; j < m_notificationCount; ++j)
                m_notifications[size_t(j - 1)] = m_notifications[size_t(j)];
            m_notifications[size_t(--m_notificationCount)] = UnitRenderCallbackRecord();
            return kUnitNoError;
        }
    }
    return kUnitNoError;
}

// --- rendering ----------------------------------------------------------------

UnitStatus ProcessingUnit::render(UnitRenderFlags *flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                                  AudioPlaneList &data)
{
    UnitRenderFlags localFlags = flags ? *flags : 0;
    if (!m_gate.tryEnter()) {
        data.zeroData();
        if (flags)
            *flags |= kUnitRenderOutputIsSilence;
        return kUnitErrorCannotDoInCurrentContext;
    }
    const UnitStatus status = renderInsideGate(localFlags, time, outputBus, frames, data);
    m_gate.leave();
    if (flags)
        *flags = localFlags;
    return status;
}

UnitStatus ProcessingUnit::renderInsideGate(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus,
                                            quint32 frames, AudioPlaneList &data)
{
    if (!isInitialized())
        return kUnitErrorUninitialized;
    if (outputBus >= m_outputFormats.size())
        return kUnitErrorInvalidElement;
    if (frames > m_maximumFramesPerSlice)
        return kUnitErrorTooManyFramesToProcess;
    const AudioStreamFormat &format = m_outputFormats[outputBus];
    if (!data.fits(format, frames))
        return kUnitErrorBadParameter;
    data.setFrameCount(format, frames);

    callRenderNotifications(flags | kUnitRenderPreRender, time, outputBus, frames, data);
    UnitStatus status;
    if (m_bypassed.load(std::memory_order_relaxed) && canBypass(outputBus))
        status = pullInputInto(0, time, frames, data);
    else
        status = renderBus(flags, time, outputBus, frames, data);
    if (status != kUnitNoError)
        data.zeroData();
    m_lastRenderError.store(status, std::memory_order_relaxed);
    callRenderNotifications(flags | kUnitRenderPostRender | (status != kUnitNoError ? kUnitRenderPostRenderError : 0),
                            time, outputBus, frames, data);
    return status;
}

void ProcessingUnit::callRenderNotifications(UnitRenderFlags flags, const UnitRenderTime &time, quint32 bus,
                                             quint32 frames, AudioPlaneList &data)
{
    for (int i = 0; i < m_notificationCount; ++i) {
        const UnitRenderCallbackRecord &record = m_notifications[size_t(i)];
        UnitRenderFlags notifyFlags = flags;
        record.function(record.refCon, &notifyFlags, &time, bus, frames, &data);
    }
}

bool ProcessingUnit::canBypass(quint32 outputBus) const
{
    return !m_inputs.empty() && m_inputs[0]->format == m_outputFormats[outputBus] && hasInputSource(0);
}

UnitStatus ProcessingUnit::pullInputInto(quint32 bus, const UnitRenderTime &time, quint32 frames, AudioPlaneList &data)
{
    if (bus >= m_inputs.size())
        return kUnitErrorInvalidElement;
    InputBus &input = *m_inputs[bus];
    UnitRenderFlags flags = 0;
    if (input.source)
        return input.source->render(&flags, time, input.sourceBus, frames, data);
    if (input.callback.function) {
        data.setFrameCount(input.format, frames);
        return input.callback.function(input.callback.refCon, &flags, &time, bus, frames, &data);
    }
    return kUnitErrorNoConnection;
}

UnitStatus ProcessingUnit::pullInput(quint32 bus, const UnitRenderTime &time, quint32 frames, AudioPlaneList *&data)
{
    if (bus >= m_inputs.size())
        return kUnitErrorInvalidElement;
    InputBus &input = *m_inputs[bus];
    if (frames > input.storage.capacityFrames())
        return kUnitErrorTooManyFramesToProcess;
    AudioPlaneList &list = input.storage.prepare(frames);
    data = &list;
    return pullInputInto(bus, time, frames, list);
}

} // namespace plat
