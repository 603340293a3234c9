#pragma once
// Publishes a movie as an endlessly looping animated GIF or PNG beside it,
// through the animated image encoder. The output never replaces a file: an
// existing name gets "-2", "-3", … before its extension.
//
// Threads: main thread; the encoder reports on the main queue.
#include "QLXSharedModern/Publication/End Points/PublishingEndPoint.h"

#include "QLXSharedModern/Animated GIF/AnimatedGIFAndPNGEncoder.h"

#include <atomic>
#include <memory>

class QLXSHAREDMODERN_EXPORT AnimatedFileEndPoint : public PublishingEndPoint
{
public:
    static const QString kClassName; // "AnimatedFileEndPoint"

    AnimatedFileEndPoint();
    ~AnimatedFileEndPoint() override;

    void initWithDescription(const QString &name, QWidget *windowForAuth,
                             const ServiceDescriptionPtr &serviceDescription) override;
    void publishFilePath(const QString &path, PublishingHandler handler) override;
    void cancelPublishingOperation() override;
    QUrl outputFileForRecordingFile(const QUrl &movie) const;
    bool deleteEncodedFileAfterPublish() const override { return true; }
    QString publishingActionDescription() const override;
    bool supportsAudio() const override { return false; }
    bool supportsiOS() const override { return false; }
    bool supportsCompressor() const override { return false; }
    qint32 defaultFrameRate() const override { return isAnimatedGIF() ? 5 : 15; }
    QString sharingTabType() const override { return QStringLiteral("GIF"); }
    QString className() const override { return kClassName; }

    bool isAnimatedGIF() const { return m_isAnimatedGIF.load(); }
    void setIsAnimatedGIF(bool gif) { m_isAnimatedGIF = gif; }
    const std::shared_ptr<AnimatedGIFAndPNGEncoder> &encoder() const { return m_encoder; }

private:
    std::atomic<bool> m_isAnimatedGIF {true};
    std::shared_ptr<AnimatedGIFAndPNGEncoder> m_encoder;
};
