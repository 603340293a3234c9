#include "QLXSharedModern/Animated GIF/AnimatedGIFAndPNGEncoder.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/MediaAsset.h"

#include <cmath>
#include <vector>

// The main-queue side of one encode: main-queue blocks find the encoder
// through it, and the encoder's destructor detaches it.
// Owned by: the main queue.
struct AnimatedGIFAndPNGEncoder::Session
{
    AnimatedGIFAndPNGEncoder *owner = nullptr;
    AnimatedGIFAndPNGEncoder::CompletionHandler handler;
    bool cancelled = false;
    bool reported = false;
};

// The worker side of one encode: the writer and the counters.
// Owned by: the image generator's worker thread (set up before it starts).
struct AnimatedGIFAndPNGEncoder::Pipeline
{
    std::unique_ptr<plat::AnimatedImageWriter> writer;
    plat::ImageGenerator *generator = nullptr; // valid while the worker runs: its owner joins it first
    QUrl output;
    std::uint64_t count = 0;
    std::uint64_t delivered = 0;
    std::uint64_t written = 0;
    bool failed = false;
};

namespace {

plat::ErrorPtr encoderError(const QString &message)
{
    plat::ErrorPtr error;
    ErrorDomain::setError(&error, "%@", message);
    return error;
}

bool pngUnsupportedHere()
{
    const std::shared_ptr<const Version> version = Utils::systemVersion();
    return version && version->isMavericks();
}

} // namespace

AnimatedGIFAndPNGEncoder::AnimatedGIFAndPNGEncoder()
    : m_encoderType(plat::kImageTypeGIF)
{}

AnimatedGIFAndPNGEncoder::~AnimatedGIFAndPNGEncoder()
{
    if (m_session)
        m_session->owner = nullptr;
    if (m_generator)
        m_generator->cancelAllImageGeneration();
    m_generator.reset(); // joins the worker, which aborts the unfinished file
}

void AnimatedGIFAndPNGEncoder::setEncoderType(const QString &type)
{
    if (type == plat::kImageTypeGIF || type == plat::kImageTypePNG) {
        m_encoderType = type;
        return;
    }
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Didn't change encoder. Only GIF and PNG are supported");
}

std::uint64_t AnimatedGIFAndPNGEncoder::pictureCount(double durationSeconds, double frameRate)
{
    if (!(frameRate > 0.0) || !std::isfinite(frameRate) || !(durationSeconds > 0.0) || !std::isfinite(durationSeconds))
        return 0;
    return static_cast<std::uint64_t>(std::floor(durationSeconds * frameRate + 1e-6));
}

void AnimatedGIFAndPNGEncoder::reportFailure(const std::shared_ptr<Session> &session, const plat::ErrorPtr &error)
{
    plat::DispatchQueue::main()->async([session, error] {
        if (session->reported)
            return;
        session->reported = true;
        if (session->owner && session->owner->m_session == session)
            session->owner->m_generator.reset();
        if (session->handler)
            session->handler(false, QUrl(), error);
    });
}

void AnimatedGIFAndPNGEncoder::startEncoding(const QUrl &movieURL, const QUrl &toAnimatedGIF, CompletionHandler handler)
{
    auto session = std::make_shared<Session>();
    session->owner = this;
    session->handler = std::move(handler);
    if (isEncoding()) {
        reportFailure(session, encoderError(QStringLiteral("An animated image is being made already.")));
        return;
    }
    if (m_session)
        m_session->owner = nullptr;
    m_session = session;

    if (m_encoderType == plat::kImageTypePNG && pngUnsupportedHere()) {
        const plat::ErrorPtr error = encoderError(
            QStringLiteral("Animated PNG encoding is only supported on 10.10 and later"));
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "%@", error);
        reportFailure(session, error);
        return;
    }
    const QString moviePath = movieURL.toLocalFile();
    const auto asset = moviePath.isEmpty() ? nullptr : plat::MediaAsset::assetWithPath(moviePath);
    const auto videoTracks = asset ? asset->tracksWithMediaType(plat::MediaAssetTrack::MediaType::Video)
                                   : std::vector<plat::MediaAssetTrackPtr>();
    if (videoTracks.empty()) {
        reportFailure(session, encoderError(QStringLiteral("Error loading recording.")));
        return;
    }
    const double rate = m_frameRate;
    if (!(rate > 0.0) || !std::isfinite(rate)) {
        reportFailure(session,
                      encoderError(plat::format("Cannot make an animated image at %f pictures per second.", rate)));
        return;
    }
    const double duration = asset->duration().isNumeric() ? asset->duration().seconds() : 0.0;
    const std::uint64_t count = pictureCount(duration, rate);
    if (count == 0) {
        reportFailure(session, encoderError(plat::format("The recording (%f s) is too short for one picture at %f "
                                                         "pictures per second.",
                                                         duration, rate)));
        return;
    }

    // The delay of one picture as a 32-bit float, as players read it back.
    const float delay = 1.0f / static_cast<float>(rate);
    const auto format = plat::AnimatedImageWriter::formatForType(m_encoderType);
    plat::ErrorPtr error;
    auto pipeline = std::make_shared<Pipeline>();
    pipeline->output = toAnimatedGIF;
    pipeline->count = count;
    const QString outputPath = toAnimatedGIF.toLocalFile();
    pipeline->writer = outputPath.isEmpty()
                           ? nullptr
                           : plat::AnimatedImageWriter::create(outputPath,
                                                               format.value_or(plat::AnimatedImageWriter::Format::GIF),
                                                               static_cast<double>(delay), &error);
    if (!pipeline->writer) {
        reportFailure(session, error ? error : encoderError(QStringLiteral("The animated image needs a file URL.")));
        return;
    }
    std::shared_ptr<plat::ImageGenerator> generator(
        plat::ImageGenerator::generatorForTrack(moviePath, videoTracks.front()->trackID(), &error));
    if (!generator) {
        pipeline->writer->abort();
        reportFailure(session, error ? error : encoderError(QStringLiteral("Error loading recording.")));
        return;
    }
    generator->setAppliesPreferredTrackTransform(true);
    generator->setRequestedTimeToleranceBefore(plat::MediaTime::make(6, 600));
    generator->setRequestedTimeToleranceAfter(plat::MediaTime::make(6, 600));
    pipeline->generator = generator.get();

    std::vector<plat::MediaTime> times;
    times.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i)
        times.push_back(plat::MediaTime::makeWithSeconds(static_cast<double>(i) / rate, 600));

    m_generator = generator;
    const auto post = [session](std::function<void(Session &)> block) {
        plat::DispatchQueue::main()->async([session, block = std::move(block)] { block(*session); });
    };
    const auto fail = [session, pipeline](const plat::ErrorPtr &cause) {
        pipeline->failed = true;
        pipeline->generator->cancelAllImageGeneration();
        pipeline->writer->abort();
        reportFailure(session, cause ? cause : encoderError(QStringLiteral("A picture could not be made.")));
    };
    generator->generateImagesAsynchronouslyForTimes(
        std::move(times),
        [pipeline, post, fail](const plat::MediaTime &, const plat::PixelBufferPtr &image, const plat::MediaTime &,
                               plat::ImageGenerator::Result result, const plat::ErrorPtr &pictureError) {
            Pipeline &p = *pipeline;
            ++p.delivered;
            if (!p.failed && result == plat::ImageGenerator::Result::Succeeded) {
                plat::ErrorPtr writeError;
                if (p.writer->addImage(image, &writeError)) {
                    ++p.written;
                    const double fraction = static_cast<double>(p.written) / static_cast<double>(p.count);
                    post([fraction](Session &s) {
                        if (s.owner && !s.cancelled && s.owner->m_progressHandler)
                            s.owner->m_progressHandler(fraction);
                    });
                } else {
                    fail(writeError);
                }
            } else if (!p.failed && result == plat::ImageGenerator::Result::Failed) {
                fail(pictureError);
            }
            if (p.delivered != p.count || p.failed)
                return;
            if (p.written != p.count) { // cancelled: no file, no report
                p.writer->abort();
                post([](Session &s) {
                    s.reported = true;
                    if (s.owner && s.owner->m_session.get() == &s)
                        s.owner->m_generator.reset();
                });
                return;
            }
            plat::ErrorPtr finishError;
            if (!p.writer->finish(&finishError)) {
                plat::ErrorPtr error;
                ErrorDomain::setErrorCausedBy(&error, finishError, "Error finalizing animated GIF.");
                fail(error);
                return;
            }
            const QUrl output = p.output;
            post([output](Session &s) {
                if (s.reported)
                    return;
                s.reported = true;
                if (s.owner && s.owner->m_session.get() == &s)
                    s.owner->m_generator.reset();
                if (s.handler)
                    s.handler(true, output, nullptr);
            });
        });
}

void AnimatedGIFAndPNGEncoder::cancelEncoding()
{
    if (m_session)
        m_session->cancelled = true;
    if (m_generator)
        m_generator->cancelAllImageGeneration();
}
