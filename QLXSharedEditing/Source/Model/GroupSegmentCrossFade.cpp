// The sound of two segments that meet on a track: the left one fades out
// over its last half second, the right one fades in over its first.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"

#include "QLXSharedModern/Keyframing/Keyframe.h"

#include "QLXShared/Source/Logging/QLXLog.h"

namespace {

constexpr double kFadeSeconds = 0.5;

double valueAt(const std::shared_ptr<BasicEffect> &effect, double seconds)
{
    return effect ? effect->getObjectValueForTime(seconds).toDouble() : 0.0;
}

} // namespace

void GroupSegment::matchLeftRightRamps(const SegmentPtr &left, const SegmentPtr &right, const QStringList &effectNames,
                                       const EffectPairHandler &handler)
{
    if (!handler)
        return;
    for (const QString &name : effectNames)
        handler(left ? left->effectHavingName(name) : nullptr, right ? right->effectHavingName(name) : nullptr);
}

void GroupSegment::matchLeftToRightSegments(const SegmentList &left, const SegmentList &right,
                                            const QStringList &effectNames, const EffectPairHandler &handler)
{
    const plat::MediaTime tolerance = plat::MediaTime::make(1, 30);
    for (const SegmentPtr &l : left) {
        auto match = std::find_if(right.begin(), right.end(),
                                  [&](const SegmentPtr &r) { return r && r->zOrder() == l->zOrder(); });
        if (match == right.end()) {
            QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Wasn't able to match up %@ with any segment on the right (%@)",
                   l->description(), QString::number(right.size()));
            continue;
        }
        if ((*match)->targetTimeRange().start() - l->targetTimeRange().end() <= tolerance)
            matchLeftRightRamps(l, *match, effectNames, handler);
    }
}

void GroupSegment::createTransition(int, const SegmentList &left, const SegmentList &right)
{
    matchLeftToRightSegments(left, right, {kEffectNameVolume},
                             [](const std::shared_ptr<BasicEffect> &out, const std::shared_ptr<BasicEffect> &in) {
                                 const auto owner = out ? out->owner() : nullptr;
                                 const double t = (owner ? owner->duration().seconds() : 0.0) - kFadeSeconds;
                                 const double leftLevel = valueAt(out, t);
                                 const double rightLevel = valueAt(in, kFadeSeconds);
                                 if (out) {
                                     out->removeKeyframesWithBlock([t](const KeyframePtr &keyframe, std::size_t) {
                                         return keyframe->timeInSeconds() >= t;
                                     });
                                     out->addDoubleKeyframe(t, leftLevel);
                                     out->addDoubleKeyframe(t + kFadeSeconds, 0.0);
                                     out->optimizeOutDuplicates();
                                 }
                                 if (in) {
                                     in->removeKeyframesWithBlock([](const KeyframePtr &keyframe, std::size_t) {
                                         return keyframe->timeInSeconds() <= kFadeSeconds;
                                     });
                                     in->addDoubleKeyframe(0.0, 0.0);
                                     in->addDoubleKeyframe(kFadeSeconds, rightLevel);
                                     in->optimizeOutDuplicates();
                                 }
                             });
}
