#include "QLXSharedEditing/Source/UI/Animators/CutAnimator.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

#include "QLXShared/Source/Layers/Layer3DTransformAdditions.h"
#include "QLXShared/Source/Layers/LayerFunctions.h"

#include "Platform/Layers/AnimationDelegate.h"
#include "Platform/Layers/AnimationGroup.h"
#include "Platform/Layers/BasicAnimation.h"
#include "Platform/Layers/KeyframeAnimation.h"
#include "Platform/Layers/TimingFunction.h"

#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

const QString CutAnimator::kLeafAnimationKey = QStringLiteral("fallingLeaf");
const QString CutAnimator::kOpacityAnimationKey = QStringLiteral("opacityAnim");

namespace {

// Ends the animator when its fade stops; holds it weakly so the animation
// (which the animator holds) keeps no cycle.
class CutAnimatorFadeDelegate : public plat::AnimationDelegate
{
public:
    explicit CutAnimatorFadeDelegate(std::weak_ptr<CutAnimator> animator)
        : m_animator(std::move(animator))
    {}
    void animationDidStop(const plat::Animation &animation, bool finished) override
    {
        if (const auto animator = m_animator.lock())
            animator->animationDidStop(animation, finished);
    }

private:
    std::weak_ptr<CutAnimator> m_animator;
};

} // namespace

CutAnimator::CutAnimator() = default;

CutAnimator::~CutAnimator() = default;

QVariantList CutAnimator::fallingPath()
{
    QVariantList values;
    for (int c = -2; c <= 9; ++c)
        values << double(std::trunc(-5.0 * c * c - (-20.0)));
    return values;
}

std::shared_ptr<CutAnimator> CutAnimator::cutAnimationFor(const std::vector<std::shared_ptr<BasicSegment>> &segments,
                                                          const plat::MediaTimeRange &range,
                                                          TopLevelTrackViewController &trackViewController)
{
    // Copies: the animation never touches the model.
    std::vector<std::shared_ptr<BasicSegment>> copies;
    for (const auto &segment : segments)
        if (segment)
            if (auto copy = segment->copySegment())
                copies.push_back(std::move(copy));

    int pixels = 0;
    if (const auto mapper = trackViewController.timelineMapper())
        pixels = cutRangeWidthInPixels(*mapper, trackViewController.currentTimeRangeBeingVisualized(), range);
    int contentWidth = 0;
    double scale = 1.0;
    if (QWidget *view = trackViewController.view()) {
        QWidget *window = view->window();
        contentWidth = window->width();
        scale = window->devicePixelRatioF();
    }
    const QRectF frame = trackViewController.segmentsViewRelativeToTopLevelTrackView();
    return cutAnimationWith(frame, pixels, contentWidth, scale,
                            [&trackViewController, copies](const auto &into, const LayerHandler &handler) {
                                trackViewController.constructSegmentLayersFor(copies, into, handler);
                            });
}

int CutAnimator::cutRangeWidthInPixels(const TimelineMapper &mapper, const plat::MediaTimeRange &visualised,
                                       const plat::MediaTimeRange &cut)
{
    // From the cut's start pixel to its end pixel; its duration converted as
    // a time would be measured from the visible range's start instead.
    if (!cut.isValid() || !visualised.isValid())
        return 0;
    const double measured = mapper.convertTimeToPixelLocation(cut.end(), visualised)
                            - mapper.convertTimeToPixelLocation(cut.start(), visualised);
    if (!std::isfinite(measured))
        return 0;
    return int(std::trunc(std::clamp(measured, -1e9, 1e9)));
}

std::shared_ptr<CutAnimator> CutAnimator::cutAnimationWith(const QRectF &frame, int cutRangeInPixels,
                                                           int mainContentWidth, double backingScale,
                                                           const LayerBuilder &builder,
                                                           std::optional<std::uint32_t> seed)
{
    auto animator = std::make_shared<CutAnimator>();
    animator->setCutRangeInPixels(cutRangeInPixels);
    animator->setMainContentWidth(mainContentWidth);
    animator->setRandomSeed(seed);
    animator->setContentsScale(backingScale > 0 ? backingScale : 1.0);
    animator->setFrame(frame);
    Layer3DTransformAdditions::setupSublayerTransform(*animator, float(kPerspectiveDistance));
    animator->setMasksToBounds(false);

    if (builder) {
        std::weak_ptr<CutAnimator> weakAnimator = animator;
        builder(animator, [weakAnimator](const std::shared_ptr<plat::Layer> &layer) {
            const auto self = weakAnimator.lock();
            if (self && layer)
                layer->addAnimation(self->leafAnimation(), kLeafAnimationKey);
        });
    }

    auto fade = plat::BasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    fade->setFromValue(1.0);
    fade->setToValue(0.0);
    fade->setDuration(animator->defaultAnimationDuration());
    fade->setDelegate(std::make_shared<CutAnimatorFadeDelegate>(animator));
    animator->addAnimation(fade, kOpacityAnimationKey);
    animator->setOpacity(0.0f);
    return animator;
}

double CutAnimator::spinLimit() const
{
    if (m_cutRangeInPixels == 0)
        return 90.0;
    double fraction = m_mainContentWidth != 0 ? double(m_cutRangeInPixels) / double(m_mainContentWidth)
                                              : std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(fraction))
        fraction = 1.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    return std::pow(1.0 - fraction, 4) * 150.0;
}

std::shared_ptr<plat::BasicAnimation> CutAnimator::randomAnimationForKey(const QString &keyPath, int maxToValue,
                                                                         float duration,
                                                                         const ValueProvider &valueProvider)
{
    const float sign = (m_random() % 2 == 0) ? 1.0f : -1.0f;
    auto animation = plat::BasicAnimation::animationWithKeyPath(keyPath);
    animation->setDuration(duration);
    float value = maxToValue > 0 ? float(m_random() % std::uint32_t(maxToValue)) : 0.0f;
    if (valueProvider)
        value = valueProvider(value);
    animation->setToValue(double(sign * value));
    return animation;
}

std::shared_ptr<plat::AnimationGroup> CutAnimator::leafAnimation()
{
    const double duration = defaultAnimationDuration();
    auto fall = plat::KeyframeAnimation::animationWithKeyPath(QStringLiteral("transform.translation.y"));
    fall->setDuration(duration);
    fall->setValues(fallingPath());

    if (m_seed)
        m_random.seed(*m_seed + m_leavesMade);
    else
        m_random.seed(std::random_device {}());
    ++m_leavesMade;

    auto tumble = randomAnimationForKey(QStringLiteral("transform.rotation.x"), 5, float(duration),
                                        [](float v) { return v * 0.5f; });
    tumble->setTimingFunction(plat::TimingFunction::easeOut());
    auto drift = randomAnimationForKey(QStringLiteral("transform.translation.x"), 90, float(duration));
    drift->setTimingFunction(plat::TimingFunction::easeOut());
    const int spinMaximum = int(std::trunc(std::max(2.0, spinLimit())));
    auto spin = randomAnimationForKey(QStringLiteral("transform.rotation.z"), spinMaximum, float(duration),
                                      [](float v) { return float(radians_from_degrees(double(v) + 2.0)); });

    auto group = plat::AnimationGroup::animation();
    group->setAnimations({fall, spin, drift, tumble});
    group->setDuration(duration);
    group->setTimingFunction(plat::TimingFunction::linear());
    return group;
}

void CutAnimator::animationDidStop(const plat::Animation &, bool)
{
    for (const auto &sublayer : sublayers())
        sublayer->setDelegate(std::weak_ptr<plat::LayerDelegate>());
    removeFromSuperlayer();
}
