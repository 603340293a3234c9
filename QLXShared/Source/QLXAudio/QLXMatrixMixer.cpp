#include "QLXShared/Source/QLXAudio/QLXMatrixMixer.h"

#include "Platform/Audio/Format/AudioFormatService.h"
#include "QLXShared/Source/Categories/StringPascal.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr plat::UnitParameterId kVolumeParameter = 0;
constexpr plat::UnitParameterId kEnableParameter = 1;
constexpr quint32 kMasterElement = 0xFFFFFFFFu;

quint32 crosspointElement(quint32 inputChannel, quint32 outputChannel)
{
    return (inputChannel << 16) | (outputChannel & 0xFFFF);
}

// The channels a layout describes: its descriptions, or those its tag or
// bitmap stands for.
quint32 layoutChannelCount(const plat::audio::ChannelLayout &layout)
{
    if (layout.numberChannelDescriptions > 0)
        return layout.numberChannelDescriptions;
    const auto labels = plat::audio::channelLabelsOfLayout(layout);
    return labels ? quint32(labels->size()) : 0;
}

} // namespace

plat::UnitDescription QLXMatrixMixer::componentDescription()
{
    return plat::UnitDescription {plat::kUnitTypeMixer, plat::kUnitSubTypeMatrixMixer, plat::kUnitManufacturerBuiltIn,
                                  0, 0};
}

QLXMatrixMixer::QLXMatrixMixer(const std::shared_ptr<QLXAUGraph> &graph)
    : QLXAUClass(graph, componentDescription())
{}

QLXMatrixMixer::QLXMatrixMixer(const std::shared_ptr<QLXAUGraph> &graph, const plat::UnitDescription &description)
    : QLXAUClass(graph, description)
{}

QLXMatrixMixer::QLXMatrixMixer()
    : QLXAUClass(componentDescription())
{}

std::shared_ptr<QLXMatrixMixer> QLXMatrixMixer::initWithAUGraph(const std::shared_ptr<QLXAUGraph> &graph)
{
    return std::make_shared<QLXMatrixMixer>(graph);
}

std::shared_ptr<QLXMatrixMixer> QLXMatrixMixer::initAsAudioUnit() { return std::make_shared<QLXMatrixMixer>(); }

// --- volumes ----------------------------------------------------------------------

qint32 QLXMatrixMixer::setInputVolume(quint32 inputChannel, float volume)
{
    plat::UnitStatus status = caAudioUnit()->setParameter(kVolumeParameter, plat::UnitScope::Input, inputChannel,
                                                          volume);
    if (status == plat::kUnitErrorInvalidElement)
        status = caAudioUnit()->setParameter(kVolumeParameter, plat::UnitScope::Global, (inputChannel << 16) | 0xFFFF,
                                             volume);
    if (status != plat::kUnitNoError)
        QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagError, kQLXLogAsync,
                           "%@ - Failed to set volume for channel %ld, to %2.2f - err: %ld", nameField(), inputChannel,
                           volume, status);
    return status;
}

void QLXMatrixMixer::defaultInitialization()
{
    mustHaveValidAudioUnit();
    plat::UnitHandle &unit = *caAudioUnit();
    checkError(unit.setParameter(kEnableParameter, plat::UnitScope::Input, 0, 1.0f), "Cannot enable input bus");
    checkError(unit.setParameter(kEnableParameter, plat::UnitScope::Output, 0, 1.0f), "Cannot enable output bus");
    const qint32 outputs = numberOfOutputChannels();
    for (qint32 i = 0; i < outputs; ++i) {
        setupCrosspoint(quint32(i), quint32(i), 1.0f);
        checkError(unit.setParameter(kVolumeParameter, plat::UnitScope::Output, quint32(i), 1.0f),
                   "Cannot set volume on channel");
    }
    const qint32 inputs = numberOfInputChannels();
    for (qint32 i = 0; i < inputs; ++i)
        setInputVolume(quint32(i), 1.0f);
    setMasterVolume(1.0f);
}

float QLXMatrixMixer::masterVolume() const
{
    float volume = 0;
    checkError(caAudioUnit()->getParameter(kVolumeParameter, plat::UnitScope::Global, kMasterElement, volume),
               "Cannot get volume");
    return volume;
}

void QLXMatrixMixer::setMasterVolume(float volume)
{
    checkError(caAudioUnit()->setParameter(kVolumeParameter, plat::UnitScope::Global, kMasterElement, volume),
               "Cannot set new volume");
}

// --- buses and channels -----------------------------------------------------------

qint32 QLXMatrixMixer::readBusCount(plat::UnitScope scope, const char *failureText) const
{
    mustHaveValidAudioUnit();
    quint32 count = 0;
    quint32 size = sizeof(count);
    checkError(caAudioUnit()->getProperty(plat::kUnitPropertyElementCount, scope, 0, &count, &size), failureText);
    return qint32(count);
}

void QLXMatrixMixer::writeBusCount(plat::UnitScope scope, qint32 count, const char *failureText)
{
    mustHaveValidAudioUnit();
    const quint32 value = quint32(count);
    checkError(caAudioUnit()->setProperty(plat::kUnitPropertyElementCount, scope, 0, &value, sizeof(value)),
               failureText);
}

qint32 QLXMatrixMixer::inputBusCount() const
{
    return readBusCount(plat::UnitScope::Input, "Unable to set the input bus count");
}

qint32 QLXMatrixMixer::outputBusCount() const
{
    return readBusCount(plat::UnitScope::Output, "Unable to set the output bus count");
}

void QLXMatrixMixer::setInputBusCount(qint32 count)
{
    writeBusCount(plat::UnitScope::Input, count, "Unable to set the input bus count");
}

void QLXMatrixMixer::setOutputBusCount(qint32 count)
{
    writeBusCount(plat::UnitScope::Output, count, "Unable to set the output bus count");
}

bool QLXMatrixMixer::meteringEnabled() const
{
    quint32 mode = 0;
    quint32 size = sizeof(mode);
    checkError(caAudioUnit()->getProperty(plat::kUnitPropertyMeteringMode, plat::UnitScope::Global, 0, &mode, &size),
               "Cannot get metering mode state");
    return mode != 0;
}

void QLXMatrixMixer::setMeteringEnabled(bool enabled)
{
    const quint32 mode = enabled ? 1 : 0;
    checkError(
        caAudioUnit()->setProperty(plat::kUnitPropertyMeteringMode, plat::UnitScope::Global, 0, &mode, sizeof(mode)),
        "Unable to enable metering");
}

void QLXMatrixMixer::readDimensions(quint32 dimensions[2], const char *failureText) const
{
    quint32 size = 2 * sizeof(quint32);
    checkError(
        caAudioUnit()->getProperty(plat::kUnitPropertyMatrixDimensions, plat::UnitScope::Global, 0, dimensions, &size),
        failureText);
}

qint32 QLXMatrixMixer::numberOfOutputChannels() const
{
    quint32 dimensions[2] = {0, 0};
    readDimensions(dimensions, "Unable to get the number of output channels");
    return qint32(dimensions[1]);
}

qint32 QLXMatrixMixer::numberOfInputChannels() const
{
    quint32 dimensions[2] = {0, 0};
    readDimensions(dimensions, "Unable to get the number of input channels");
    return qint32(dimensions[0]);
}

// --- crosspoints --------------------------------------------------------------------

float QLXMatrixMixer::getCrosspoint(quint32 inputChannel, quint32 outputChannel) const
{
    if (outputChannel >= quint32(std::max(numberOfOutputChannels(), 0))
        || inputChannel >= quint32(std::max(numberOfInputChannels(), 0)))
        return 0;
    float gain = 0;
    const plat::UnitStatus status = caAudioUnit()->getParameter(kVolumeParameter, plat::UnitScope::Global,
                                                                crosspointElement(inputChannel, outputChannel), gain);
    if (status != plat::kUnitNoError) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Cannot get cross point input: %ld, output: %ld, error 0x%x",
                     inputChannel, outputChannel, status);
        return 0;
    }
    return gain;
}

void QLXMatrixMixer::setupCrosspoint(quint32 inputChannel, quint32 outputChannel, float volume)
{
    if (outputChannel >= quint32(std::max(numberOfOutputChannels(), 0))
        || inputChannel >= quint32(std::max(numberOfInputChannels(), 0)))
        return;
    const float gain = !(volume > 0.0f) ? 0.0f : std::min(volume, 1.0f);
    const plat::UnitStatus status = caAudioUnit()->setParameter(kVolumeParameter, plat::UnitScope::Global,
                                                                crosspointElement(inputChannel, outputChannel), gain);
    if (status != plat::kUnitNoError)
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "Cannot set cross point input: %ld, output: %ld, volume %2.2f, error 0x%x", inputChannel,
                     outputChannel, gain, status);
}

void QLXMatrixMixer::setAudioLayout(const void *, const plat::audio::ChannelLayout *inputLayout,
                                    const plat::audio::ChannelLayout *outputLayout, bool)
{
    mustHaveValidAudioUnit();
    const plat::audio::ChannelLayout *specifier[2] = {inputLayout, outputLayout};
    quint32 size = 0;
    checkError(plat::audio::AudioFormatService::getPropertyInfo(plat::audio::kFormatPropertyMatrixMixMap,
                                                                sizeof(specifier), specifier, &size),
               "Cannot get the matrix map to set the audio layout");
    const quint32 inputs = layoutChannelCount(*inputLayout);
    const quint32 outputs = layoutChannelCount(*outputLayout);
    std::vector<float> gains(std::max<size_t>(size / sizeof(float), size_t(inputs) * outputs), 0.0f);
    quint32 readSize = quint32(gains.size() * sizeof(float));
    const plat::audio::FormatStatus status = plat::audio::AudioFormatService::getProperty(
        plat::audio::kFormatPropertyMatrixMixMap, sizeof(specifier), specifier, &readSize, gains.data());
    if (status != plat::audio::kFormatNoError) {
        QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagWarning, kQLXLogAsync,
                           "Couldn't get the matrix mix map - err %@ (%dx%d) - generating a default map",
                           StringPascal::osTypeToString(std::uint32_t(status)), inputs, outputs);
        for (quint32 i = 0; i < inputs; ++i) {
            for (quint32 j = 0; j < outputs; ++j)
                gains[size_t(i) * outputs + j] = i == j ? 1.0f : 0.0f;
        }
    }
    const quint32 mixerInputs = quint32(std::max(numberOfInputChannels(), 0));
    const quint32 mixerOutputs = quint32(std::max(numberOfOutputChannels(), 0));
    for (quint32 i = 0; i < std::min(mixerInputs, inputs); ++i) {
        for (quint32 j = 0; j < std::min(mixerOutputs, outputs); ++j)
            setupCrosspoint(i, j, gains[size_t(i) * outputs + j]);
    }
}

// --- dumps --------------------------------------------------------------------------

QString QLXMatrixMixer::describeBuses(quint32 scope) const
{
    const auto unitScope = plat::UnitScope(scope);
    quint32 count = 0;
    quint32 size = sizeof(count);
    if (const plat::UnitStatus status = caAudioUnit()->getProperty(plat::kUnitPropertyElementCount, unitScope, 0,
                                                                   &count, &size))
        return plat::format("Error %d getting audio unit property kAudioUnitProperty_ElementCount", status);
    QString text = plat::format("\t%@ Elements:\n\t\t", name());
    for (quint32 bus = 0; bus < count; ++bus) {
        float enable = 0;
        if (const plat::UnitStatus status = caAudioUnit()->getParameter(kEnableParameter, unitScope, bus, enable)) {
            text += plat::format("Error %d getting audio unit parameter kMatrixMixerParam_Enable", status);
            break;
        }
        quint32 channels = 0;
        if (caAudioUnit()->numberChannels(unitScope, bus, channels) != plat::kUnitNoError)
            break;
        const bool enabled = enable != 0.0f;
        text += plat::format("%d:%c%d, %c%c  ", bus, enabled ? '[' : '{', channels, enabled ? 'T' : 'F',
                             enabled ? ']' : '}');
    }
    return text;
}

QString QLXMatrixMixer::describeMixerVolumes() const { return describeMixerVolumes(false); }

QString QLXMatrixMixer::describeMixerVolumes(bool compact) const
{
    quint32 dimensions[2] = {0, 0};
    quint32 size = sizeof(dimensions);
    if (const plat::UnitStatus status = caAudioUnit()->getProperty(plat::kUnitPropertyMatrixDimensions,
                                                                   plat::UnitScope::Global, 0, dimensions, &size))
        return plat::format("Error %d getting audio unit property kAudioUnitProperty_MatrixDimensions", status);
    const quint32 inputs = dimensions[0];
    const quint32 outputs = dimensions[1];
    std::vector<float> levels(size_t(inputs + 1) * (outputs + 1), 0.0f);
    size = quint32(levels.size() * sizeof(float));
    if (const plat::UnitStatus status = caAudioUnit()->getProperty(plat::kUnitPropertyMatrixLevels,
                                                                   plat::UnitScope::Global, 0, levels.data(), &size))
        return plat::format("Error %d getting audio unit property kAudioUnitProperty_MatrixLevels", status);
    const auto level = [&](quint32 row, quint32 column) { return levels[size_t(row) * (outputs + 1) + column]; };

    QString text;
    if (compact) {
        text = plat::format("In:%d, Out:%d\n", inputs, outputs);
    } else {
        text = plat::format("\tInput Channels = %d, Output Channels = %d\n", inputs, outputs);
        text += plat::format("Input: %@\n", describeBuses(1));
        text += plat::format("Output: %@\n", describeBuses(2));
    }
    text += plat::format("Global Volume: %.3f\n", level(inputs, outputs));
    for (quint32 i = 0; i < inputs; ++i) {
        text += plat::format("\t%.3f   ", level(i, outputs));
        for (quint32 j = 0; j < outputs; ++j)
            text += plat::format("(%.3f) ", level(i, j));
        text += QStringLiteral("\n");
    }
    text += QStringLiteral("\t        ");
    for (quint32 j = 0; j < outputs; ++j)
        text += plat::format(" %.3f  ", level(inputs, j));
    text += QStringLiteral("\n");
    return text;
}

void QLXMatrixMixer::dumpConfiguration() const
{
    if (!caAudioUnit()->isValid()) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Cannot dump configuration, the audio unit is not valid");
        return;
    }
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "%@", describeMixerVolumes());
}
