#include "QLXSharedEditing/Source/Properties2/EffectRampKeyPath.h"

#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/Segment.h"

#include "Platform/Foundation/ChangeScope.h"

#include <QtCore/QStringList>

#include <cmath>
#include <optional>

namespace {

struct RampPath
{
    QString effectKey;
    QString field;
};

const QString kRampInfix = QStringLiteral(".ramp.");

std::optional<RampPath> rampPathOf(const QString &keyPath)
{
    static const QStringList effects {kSegmentOpacityEffect, kSegmentVolumeEffect};
    static const QStringList fields {QStringLiteral("inStartValue"),  QStringLiteral("inEndValue"),
                                     QStringLiteral("outStartValue"), QStringLiteral("outEndValue"),
                                     QStringLiteral("inDuration"),    QStringLiteral("outDuration"),
                                     QStringLiteral("enabled")};
    const qsizetype at = keyPath.indexOf(kRampInfix);
    if (at <= 0)
        return std::nullopt;
    RampPath path {keyPath.left(at), keyPath.mid(at + kRampInfix.size())};
    if (!effects.contains(path.effectKey) || !fields.contains(path.field))
        return std::nullopt;
    return path;
}

bool fail(plat::ErrorPtr *error, qint64 code, const QString &message)
{
    if (error)
        *error = plat::Error::make(plat::kKeyValueCodingErrorDomain, code, message);
    return false;
}

QVariant fieldOf(const SimpleEffectRamp &ramp, const QString &field)
{
    if (field == QLatin1String("inStartValue"))
        return ramp.inStartDoubleValue();
    if (field == QLatin1String("inEndValue"))
        return ramp.inEndDoubleValue();
    if (field == QLatin1String("outStartValue"))
        return ramp.outStartDoubleValue();
    if (field == QLatin1String("outEndValue"))
        return ramp.outEndDoubleValue();
    if (field == QLatin1String("inDuration"))
        return ramp.inDuration();
    if (field == QLatin1String("outDuration"))
        return ramp.outDuration();
    return ramp.enabled();
}

void setFieldOf(SimpleEffectRamp &ramp, const QString &field, const QVariant &value)
{
    if (field == QLatin1String("inStartValue"))
        ramp.setInStartValue(value.toDouble());
    else if (field == QLatin1String("inEndValue"))
        ramp.setInEndValue(value.toDouble());
    else if (field == QLatin1String("outStartValue"))
        ramp.setOutStartValue(value.toDouble());
    else if (field == QLatin1String("outEndValue"))
        ramp.setOutEndValue(value.toDouble());
    else if (field == QLatin1String("inDuration"))
        ramp.setInDuration(value.toDouble());
    else if (field == QLatin1String("outDuration"))
        ramp.setOutDuration(value.toDouble());
    else
        ramp.setEnabled(value.toBool());
}

} // namespace

bool EffectRampKeyPath::handles(const QString &keyPath) { return rampPathOf(keyPath).has_value(); }

QString EffectRampKeyPath::observedKeyPath(const QString &keyPath)
{
    const std::optional<RampPath> path = rampPathOf(keyPath);
    return path ? path->effectKey : keyPath;
}

QVariant EffectRampKeyPath::value(const plat::Observable &object, const QString &keyPath, plat::ErrorPtr *error)
{
    const std::optional<RampPath> path = rampPathOf(keyPath);
    const auto *segment = dynamic_cast<const BasicSegment *>(&object);
    if (!path || !segment) {
        fail(error, plat::kKeyValueUndefinedKeyError, QStringLiteral("No effect ramp at \"%1\"").arg(keyPath));
        return {};
    }
    const bool volume = path->effectKey == kSegmentVolumeEffect;
    const std::shared_ptr<BasicEffect> effect = segment->effectHavingName(volume ? kEffectNameVolume
                                                                                 : kEffectNameOpacity);
    if (const std::shared_ptr<SimpleEffectRamp> ramp = effect ? effect->ramp() : nullptr)
        return fieldOf(*ramp, path->field);
    if (volume && dynamic_cast<const AudioVisualSegment *>(segment)) {
        // What the volume effect made on the first write starts with.
        const auto fresh = SimpleEffectRamp::identityWithDefaultStartValue(1.0, 1.0, {});
        return fieldOf(*fresh, path->field);
    }
    fail(error, plat::kKeyValueNotTraversableError,
         QStringLiteral("%1 has no %2").arg(segment->description(), path->effectKey));
    return {};
}

bool EffectRampKeyPath::setValue(plat::Observable &object, const QVariant &value, const QString &keyPath,
                                 plat::ErrorPtr *error)
{
    const std::optional<RampPath> path = rampPathOf(keyPath);
    auto *segment = dynamic_cast<BasicSegment *>(&object);
    if (!path || !segment)
        return fail(error, plat::kKeyValueUndefinedKeyError, QStringLiteral("No effect ramp at \"%1\"").arg(keyPath));
    if (path->field != QLatin1String("enabled")) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number) || number < 0)
            return fail(error, plat::kKeyValueValidationError, QStringLiteral("A number of 0 or more is needed here."));
    }
    std::shared_ptr<BasicEffect> effect;
    if (path->effectKey == kSegmentVolumeEffect) {
        if (auto *audioVisual = dynamic_cast<AudioVisualSegment *>(segment))
            effect = audioVisual->volumeEffect();
    } else {
        effect = segment->opacityEffect();
    }
    const std::shared_ptr<SimpleEffectRamp> ramp = effect ? effect->ramp() : nullptr;
    if (!ramp)
        return fail(error, plat::kKeyValueNotTraversableError,
                    QStringLiteral("%1 has no %2").arg(segment->description(), path->effectKey));
    const plat::ChangeScope change(*segment, path->effectKey);
    setFieldOf(*ramp, path->field, value);
    return true;
}
