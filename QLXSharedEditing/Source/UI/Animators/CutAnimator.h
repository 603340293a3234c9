#pragma once
// The pieces cut out of the timeline falling away: a layer holding timeline
// layers of copies of the cut segments, each dropping like a falling leaf (a
// short hop, an accelerating fall 385 points down, a random sideways drift
// and random tumbling in perspective) while the whole animator fades out
// over defaultAnimationDuration; when the fade ends the animator leaves the
// layer tree. The wider the cut compared with the main window, the less the
// pieces spin.
//
// Threads: main thread only (layers).
#include "QLXSharedEditingExport.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class BasicSegment;
class TimelineMapper;
class TopLevelTrackViewController;

namespace plat {
class Animation;
class AnimationGroup;
class BasicAnimation;
} // namespace plat

class QLXSHAREDEDITING_EXPORT CutAnimator : public plat::Layer
{
public:
    static const QString kLeafAnimationKey; // "fallingLeaf"
    static const QString kOpacityAnimationKey; // "opacityAnim"
    static constexpr double kDefaultAnimationDuration = 1.2;
    static constexpr double kPerspectiveDistance = 520;

    using ValueProvider = std::function<float(float value)>;
    using LayerHandler = std::function<void(const std::shared_ptr<plat::Layer> &layer)>;
    // Builds timeline layers into the animator, calling the handler for each.
    using LayerBuilder = std::function<void(const std::shared_ptr<plat::Layer> &insertInto, const LayerHandler &)>;

    CutAnimator();
    ~CutAnimator() override;

    // A new, animating animator for copies of the segments (the caller adds
    // it to its layer tree).
    static std::shared_ptr<CutAnimator> cutAnimationFor(const std::vector<std::shared_ptr<BasicSegment>> &segments,
                                                        const plat::MediaTimeRange &range,
                                                        TopLevelTrackViewController &trackViewController);
    // The cut's width on screen in whole pixels, for the timeline showing the
    // visualised range; 0 for an invalid range.
    static int cutRangeWidthInPixels(const TimelineMapper &mapper, const plat::MediaTimeRange &visualised,
                                     const plat::MediaTimeRange &cut);
    // The same from measured inputs: the frame of the timeline's segments
    // view, the cut's width in pixels, the main window's content width and
    // backing scale, and the builder of the pieces.
    static std::shared_ptr<CutAnimator> cutAnimationWith(const QRectF &frame, int cutRangeInPixels,
                                                         int mainContentWidth, double backingScale,
                                                         const LayerBuilder &builder,
                                                         std::optional<std::uint32_t> seed = std::nullopt);

    static double defaultAnimationDurationOfClass() { return kDefaultAnimationDuration; }
    double defaultAnimationDuration() const { return defaultAnimationDurationOfClass(); }

    int cutRangeInPixels() const { return m_cutRangeInPixels; }
    void setCutRangeInPixels(int pixels) { m_cutRangeInPixels = pixels; }
    int mainContentWidth() const { return m_mainContentWidth; }
    void setMainContentWidth(int width) { m_mainContentWidth = width; }
    // A fixed seed for the leaves' random draws (each leaf then draws from
    // the seed plus its number); none: the system's entropy source.
    void setRandomSeed(std::optional<std::uint32_t> seed) { m_seed = seed; }

    // The spin limit: 90 without a measured cut; (1 - f)^4 x 150 with f the
    // cut's share of the main window's width, clamped to [0, 1].
    double spinLimit() const;
    // A new group of four animations for one falling piece.
    std::shared_ptr<plat::AnimationGroup> leafAnimation();
    std::shared_ptr<plat::BasicAnimation> randomAnimationForKey(const QString &keyPath, int maxToValue, float duration,
                                                                const ValueProvider &valueProvider = {});
    // The fade ended: the pieces lose their delegates and the animator
    // leaves the tree.
    void animationDidStop(const plat::Animation &animation, bool finished);

    // The vertical path of every piece (twelve values over the duration).
    static QVariantList fallingPath();

private:
    int m_cutRangeInPixels = 0;
    int m_mainContentWidth = 0;
    std::optional<std::uint32_t> m_seed;
    std::uint32_t m_leavesMade = 0;
    std::mt19937 m_random;
};
