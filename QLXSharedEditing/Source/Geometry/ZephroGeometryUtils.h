#pragma once
// Stateless helpers of the editing library: snapping a time to a multiple,
// trimming a time mapping into a valid range, aspect fitting, the polling
// wait, error presentation for completion handlers, and the crop and canvas
// size list of a project, single-track compositions for still frames and
// the inspector's number formatters. The two font-panel helpers that work on text
// segments are TextSegment::sortTextObjectsFromSelected() and
// TextSegment::updateSharedFontPanel().
//
// Threads: every function may run on any thread, except presentError (the
// presenter is called on the main thread) and cropAndCanvasSizes (reads the
// screen list).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Geometry/NumberFormatter.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QSizeF>

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

class Project;
namespace plat {
class FormatDescription;
}
class ZephroSize;
class QLXNumberFormatter;

// A source range in the media and the target range it plays over.
struct QLXSHAREDEDITING_EXPORT TimeMapping
{
    plat::MediaTimeRange source;
    plat::MediaTimeRange target;
    friend bool operator==(const TimeMapping &a, const TimeMapping &b)
    {
        return a.source == b.source && a.target == b.target;
    }
};

class QLXSHAREDEDITING_EXPORT ZephroGeometryUtils
{
public:
    // The dividend snapped down (floor) or up to a whole multiple of the
    // divisor, in the dividend's timescale. An invalid or zero divisor gives
    // the invalid time.
    static plat::MediaTime timeRationalQuotient(const plat::MediaTime &dividend, const plat::MediaTime &divisor,
                                                bool floor);
    // The same (despite its name it answers the multiple, not a remainder).
    static plat::MediaTime CMTimeModuloFor(const plat::MediaTime &dividend, const plat::MediaTime &divisor, bool floor);
    // The time at its own timescale, rounded toward zero.
    static plat::MediaTime roundedTime(const plat::MediaTime &time);
    // Start and duration valid and neither indefinite (infinities pass).
    static bool timeRangeIsUsable(const plat::MediaTimeRange &range);

    // A composition holding only that track of the asset over the range,
    // placed at the range's own start (composition times are source times):
    // what still frames are taken from. Null and *error when the range
    // cannot be inserted (logged).
    static plat::CompositionPtr avCompositionForSingleTrack(const plat::MediaAssetPtr &asset,
                                                            const plat::MediaAssetTrackPtr &track,
                                                            const plat::MediaTimeRange &range,
                                                            plat::ErrorPtr *error = nullptr);

    // The mapping with its source cut to the part inside `valid` and its
    // target shortened by the same proportion: the speed is kept and the
    // target starts where it did (target duration = cut source x ratio).
    static TimeMapping trimMapping(const TimeMapping &mapping, const plat::MediaTimeRange &valid);

    // The largest size of the thing's aspect that fits the container.
    static QSizeF centerThingOfSize(QSizeF thing, QSizeF container);

    // Evaluates the condition every 0.05 s until it holds or the timeout has
    // passed; true only when it came true in time (false for no condition or
    // a timeout of 0 or less).
    static bool waitForCondition(const std::function<bool()> &condition, float timeoutSeconds);

    // Runs the block on success; otherwise hands the error to the error
    // presenter on the main thread. The presenter is set by the application
    // (a dialog); model code never shows a window itself.
    using ErrorPresenter = std::function<void(const plat::ErrorPtr &error)>;
    static void setErrorPresenter(ErrorPresenter presenter);
    static void executeBlockOrPresentError(bool success, const plat::ErrorPtr &error,
                                           const std::function<void()> &block);
    static std::function<void(bool, const plat::ErrorPtr &)> standardHandlerForVoidBlock(std::function<void()> block);

    // Logs (info level) the media type, subtype, dimensions and every
    // extension of a video format description, headed by the message.
    static void describeFormatDescription(const plat::FormatDescription &description,
                                          const QString &message = QString());

    // The inspector's number formatters, a new one on every call.
    // Fractions 0..1 as whole percents ("50%").
    static std::shared_ptr<NumberFormatter> getZeroToOneAsPercentageFormatter();
    // Whole pixels ("13px").
    static std::shared_ptr<NumberFormatter> getPixelsFormatter();
    // Radians shown as whole degrees ("90"), by the factor 180 / 3.14159.
    static std::shared_ptr<NumberFormatter> getRadiansToDegreesFormatter();
    // Whole points without grouping ("1234"), and font sizes ("12 pts").
    static std::shared_ptr<NumberFormatter> getPointsFormatter();
    static std::shared_ptr<NumberFormatter> getFontPointsFormatter();
    // Seconds with at most two decimals ("1.5").
    static std::shared_ptr<NumberFormatter> getSecondsFormatter();
    // Seconds with exactly `fractionDigits` decimals and the suffix "s"
    // ("2.0s"); padded after the suffix to `totalWidth` with the padding
    // character when both are given; rounded up to a multiple of the
    // increment when it is above 0.
    static std::shared_ptr<NumberFormatter> getTimeInSecondsFormatter(unsigned fractionDigits, unsigned totalWidth,
                                                                      const QString &paddingCharacter,
                                                                      double roundingIncrement);
    // One decimal, no padding, no increment.
    static std::shared_ptr<NumberFormatter> getTimeInSecondsFormatter();
    // Numbers already in percent ("50%"), and with another multiplier (lenient: reads "50" too).
    static std::shared_ptr<NumberFormatter> getPercentageFormatter();
    static std::shared_ptr<NumberFormatter> getPercentageFormatterWithMultiplier(float multiplier);
    // Angles and the like: minimum..maximum, wrapped by the modulo (the
    // inspector's rotation fields use 0, 360, 360).
    static std::shared_ptr<QLXNumberFormatter> getVector3Formatter(double minimum, double maximum, int modulo);

    // Appends the size unless an equal size in whole points is there already.
    static void addSize(const std::shared_ptr<ZephroSize> &size, std::vector<std::shared_ptr<ZephroSize>> &sizes);
    // The crop and canvas sizes offered for a project: its standard sizes,
    // the recorded size "(original)", its camera and mobile-device video
    // sizes, one per connected screen, sorted by area; then the current size
    // as "Custom: " unless already present.
    static std::vector<std::shared_ptr<ZephroSize>> cropAndCanvasSizes(const Project &project,
                                                                       const std::shared_ptr<ZephroSize> &current);
};

// A number formatter that wraps values into 0..modulo (angles): the
// inspector's rotation fields. Decimal, "0.00", at most two decimals,
// reading values between minimum and maximum.
class QLXSHAREDEDITING_EXPORT QLXNumberFormatter : public NumberFormatter
{
public:
    QLXNumberFormatter(double minimum, double maximum, int modulo);

    int modulo() const { return m_modulo; }
    // Wraps into [0, modulo] (a value equal to modulo stays); modulo 0 (or a
    // negative modulo) leaves the value. Non-finite values give nullopt.
    std::optional<double> moduloTheNumber(double value) const;
    // The plain text of the wrapped value (at most two decimals; the pattern
    // is not applied).
    QString stringForObjectValue(double value) const override;
    // Reads a typed value; one outside minimum..maximum is wrapped, rounded
    // to a whole number and read again. nullopt with *error for text that is
    // no finite number or still out of range.
    std::optional<double> getObjectValue(const QString &text, plat::ErrorPtr *error = nullptr) const override;

private:
    int m_modulo;
};
