#include "Controllers/Sharing/GifSharingService.h"

#include "UI/Sharing/GifCreationSheetController.h"
#include "UI/Sharing/SharingSheetHost.h"
#include "UI/Sharing/SharingSheetParts.h"

#include "QLXSharedModern/Animated GIF/AnimatedGIFAndPNGEncoder.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/AnimatedImageWriter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

QString gifServiceText(const char *text) { return QCoreApplication::translate("GifSharingService", text); }

} // namespace

struct GifSharingService::RunningShare
{
    std::shared_ptr<AnimatedGIFAndPNGEncoder> encoder;
    std::shared_ptr<GifCreationSheetController> sheet;
    QUrl output;
};

GifSharingService::GifSharingService()
    : GifSharingService(gifServiceText("Animated GIF"))
{}

GifSharingService::GifSharingService(const QString &title)
    : plat::SharingService(QString(), title)
{
    setMenuItemTitle(title);
}

GifSharingService::~GifSharingService() = default;

QString GifSharingService::title() const { return gifServiceText("Animated GIF"); }

QImage GifSharingService::image() const
{
    return SharingSheetParts::menuImage(QStringLiteral("animated-gif-sharing-icon"));
}

bool GifSharingService::canPerformWithItems(const QVariantList &items) const { return allItemsAreURLs(items); }

std::shared_ptr<AnimatedGIFAndPNGEncoder> GifSharingService::createAnimatedEncoder() const
{
    auto encoder = std::make_shared<AnimatedGIFAndPNGEncoder>();
    encoder->setFrameRate(5.0);
    return encoder;
}

QUrl GifSharingService::animatedFileURLforRecordingURL(const QUrl &recording, bool useGIF)
{
    const QString extension = useGIF ? QStringLiteral("gif") : QStringLiteral("png");
    const QFileInfo movie(recording.toLocalFile());
    const QString base = movie.dir().filePath(movie.completeBaseName());
    QString candidate = base + QLatin1Char('.') + extension;
    for (quint64 n = 2; QFileInfo::exists(candidate); ++n)
        candidate = QStringLiteral("%1-%2.%3").arg(base).arg(n).arg(extension);
    return QUrl::fromLocalFile(candidate);
}

void GifSharingService::performWithItems(const QVariantList &items)
{
    if (items.isEmpty())
        return;
    plat::ErrorPtr refusal;
    if (items.size() > 1)
        ErrorDomain::setError(&refusal, "Cannot share more than one item at the same time.");
    else if (items.first().typeId() != QMetaType::QUrl)
        ErrorDomain::setError(&refusal, "Can only share instances of NSURL.");
    if (refusal) {
        tellDidFail(items, refusal);
        return;
    }
    const QUrl movie = items.first().toUrl();
    auto share = std::make_shared<RunningShare>();
    share->output = animatedFileURLforRecordingURL(movie, outputIsGIF());
    share->encoder = createAnimatedEncoder();
    m_running.push_back(share);

    std::weak_ptr<plat::SharingService> weakSelf = shared_from_this();
    std::weak_ptr<RunningShare> weakShare = share;
    share->sheet = std::make_shared<GifCreationSheetController>([weakSelf, weakShare] {
        const auto running = weakShare.lock();
        if (!running)
            return;
        running->encoder->cancelEncoding();
        QFile::remove(running->output.toLocalFile());
        if (const auto self = std::static_pointer_cast<GifSharingService>(weakSelf.lock()))
            self->forgetShare(running);
    });
    share->sheet->updateEncodingTitle(outputIsGIF());
    SharingSheetHost::presentSheet(share->sheet);
    m_sheet = share->sheet;
    std::weak_ptr<GifCreationSheetController> weakSheet = share->sheet;
    share->encoder->setProgressHandler([weakSheet](double fraction) {
        if (const auto shown = weakSheet.lock())
            shown->setProgress(fraction);
    });
    tellWillShare({movie});

    // The encoder reports on the main queue.
    share->encoder->startEncoding(
        movie, share->output,
        [weakSelf, weakShare, items, movie](bool success, const QUrl &written, const plat::ErrorPtr &error) {
            const auto running = weakShare.lock();
            const auto self = std::static_pointer_cast<GifSharingService>(weakSelf.lock());
            const auto sheet = running ? running->sheet : nullptr;
            if (sheet)
                sheet->setCancelHandler({});
            if (success) {
                plat::Opener::shared()->revealInFileManager({written.toLocalFile()});
                SharingSheetHost::dismissSheet(sheet);
                if (self)
                    self->tellDidShare({movie});
            } else {
                if (self)
                    self->tellDidFail(items, error);
                SharingSheetHost::dismissSheet(sheet);
            }
            if (self && running)
                self->forgetShare(running);
        });
}

void GifSharingService::forgetShare(const std::shared_ptr<RunningShare> &share)
{
    std::erase(m_running, share);
    // The last reference goes on a later turn, outside the encoder's calls.
    plat::DispatchQueue::main()->async([share] {});
}

// --- Animated PNG ----------------------------------------------------------------------------

PNGSharingService::PNGSharingService()
    : GifSharingService(gifServiceText("Animated PNG"))
{}

QString PNGSharingService::title() const { return gifServiceText("Animated PNG"); }

std::shared_ptr<AnimatedGIFAndPNGEncoder> PNGSharingService::createAnimatedEncoder() const
{
    auto encoder = std::make_shared<AnimatedGIFAndPNGEncoder>();
    encoder->setFrameRate(15.0);
    encoder->setEncoderType(plat::kImageTypePNG);
    return encoder;
}
