// Fades of old project archives turned into transitions.
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

namespace {

// The fade's length as a transition's: never below the shortest transition.
plat::MediaTime transitionLengthForFade(double seconds)
{
    return plat::MediaTime::maximum(plat::MediaTime::makeWithSeconds(seconds, 1000),
                                    TransitionSegment::minimumTransitionDuration());
}

void giveCrossfadeSettings(const std::shared_ptr<TransitionSegment> &transition)
{
    transition->setTransitionType(QStringLiteral("crossfade"));
    transition->setTransitionCurve(0);
}

} // namespace

void Project::upgradeFadeEffectsToTransitions()
{
    for (const SegmentPtr &segment : segments()) {
        // A transition never gets transitions of its own.
        if (isKindOf(segment, TransitionSegment::kClassName))
            continue;
        const bool visual = segment->hasVisualRepresentation();
        if (visual) {
            upgradeEffectToTransitionOnSegment(segment, kEffectNameOpacity);
            segment->removeEffectWithName(kEffectNameOpacity);
        }
        if (std::dynamic_pointer_cast<AudioVisualSegment>(segment)) {
            // A segment with a picture takes its transitions from its opacity
            // fade only.
            if (!visual)
                upgradeEffectToTransitionOnSegment(segment, kEffectNameVolume);
            segment->removeEffectWithName(kEffectNameVolume);
        }
    }
    performedUpgradeStep(kUpgradeStepMoveFadeEffectsToTransitions);
}

void Project::upgradeEffectToTransitionOnSegment(const SegmentPtr &segment, const QString &effectName)
{
    const auto effect = segment ? segment->effectHavingName(effectName) : nullptr;
    const auto ramp = effect ? effect->ramp() : nullptr;
    if (!ramp || !ramp->enabled())
        return;
    if (ramp->inDuration() > 0 && ramp->inEndDoubleValue() > ramp->inStartDoubleValue()) {
        plat::ErrorPtr error;
        if (auto in = addTransitionInToSegment(segment, transitionLengthForFade(ramp->inDuration()), &error))
            giveCrossfadeSettings(in);
        else
            QLXLogInArea(kLoggingTransitions, kQLXLogFlagError, kQLXLogAsync,
                         "Unable to upgrade fade in effect %@ to in transition for %@: %@", effectName,
                         segment->description(), error ? error->description() : QString());
    }
    if (ramp->outDuration() > 0 && ramp->outEndDoubleValue() < ramp->outStartDoubleValue()) {
        plat::ErrorPtr error;
        if (auto out = addTransitionOutFromSegment(segment, transitionLengthForFade(ramp->outDuration()), &error))
            giveCrossfadeSettings(out);
        else
            QLXLogInArea(kLoggingTransitions, kQLXLogFlagError, kQLXLogAsync,
                         "Unable to upgrade fade out effect %@ to out transition for %@: %@", effectName,
                         segment->description(), error ? error->description() : QString());
    }
}
