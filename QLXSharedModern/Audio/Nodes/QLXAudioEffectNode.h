#pragma once
// Effect nodes of the audio engine: bypass, the effect's editor (a Qt view
// made from the unit's parameter list: one slider per parameter, writing
// through the clamped parameter setter), the effect's settings as a
// property list (the unit's complete state, stored in presets), and the five
// effects: graphic equaliser, delay, multiband compressor, dynamics
// processor and the varispeed the engine uses as its input node.
//
// Threads: as QLXAudioEngineNode; the varispeed's rate is also written from
// the capture queues (a unit parameter, an atomic).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Audio/Nodes/QLXAudioEngineNode.h"

#include <QtCore/QVariantMap>

#include <optional>

class QWidget;

class QLXSHAREDMODERN_EXPORT QLXAudioEffectNode : public QLXAudioEngineNode
{
public:
    QString className() const override { return QStringLiteral("QLXAudioEffectNode"); }

    // Whether the unit is bypassed (the error is not used).
    bool bypassed(plat::ErrorPtr *error) const;
    // Always true; a refusal surfaces as the wrapper's exception.
    bool setBypassed(bool bypassed, plat::ErrorPtr *error);
    // A new editor for this effect's parameters (owned by the caller); null
    // with an error when the unit has no parameters to edit.
    QWidget *effectView(plat::ErrorPtr *error);
    std::optional<QVariantMap> getSettings(plat::ErrorPtr *error);
    bool setSettings(const QVariantMap &settings, plat::ErrorPtr *error);
};

class QLXSHAREDMODERN_EXPORT QLXAudioEffectGraphicEQ : public QLXAudioEffectNode
{
public:
    QString className() const override { return QStringLiteral("QLXAudioEffectGraphicEQ"); }
    plat::UnitDescription componentDescription() const override;
};

class QLXSHAREDMODERN_EXPORT QLXAudioEffectDelay : public QLXAudioEffectNode
{
public:
    QString className() const override { return QStringLiteral("QLXAudioEffectDelay"); }
    plat::UnitDescription componentDescription() const override;

    float wetDryMixAmount() { return getParameterFromAU(0); }
    void setWetDryMixAmount(float value) { setParameterOnAU(0, value, nullptr); }
    float delayTime() { return getParameterFromAU(1); }
    void setDelayTime(float value) { setParameterOnAU(1, value, nullptr); }
    float feedback() { return getParameterFromAU(2); }
    void setFeedback(float value) { setParameterOnAU(2, value, nullptr); }
    float lowPassCutoff() { return getParameterFromAU(3); }
    void setLowPassCutoff(float value) { setParameterOnAU(3, value, nullptr); }
};

class QLXSHAREDMODERN_EXPORT QLXAudioEffectCompressor : public QLXAudioEffectNode
{
public:
    QString className() const override { return QStringLiteral("QLXAudioEffectCompressor"); }
    plat::UnitDescription componentDescription() const override;
};

class QLXSHAREDMODERN_EXPORT QLXAudioEffectDynamics : public QLXAudioEffectNode
{
public:
    QString className() const override { return QStringLiteral("QLXAudioEffectDynamics"); }
    plat::UnitDescription componentDescription() const override;
};

class QLXSHAREDMODERN_EXPORT QLXAudioEffectVarispeed : public QLXAudioEffectNode
{
public:
    QString className() const override { return QStringLiteral("QLXAudioEffectVarispeed"); }
    plat::UnitDescription componentDescription() const override;

    // 1.0 when it cannot be read.
    double rate() const;
    // Not clamped; a failure is logged.
    void setRate(double rate);
};
