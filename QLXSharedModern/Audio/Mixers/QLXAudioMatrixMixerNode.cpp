#include "QLXSharedModern/Audio/Mixers/QLXAudioMatrixMixerNode.h"

#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Mixers/QLXMatrixMixMap.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/QLXAudio/QLXMatrixMixer.h"

#include <QtCore/QVariantList>

#include <algorithm>

const QString kMixerStateNumInputs = QStringLiteral("numInputs");
const QString kMixerStateNumOutputs = QStringLiteral("numOutputs");
const QString kMixerStateGlobalVolume = QStringLiteral("globalVolume");
const QString kMixerStateInputVolumes = QStringLiteral("inputVolumes");
const QString kMixerStateOutputVolumes = QStringLiteral("outputVolumes");
const QString kMixerStateCrosspointVolumes = QStringLiteral("crosspointVolumes");

namespace {

constexpr plat::UnitParameterId kVolumeParameter = 0;
constexpr quint32 kMasterElement = 0xFFFFFFFFu;

} // namespace

plat::UnitDescription QLXAudioMatrixMixerNode::componentDescription() const
{
    return QLXMatrixMixer::componentDescription();
}

bool QLXAudioMatrixMixerNode::instantiateAUObjectUsingGraph(const std::shared_ptr<QLXAUGraph> &graph, plat::ErrorPtr *)
{
    auto mixer = std::make_shared<QLXMatrixMixer>(graph, componentDescription());
    mixer->setName(QStringLiteral("MatrixMixer"));
    mixer->instantiateAudioUnit();
    m_auObject = mixer;
    return true;
}

std::shared_ptr<QLXMatrixMixer> QLXAudioMatrixMixerNode::mixerAUNode() const
{
    return std::dynamic_pointer_cast<QLXMatrixMixer>(auObject());
}

std::shared_ptr<QLXAudioChannelLayout> QLXAudioMatrixMixerNode::createDefaultDiscreteInputLayout(quint32 bus,
                                                                                                 plat::ErrorPtr *error)
{
    const auto format = inputFormatForBus(bus, error);
    return format ? QLXAudioChannelLayout::discreteChannelLayoutFor(format->channels(), error) : nullptr;
}

quint32 QLXAudioMatrixMixerNode::numberOfOutputChannels()
{
    const auto format = outputFormatForBus(0, nullptr);
    return format ? format->channels() : 0;
}

std::shared_ptr<QLXAudioChannelLayout> QLXAudioMatrixMixerNode::createDefaultDiscreteOutputLayout(plat::ErrorPtr *error)
{
    return QLXAudioChannelLayout::discreteChannelLayoutFor(numberOfOutputChannels(), error);
}

bool QLXAudioMatrixMixerNode::setupDefaultAUPropertiesBeforeInitialize(plat::ErrorPtr *)
{
    const auto mixer = mixerAUNode();
    mixer->setInputBusCount(1);
    mixer->setOutputBusCount(1);
    return true;
}

bool QLXAudioMatrixMixerNode::setupAUParametersAfterInitialize(plat::ErrorPtr *)
{
    const auto mixer = mixerAUNode();
    mixer->defaultInitialization();
    mixer->dumpConfiguration();
    return true;
}

float QLXAudioMatrixMixerNode::getInputVolumeForChannelNumber(quint32 channel, plat::ErrorPtr *)
{
    return getParameterFromAU(kVolumeParameter, plat::UnitScope::Input, channel);
}

float QLXAudioMatrixMixerNode::getGlobalVolume(plat::ErrorPtr *)
{
    return getParameterFromAU(kVolumeParameter, plat::UnitScope::Global, kMasterElement);
}

bool QLXAudioMatrixMixerNode::setGlobalVolume(float volume, plat::ErrorPtr *error)
{
    return setParameterOnAU(kVolumeParameter, plat::UnitScope::Global, kMasterElement, volume, error);
}

float QLXAudioMatrixMixerNode::getOutputVolumeForChannelNumber(quint32 channel, plat::ErrorPtr *)
{
    return getParameterFromAU(kVolumeParameter, plat::UnitScope::Output, channel);
}

bool QLXAudioMatrixMixerNode::setOutputVolume(float volume, quint32 channel, plat::ErrorPtr *error)
{
    return setParameterOnAU(kVolumeParameter, plat::UnitScope::Output, channel, volume, error);
}

QSizeF QLXAudioMatrixMixerNode::matrixDimensions(plat::ErrorPtr *error)
{
    auto *target = unit();
    quint32 dimensions[2] = {0, 0};
    quint32 size = sizeof(dimensions);
    const plat::UnitStatus status = target ? target->getProperty(plat::kUnitPropertyMatrixDimensions,
                                                                 plat::UnitScope::Global, 0, dimensions, &size)
                                           : plat::kUnitErrorUninitialized;
    if (status != plat::kUnitNoError) {
        ErrorDomain::setError(error, status, "Unable to get the dimensions of the matrix");
        return QSizeF(0, 0);
    }
    return QSizeF(dimensions[1], dimensions[0]);
}

bool QLXAudioMatrixMixerNode::readDimensions(quint32 *inputs, quint32 *outputs, plat::ErrorPtr *error)
{
    plat::ErrorPtr readError;
    const QSizeF size = matrixDimensions(&readError);
    if (readError) {
        if (error)
            *error = readError;
        return false;
    }
    *inputs = quint32(size.height());
    *outputs = quint32(size.width());
    return true;
}

QString QLXAudioMatrixMixerNode::descriptionWithDetail(bool detail)
{
    const QSizeF size = matrixDimensions(nullptr);
    const auto mixer = mixerAUNode();
    QString text = plat::format("<%@ (%p): ", className(), static_cast<const void *>(this));
    text += plat::format("%d in|%d out, outputs: %d", int(size.height()), int(size.width()),
                         mixer ? mixer->numberOfOutputChannels() : 0);
    if (detail && mixer)
        text += QStringLiteral("\n") + mixer->describeMixerVolumes();
    return text + QStringLiteral(">");
}

QString QLXAudioMatrixMixerNode::description() const
{
    return const_cast<QLXAudioMatrixMixerNode *>(this)->descriptionWithDetail(false);
}

QString QLXAudioMatrixMixerNode::detailedDescription() { return descriptionWithDetail(true); }

QString QLXAudioMatrixMixerNode::mixerDescription() const
{
    const auto mixer = mixerAUNode();
    return mixer ? mixer->describeMixerVolumes(false) : QString();
}

float QLXAudioMatrixMixerNode::getCrosspointVolumeForInput(quint32 input, quint32 output, plat::ErrorPtr *error)
{
    float gain = 0;
    const bool ok = guarded(error, plat::format("Cannot get input/output:%d/%d vol", input, output), [&] {
        gain = mixerAUNode()->getCrosspoint(input, output);
        return true;
    });
    return ok ? gain : 0;
}

bool QLXAudioMatrixMixerNode::setCrosspointVolume(float gain, quint32 input, quint32 output, plat::ErrorPtr *error)
{
    return guarded(error, plat::format("Cannot set input:%d/output:%d to vol: %2.2f.", input, output, double(gain)),
                   [&] {
                       mixerAUNode()->setupCrosspoint(input, output, gain);
                       return true;
                   });
}

bool QLXAudioMatrixMixerNode::applyMappingLayout(const QLXAudioChannelLayout *inputLayout,
                                                 const QLXAudioChannelLayout *outputLayout, plat::ErrorPtr *error)
{
    const auto map = QLXMatrixMixMap::mixMapFrom(inputLayout, outputLayout, error);
    if (!map)
        return false;
    map->applyToMixer(*this, nullptr);
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "%@: Input layout: %@", name(),
                 inputLayout->description());
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "%@: Output layout: %@", name(),
                 outputLayout->description());
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "%@: Mixer Map\r\n%@", name(), mixerDescription());
    return true;
}

bool QLXAudioMatrixMixerNode::setInputVolumeForChannel(quint32 channel, float volume, plat::ErrorPtr *error)
{
    quint32 inputs = 0, outputs = 0;
    if (!readDimensions(&inputs, &outputs, error))
        return false;
    if (channel >= inputs) {
        ErrorDomain::setError(error, "Can't change volume on input %u, number of inputs is %u.", channel, inputs);
        return false;
    }
    if (const qint32 status = mixerAUNode()->setInputVolume(channel, volume); status != 0) {
        ErrorDomain::setError(error, status, "Cannot change volume");
        return false;
    }
    return true;
}

bool QLXAudioMatrixMixerNode::setupFormatsOnNodeForConnectionToGraph(const QLXAudioStreamBasicDescription &format,
                                                                     plat::ErrorPtr *error)
{
    return setOutputFormat(format, error);
}

bool QLXAudioMatrixMixerNode::storeAUState(plat::ErrorPtr *error)
{
    if (!QLXAudioEngineNode::storeAUState(error))
        return false;
    quint32 inputs = 0, outputs = 0;
    if (!readDimensions(&inputs, &outputs, error))
        return false;
    const float global = getGlobalVolume(nullptr);
    QVariantList outputVolumes, inputVolumes, crosspoints;
    plat::ErrorPtr readError;
    for (quint32 o = 0; o < outputs; ++o)
        outputVolumes.append(double(getOutputVolumeForChannelNumber(o, nullptr)));
    for (quint32 i = 0; i < inputs; ++i)
        inputVolumes.append(double(getInputVolumeForChannelNumber(i, nullptr)));
    for (quint32 i = 0; i < inputs; ++i) {
        for (quint32 o = 0; o < outputs; ++o) {
            const float gain = getCrosspointVolumeForInput(i, o, &readError);
            if (readError) {
                if (error)
                    *error = readError;
                return false;
            }
            crosspoints.append(double(gain));
        }
    }
    m_mixerState = QVariantMap {
        {kMixerStateNumInputs, inputs},
        {kMixerStateNumOutputs, outputs},
        {kMixerStateGlobalVolume, double(global)},
        {kMixerStateInputVolumes, inputVolumes},
        {kMixerStateOutputVolumes, outputVolumes},
        {kMixerStateCrosspointVolumes, crosspoints},
    };
    return true;
}

bool QLXAudioMatrixMixerNode::restoreAUState(plat::ErrorPtr *error)
{
    if (!QLXAudioEngineNode::restoreAUState(error))
        return false;
    if (m_mixerState.isEmpty())
        return true;
    quint32 inputs = 0, outputs = 0;
    if (!readDimensions(&inputs, &outputs, error))
        return false;
    const auto savedInputs = m_mixerState.value(kMixerStateNumInputs).toUInt();
    const auto savedOutputs = m_mixerState.value(kMixerStateNumOutputs).toUInt();
    const QVariantList outputVolumes = m_mixerState.value(kMixerStateOutputVolumes).toList();
    const QVariantList inputVolumes = m_mixerState.value(kMixerStateInputVolumes).toList();
    const QVariantList crosspoints = m_mixerState.value(kMixerStateCrosspointVolumes).toList();
    if (savedInputs != inputs || savedOutputs != outputs) {
        // The matrix changed size: start from the defaults and keep the
        // levels of every channel that is still there, so the user's mix is
        // not thrown away by a change of the channel count.
        const auto mixer = mixerAUNode();
        for (quint32 i = 0; i < inputs; ++i)
            for (quint32 o = 0; o < outputs; ++o)
                mixer->setupCrosspoint(i, o, 0.0f);
        mixer->defaultInitialization();
        QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                     "%@: matrix changed from %u×%u to %u×%u, keeping the levels of the remaining channels", name(),
                     savedInputs, savedOutputs, inputs, outputs);
    }
    if (!setGlobalVolume(m_mixerState.value(kMixerStateGlobalVolume).toFloat(), error))
        return false;
    for (quint32 o = 0; o < std::min(outputs, savedOutputs) && o < quint32(outputVolumes.size()); ++o) {
        if (!setOutputVolume(outputVolumes[qsizetype(o)].toFloat(), o, error))
            return false;
    }
    for (quint32 i = 0; i < std::min(inputs, savedInputs) && i < quint32(inputVolumes.size()); ++i) {
        if (!setInputVolumeForChannel(i, inputVolumes[qsizetype(i)].toFloat(), error))
            return false;
    }
    for (quint32 i = 0; i < std::min(inputs, savedInputs); ++i) {
        for (quint32 o = 0; o < std::min(outputs, savedOutputs); ++o) {
            const auto index = qsizetype(i) * qsizetype(savedOutputs) + qsizetype(o);
            if (index >= crosspoints.size())
                continue;
            if (!setCrosspointVolume(crosspoints[index].toFloat(), i, o, error))
                return false;
        }
    }
    return true;
}
