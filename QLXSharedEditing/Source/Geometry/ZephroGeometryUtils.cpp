#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"

#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/FormatDescription.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using plat::MediaTime;
using plat::MediaTimeRange;

// --- Times ---------------------------------------------------------------------------------

MediaTime ZephroGeometryUtils::timeRationalQuotient(const MediaTime &dividend, const MediaTime &divisor, bool floor)
{
    const MediaTime step = divisor.convertScale(dividend.timescale(), MediaTime::RoundingMethod::RoundHalfAwayFromZero);
    if (!step.isNumeric() || step.value() == 0 || !dividend.isNumeric())
        return MediaTime::invalid();
    double q = static_cast<double>(dividend.value()) / static_cast<double>(step.value());
    if (!floor)
        q = std::ceil(q);
    return step.multiply(static_cast<std::int32_t>(std::trunc(q)));
}

MediaTime ZephroGeometryUtils::CMTimeModuloFor(const MediaTime &dividend, const MediaTime &divisor, bool floor)
{
    return timeRationalQuotient(dividend, divisor, floor);
}

MediaTime ZephroGeometryUtils::roundedTime(const MediaTime &time)
{
    return time.convertScale(time.timescale(), MediaTime::RoundingMethod::RoundTowardZero);
}

bool ZephroGeometryUtils::timeRangeIsUsable(const MediaTimeRange &range)
{
    const auto usable = [](const MediaTime &t) {
        return (t.flags() & (MediaTime::Valid | MediaTime::Indefinite)) == MediaTime::Valid;
    };
    return usable(range.start()) && usable(range.duration());
}

TimeMapping ZephroGeometryUtils::trimMapping(const TimeMapping &mapping, const MediaTimeRange &valid)
{
    const MediaTimeRange inside = mapping.source.intersectionWith(valid);
    if (inside == mapping.source)
        return mapping;
    // The cut part at the start is gone from `inside` already; scaling the
    // remaining source by the speed gives the target (subtracting the start
    // cut again would shorten the target twice).
    MediaTime targetDuration;
    if (mapping.source.duration().compare(mapping.target.duration()) == 0) {
        targetDuration = inside.duration();
    } else {
        targetDuration = MediaTimeRange::mapDuration(inside.duration(), mapping.source, mapping.target);
    }
    const TimeMapping trimmed {inside, MediaTimeRange(mapping.target.start(), targetDuration)};
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Trimmed source %@ -> %@",
           StringCMTimeAdditions::niceStringForCMTimeRange(mapping.source, 5),
           StringCMTimeAdditions::niceStringForCMTimeRange(inside, 5));
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Trimmed target %@ -> %@",
           StringCMTimeAdditions::niceStringForCMTimeRange(mapping.target, 5),
           StringCMTimeAdditions::niceStringForCMTimeRange(trimmed.target, 5));
    return trimmed;
}

// --- Sizes -------------------------------------------------------------------------------------

QSizeF ZephroGeometryUtils::centerThingOfSize(QSizeF thing, QSizeF container)
{
    const double a = thing.width() / thing.height();
    const double c = container.width() / container.height();
    if (a > c)
        return QSizeF(container.width(), container.width() / a);
    return QSizeF(a * container.height(), container.height());
}

void ZephroGeometryUtils::addSize(const std::shared_ptr<ZephroSize> &size,
                                  std::vector<std::shared_ptr<ZephroSize>> &sizes)
{
    if (!size)
        return;
    const QSizeF points = size->sizeForGeometryUse();
    for (const auto &existing : sizes)
        if (existing && existing->isEqualForGeometry(points))
            return;
    sizes.push_back(size);
}

std::vector<std::shared_ptr<ZephroSize>> ZephroGeometryUtils::cropAndCanvasSizes(
    const Project &project, const std::shared_ptr<ZephroSize> &current)
{
    std::vector<std::shared_ptr<ZephroSize>> sizes;
    for (const auto &size : project.standardCropSizes())
        addSize(size, sizes);
    auto recorded = ZephroSize::sizeWithPoints(project.initialRecordedRect().size(),
                                               project.recordedScreenBackingScale(), project.recordingScaleFactor());
    recorded->setLabelPostfix(QCoreApplication::translate("ZephroGeometryUtils", "(original)"));
    addSize(recorded, sizes);
    project.addOtherVideoSizesToCropSizeArray(sizes);
    for (const auto &screen : plat::ScreenList::shared().current()->screens())
        if (screen)
            addSize(ZephroSize::sizeWithPoints(screen->frame.size(), screen->backingScaleFactor, 1.0), sizes);
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) { return a->compare(b.get()) < 0; });
    if (current)
        addSize(ZephroSize::sizeWithLabel(QCoreApplication::translate("ZephroGeometryUtils", "Custom: "),
                                          current->sizeInPoints(), current->backingScale(), current->recordingScale()),
                sizes);
    return sizes;
}

// --- Diagnostics --------------------------------------------------------------------------------

plat::CompositionPtr ZephroGeometryUtils::avCompositionForSingleTrack(const plat::MediaAssetPtr &asset,
                                                                      const plat::MediaAssetTrackPtr &track,
                                                                      const MediaTimeRange &range,
                                                                      plat::ErrorPtr *error)
{
    plat::ErrorPtr insertError;
    if (asset && track) {
        auto composition = std::make_shared<plat::Composition>();
        plat::Composition::Track &only = composition->addMutableTrack(track->mediaType(),
                                                                      plat::Composition::kInvalidTrackID);
        if (only.insertTimeRange(range, *asset, *track, range.start(), &insertError))
            return composition;
    } else {
        ErrorDomain::setError(&insertError, "There is no track to compose");
    }
    QLXLog(kQLXLogFlagError, kQLXLogAsync,
           "Could not insert track %@ with time range %@ (atTime = track's start time). Error: %@",
           track ? QString::number(track->trackID()) : QStringLiteral("(null)"),
           StringCMTimeAdditions::stringForCMTimeRange(range), insertError);
    plat::fail(error, insertError);
    return nullptr;
}

namespace {
QString fourCharText(std::uint32_t code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xff);
        text.append(c >= 32 && c < 127 ? QChar::fromLatin1(c) : QLatin1Char('?'));
    }
    return text;
}
} // namespace

void ZephroGeometryUtils::describeFormatDescription(const plat::FormatDescription &description, const QString &message)
{
    if (message.isNull())
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "---- Video Format Description ----");
    else
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "---- Video Format Description : %@ ----", message);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, " - Media Type: %@, Subtype: %@",
           fourCharText(static_cast<std::uint32_t>(description.mediaType())), fourCharText(description.mediaSubType()));
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, " - Dimensions %@ x %@", QString::number(description.dimensions().width()),
           QString::number(description.dimensions().height()));
    const QVariantMap &extensions = description.extensions();
    for (auto it = extensions.cbegin(); it != extensions.cend(); ++it) {
        const QString value = it.value().toString();
        if (it.key() == plat::kVideoColorPrimariesKey)
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, " - has colour primaries: %@", value);
        else if (it.key() == plat::kVideoTransferFunctionKey)
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, " - transfer function: %@", value);
        else if (it.key() == plat::kVideoYCbCrMatrixKey)
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, " - YCbCr Matrix: %@", value);
        else
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "%@ = %@", it.key(), value);
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "-------------------------------------");
}

// --- Waiting and errors ----------------------------------------------------------------------------

bool ZephroGeometryUtils::waitForCondition(const std::function<bool()> &condition, float timeoutSeconds)
{
    if (!condition)
        return false;
    QElapsedTimer clock;
    clock.start();
    bool met = condition();
    if (!(timeoutSeconds > 0))
        return false;
    if (met)
        return true;
    double elapsed = 0;
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        met = condition();
        if (elapsed >= timeoutSeconds || met)
            break;
    }
    return elapsed < timeoutSeconds;
}

namespace {
std::mutex &presenterMutex()
{
    static std::mutex mutex;
    return mutex;
}
ZephroGeometryUtils::ErrorPresenter &presenter()
{
    static ZephroGeometryUtils::ErrorPresenter p;
    return p;
}
} // namespace

void ZephroGeometryUtils::setErrorPresenter(ErrorPresenter newPresenter)
{
    std::lock_guard lock(presenterMutex());
    presenter() = std::move(newPresenter);
}

void ZephroGeometryUtils::executeBlockOrPresentError(bool success, const plat::ErrorPtr &error,
                                                     const std::function<void()> &block)
{
    if (success) {
        if (block)
            block();
        return;
    }
    ErrorPresenter present;
    {
        std::lock_guard lock(presenterMutex());
        present = presenter();
    }
    if (!present) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "%@", error ? ErrorDomain::stringForErrorRecursive(error) : QString());
        return;
    }
    plat::DispatchQueue::main()->async([present, error] { present(error); });
}

std::function<void(bool, const plat::ErrorPtr &)> ZephroGeometryUtils::standardHandlerForVoidBlock(
    std::function<void()> block)
{
    return [block = std::move(block)](bool success, const plat::ErrorPtr &error) {
        executeBlockOrPresentError(success, error, block);
    };
}

// --- QLXNumberFormatter -------------------------------------------------------------------------------

// --- Number formatters ---------------------------------------------------------------------

namespace {

std::shared_ptr<NumberFormatter> decimalFormatter()
{
    auto formatter = std::make_shared<NumberFormatter>();
    formatter->setNumberStyle(NumberFormatter::Style::Decimal);
    return formatter;
}

std::shared_ptr<NumberFormatter> percentFormatter(double multiplier)
{
    auto formatter = std::make_shared<NumberFormatter>();
    formatter->setNumberStyle(NumberFormatter::Style::Percent);
    formatter->setMultiplier(multiplier);
    return formatter;
}

} // namespace

std::shared_ptr<NumberFormatter> ZephroGeometryUtils::getZeroToOneAsPercentageFormatter()
{
    return percentFormatter(100);
}

std::shared_ptr<NumberFormatter> ZephroGeometryUtils::getPixelsFormatter()
{
    auto formatter = decimalFormatter();
    formatter->setFormat(QStringLiteral("0px"));
    return formatter;
}

std::shared_ptr<NumberFormatter> ZephroGeometryUtils::getRadiansToDegreesFormatter()
{
    auto formatter = decimalFormatter();
    // The factor the angle fields were always shown with (not 180 / pi).
    formatter->setMultiplier(180.0 / 3.14159);
    formatter->setFormat(QStringLiteral("0"));
    return formatter;
}

std::shared_ptr<NumberFormatter> ZephroGeometryUtils::getPointsFormatter()
{
    auto formatter = decimalFormatter();
    formatter->setAllowsFloats(false);
    formatter->setUsesGroupingSeparator(false);
    formatter->setFormat(QStringLiteral("0"));
    return formatter;
}

std::shared_ptr<NumberFormatter> ZephroGeometryUtils::getFontPointsFormatter()
{
    auto formatter = decimalFormatter();
    formatter->setAllowsFloats(false);
    formatter->setUsesGroupingSeparator(false);
    formatter->setFormat(QStringLiteral("0 pts"));
    return formatter;
}

std::shared_ptr<NumberFormatter> ZephroGeometryUtils::getSecondsFormatter()
{
    auto formatter = decimalFormatter();
    formatter->setAllowsFloats(true);
    formatter->setUsesGroupingSeparator(false);
    formatter->setAlwaysShowsDecimalSeparator(false);
    formatter->setUsesSignificantDigits(false);
    formatter->setMaximumFractionDigits(2);
    formatter->setMinimumFractionDigits(0);
    return formatter;
}

std::shared_ptr<NumberFormatter> ZephroGeometryUtils::getTimeInSecondsFormatter(unsigned fractionDigits,
                                                                                unsigned totalWidth,
                                                                                const QString &paddingCharacter,
                                                                                double roundingIncrement)
{
    auto formatter = decimalFormatter();
    formatter->setMaximumFractionDigits(int(fractionDigits));
    formatter->setMinimumFractionDigits(int(fractionDigits));
    if (totalWidth != 0)
        formatter->setFormatWidth(int(totalWidth));
    if (!paddingCharacter.isEmpty()) {
        formatter->setPaddingCharacter(paddingCharacter.at(0));
        formatter->setPaddingPosition(NumberFormatter::PadPosition::AfterSuffix);
    }
    if (roundingIncrement != 0) {
        formatter->setRoundingMode(NumberFormatter::RoundingMode::Up);
        formatter->setRoundingIncrement(roundingIncrement);
    }
    formatter->setAlwaysShowsDecimalSeparator(true);
    formatter->setPositiveSuffix(QStringLiteral("s"));
    return formatter;
}

std::shared_ptr<NumberFormatter> ZephroGeometryUtils::getTimeInSecondsFormatter()
{
    return getTimeInSecondsFormatter(1, 0, QString(), 0);
}

std::shared_ptr<NumberFormatter> ZephroGeometryUtils::getPercentageFormatter() { return percentFormatter(1); }

std::shared_ptr<NumberFormatter> ZephroGeometryUtils::getPercentageFormatterWithMultiplier(float multiplier)
{
    auto formatter = percentFormatter(multiplier);
    formatter->setLenient(true);
    return formatter;
}

std::shared_ptr<QLXNumberFormatter> ZephroGeometryUtils::getVector3Formatter(double minimum, double maximum, int modulo)
{
    return std::make_shared<QLXNumberFormatter>(minimum, maximum, modulo);
}

QLXNumberFormatter::QLXNumberFormatter(double minimum, double maximum, int modulo)
    : m_modulo(modulo)
{
    setNumberStyle(Style::Decimal);
    setMinimum(minimum);
    setMaximum(maximum);
    setFormat(QStringLiteral("0.00"));
    setMaximumFractionDigits(2);
}

// Wrapping by repeated addition never ends for huge values (1e20 + 360 is
// 1e20 again): fmod brings any finite value into range at once.
std::optional<double> QLXNumberFormatter::moduloTheNumber(double value) const
{
    if (!std::isfinite(value))
        return std::nullopt;
    if (m_modulo <= 0)
        return value;
    const double m = m_modulo;
    if (value >= 0 && value <= m)
        return value;
    double wrapped = std::fmod(value, m);
    if (wrapped < 0)
        wrapped += m;
    // A positive multiple of the modulo stays at the modulo (720 -> 360); a
    // negative one becomes 0 (-360 -> 0).
    if (wrapped == 0 && value > 0)
        return m;
    return wrapped;
}

QString QLXNumberFormatter::stringForObjectValue(double value) const
{
    const auto wrapped = moduloTheNumber(value);
    if (!wrapped)
        return {};
    return QString::number(*wrapped, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

std::optional<double> QLXNumberFormatter::getObjectValue(const QString &text, plat::ErrorPtr *error) const
{
    plat::ErrorPtr firstError;
    if (const auto value = NumberFormatter::getObjectValue(text, &firstError))
        return value;
    // A number beyond the bounds (an angle typed as 400 or -90) is wrapped,
    // rounded to a whole number and read once more.
    bool ok = false;
    const double typed = text.trimmed().toDouble(&ok);
    const auto wrapped = ok && m_modulo > 0 ? moduloTheNumber(typed) : std::nullopt;
    if (!wrapped) {
        plat::fail(error, firstError);
        return std::nullopt;
    }
    return NumberFormatter::getObjectValue(QString::asprintf("%0.0lf", *wrapped), error);
}
