// The recent-recordings list over real recordings: movies made by ffmpeg,
// recordings with their thumbnails and archives, the shared manager with its
// list file in the test's own folders. Rows, the single label, the clip
// height, the contextual menu's validation and actions, the drag out, the
// edit button and deleting rows (nothing on disk is removed).
#include "UI/RecentRecordings/RecentRecordingsController.h"
#include "UI/RecentRecordings/RecentRecordingsTableCellView.h"

#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Publication/ExportOption.h"
#include "QLXSharedModern/UI/MenuChecker.h"

#include "Platform/Desktop/Opener.h"

#include "tests/support/FFmpegCommand.h"
#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest.h>

namespace {

QString listMovie(const QString &folder, const QString &name, double seconds = 1.0)
{
    const QString path = QDir(folder).filePath(name);
    ffmpegcommand::madeOnceOrFail({"-f", "lavfi", "-i",
                                   QStringLiteral("testsrc=size=320x240:rate=30:duration=%1").arg(seconds), "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p", path});
    return path;
}

class RecentRecordingsListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(folder.isValid());
        RecentRecordingsManager::resetSharedManagerForTesting();
        QFile::remove(RecentRecordingsManager::recentRecordingsFile());
        manager = RecentRecordingsManager::sharedManager();
        ASSERT_TRUE(vktest::waitUntil([&] { return !manager->isLoadingRecordings(); }, 20000));
        opener = std::make_shared<plat::RecordingOpener>();
        plat::Opener::setShared(opener);
        Project::setErrorPresenter(
            [this](const plat::ErrorPtr &error) { presented << (error ? error->localizedDescription() : QString()); });
        RecentRecording::setAlertRunnerForTesting([this](const QString &message, const QString &, const QStringList &) {
            alerts << message;
            return 1000;
        });
        RecentRecordingsSharing sharing;
        sharing.services = [this] {
            std::vector<RecentRecordingsSharing::Service> list;
            for (const auto &service : services)
                list.push_back({*std::static_pointer_cast<QString>(service), QImage(), service});
            return list;
        };
        sharing.share = [this](const QUrl &movie, const std::shared_ptr<void> &service) {
            shared << movie.toLocalFile() + QLatin1Char('|') + *std::static_pointer_cast<QString>(service);
        };
        RecentRecordingsSharing::install(sharing);
        preset = Preset::initWithName(QStringLiteral("List"));
        preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(folder.path()));
    }
    void TearDown() override
    {
        controller.reset();
        RecentRecording::setEncoderMaker(nullptr);
        RecentRecordingsSharing::install({});
        RecentRecordingsController::setOpenPanelRunner(nullptr);
        EditingWindowOpener::setOpener(nullptr);
        RecentRecording::setAlertRunnerForTesting(nullptr);
        Project::setErrorPresenter(nullptr);
        plat::Opener::setShared(nullptr);
        RecentRecordingsManager::resetSharedManagerForTesting();
    }

    RecentRecordingPtr addRecording(const QString &name)
    {
        const QString movie = listMovie(folder.path(), name);
        auto recording = RecentRecording::projectWithPreset(preset, movie, QDateTime::currentDateTimeUtc());
        EXPECT_TRUE(vktest::waitUntil([&] { return !recording->thumbnailImage().isNull(); }, 20000));
        manager->addRecentRecording(recording);
        return recording;
    }
    RecentRecordingsController &list()
    {
        if (!controller) {
            controller = std::make_shared<RecentRecordingsController>();
            controller->view()->resize(420, 300);
            controller->updateViewConstraints();
            controller->view()->show();
        }
        return *controller;
    }
    QAction *item(int tag) const
    {
        for (QAction *action : controller->contextualMenu()->actions())
            if (MenuChecker::tagOfItem(action) == tag)
                return action;
        return nullptr;
    }
    int countTagged(int tag) const
    {
        int count = 0;
        for (QAction *action : controller->contextualMenu()->actions())
            count += MenuChecker::tagOfItem(action) == tag ? 1 : 0;
        return count;
    }
    std::map<int, bool> enabledByTag()
    {
        std::map<int, bool> enabled;
        for (int tag = 1000; tag <= 1005; ++tag)
            enabled[tag] = controller->validateMenuItem(item(tag));
        return enabled;
    }

    QTemporaryDir folder;
    std::shared_ptr<RecentRecordingsManager> manager;
    std::shared_ptr<plat::RecordingOpener> opener;
    std::shared_ptr<Preset> preset;
    std::shared_ptr<RecentRecordingsController> controller;
    std::vector<std::shared_ptr<void>> services {std::make_shared<QString>("YouTube"),
                                                 std::make_shared<QString>("Animated GIF")};
    QStringList presented;
    QStringList alerts;
    QStringList shared;
};

} // namespace

TEST_F(RecentRecordingsListTest, RowsShowTheRecordingsNewestFirstWithTheirThumbnails)
{
    const auto older = addRecording(QStringLiteral("older.mp4"));
    const auto newer = addRecording(QStringLiteral("newer.mp4"));
    RecentRecordingsController &view = list();
    ASSERT_EQ(view.recentRecordingsTableView()->rowCount(), 2);
    EXPECT_FALSE(view.shouldShowSingleLabel());
    EXPECT_EQ(view.singleLabelText(), QStringLiteral("No recent recordings"));
    EXPECT_FALSE(view.noRecentRecordingsFoundLabel()->isVisible());
    const char *names[] = {"newer", "older"};
    for (int row = 0; row < 2; ++row) {
        auto *cell = dynamic_cast<RecentRecordingsNormalTableCellView *>(
            view.recentRecordingsTableView()->cellWidget(row, 0));
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(view.identifierForRow(row), QStringLiteral("recentRecording"));
        EXPECT_EQ(cell->recordingNameLabel()->text(), QString::fromLatin1(names[row]));
        EXPECT_EQ(cell->recordingDescriptionLabel()->text(), cell->recentRecording()->summary());
        EXPECT_EQ(cell->recordingIcon()->pixmap().size(), QSize(32, 24)) << "the recording's thumbnail";
        EXPECT_TRUE(cell->recordingNotFoundLabel()->isHidden());
    }

    // A movie that goes missing: the row says so once it looks again.
    QFile::remove(older->movieFile()->path());
    older->updateMovieFilePath();
    view.reloadData();
    auto *cell = dynamic_cast<RecentRecordingsTableCellView *>(view.recentRecordingsTableView()->cellWidget(1, 0));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->recordingNotFoundLabel()->isHidden());
    EXPECT_TRUE(cell->recordingIcon()->pixmap().isNull());
    EXPECT_EQ(cell->recordingNameLabel()->text(), QStringLiteral("older")) << "the last good name";
    EXPECT_EQ(view.identifierForRow(5), QStringLiteral("recentRecording")) << "a row beyond the content";
}

TEST_F(RecentRecordingsListTest, TheSingleLabelWhileLoadingAndTheClipHeight)
{
    addRecording(QStringLiteral("kept.mp4"));
    // A new run reads the list again: empty while it loads.
    controller.reset();
    RecentRecordingsManager::resetSharedManagerForTesting();
    manager = RecentRecordingsManager::sharedManager();
    ASSERT_TRUE(manager->isLoadingRecordings());
    RecentRecordingsController &view = list();
    EXPECT_TRUE(view.shouldShowSingleLabel());
    EXPECT_EQ(view.singleLabelText(), QStringLiteral("Loading recordings..."));
    EXPECT_EQ(view.noRecentRecordingsFoundLabel()->text(), QStringLiteral("Loading recordings..."));
    ASSERT_TRUE(vktest::waitUntil([&] { return !manager->isLoadingRecordings() && view.arrangedObjects().size() == 1; },
                                  20000));
    EXPECT_FALSE(view.shouldShowSingleLabel());
    EXPECT_EQ(view.noRecentRecordingsFoundLabel()->text(), QStringLiteral("No recent recordings"));
    EXPECT_FALSE(view.noRecentRecordingsFoundLabel()->isVisible());

    const int row = view.recentRecordingsTableView()->verticalHeader()->defaultSectionSize();
    const struct
    {
        int recordings;
        int rowsShown;
    } cases[] = {{0, 1}, {3, 3}, {20, 8}};
    for (const auto &c : cases) {
        manager->clearAllRecentRecordings();
        for (int i = 0; i < c.recordings; ++i)
            manager->addRecentRecording(std::make_shared<RecentRecording>());
        view.reloadData();
        EXPECT_EQ(view.clipViewHeight(), c.rowsShown * row) << c.recordings;
    }
    manager->clearAllRecentRecordings();
    view.reloadData();
    EXPECT_FALSE(view.shouldShowSingleLabel()) << "an empty list after loading shows no label";
}

TEST_F(RecentRecordingsListTest, ALongListMakesRowViewsWhereTheyAreSeenAndEachShowsItsOwnRecording)
{
    for (int i = 0; i < 60; ++i)
        manager->addRecentRecording(std::make_shared<RecentRecording>());
    RecentRecordingsController &view = list();
    view.reloadData();
    QTableWidget *table = view.recentRecordingsTableView();
    ASSERT_EQ(table->rowCount(), 60);
    const auto shows = [&](int row) {
        auto *cell = dynamic_cast<RecentRecordingsTableCellView *>(table->cellWidget(row, 0));
        return cell && cell->recentRecording() == view.arrangedObjects()[std::size_t(row)];
    };
    EXPECT_TRUE(shows(0));
    EXPECT_TRUE(shows(7));
    EXPECT_TRUE(vktest::waitUntil([&] { return shows(15); }, 5000)) << "rows just out of sight follow in a later turn";
    EXPECT_EQ(table->cellWidget(16, 0), nullptr);
    EXPECT_EQ(table->cellWidget(59, 0), nullptr) << "a row far out of sight has no view yet";

    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    EXPECT_TRUE(shows(59)) << "scrolled to, it gets its view";
    EXPECT_EQ(table->cellWidget(0, 0), nullptr);

    // A new recording at the top moves every row down: no row keeps the view
    // of the recording that was there before.
    table->verticalScrollBar()->setValue(0);
    const auto newest = std::make_shared<RecentRecording>();
    manager->addRecentRecording(newest);
    ASSERT_TRUE(vktest::waitUntil([&] { return table->rowCount() == 61; }, 5000));
    EXPECT_EQ(view.arrangedObjects().front(), newest);
    for (int row = 0; row < 8; ++row)
        EXPECT_TRUE(shows(row)) << row;
}

// After a restart the list's thumbnails come from the archives: the loaders
// decode those of the first rows, the others are decoded when their rows are
// first shown. Every row shows its own recording's picture either way.
TEST_F(RecentRecordingsListTest, AfterARestartEveryRowShowsItsOwnThumbnailWhereverItWasDecoded)
{
    constexpr int kCount = 40;
    static_assert(kCount > RecentRecordingsManager::kThumbnailsDecodedAtLoad);
    const QString movie = listMovie(folder.path(), QStringLiteral("shared.mp4"));
    const auto colourOfRow = [](int row) { return QColor::fromHsv(row * 9, 255, 255).rgb(); };
    for (int row = kCount - 1; row >= 0; --row) { // each new recording heads the list
        auto recording = std::make_shared<RecentRecording>();
        recording->setUuid(QUuid::createUuid());
        recording->setPreset(preset);
        recording->setMovieFile(BookmarkablePath::bookmarkablePathFromString(movie));
        recording->setRecordedTime(QDateTime::currentDateTimeUtc());
        QImage picture(32, 18, QImage::Format_ARGB32);
        picture.fill(colourOfRow(row));
        recording->setThumbnailImage(picture);
        ASSERT_TRUE(recording->save());
        manager->addRecentRecording(recording);
    }

    controller.reset();
    RecentRecordingsManager::resetSharedManagerForTesting();
    manager = RecentRecordingsManager::sharedManager();
    RecentRecordingsController &view = list();
    QTableWidget *table = view.recentRecordingsTableView();
    ASSERT_TRUE(
        vktest::waitUntil([&] { return !manager->isLoadingRecordings() && table->rowCount() == kCount; }, 20000));
    const auto shownColour = [&](int row) -> QRgb {
        auto *cell = dynamic_cast<RecentRecordingsTableCellView *>(table->cellWidget(row, 0));
        if (!cell || cell->recordingIcon()->pixmap().isNull())
            return 0;
        const QImage shown = cell->recordingIcon()->pixmap().toImage();
        return shown.pixel(shown.width() / 2, shown.height() / 2);
    };
    // Rows on screen, just below it (both decoded by the loaders), and rows
    // first shown when scrolled to.
    for (const int row : {0, 7, 12, 15, 16, 23, 39}) {
        table->scrollTo(table->model()->index(row, 0), QAbstractItemView::PositionAtTop);
        EXPECT_TRUE(vktest::waitUntil([&] { return shownColour(row) == colourOfRow(row); }, 5000))
            << "row " << row << " shows " << std::hex << shownColour(row) << " for " << colourOfRow(row);
    }
}

TEST_F(RecentRecordingsListTest, TheContextualMenuFollowsTheClickedRecording)
{
    const auto usable = addRecording(QStringLiteral("usable.mp4"));
    RecentRecordingsController &view = list();
    // Outside any row: nothing clicked, nothing enabled, no sharing items.
    view.menuWillOpenForRow(-1);
    EXPECT_FALSE(view.clickedRecentRecording());
    EXPECT_EQ(countTagged(RecentRecordingsController::kTagShare), 0);
    for (const auto &[tag, enabled] : enabledByTag())
        EXPECT_FALSE(enabled) << tag;

    // Twice on a usable recording: one separator and one item per service.
    view.menuWillOpenForRow(0);
    view.menuWillOpenForRow(0);
    EXPECT_EQ(view.clickedRecentRecording(), usable);
    EXPECT_EQ(countTagged(RecentRecordingsController::kTagShare), 3);
    for (const auto &[tag, enabled] : enabledByTag())
        EXPECT_TRUE(enabled) << tag;

    // A missing movie: only locate (and what needs the preset).
    QFile::remove(usable->movieFile()->path());
    view.menuWillOpenForRow(0);
    EXPECT_EQ(countTagged(RecentRecordingsController::kTagShare), 0);
    const std::map<int, bool> missing = {{1000, false}, {1001, false}, {1002, true},
                                         {1003, true},  {1004, true},  {1005, false}};
    EXPECT_EQ(enabledByTag(), missing);

    // A recording without a preset: its preset items stay off.
    manager->addRecentRecording(std::make_shared<RecentRecording>());
    view.reloadData();
    view.menuWillOpenForRow(0);
    EXPECT_FALSE(view.validateMenuItem(item(RecentRecordingsController::kTagUseAsPreset)));
    EXPECT_FALSE(view.validateMenuItem(item(RecentRecordingsController::kTagNewRecording)));
    EXPECT_TRUE(view.validateMenuItem(item(RecentRecordingsController::kTagLocate)));
}

TEST_F(RecentRecordingsListTest, OpenRevealShareAndDragActOnTheMovie)
{
    const auto recording = addRecording(QStringLiteral("act.mp4"));
    const QString movie = recording->movieFile()->path();
    RecentRecordingsController &view = list();
    view.menuWillOpenForRow(0);
    item(RecentRecordingsController::kTagOpen)->trigger();
    item(RecentRecordingsController::kTagReveal)->trigger();
    const auto requests = opener->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, plat::RecordingOpener::Kind::OpenFile);
    EXPECT_EQ(requests[0].paths, QStringList {movie});
    EXPECT_EQ(requests[1].kind, plat::RecordingOpener::Kind::Reveal);
    EXPECT_EQ(requests[1].paths, QStringList {movie});

    QAction *gif = nullptr;
    for (QAction *action : view.contextualMenu()->actions())
        if (action->text() == QLatin1String("Animated GIF"))
            gif = action;
    ASSERT_TRUE(gif);
    gif->trigger();
    EXPECT_EQ(shared, QStringList {movie + QStringLiteral("|Animated GIF")});

    std::unique_ptr<QMimeData> dragged(view.writeRowsToPasteboard({0}));
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->urls(), QList<QUrl> {QUrl::fromLocalFile(movie)});
    QFile::remove(movie);
    EXPECT_FALSE(std::unique_ptr<QMimeData>(view.writeRowsToPasteboard({0}))) << "a missing movie is not dragged";

    // Nothing opens for a movie that is gone.
    opener->clear();
    view.menuWillOpenForRow(0);
    view.openRecentRecordings();
    view.showRecentRecordingInFinder();
    EXPECT_TRUE(opener->requests().empty());
}

TEST_F(RecentRecordingsListTest, LocateStartsAtTheMovieOrThePresetsFolderAndTakesTheChosenFile)
{
    const auto recording = addRecording(QStringLiteral("here.mp4"));
    const QString movie = recording->movieFile()->path();
    const QString other = listMovie(folder.path(), QStringLiteral("found.mov"));
    QList<RecentRecordingsController::OpenPanelRequest> asked;
    std::optional<QString> answer;
    RecentRecordingsController::setOpenPanelRunner([&](const RecentRecordingsController::OpenPanelRequest &request) {
        asked << request;
        return answer;
    });
    RecentRecordingsController &view = list();
    view.menuWillOpenForRow(0);
    view.findRecentRecordingFile(); // cancelled
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Find recording file"));
    EXPECT_EQ(asked[0].prompt, QStringLiteral("Select"));
    EXPECT_EQ(asked[0].allowedFileTypes, (QStringList {"mp4", "mov"}));
    EXPECT_EQ(asked[0].startPath, movie);
    EXPECT_EQ(recording->movieFile()->path(), movie);

    QFile::remove(movie);
    view.menuWillOpenForRow(0);
    answer = folder.filePath(QStringLiteral("no-such-file.mov"));
    view.findRecentRecordingFile();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(QDir(asked[1].startPath).canonicalPath(), QDir(folder.path()).canonicalPath())
        << "the preset's output folder";
    EXPECT_EQ(alerts.size(), 1) << "a file that cannot be bookmarked is reported";
    EXPECT_FALSE(recording->canBeUsed());

    answer = other;
    view.findRecentRecordingFile();
    EXPECT_TRUE(recording->canBeUsed());
    EXPECT_EQ(recording->name(), QStringLiteral("found"));
}

TEST_F(RecentRecordingsListTest, EditReEncodeAndUseAsPreset)
{
    const auto recording = addRecording(QStringLiteral("source.mp4"));
    RecentRecordingsController &view = list();
    RecentRecordingPtr opened;
    EditingWindowOpener::setOpener([&](const RecentRecordingPtr &r) { opened = r; });
    auto *cell = dynamic_cast<RecentRecordingsNormalTableCellView *>(
        view.recentRecordingsTableView()->cellWidget(0, 0));
    ASSERT_TRUE(cell);
    cell->editButton()->click();
    EXPECT_EQ(opened, recording);

    // Re-encoding a recording whose movie went away reports why.
    QFile::remove(recording->movieFile()->path());
    view.menuWillOpenForRow(0);
    view.reEncodeRecentRecording();
    EXPECT_EQ(presented, QStringList {QStringLiteral("There is no movie for this recording. Cannot encode. ")});
    EXPECT_EQ(manager->numberOfRecentRecordings(), 1);

    PresetManager &presets = PresetManager::sharedManager();
    const std::size_t before = presets.presets().size();
    view.useRecentRecordingAsPreset();
    ASSERT_EQ(presets.presets().size(), before + 1);
    ASSERT_TRUE(presets.selectedPreset());
    EXPECT_EQ(presets.selectedPreset()->name(), QStringLiteral("source"));
    EXPECT_NE(presets.selectedPreset(), recording->preset()) << "a copy";
}

TEST_F(RecentRecordingsListTest, DeletingARowKeepsTheMovieAndTheArchive)
{
    const auto first = addRecording(QStringLiteral("first.mp4"));
    const auto second = addRecording(QStringLiteral("second.mp4"));
    const QString movie = first->movieFile()->path();
    const QString archive = RecentRecording::archivePathForUUID(first->uuid());
    ASSERT_TRUE(QFileInfo::exists(archive));
    RecentRecordingsController &view = list();
    auto *cell = dynamic_cast<RecentRecordingsTableCellView *>(view.recentRecordingsTableView()->cellWidget(1, 0));
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->recentRecording(), first);
    cell->deleteButton()->click();
    ASSERT_TRUE(vktest::waitUntil([&] { return view.recentRecordingsTableView()->rowCount() == 1; }, 3000));
    EXPECT_EQ(manager->firstRecording(), second);
    EXPECT_TRUE(QFileInfo::exists(movie)) << "the movie stays";
    EXPECT_TRUE(QFileInfo::exists(archive)) << "the archive stays";

    view.clearMissingRecentRecordings();
    EXPECT_EQ(manager->numberOfRecentRecordings(), 1) << "nothing is missing";
    QFile::remove(second->movieFile()->path());
    view.clearMissingRecentRecordings();
    EXPECT_EQ(manager->numberOfRecentRecordings(), 0);
}

TEST_F(RecentRecordingsListTest, WithoutHooksTheRowsOfferTheSharingManagersServices)
{
    RecentRecordingsSharing::install({});
    addRecording(QStringLiteral("offered.mp4"));
    RecentRecordingsController &view = list();
    view.menuWillOpenForRow(0);
    QStringList titles;
    for (QAction *action : view.contextualMenu()->actions())
        if (MenuChecker::tagOfItem(action) == RecentRecordingsController::kTagShare && !action->isSeparator())
            titles << action->text();
    const QStringList own = {QStringLiteral("YouTube"), QStringLiteral("Animated GIF"), QStringLiteral("Animated PNG")};
    ASSERT_GE(titles.size(), own.size());
    EXPECT_EQ(titles.mid(titles.size() - own.size()).join('|').toStdString(), own.join('|').toStdString())
        << "the application's own services close the list";
}

TEST_F(RecentRecordingsListTest, AnEncodingRowShowsProgressIsNotDraggedAndIsOnlyDeletedWhenTheUserAgrees)
{
    // The encoder stands in for the scene renderer: it never ends by itself.
    class HeldEncoder : public RecentRecordingEncoder
    {
    public:
        void setPassthroughAudioFromURL(const QUrl &) override {}
        void encodeSceneTo(const QUrl &, const std::shared_ptr<ExportOption> &, ProgressHandler) override {}
        void cancelEncodingAndPublishing(CancelHandler handler) override { handler(false, 0.0); }
    };
    RecentRecording::setEncoderMaker([](const std::shared_ptr<Project> &, const plat::ScreenPtr &, plat::ErrorPtr *) {
        return std::make_shared<HeldEncoder>();
    });
    const auto source = addRecording(QStringLiteral("encoded.mp4"));
    RecentRecordingsController &view = list();
    bool started = false;
    view.menuWillOpenForRow(0);
    RecentRecordingsManager::encodeRecentRecordingAndCreateNewRR(
        source, [&](bool ok, const plat::ErrorPtr &) { started = ok; });
    ASSERT_TRUE(vktest::waitUntil([&] { return started; }, 20000));
    ASSERT_TRUE(vktest::waitUntil([&] { return view.recentRecordingsTableView()->rowCount() == 2; }, 5000));
    const auto encoding = manager->firstRecording();
    ASSERT_TRUE(encoding->isEncoding());
    EXPECT_EQ(view.identifierForRow(0), QStringLiteral("encodingRecording"));
    auto *cell = dynamic_cast<RecentRecordingsEncodingTableCellView *>(
        view.recentRecordingsTableView()->cellWidget(0, 0));
    ASSERT_TRUE(cell) << "the encoding row";
    EXPECT_TRUE(cell->progressView());
    EXPECT_FALSE(std::unique_ptr<QMimeData>(view.writeRowsToPasteboard({0}))) << "an encoding movie is not dragged";

    // "No": the encode goes on and the row stays.
    RecentRecording::setAlertRunnerForTesting(
        [](const QString &, const QString &, const QStringList &) { return 1001; });
    cell->deleteButton()->click();
    EXPECT_EQ(manager->numberOfRecentRecordings(), 2);
    EXPECT_TRUE(encoding->isEncoding());
    // "Yes": the encode is cancelled and the row goes; the source stays whole.
    RecentRecording::setAlertRunnerForTesting(
        [](const QString &, const QString &, const QStringList &) { return 1000; });
    cell->deleteButton()->click();
    ASSERT_TRUE(vktest::waitUntil([&] { return view.recentRecordingsTableView()->rowCount() == 1; }, 5000));
    EXPECT_FALSE(encoding->isEncoding());
    EXPECT_EQ(manager->firstRecording(), source);
    EXPECT_TRUE(source->canBeUsed());
    view.reloadData();
    EXPECT_TRUE(
        dynamic_cast<RecentRecordingsNormalTableCellView *>(view.recentRecordingsTableView()->cellWidget(0, 0)));
}
