#include "QLXSharedModern/Audio/Nodes/QLXAudioEffectNode.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/QLXAudio/QLXAUClass.h"

#include "Platform/Audio/Units/UnitDescription.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QWidget>

#include <cmath>

namespace {

plat::UnitDescription effect(quint32 type, quint32 subType)
{
    return {type, subType, plat::kUnitManufacturerBuiltIn, 0, 0};
}

constexpr int kSliderSteps = 1000;

QString valueText(float value, const plat::UnitParameterInfo &info)
{
    const QString number = QString::number(double(value), 'g', 4);
    return info.unitName.isEmpty() ? number : number + QLatin1Char(' ') + info.unitName;
}

} // namespace

bool QLXAudioEffectNode::bypassed(plat::ErrorPtr *) const
{
    const auto object = auObject();
    return object && object->bypassed();
}

bool QLXAudioEffectNode::setBypassed(bool bypassed, plat::ErrorPtr *)
{
    if (const auto object = auObject())
        object->setBypassed(bypassed);
    return true;
}

QWidget *QLXAudioEffectNode::effectView(plat::ErrorPtr *error)
{
    const auto ids = parametersToListenTo(nullptr);
    if (!ids || ids->empty()) {
        ErrorDomain::setError(error, plat::kUnitErrorInvalidProperty, "Unable to get audio effect view info for %@",
                              description());
        return nullptr;
    }
    auto *view = new QWidget;
    view->setObjectName(className());
    auto *layout = new QFormLayout(view);
    const std::weak_ptr<QLXAudioEngineNode> weakNode = shared_from_this();
    for (const quint32 id : *ids) {
        const auto info = getInfoForParam(id);
        if (!info || !(info->maxValue > info->minValue))
            continue;
        auto *slider = new QSlider(Qt::Horizontal, view);
        slider->setRange(0, kSliderSteps);
        slider->setObjectName(QStringLiteral("parameter%1").arg(id));
        const float span = info->maxValue - info->minValue;
        const float value = getParameterFromAU(id);
        slider->setValue(int(std::lround((value - info->minValue) / span * kSliderSteps)));
        auto *label = new QLabel(valueText(value, *info), view);
        auto *row = new QWidget(view);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(slider, 1);
        rowLayout->addWidget(label);
        layout->addRow(info->name, row);
        const plat::UnitParameterInfo copy = *info;
        QObject::connect(slider, &QSlider::valueChanged, label, [weakNode, id, copy, label](int position) {
            const auto node = weakNode.lock();
            if (!node)
                return;
            const float wanted = copy.minValue + (copy.maxValue - copy.minValue) * float(position) / kSliderSteps;
            node->setParameterOnAU(id, wanted, nullptr);
            label->setText(valueText(node->getParameterFromAU(id), copy));
        });
    }
    return view;
}

std::optional<QVariantMap> QLXAudioEffectNode::getSettings(plat::ErrorPtr *error)
{
    auto *target = unit();
    QVariantMap state;
    const plat::UnitStatus status = target ? target->classInfo(&state) : plat::kUnitErrorUninitialized;
    if (status != plat::kUnitNoError) {
        ErrorDomain::setError(error, status, "Unable to set effect settings on %@", description());
        return std::nullopt;
    }
    return state;
}

bool QLXAudioEffectNode::setSettings(const QVariantMap &settings, plat::ErrorPtr *error)
{
    auto *target = unit();
    const plat::UnitStatus status = target ? target->setClassInfo(settings) : plat::kUnitErrorUninitialized;
    if (status != plat::kUnitNoError) {
        ErrorDomain::setError(error, status, "Unable to set effect settings on %@", description());
        return false;
    }
    return true;
}

plat::UnitDescription QLXAudioEffectGraphicEQ::componentDescription() const
{
    return effect(plat::kUnitTypeEffect, plat::kUnitSubTypeGraphicEQ);
}

plat::UnitDescription QLXAudioEffectDelay::componentDescription() const
{
    return effect(plat::kUnitTypeEffect, plat::kUnitSubTypeDelay);
}

plat::UnitDescription QLXAudioEffectCompressor::componentDescription() const
{
    return effect(plat::kUnitTypeEffect, plat::kUnitSubTypeMultibandCompressor);
}

plat::UnitDescription QLXAudioEffectDynamics::componentDescription() const
{
    return effect(plat::kUnitTypeEffect, plat::kUnitSubTypeDynamicsProcessor);
}

plat::UnitDescription QLXAudioEffectVarispeed::componentDescription() const
{
    return effect(plat::kUnitTypeFormatConverter, plat::kUnitSubTypeVarispeed);
}

double QLXAudioEffectVarispeed::rate() const
{
    auto *target = unit();
    float value = 1.0f;
    if (!target || target->getParameter(0, plat::UnitScope::Global, 0, &value) != plat::kUnitNoError)
        return 1.0;
    return value;
}

void QLXAudioEffectVarispeed::setRate(double rate)
{
    auto *target = unit();
    if (!target)
        return;
    if (const plat::UnitStatus status = target->setParameter(0, plat::UnitScope::Global, 0, float(rate));
        status != plat::kUnitNoError)
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync,
                     "Unable to change the playback rate to %2.2f, err: %ld", rate, qint64(status));
}
