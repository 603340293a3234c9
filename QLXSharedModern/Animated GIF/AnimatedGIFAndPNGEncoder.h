#pragma once
// Turns the video of a movie file into an endlessly looping animated GIF or
// animated PNG: pictures sampled at a fixed rate (frameRate pictures per
// second, at i / frameRate seconds, 0.01 s tolerance, upright as the track's
// display matrix says) are written with the delay 1 / frameRate each.
//
// One encode per encoder. startEncoding() returns at once; the handler is
// called exactly once, on the main queue, never before startEncoding() has
// returned:
//   (true, output URL, null)  after every picture is written and the file is
//                             in place;
//   (false, empty, error)     when the encode cannot start (no video track, a
//                             frame rate that is not a positive finite number,
//                             a movie too short for one picture, something at
//                             the output path), when a picture fails, or when
//                             the file cannot be finished.
// A failed encode leaves no file and isEncoding() false. A cancelled encode
// (cancelEncoding()) reports nothing further, leaves no file and ends with
// isEncoding() false. Progress (pictures written / count) arrives on the main
// queue before the completion; none after cancelEncoding().
//
// The picture count is floor(duration x frameRate + 1e-6), so a 10 s movie at
// 5 pictures per second gives 50 pictures.
//
// Threads: every member is called on the main thread. Pictures are decoded
// and written on the image generator's worker thread, which owns the writer
// and the counters; it only posts to the main queue and never waits for it.
// The generator is created and destroyed on the main thread (destroying it
// joins its worker, which never waits for the main thread).
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/AnimatedImageWriter.h"
#include "Platform/Media/ImageGenerator.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

class QLXSHAREDMODERN_EXPORT AnimatedGIFAndPNGEncoder
{
public:
    using ProgressHandler = std::function<void(double fraction)>;
    using CompletionHandler = std::function<void(bool success, const QUrl &output, const plat::ErrorPtr &error)>;

    // Frame rate 5.0 and the GIF type (plat::kImageTypeGIF).
    AnimatedGIFAndPNGEncoder();
    // Cancels a running encode silently.
    ~AnimatedGIFAndPNGEncoder();
    AnimatedGIFAndPNGEncoder(const AnimatedGIFAndPNGEncoder &) = delete;
    AnimatedGIFAndPNGEncoder &operator=(const AnimatedGIFAndPNGEncoder &) = delete;

    // Starts turning the movie into an animated image at outputURL (the
    // second argument names the output file for either type).
    void startEncoding(const QUrl &movieURL, const QUrl &toAnimatedGIF, CompletionHandler handler);
    // Cancels every outstanding picture request.
    void cancelEncoding();

    bool isEncoding() const { return m_generator != nullptr; }
    double frameRate() const { return m_frameRate; }
    void setFrameRate(double frameRate) { m_frameRate = frameRate; }
    // plat::kImageTypeGIF or plat::kImageTypePNG.
    const QString &encoderType() const { return m_encoderType; }
    // Only the GIF and PNG types are taken; any other leaves the type and
    // logs "Didn't change encoder. Only GIF and PNG are supported".
    void setEncoderType(const QString &type);
    const ProgressHandler &progressHandler() const { return m_progressHandler; }
    void setProgressHandler(ProgressHandler handler) { m_progressHandler = std::move(handler); }
    const std::shared_ptr<plat::ImageGenerator> &generator() const { return m_generator; }
    void setGenerator(std::shared_ptr<plat::ImageGenerator> generator) { m_generator = std::move(generator); }

    // The number of pictures of a movie of durationSeconds at frameRate (0
    // when the rate is not a positive finite number).
    static std::uint64_t pictureCount(double durationSeconds, double frameRate);

private:
    struct Session;
    struct Pipeline;
    static void reportFailure(const std::shared_ptr<Session> &session, const plat::ErrorPtr &error);

    double m_frameRate = 5.0;
    QString m_encoderType;
    ProgressHandler m_progressHandler;
    std::shared_ptr<plat::ImageGenerator> m_generator;
    std::shared_ptr<Session> m_session; // the running encode's main-queue side
};
