#pragma once
// The engine's matrix mixer node: one input bus and one output bus; input
// channels reach output channels through crosspoint gains, with a volume per
// input channel, per output channel and a master volume. Its levels are
// saved before every rebuild of the graph and put back afterwards; when the
// matrix changed size in between, the levels of the channels that still
// exist are put back and new channels get the defaults (diagonal 1.0).
//
// Threads: main thread only; mixerState is read and written there.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Audio/Nodes/QLXAudioEngineNode.h"

#include <QtCore/QSizeF>
#include <QtCore/QVariantMap>

class QLXAudioChannelLayout;
class QLXMatrixMixer;

// Keys of the saved mixer levels.
QLXSHAREDMODERN_EXPORT extern const QString kMixerStateNumInputs; // "numInputs"
QLXSHAREDMODERN_EXPORT extern const QString kMixerStateNumOutputs; // "numOutputs"
QLXSHAREDMODERN_EXPORT extern const QString kMixerStateGlobalVolume; // "globalVolume"
QLXSHAREDMODERN_EXPORT extern const QString kMixerStateInputVolumes; // "inputVolumes"
QLXSHAREDMODERN_EXPORT extern const QString kMixerStateOutputVolumes; // "outputVolumes"
QLXSHAREDMODERN_EXPORT extern const QString kMixerStateCrosspointVolumes; // "crosspointVolumes"

class QLXSHAREDMODERN_EXPORT QLXAudioMatrixMixerNode : public QLXAudioEngineNode
{
public:
    QString className() const override { return QStringLiteral("QLXAudioMatrixMixerNode"); }
    plat::UnitDescription componentDescription() const override;
    bool instantiateAUObjectUsingGraph(const std::shared_ptr<QLXAUGraph> &graph, plat::ErrorPtr *error) override;

    std::shared_ptr<QLXAudioChannelLayout> createDefaultDiscreteInputLayout(quint32 bus, plat::ErrorPtr *error);
    quint32 numberOfOutputChannels();
    std::shared_ptr<QLXAudioChannelLayout> createDefaultDiscreteOutputLayout(plat::ErrorPtr *error);
    std::shared_ptr<QLXMatrixMixer> mixerAUNode() const;

    bool setupDefaultAUPropertiesBeforeInitialize(plat::ErrorPtr *error) override;
    bool setupAUParametersAfterInitialize(plat::ErrorPtr *error) override;

    // 0 when it cannot be read.
    float getInputVolumeForChannelNumber(quint32 channel, plat::ErrorPtr *error);
    bool setInputVolume(float volume, quint32 channel, plat::ErrorPtr *error)
    {
        return setInputVolumeForChannel(channel, volume, error);
    }
    float getGlobalVolume(plat::ErrorPtr *error);
    bool setGlobalVolume(float volume, plat::ErrorPtr *error);
    float getOutputVolumeForChannelNumber(quint32 channel, plat::ErrorPtr *error);
    bool setOutputVolume(float volume, quint32 channel, plat::ErrorPtr *error);

    // width = output channels, height = input channels; zero size and an
    // error when the dimensions cannot be read.
    QSizeF matrixDimensions(plat::ErrorPtr *error);
    QString descriptionWithDetail(bool detail);
    QString description() const override;
    QString detailedDescription();
    QString mixerDescription() const;

    float getCrosspointVolumeForInput(quint32 input, quint32 output, plat::ErrorPtr *error);
    bool setCrosspointVolume(float gain, quint32 input, quint32 output, plat::ErrorPtr *error);
    bool applyMappingLayout(const QLXAudioChannelLayout *inputLayout, const QLXAudioChannelLayout *outputLayout,
                            plat::ErrorPtr *error);
    // Refuses a channel at or beyond the number of inputs.
    bool setInputVolumeForChannel(quint32 channel, float volume, plat::ErrorPtr *error);

    bool shouldPropagateFormatChange() const override { return false; }
    bool setupFormatsOnNodeForConnectionToGraph(const QLXAudioStreamBasicDescription &format,
                                                plat::ErrorPtr *error) override;
    bool storeAUState(plat::ErrorPtr *error) override;
    bool restoreAUState(plat::ErrorPtr *error) override;

    const QVariantMap &mixerState() const { return m_mixerState; }
    void setMixerState(const QVariantMap &state) { m_mixerState = state; }

private:
    // The matrix's channel counts; false with the read's error.
    bool readDimensions(quint32 *inputs, quint32 *outputs, plat::ErrorPtr *error);

    QVariantMap m_mixerState;
};
