#include "QLXSharedModern/Publication/End Points/AnimatedFileEndPoint.h"

#include "QLXSharedModern/Publication/ExportOption.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/AnimatedImageWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cmath>

const QString AnimatedFileEndPoint::kClassName = QStringLiteral("AnimatedFileEndPoint");

namespace {
[[maybe_unused]] const bool kRegistered = plat::registerArchiveClassWhenLoaded<AnimatedFileEndPoint>(
    AnimatedFileEndPoint::kClassName, QStringLiteral("PublishingEndPoint"));
} // namespace

AnimatedFileEndPoint::AnimatedFileEndPoint() = default;

AnimatedFileEndPoint::~AnimatedFileEndPoint()
{
    if (m_encoder)
        m_encoder->cancelEncoding();
}

void AnimatedFileEndPoint::initWithDescription(const QString &name, QWidget *windowForAuth,
                                               const ServiceDescriptionPtr &serviceDescription)
{
    PublishingEndPoint::initWithDescription(name, windowForAuth, serviceDescription);
    m_isAnimatedGIF = true;
}

QString AnimatedFileEndPoint::publishingActionDescription() const
{
    return isAnimatedGIF() ? publishingLocalized(QStringLiteral("Creating animated GIF..."), QStringLiteral(""))
                           : publishingLocalized(QStringLiteral("Creating animated PNG..."), QStringLiteral(""));
}

QUrl AnimatedFileEndPoint::outputFileForRecordingFile(const QUrl &movie) const
{
    const QString extension = isAnimatedGIF() ? QStringLiteral("gif") : QStringLiteral("png");
    const QFileInfo info(movie.toLocalFile());
    const QString base = info.dir().filePath(info.completeBaseName());
    QString candidate = base + QLatin1Char('.') + extension;
    for (unsigned long n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = plat::format("%@-%lu.%@", base, n, extension);
    return QUrl::fromLocalFile(candidate);
}

void AnimatedFileEndPoint::publishFilePath(const QString &path, PublishingHandler handler)
{
    if (m_encoder)
        m_encoder->cancelEncoding();
    auto encoder = std::make_shared<AnimatedGIFAndPNGEncoder>();
    if (!isAnimatedGIF()) {
        encoder->setEncoderType(plat::kImageTypePNG);
        encoder->setFrameRate(15.0);
    }
    // The export option's rate when it has one; an option without a usable
    // rate keeps the kind's default.
    if (const auto option = exportOption()) {
        const double fps = option->fps();
        if (std::isfinite(fps) && fps > 0)
            encoder->setFrameRate(fps);
    }
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    if (handler) {
        encoder->setProgressHandler([weak, handler](double progress) {
            if (auto strong = weak.lock())
                handler(strong, progress, false, true, nullptr);
        });
    }
    m_encoder = encoder;
    const QUrl output = outputFileForRecordingFile(QUrl::fromLocalFile(path));
    auto self = std::static_pointer_cast<AnimatedFileEndPoint>(shared_from_this());
    encoder->startEncoding(
        QUrl::fromLocalFile(path), output,
        [self, handler, encoder](bool success, const QUrl &written, const plat::ErrorPtr &error) {
            if (self->m_encoder == encoder)
                self->m_encoder = nullptr;
            if (!success) {
                if (handler)
                    handler(self, 1.0, true, false, error);
                return;
            }
            self->setPublicationURL(written);
            if (plat::UserDefaults::standardUserDefaults().boolForKey(kOpenNewEncodeInFinderWhenDone))
                plat::Opener::shared()->revealInFileManager({written.toLocalFile()});
            if (handler)
                handler(self, 1.0, true, true, nullptr);
        });
}

void AnimatedFileEndPoint::cancelPublishingOperation()
{
    if (m_encoder)
        m_encoder->cancelEncoding();
}
