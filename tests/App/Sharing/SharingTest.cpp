// The sharing manager, its list and its checks; the animated GIF and PNG
// services writing real images that FFmpeg decodes back; the two-channel
// conversion before a (test-registered) video-site service, checked with
// ffprobe; the sheets' own rules.
#include "tests/Platform/Media/AnimatedImageProbe.h"
#include "tests/support/FFmpegCommand.h"
#include "tests/support/VkTest.h"

#include "Controllers/Sharing/GifSharingService.h"
#include "Controllers/Sharing/YouTubeSharingService.h"
#include "Models/SharingManager.h"
#include "UI/Sharing/GifCreationSheetController.h"
#include "UI/Sharing/SharingSheetHost.h"
#include "UI/Sharing/VimeoAudioEncodingSheetController.h"
#include "UI/Sharing/YouTubeSharingSheetController.h"
#include "UI/Sharing/YouTubeUploadingSheetController.h"
#include "Utilities/Categories/AttributedStringHyperlink.h"
#include "Utilities/Categories/SharingServiceNaming.h"

#include "QLXAVFoundation/Source/Audio/MovieAAC2chDownmixer.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Desktop/SharingService.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kSharingMovieWidth = 64;
constexpr int kSharingMovieHeight = 48;

// "codec_type,channels" of every stream, as ffprobe reads them.
QStringList probeStreams(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-show_entries", "stream=codec_type,codec_name,channels", "-of", "csv=p=0", path});
    probe.waitForFinished(30000);
    QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    return lines;
}

// A 2 s 30 fps movie whose frames each have their own flat colour, with
// `audioTracks` sound tracks of `channels` channels.
QString makeSharingMovie(const QTemporaryDir &folder, const QString &name, int audioTracks, int channels,
                         int seconds = 2, int width = kSharingMovieWidth, int height = kSharingMovieHeight)
{
    const QString path = folder.filePath(name);
    QStringList arguments {"-f", "lavfi", "-i", ffmpegcommand::steppedColourSource(width, height, seconds)};
    for (int i = 0; i < audioTracks; ++i)
        arguments << "-f"
                  << "lavfi"
                  << "-i" << QStringLiteral("sine=f=%1:d=2").arg(440 + 220 * i);
    arguments << "-map"
              << "0:v";
    for (int i = 0; i < audioTracks; ++i)
        arguments << "-map" << QStringLiteral("%1:a").arg(i + 1);
    arguments << "-c:v"
              << "libx264"
              << "-qp"
              << "0"
              << "-pix_fmt"
              << "yuv444p";
    if (audioTracks > 0)
        arguments << "-c:a"
                  << "aac"
                  << "-ac" << QString::number(channels);
    arguments << path;
    EXPECT_TRUE(ffmpegcommand::madeOnceOrFail(arguments, 120000));
    return path;
}

// A stand-in of the desktop's video-site service: it looks at the movie it
// is given (ffprobe) and reports as told, on a later turn.
class TestVideoSiteService : public plat::SharingService
{
public:
    TestVideoSiteService()
        : plat::SharingService(plat::kSharingServiceNamePostVideoOnVimeo, QStringLiteral("Vimeo"))
    {}
    void performWithItems(const QVariantList &items) override
    {
        performed.append(items);
        const QString path = localFilePath(items.value(0));
        streamsSeen = probeStreams(path);
        existedWhilePerforming = QFile::exists(path);
        auto self = std::static_pointer_cast<TestVideoSiteService>(shared_from_this());
        QMetaObject::invokeMethod(
            qApp,
            [self, items] {
                if (self->fail)
                    self->tellDidFail(items, plat::Error::make(QStringLiteral("Test"), 1, QStringLiteral("refused")));
                else
                    self->tellDidShare(items);
            },
            Qt::QueuedConnection);
    }
    QList<QVariantList> performed;
    QStringList streamsSeen;
    bool existedWhilePerforming = false;
    bool fail = false;
};

class SharingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(folder.isValid());
        host = std::make_shared<ViewController>();
        host->view()->resize(640, 480);
        host->view()->show();
        SharingSheetHost::setPresentingViewController(host);
        SharingSheetHost::setErrorPresenter([this](const plat::ErrorPtr &error) { errors.append(error); });
        opener = std::make_shared<plat::RecordingOpener>();
        plat::Opener::setShared(opener);
    }
    void TearDown() override
    {
        SharingSheetHost::setErrorPresenter({});
        SharingSheetHost::setPresentingViewController(nullptr);
        plat::Opener::setShared(nullptr);
        plat::SharingService::unregisterSharingService(plat::kSharingServiceNamePostVideoOnVimeo);
    }

    // Registers the stand-in and answers the instance the manager will use.
    std::shared_ptr<TestVideoSiteService> registerVideoSite()
    {
        auto site = std::make_shared<TestVideoSiteService>();
        plat::SharingService::registerSharingService(plat::kSharingServiceNamePostVideoOnVimeo,
                                                     [site] { return site; });
        return site;
    }

    int revealCount() const
    {
        int count = 0;
        for (const auto &request : opener->requests())
            count += request.kind == plat::RecordingOpener::Kind::Reveal;
        return count;
    }

    QTemporaryDir folder;
    std::shared_ptr<ViewController> host;
    std::shared_ptr<plat::RecordingOpener> opener;
    QList<plat::ErrorPtr> errors;
};

// Records what a service tells its delegate.
struct DelegateRecord : plat::SharingServiceDelegate
{
    void sharingServiceWillShareItems(plat::SharingService &, const QVariantList &items) override
    {
        will.append(items);
    }
    void sharingServiceDidShareItems(plat::SharingService &, const QVariantList &items) override { did.append(items); }
    void sharingServiceDidFailToShareItems(plat::SharingService &, const QVariantList &items,
                                           const plat::ErrorPtr &error) override
    {
        failed.append(items);
        errors.append(error);
    }
    QList<QVariantList> will, did, failed;
    QList<plat::ErrorPtr> errors;
};

} // namespace

TEST_F(SharingTest, TheListEndsWithTheOwnServicesAndNamesFindTheFirstService)
{
    const auto manager = SharingManager::create();
    const QStringList titles = manager->videoSharingServiceTitles();
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.mid(titles.size() - 3), (QStringList {QStringLiteral("YouTube"), QStringLiteral("Animated GIF"),
                                                           QStringLiteral("Animated PNG")}));
    // The desktop's services come first: "Mail" where xdg-email is installed.
    EXPECT_EQ(titles.contains(QStringLiteral("Mail")), !plat::MailSharingService::program().isEmpty());
    EXPECT_EQ(manager->sharingServiceForName(QStringLiteral("Animated GIF")),
              manager->videoSharingServices().at(std::size_t(titles.size() - 2)));
    EXPECT_EQ(manager->sharingServiceForName(QStringLiteral("animated gif")), nullptr);
    EXPECT_EQ(manager->sharingServiceForName(QString()), nullptr);
    EXPECT_EQ(manager->sharingServiceForName(QStringLiteral("Nothing")), nullptr);
    // No temporary probe file is left behind.
    EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("TempVideo*.mov")}).isEmpty());
    // The own services show their pictures in menus: drawn, not blank.
    for (const QString &title : titles.mid(titles.size() - 3)) {
        const QImage image = manager->sharingServiceForName(title)->image();
        ASSERT_EQ(image.size(), QSize(16, 16)) << title.toStdString();
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                drawn += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(drawn, 60) << title.toStdString();
    }

    // A registered service of the desktop stands before the own services,
    // and the first of two equal titles wins.
    registerVideoSite();
    plat::SharingService::registerSharingService(QStringLiteral("test.second"),
                                                 [] { return std::make_shared<TestVideoSiteService>(); });
    const auto withSite = SharingManager::create();
    const auto &services = withSite->videoSharingServices();
    const auto first = std::find_if(services.begin(), services.end(),
                                    [](const auto &s) { return s->title() == QLatin1String("Vimeo"); });
    ASSERT_NE(first, services.end());
    EXPECT_EQ(withSite->sharingServiceForName(QStringLiteral("Vimeo")), *first);
    EXPECT_EQ((*first)->name(), plat::kSharingServiceNamePostVideoOnVimeo);
    EXPECT_LT(first - services.begin(), std::ptrdiff_t(services.size()) - 3);
    plat::SharingService::unregisterSharingService(QStringLiteral("test.second"));
}

TEST_F(SharingTest, MatchesNameComparesTitlesWithTheNamedDesktopService)
{
    TestVideoSiteService other;
    EXPECT_FALSE(SharingServiceNaming::matchesName(other, plat::kSharingServiceNamePostVideoOnVimeo))
        << "no desktop service of that name";
    registerVideoSite();
    EXPECT_TRUE(SharingServiceNaming::matchesName(other, plat::kSharingServiceNamePostVideoOnVimeo));
    GifSharingService gif;
    EXPECT_FALSE(SharingServiceNaming::matchesName(gif, plat::kSharingServiceNamePostVideoOnVimeo));
}

TEST_F(SharingTest, AnUnusableFileGivesOneErrorAndNoShare)
{
    const auto manager = SharingManager::create();
    auto site = registerVideoSite();
    QFile text(folder.filePath(QStringLiteral("notes.mov")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a movie");
    text.close();
    const QStringList unusable {text.fileName(), folder.filePath(QStringLiteral("missing.mov"))};
    for (const QString &path : unusable) {
        errors.clear();
        manager->shareRecordingAtURL(QUrl::fromLocalFile(path), site);
        ASSERT_TRUE(vktest::waitUntil([&] { return !errors.isEmpty(); }, 10000)) << path.toStdString();
        vktest::spinEventLoop(200);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first()->localizedDescription(), QStringLiteral("Invalid recording file."));
        EXPECT_TRUE(site->performed.isEmpty());
        EXPECT_TRUE(host->presentedViewControllers().empty());
    }
    // A nil service: the check passes, then nothing and no message.
    const QString movie = makeSharingMovie(folder, QStringLiteral("fine.mp4"), 1, 2);
    errors.clear();
    manager->shareRecordingAtURL(QUrl::fromLocalFile(movie), nullptr);
    vktest::spinEventLoop(1000);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(SharingTest, TheVideoSiteGetsATwoChannelMovieThatIsDeletedWhenItReports)
{
    auto site = registerVideoSite();
    const auto manager = SharingManager::create();
    const auto service = manager->sharingServiceForName(QStringLiteral("Vimeo"));
    ASSERT_EQ(service, site);

    // One stereo track: the movie itself, after the sheet was shown.
    const QString stereo = makeSharingMovie(folder, QStringLiteral("stereo.mp4"), 1, 2);
    manager->shareRecordingAtURL(QUrl::fromLocalFile(stereo), service);
    ASSERT_TRUE(vktest::waitUntil([&] { return site->performed.size() == 1; }, 30000));
    EXPECT_EQ(site->performed.first().value(0).toUrl(), QUrl::fromLocalFile(stereo));
    EXPECT_EQ(manager->audioDownmixSheet(), nullptr) << "the sheet closes on success";
    vktest::spinEventLoop(300);
    EXPECT_TRUE(QFile::exists(stereo)) << "the given movie is not a temporary file";
    EXPECT_TRUE(host->presentedViewControllers().empty());

    // Two sound tracks, one of six channels: a new movie with one
    // two-channel AAC track and the copied video, gone once the site reports.
    const QString surround = makeSharingMovie(folder, QStringLiteral("surround.mov"), 2, 6);
    manager->shareRecordingAtURL(QUrl::fromLocalFile(surround), service);
    ASSERT_TRUE(vktest::waitUntil([&] { return site->performed.size() == 2; }, 60000));
    const QString converted = site->performed.last().value(0).toUrl().toLocalFile();
    EXPECT_NE(converted, surround);
    EXPECT_TRUE(site->existedWhilePerforming);
    EXPECT_EQ(site->streamsSeen, (QStringList {QStringLiteral("h264,video"), QStringLiteral("aac,audio,2")}));
    ASSERT_TRUE(vktest::waitUntil([&] { return !QFile::exists(converted); }, 5000));
    EXPECT_EQ(manager->audioDownmixer(), nullptr);

    // A failure of the site with an error: shown once, the files go too.
    site->fail = true;
    manager->shareRecordingAtURL(QUrl::fromLocalFile(surround), service);
    ASSERT_TRUE(vktest::waitUntil([&] { return site->performed.size() == 3; }, 60000));
    const QString second = site->performed.last().value(0).toUrl().toLocalFile();
    ASSERT_TRUE(vktest::waitUntil([&] { return errors.size() == 1; }, 5000));
    EXPECT_EQ(errors.first()->localizedDescription(), QStringLiteral("refused"));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(QFile::exists(surround)) << "the user's movie is never touched";
}

TEST_F(SharingTest, CancellingTheConversionSharesNothingAndLeavesNoFiles)
{
    auto site = registerVideoSite();
    const auto manager = SharingManager::create();
    const QString surround = makeSharingMovie(folder, QStringLiteral("long.mov"), 2, 6);
    manager->shareRecordingAtURL(QUrl::fromLocalFile(surround), site);
    ASSERT_TRUE(vktest::waitUntil([&] { return manager->audioDownmixSheet() != nullptr; }, 10000));
    const auto sheet = manager->audioDownmixSheet();
    const auto downmixer = manager->audioDownmixer();
    ASSERT_TRUE(downmixer);
    EXPECT_EQ(sheet->presentingViewController(), host);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(manager->audioDownmixer(), nullptr);
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
    vktest::spinEventLoop(3000);
    EXPECT_TRUE(site->performed.isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << "a cancel is not an error";
    for (const QString &file : downmixer->filesToDeleteWhenDone())
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
}

TEST_F(SharingTest, AFailedConversionClosesItsSheetAndIsShownOnce)
{
    auto site = registerVideoSite();
    const auto manager = SharingManager::create();
    // The movie went away before its sound could be read.
    manager->downmixAudioForRecording(QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.mov"))), site);
    EXPECT_TRUE(manager->audioDownmixSheet());
    ASSERT_TRUE(vktest::waitUntil([&] { return !errors.isEmpty(); }, 60000));
    vktest::spinEventLoop(300);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(manager->audioDownmixSheet(), nullptr);
    EXPECT_TRUE(host->presentedViewControllers().empty());
    EXPECT_TRUE(site->performed.isEmpty());
}

TEST_F(SharingTest, AnimatedGifAndPngAreWrittenBesideTheMovieAndDecodeToItsFrames)
{
    const QString movie = makeSharingMovie(folder, QStringLiteral("Clip.mov"), 1, 2);
    const auto source = animatedprobe::decodePictures(movie, kSharingMovieWidth, kSharingMovieHeight);
    ASSERT_EQ(source.size(), 60u);
    struct Case
    {
        std::shared_ptr<GifSharingService> service;
        QString expected;
        double rate;
        std::size_t pictures;
        double tolerance;
    };
    const std::vector<Case> cases {
        {std::make_shared<GifSharingService>(), QStringLiteral("Clip.gif"), 5.0, 10, 8.0},
        {std::make_shared<GifSharingService>(), QStringLiteral("Clip-2.gif"), 5.0, 10, 8.0},
        {std::make_shared<PNGSharingService>(), QStringLiteral("Clip.png"), 15.0, 30, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        auto record = std::make_shared<DelegateRecord>();
        c.service->setDelegate(record);
        c.service->performWithItems({QUrl::fromLocalFile(movie)});
        const auto sheet = c.service->currentSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->headerTitleLabel()->text(), c.service->outputIsGIF()
                                                         ? QStringLiteral("Creating Animated GIF...")
                                                         : QStringLiteral("Creating Animated PNG..."));
        EXPECT_EQ(record->will.size(), 1);
        ASSERT_TRUE(vktest::waitUntil([&] { return !record->did.isEmpty() || !record->failed.isEmpty(); }, 60000));
        ASSERT_EQ(record->did.size(), 1);
        EXPECT_EQ(record->did.first(), QVariantList {QUrl::fromLocalFile(movie)});
        EXPECT_EQ(sheet->presentingViewController(), nullptr);
        const QString written = folder.filePath(c.expected);
        const auto facts = animatedprobe::readFile(written);
        ASSERT_TRUE(facts.valid);
        EXPECT_EQ(facts.loopCount, 0);
        const auto pictures = animatedprobe::decodePictures(written, kSharingMovieWidth, kSharingMovieHeight);
        ASSERT_EQ(pictures.size(), c.pictures);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const auto frame = std::size_t(std::floor(double(i) * 30.0 / c.rate + 1e-9));
            EXPECT_LT(animatedprobe::meanDifference(pictures[i], source[frame]), c.tolerance) << "picture " << i;
        }
        ASSERT_FALSE(opener->requests().empty());
        EXPECT_EQ(opener->requests().back().paths, QStringList {written});
    }
    EXPECT_EQ(animatedprobe::readFile(folder.filePath(QStringLiteral("Clip.gif"))).gifDelays, std::vector<int>(10, 20));
    EXPECT_EQ(revealCount(), 3);
}

TEST_F(SharingTest, GifSharesRefuseBadItemsAndCancelLeavesNothing)
{
    auto service = std::make_shared<GifSharingService>();
    auto record = std::make_shared<DelegateRecord>();
    service->setDelegate(record);
    EXPECT_TRUE(service->canPerformWithItems({}));
    EXPECT_FALSE(service->canPerformWithItems({QStringLiteral("/x/Clip.mov")}));

    service->performWithItems({});
    EXPECT_TRUE(record->will.isEmpty() && record->failed.isEmpty());
    const QVariantList two {QUrl::fromLocalFile(QStringLiteral("/x/a.mov")),
                            QUrl::fromLocalFile(QStringLiteral("/x/b.mov"))};
    service->performWithItems(two);
    service->performWithItems({QStringLiteral("/x/a.mov")});
    ASSERT_EQ(record->errors.size(), 2);
    EXPECT_EQ(record->errors[0]->localizedDescription(),
              QStringLiteral("Cannot share more than one item at the same time."));
    EXPECT_EQ(record->errors[1]->localizedDescription(), QStringLiteral("Can only share instances of NSURL."));
    EXPECT_EQ(record->failed[0], two);
    EXPECT_TRUE(host->presentedViewControllers().empty());

    // A movie without pictures fails with the encoder's error; the sheet closes.
    const QString silent = folder.filePath(QStringLiteral("sound.m4a"));
    ASSERT_TRUE(ffmpegcommand::runOrFail({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", silent}));
    service->performWithItems({QUrl::fromLocalFile(silent)});
    ASSERT_TRUE(vktest::waitUntil([&] { return record->errors.size() == 3; }, 20000));
    EXPECT_EQ(record->errors[2]->localizedDescription(), QStringLiteral("Error loading recording."));
    EXPECT_TRUE(host->presentedViewControllers().empty());

    // Cancel while encoding: no file, no reveal, nothing told.
    const QString movie = makeSharingMovie(folder, QStringLiteral("Long.mp4"), 0, 0, 8, 320, 240);
    auto png = std::make_shared<PNGSharingService>();
    auto pngRecord = std::make_shared<DelegateRecord>();
    png->setDelegate(pngRecord);
    png->performWithItems({QUrl::fromLocalFile(movie)});
    const auto sheet = png->currentSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(vktest::waitUntil([&] { return sheet->progress() > 0; }, 20000)) << "the encode is under way";
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    vktest::spinEventLoop(2000);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Long.png"))));
    EXPECT_TRUE(pngRecord->did.isEmpty() && pngRecord->failed.isEmpty());
    EXPECT_EQ(revealCount(), 0);
    EXPECT_TRUE(host->presentedViewControllers().empty());
}

TEST_F(SharingTest, SheetsFollowTheirRules)
{
    // Conversion sheet: a bar out of the total; Cancel without a handler only closes.
    auto vimeo = std::make_shared<VimeoAudioEncodingSheetController>();
    EXPECT_EQ(vimeo->progressBar()->maximum(), 1);
    EXPECT_EQ(vimeo->progressBar()->value(), 0);
    vimeo->updateProgressBar(37, 100);
    EXPECT_EQ(vimeo->progressBar()->maximum(), 100);
    EXPECT_EQ(vimeo->progressBar()->value(), 37);
    host->presentViewControllerAsSheet(vimeo);
    vimeo->cancel();
    EXPECT_EQ(vimeo->presentingViewController(), nullptr);
    vimeo->closeSheet(); // not presented: nothing

    // Upload progress sheet: Cancel after completion closes at once with
    // status 1, and the delayed close does not call the handler again.
    QList<int> statuses;
    auto uploading = std::make_shared<YouTubeUploadingSheetController>([&](int status) { statuses.append(status); });
    host->presentViewControllerAsSheet(uploading);
    uploading->uploadComplete();
    EXPECT_EQ(uploading->statusLabel()->text(), QStringLiteral("Upload Complete!"));
    QTest::mouseClick(uploading->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(statuses, QList<int> {1});
    vktest::spinEventLoop(YouTubeUploadingSheetController::kCloseDelayMs + 500);
    EXPECT_EQ(statuses, QList<int> {1});
    auto failing = std::make_shared<YouTubeUploadingSheetController>([&](int status) { statuses.append(status); });
    failing->cancel();
    EXPECT_EQ(statuses.last(), 2);

    // Details sheet: titles, categories, visibility kept across sheets.
    plat::UserDefaults::standardUserDefaults().removeObjectForKey(
        YouTubeSharingSheetController::kLastUsedVisibilityKey);
    QList<QPair<int, QVariantMap>> actions;
    auto details = std::make_shared<YouTubeSharingSheetController>(
        QStringLiteral("ada@example.org"), QStringLiteral("   "), [&](int action, const QVariantMap &properties) {
            actions.append({action, properties});
        });
    EXPECT_EQ(details->recordingVisibility(), QStringLiteral("public"));
    EXPECT_FALSE(details->hasValidTitle());
    details->setRecordingTitle(QStringLiteral("  a "));
    EXPECT_TRUE(details->hasValidTitle());
    EXPECT_FALSE(details->uploadButton()->isEnabled()) << "no categories yet";
    const QVariantMap b {{QStringLiteral("id"), QStringLiteral("B")},
                         {QStringLiteral("snippet"), QVariantMap {{QStringLiteral("title"), QStringLiteral("B")}}}};
    const QVariantMap a {{QStringLiteral("id"), QStringLiteral("A")},
                         {QStringLiteral("snippet"), QVariantMap {{QStringLiteral("title"), QStringLiteral("A")}}}};
    details->setVideoCategories({b, a});
    EXPECT_EQ(details->categoryPopup()->itemText(0), QStringLiteral("A"));
    EXPECT_EQ(details->recordingCategory(), QStringLiteral("B"));
    EXPECT_TRUE(details->uploadButton()->isEnabled());
    details->visibilityPopup()->setCurrentIndex(1);
    Q_EMIT details->visibilityPopup()->activated(1);
    host->presentViewControllerAsSheet(details);
    vktest::spinEventLoop(100);
    details->titleTextField()->setFocus();
    QTest::keyClick(details->titleTextField(), Qt::Key_Return);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first().first, YouTubeSharingSheetController::kUpload);
    EXPECT_EQ(actions.first().second.value(QStringLiteral("visibility")), QStringLiteral("unlisted"));
    EXPECT_EQ(actions.first().second.value(QStringLiteral("category")), QStringLiteral("B"));
    EXPECT_EQ(details->presentingViewController(), nullptr);
    auto next = std::make_shared<YouTubeSharingSheetController>(QString(), QStringLiteral("t"), nullptr);
    EXPECT_EQ(next->recordingVisibility(), QStringLiteral("unlisted"));
    next->cancel();
    details->changeAccount();
    EXPECT_EQ(actions.last().first, YouTubeSharingSheetController::kChangeAccount);
    EXPECT_TRUE(actions.last().second.isEmpty());

    // The link's text and address are escaped.
    EXPECT_EQ(AttributedStringHyperlink::hyperlinkFromString(QStringLiteral("<b>"),
                                                             QUrl(QStringLiteral("https://example.org/a?b=1&c=2"))),
              QStringLiteral("<a href=\"https://example.org/a?b=1&amp;c=2\" style=\"color: blue; text-decoration: "
                             "underline;\">&lt;b&gt;</a>"));
}

TEST_F(SharingTest, TheVideoResourceKeepsTagsOfTwoOrMoreCharactersAndLeavesOutAnEmptyDescription)
{
    const QVariantMap video = YouTubeSharingService::videoObjectForProperties(
        {{QStringLiteral("title"), QStringLiteral("Clip")},
         {QStringLiteral("category"), QStringLiteral("22")},
         {QStringLiteral("description"), QString()},
         {QStringLiteral("tags"),
          QStringList {QStringLiteral("a"), QStringLiteral(" b "), QStringLiteral("ok"), QStringLiteral(" spaced ")}},
         {QStringLiteral("visibility"), QStringLiteral("private")}});
    const QVariantMap snippet = video.value(QStringLiteral("snippet")).toMap();
    EXPECT_FALSE(snippet.contains(QStringLiteral("description")));
    EXPECT_EQ(snippet.value(QStringLiteral("tags")).toStringList(),
              (QStringList {QStringLiteral("ok"), QStringLiteral(" spaced ")}));
    EXPECT_EQ(snippet.value(QStringLiteral("categoryId")), QStringLiteral("22"));
    EXPECT_EQ(video.value(QStringLiteral("status")).toMap().value(QStringLiteral("privacyStatus")),
              QStringLiteral("private"));
    const QVariantMap bare = YouTubeSharingService::videoObjectForProperties(
        {{QStringLiteral("title"), QStringLiteral("x")}, {QStringLiteral("tags"), QStringList {QStringLiteral("a")}}});
    EXPECT_FALSE(bare.value(QStringLiteral("snippet")).toMap().contains(QStringLiteral("tags")));

    const QVariantList kept = YouTubeSharingService::assignableCategories(R"({"items":[
        {"id":"1","snippet":{"title":"Film","assignable":true}},
        {"id":"2","snippet":{"title":"Shows","assignable":false}},
        {"id":"3","snippet":{"title":"Music"}},
        {"id":"4","snippet":{"title":"Odd","assignable":"no"}}]})");
    QStringList identifiers;
    for (const QVariant &category : kept)
        identifiers << category.toMap().value(QStringLiteral("id")).toString();
    EXPECT_EQ(identifiers, (QStringList {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}));
}

TEST_F(SharingTest, DesktopServicesOpenTheFileAndStartMailWithArgumentsOnly)
{
    // The default application: through the opener, one file only.
    const QString movie = folder.filePath(QStringLiteral("a b; $(touch pwned).mov"));
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto record = std::make_shared<DelegateRecord>();
    auto open = plat::SharingService::sharingServiceNamed(plat::kSharingServiceNameOpenWithDefaultApplication);
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->canPerformWithItems({QUrl::fromLocalFile(folder.filePath(QStringLiteral("none.mov")))}));
    open->setDelegate(record);
    open->performWithItems({QUrl::fromLocalFile(movie)});
    ASSERT_EQ(record->did.size(), 1);
    ASSERT_EQ(opener->requests().size(), 1u);
    EXPECT_EQ(opener->requests().front().kind, plat::RecordingOpener::Kind::OpenFile);
    EXPECT_EQ(opener->requests().front().paths, QStringList {movie});

    // Mail: a stand-in xdg-email first on the path records its arguments.
    const QString bin = folder.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString argsFile = folder.filePath(QStringLiteral("args.txt"));
    QFile script(bin + QStringLiteral("/xdg-email"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n").arg(argsFile).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);
    auto mail = plat::SharingService::sharingServiceNamed(plat::kSharingServiceNameComposeEmail);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->title(), QStringLiteral("Mail"));
    mail->setDelegate(record);
    mail->performWithItems({QUrl::fromLocalFile(movie)});
    qputenv("PATH", path);
    EXPECT_EQ(record->did.size(), 2);
    ASSERT_TRUE(vktest::waitUntil([&] { return QFile::exists(argsFile); }, 5000));
    vktest::spinEventLoop(200);
    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()), QStringLiteral("--attach\n") + movie + QLatin1Char('\n'));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("pwned"))));
}
