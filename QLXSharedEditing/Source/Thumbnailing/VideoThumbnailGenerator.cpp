#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailGenerator.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Media/ImageGenerator.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace video_thumbnail_generator_detail {

std::int64_t thumbnailSteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString thumbnailTrackText(const plat::MediaAssetTrackPtr &track)
{
    return track ? QStringLiteral("track %1").arg(track->trackID()) : QStringLiteral("(no track)");
}

} // namespace video_thumbnail_generator_detail

using namespace video_thumbnail_generator_detail;

std::unique_ptr<VideoThumbnailGenerator> VideoThumbnailGenerator::videoThumbnailerForAsset(
    const std::shared_ptr<Asset> &asset, const plat::MediaAssetTrackPtr &track, int trackVisualHeight)
{
    if (!track || !track->isVideo()) {
        QLXLogInArea(kLoggingVideo, kQLXLogFlagError, kQLXLogAsync,
                     "Cannot create thumbnailer for %@, the track isn't of type AVMediaTypeVideo",
                     thumbnailTrackText(track));
        return nullptr;
    }
    return std::make_unique<VideoThumbnailGenerator>(asset, track, trackVisualHeight);
}

VideoThumbnailGenerator::VideoThumbnailGenerator(const std::shared_ptr<Asset> &asset,
                                                 const plat::MediaAssetTrackPtr &track, int trackVisualHeight)
    : m_trackVisualHeight(trackVisualHeight)
    , m_asset(asset)
    , m_track(track)
{}

VideoThumbnailGenerator::~VideoThumbnailGenerator() = default;

std::vector<plat::MediaTime> VideoThumbnailGenerator::requestTimesForRange(const plat::MediaTimeRange &range)
{
    std::vector<plat::MediaTime> times;
    const plat::MediaTime end = range.end();
    if (!end.isNumeric())
        return times;
    for (plat::MediaTime time = plat::MediaTime::zero(); time <= end; time = time + plat::MediaTime::make(1, 1))
        times.push_back(time);
    return times;
}

bool VideoThumbnailGenerator::iterateAllThumbnails(const BlockCallback &callback, plat::ErrorPtr *error)
{
    if (!callback)
        return true;
    const auto asset = m_asset.lock();
    const auto track = m_track.lock();
    if (!asset || !track || !asset->avasset())
        return ErrorDomain::setError(error, "Unable to create generator for %@", thumbnailTrackText(track)), false;
    const plat::MediaTimeRange range = asset->timeRangeForTrack(track);
    if (!range.isValid() || !range.start().isNumeric() || !range.duration().isNumeric()) {
        QLXLogInArea(kLoggingVideo, kQLXLogFlagError, kQLXLogAsync,
                     "Could not insert track %@ with time range %@ (atTime = track's start time). Error: %@",
                     thumbnailTrackText(track), StringCMTimeAdditions::stringForCMTimeRange(range), QString());
        return ErrorDomain::setError(error, "Could not insert track %@ with time range %@", thumbnailTrackText(track),
                                     StringCMTimeAdditions::stringForCMTimeRange(range)),
               false;
    }
    const QSizeF natural = track->naturalSize();
    if (natural.width() <= 0 || natural.height() <= 0) {
        return ErrorDomain::setError(error, "The track %@ has no frame size. Can't generate thumbnails",
                                     thumbnailTrackText(track)),
               false;
    }
    const std::vector<plat::MediaTime> times = requestTimesForRange(range);
    plat::ErrorPtr generatorError;
    std::unique_ptr<plat::ImageGenerator> generator = plat::ImageGenerator::generatorForTrack(
        asset->avasset()->path(), track->trackID(), &generatorError);
    if (!generator || times.empty()) {
        return ErrorDomain::setErrorCausedBy(error, generatorError, "Failed to create an asset generator for %@",
                                             asset->description()),
               false;
    }
    const double height = m_trackVisualHeight * 2.0;
    generator->setMaximumSize(QSize(static_cast<int>(std::lround(natural.width() / natural.height() * height)),
                                    static_cast<int>(std::lround(height))));

    std::atomic<bool> finished {false};
    std::atomic<std::int64_t> lastActivity {thumbnailSteadyMilliseconds()};
    const plat::MediaTime lastTime = times.back();
    plat::ImageGenerator *generatorPointer = generator.get();
    generator->generateImagesAsynchronouslyForTimes(
        times, [&, generatorPointer](const plat::MediaTime &requested, const plat::PixelBufferPtr &picture,
                                     const plat::MediaTime &actual, plat::ImageGenerator::Result result,
                                     const plat::ErrorPtr &pictureError) {
            QLXLogInArea(kLoggingVideo, kQLXLogFlagVerbose, kQLXLogAsync,
                         "[%ld], frame for requesteed time %@ is at %@", static_cast<long>(result),
                         StringCMTimeAdditions::stringForCMTime(requested),
                         StringCMTimeAdditions::stringForCMTime(actual));
            const bool last = requested == lastTime;
            lastActivity.store(thumbnailSteadyMilliseconds());
            if (result == plat::ImageGenerator::Result::Succeeded) {
                const auto block = VideoThumbnailImageBlock::imageBlockWithImage(Asset::imageFromPixelBuffer(picture),
                                                                                 requested);
                if (!callback(*this, block, last))
                    generatorPointer->cancelAllImageGeneration();
            } else if (result == plat::ImageGenerator::Result::Failed) {
                QLXLogInArea(kLoggingVideo, kQLXLogFlagWarning, kQLXLogAsync, "No thumbnail of %@ at %@: %@",
                             thumbnailTrackText(track), StringCMTimeAdditions::stringForCMTime(requested),
                             pictureError ? pictureError->localizedDescription() : QString());
            }
            if (last)
                finished.store(true);
        });
    bool timedOut = false;
    for (;;) {
        if (timedOut) {
            generator->cancelAllImageGeneration();
            generator->waitUntilDone();
            return ErrorDomain::setError(error, "Timed out while waiting for thumbnails to be generated on %@/%@",
                                         asset->description(), thumbnailTrackText(track)),
                   false;
        }
        if (finished.load()) {
            generator->waitUntilDone();
            return true;
        }
        if (thumbnailSteadyMilliseconds() - lastActivity.load() > kStallLimitMilliseconds)
            timedOut = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
    }
}
