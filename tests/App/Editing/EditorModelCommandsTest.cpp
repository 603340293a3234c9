// The editor's model commands on real recordings (movies made by ffmpeg,
// projects built and resolved as the editor gets them): cut, copy, paste and
// delete through the desktop clipboard with their undo and redo, a time span
// cut across tracks and its undo, and the project reset to the recorded movie.
#include "UI/Editing/EditorModelCommands.h"
#include "UI/Editing/SegmentPasteboard.h"

#include "Models/RecentRecording.h"
#include "Presets/Preset.h"
#include "tests/support/FFmpegCommand.h"
#include "tests/support/VkTest.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXShared/Source/Utils/ModalAlert.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Publication/ExportOption.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

namespace editcmds_test {

using SegmentList = GroupSegment::SegmentList;

plat::MediaTime seconds(double value) { return plat::MediaTime::makeWithSeconds(value, 600); }
plat::MediaTimeRange span(double from, double to)
{
    return plat::MediaTimeRange::makeFromTimeToTime(seconds(from), seconds(to));
}

// One line per member: class, uid, name, track and target range, sorted.
QStringList layoutOf(const GroupSegment &group)
{
    QStringList lines;
    for (const auto &segment : group.segments()) {
        const auto range = segment->targetTimeRange();
        lines << QStringLiteral("%1 %2 %3 z%4 %5-%6")
                     .arg(QString::fromLatin1(typeid(*segment).name()), segment->uid(), segment->name())
                     .arg(segment->zOrder())
                     .arg(range.start().seconds(), 0, 'f', 3)
                     .arg(range.end().seconds(), 0, 'f', 3);
    }
    lines.sort();
    return lines;
}

// What a second X client reads from the clipboard for the segments' type
// (the event loop runs meanwhile, so this process can hand the data out).
QByteArray clipboardBytesSeenByAnotherClient()
{
    QProcess peer;
    peer.start(QStringLiteral(VK_CLIPBOARD_PEER), {BasicSegment::kPasteboardTypeArrayOfSegments});
    EXPECT_TRUE(vktest::waitUntil([&] { return peer.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    return peer.readAllStandardOutput();
}

class EditorModelCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        m_folder =
            QDir(QDir::tempPath()).filePath(QStringLiteral("editcmds-%1").arg(QCoreApplication::applicationPid()));
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        m_movie = QDir(m_folder).filePath("source.mov");
        ffmpegcommand::madeOnceOrFail({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=20", "-f", "lavfi",
                                       "-i", "sine=frequency=440:duration=20", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                       "-c:a", "aac", "-shortest", m_movie});
        m_recording = openRecording(m_movie);
        ASSERT_TRUE(m_recording && m_recording->editingProject());
        m_commands = commandsFor(m_recording, m_messages, m_errors);
    }
    void TearDown() override
    {
        m_commands.reset();
        QDir(m_folder).removeRecursively();
    }

    static std::shared_ptr<RecentRecording> openRecording(const QString &movie)
    {
        auto preset = Preset::initWithName("Editing test");
        preset->setOutputVideoSize(kExportPreset640x480);
        auto recording = RecentRecording::projectWithPreset(preset, movie, QDateTime::currentDateTimeUtc());
        bool done = false, ok = false;
        recording->loadEditingProjectAndResolveAssets([&](bool success, const plat::ErrorPtr &, const QVariantMap &) {
            done = true;
            ok = success;
        });
        EXPECT_TRUE(vktest::waitUntil([&] { return done; }, 30000));
        EXPECT_TRUE(ok);
        return ok ? recording : nullptr;
    }

    std::shared_ptr<EditorModelCommands> commandsFor(const std::shared_ptr<RecentRecording> &recording,
                                                     QStringList &messages, QStringList &errors)
    {
        EditorModelCommands::Host host;
        host.project = [recording] { return recording->editingProject(); };
        host.recentRecording = [recording] { return recording; };
        host.setFeedbackMessage = [&messages](const QString &message, double) { messages << message; };
        host.presentError = [&errors](const plat::ErrorPtr &error) {
            errors << (error ? error->localizedDescription() : QStringLiteral("(none)"));
        };
        host.beginCutAnimation = [this](const SegmentList &segments, const plat::MediaTimeRange &) {
            m_animated.insert(m_animated.end(), segments.begin(), segments.end());
            return 1.2f;
        };
        host.runAlert = [this](ModalAlert &alert) {
            m_alertTexts << alert.messageText() << alert.informativeTextPlain();
            return m_alertAnswer;
        };
        return EditorModelCommands::create(host);
    }

    std::shared_ptr<Project> project() const { return m_recording->editingProject(); }
    plat::UndoManager &undo() const { return *project()->undoManager(); }
    GroupSegment::SegmentPtr mainSegment() const
    {
        return project()->lookupSegmentWithName(kKelvaneSegmentMainProjectSegment);
    }

    GroupSegment::SegmentPtr addShape(int kind, double at)
    {
        plat::ErrorPtr error;
        auto segment = project()->createSegmentWithDefaultDurationOfType(kind, seconds(at), &error);
        EXPECT_TRUE(segment) << (error ? error->localizedDescription().toStdString() : std::string());
        return segment;
    }
    void select(const SegmentList &segments)
    {
        project()->unselectAllSegments();
        project()->selectSegments(segments);
    }
    // Lets the undo manager close the group a registration opened.
    static void settle() { vktest::spinEventLoop(20); }

    QString m_folder;
    QString m_movie;
    std::shared_ptr<RecentRecording> m_recording;
    std::shared_ptr<EditorModelCommands> m_commands;
    QStringList m_messages;
    QStringList m_errors;
    QStringList m_alertTexts;
    int m_alertAnswer = ModalAlert::kFirstButtonReturn;
    SegmentList m_animated;
};

// --- Cut, copy, paste and delete -------------------------------------------------------------

TEST_F(EditorModelCommandsTest, CopyAndPasteOfSeveralKindsThroughTheClipboardLandAtThePlayheadWithUndoAndRedo)
{
    const auto rect = addShape(2, 3.0);
    const auto text = addShape(5, 5.0);
    ASSERT_TRUE(rect && text);
    std::dynamic_pointer_cast<TextSegment>(text)->setText(QStringLiteral("Copied words"));
    undo().removeAllActions();
    select({mainSegment(), rect, text});

    m_commands->copy();
    EXPECT_EQ(m_messages.value(0), "2 object(s) copied");
    EXPECT_FALSE(mainSegment()->selected()) << "the main segment leaves the selection";
    EXPECT_TRUE(QGuiApplication::clipboard()->ownsClipboard()) << "the X clipboard selection is ours";
    const SegmentList seen = SegmentPasteboard::segmentsFromArchive(clipboardBytesSeenByAnotherClient());
    ASSERT_EQ(seen.size(), 2u) << "another X client reads both segments";
    EXPECT_TRUE(std::dynamic_pointer_cast<TextSegment>(seen[0]) || std::dynamic_pointer_cast<TextSegment>(seen[1]));
    EXPECT_TRUE(EditorModelCommands::isSomethingOnPasteboard());
    EXPECT_FALSE(undo().canUndo()) << "a copy is no step";

    const QStringList before = layoutOf(*project());
    project()->uiState()->setPlayheadPosition(seconds(10.0));
    m_commands->paste();
    settle();
    EXPECT_EQ(m_messages.value(1), "2 object(s) pasted");
    const auto selected = project()->selectedSegments();
    ASSERT_EQ(selected.size(), 2u);
    std::shared_ptr<ShapeSegment> pastedRect;
    std::shared_ptr<TextSegment> pastedText;
    for (const auto &segment : selected) {
        EXPECT_NE(segment->uid(), rect->uid());
        EXPECT_NE(segment->uid(), text->uid());
        if (auto asText = std::dynamic_pointer_cast<TextSegment>(segment))
            pastedText = asText;
        else
            pastedRect = std::dynamic_pointer_cast<ShapeSegment>(segment);
    }
    ASSERT_TRUE(pastedRect && pastedText);
    EXPECT_EQ(pastedRect->shapeType(), 2);
    EXPECT_EQ(pastedText->text(), "Copied words");
    EXPECT_DOUBLE_EQ(pastedRect->targetTimeRange().start().seconds(), 10.0);
    EXPECT_DOUBLE_EQ(pastedText->targetTimeRange().start().seconds(), 12.0);
    EXPECT_DOUBLE_EQ(pastedText->targetTimeRange().duration().seconds(), 4.0);
    EXPECT_EQ(undo().undoActionName(), "Paste");
    const QStringList afterPaste = layoutOf(*project());

    undo().undo();
    settle();
    EXPECT_EQ(layoutOf(*project()), before);
    EXPECT_EQ(m_messages.last(), "2 object(s) deleted");
    EXPECT_TRUE(rect->selected() && text->selected()) << "the selection before the paste comes back";
    EXPECT_FALSE(mainSegment()->selected());

    undo().redo();
    settle();
    EXPECT_EQ(layoutOf(*project()), afterPaste);
    undo().undo();
    settle();
    EXPECT_EQ(layoutOf(*project()), before);
}

TEST_F(EditorModelCommandsTest, CutPutsTheVisibleUnlockedSegmentsOnTheClipboardAndUndoRestoresThemAndTheZoom)
{
    const auto line = addShape(0, 1.0);
    const auto oval = addShape(3, 2.0);
    const auto locked = addShape(1, 6.0);
    ASSERT_TRUE(line && oval && locked);
    locked->setLocked(true);
    undo().removeAllActions();
    const QStringList before = layoutOf(*project());
    const auto state = project()->uiState();
    state->setUiZoomLevel(0.4);
    const double zoomBefore = state->uiZoomLevel();
    select({line, oval, locked});

    m_commands->cut();
    settle();
    EXPECT_EQ(m_messages.value(0), "2 object(s) cut");
    EXPECT_FALSE(project()->groupOwnsSegment(line));
    EXPECT_FALSE(project()->groupOwnsSegment(oval));
    EXPECT_TRUE(project()->groupOwnsSegment(locked));
    EXPECT_EQ(m_animated.size(), 2u) << "the cut animation gets the removed segments";
    EXPECT_EQ(undo().undoActionName(), "Cut");
    ASSERT_EQ(SegmentPasteboard::readSegments().size(), 2u);

    state->setUiZoomLevel(0.9);
    undo().undo();
    settle();
    EXPECT_EQ(layoutOf(*project()), before);
    EXPECT_EQ(m_messages.last(), "2 object(s) restored");
    EXPECT_NEAR(state->uiZoomLevel(), zoomBefore, 1e-9);

    SegmentPasteboard::writeSegments({});
    undo().redo();
    settle();
    EXPECT_FALSE(project()->groupOwnsSegment(line));
    EXPECT_EQ(SegmentPasteboard::readSegments().size(), 2u) << "a redone cut fills the clipboard again";
    undo().undo();
    settle();
    EXPECT_EQ(layoutOf(*project()), before);
}

TEST_F(EditorModelCommandsTest, DeleteRefusesTheMainSegmentAndUndoesExactly)
{
    const auto first = addShape(2, 1.0);
    const auto second = addShape(5, 8.0);
    ASSERT_TRUE(first && second);
    undo().removeAllActions();
    const QStringList before = layoutOf(*project());

    // The main segment among them: the application presents the refusal, nothing goes.
    select({first, mainSegment(), second});
    m_commands->deleteSelection();
    settle();
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(m_errors.value(0), "You cannot delete the main video from the project, that'd mean the project no "
                                 "longer has its main content.");
    EXPECT_EQ(layoutOf(*project()), before);
    EXPECT_FALSE(undo().canUndo());

    select({first, second});
    m_commands->deleteSelection();
    settle();
    EXPECT_EQ(m_messages.last(), "2 object(s) deleted");
    EXPECT_EQ(project()->numSegments(), 1u);
    EXPECT_EQ(undo().undoActionName(), "Delete");
    undo().undo();
    settle();
    EXPECT_EQ(layoutOf(*project()), before);
    EXPECT_TRUE(project()->selectedSegments().empty()) << "undo unselects";
    undo().redo();
    settle();
    EXPECT_EQ(project()->numSegments(), 1u);

    // Every segment locked: nothing removed, no step, 0 reported.
    undo().undo();
    settle();
    undo().removeAllActions();
    first->setLocked(true);
    select({first});
    m_commands->deleteSelection();
    settle();
    EXPECT_EQ(m_messages.last(), "0 object(s) deleted");
    EXPECT_TRUE(project()->groupOwnsSegment(first));
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(EditorModelCommandsTest, CopyOfTheMainSegmentAloneKeepsTheClipboard)
{
    const auto shape = addShape(2, 1.0);
    select({shape});
    m_commands->copy();
    const QByteArray held = QGuiApplication::clipboard()->mimeData()->data(
        BasicSegment::kPasteboardTypeArrayOfSegments);
    ASSERT_FALSE(held.isEmpty());
    select({mainSegment()});
    m_commands->copy();
    EXPECT_EQ(m_messages.last(), "Can't copy the main screencast");
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(BasicSegment::kPasteboardTypeArrayOfSegments), held);
    project()->unselectAllSegments();
    const int shown = m_messages.size();
    m_commands->copy();
    EXPECT_EQ(m_messages.size(), shown) << "nothing selected: no message";
}

TEST_F(EditorModelCommandsTest, PasteRefusesClipboardContentsThatAreNotSegments)
{
    struct Case
    {
        const char *what;
        QByteArray data;
    };
    const Case cases[] = {
        {"not an archive", QByteArray("plain words")},
        {"a list of texts", plat::KeyedArchiver::archivedDataWithRootValue(QVariantList {QStringLiteral("x")})},
        {"a list of bad archives", plat::KeyedArchiver::archivedDataWithRootValue(QVariantList {QByteArray("junk")})},
        {"a preset", plat::KeyedArchiver::archivedDataWithRootValue(
                         QVariantList {plat::KeyedArchiver::archivedDataWithRootObject(Preset::initWithName("x"))})},
    };
    const QStringList before = layoutOf(*project());
    for (const Case &c : cases) {
        auto *data = new QMimeData;
        data->setData(BasicSegment::kPasteboardTypeArrayOfSegments, c.data);
        QGuiApplication::clipboard()->setMimeData(data);
        bool called = false, success = true;
        plat::ErrorPtr error;
        m_commands->performPasteWithHandler([&](const SegmentList &segments, bool ok, const plat::ErrorPtr &e) {
            called = true;
            success = ok;
            error = e;
            EXPECT_TRUE(segments.empty()) << c.what;
        });
        EXPECT_TRUE(called) << c.what;
        EXPECT_FALSE(success) << c.what;
        EXPECT_EQ(error ? error->localizedDescription() : QString(),
                  "Pasteboard said we could read segments, but none were found to paste")
            << c.what;
    }
    // Through the menu command the failure is presented under the paste message.
    m_commands->paste();
    EXPECT_TRUE(vktest::waitUntil([&] { return !m_errors.isEmpty(); }, 2000));
    EXPECT_EQ(m_errors.value(0), "Unable to paste the segments, did you delete/remove any media?");
    EXPECT_EQ(layoutOf(*project()), before);

    QGuiApplication::clipboard()->clear();
    bool emptyOk = false;
    m_commands->performPasteWithHandler(
        [&](const SegmentList &segments, bool ok, const plat::ErrorPtr &) { emptyOk = ok && segments.empty(); });
    EXPECT_TRUE(emptyOk) << "an empty clipboard pastes nothing, successfully";
    EXPECT_THROW(m_commands->performPasteWithHandler({}), plat::Exception);
}

TEST_F(EditorModelCommandsTest, SegmentsPasteIntoAnotherRecordingsProject)
{
    const auto arrow = addShape(1, 4.0);
    select({arrow});
    m_commands->copy();

    const QString otherMovie = QDir(m_folder).filePath("other.mov");
    ffmpegcommand::runOrFail({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=6", "-c:v", "libx264",
                              "-pix_fmt", "yuv420p", otherMovie});
    const auto other = openRecording(otherMovie);
    ASSERT_TRUE(other);
    QStringList messages, errors;
    const auto otherCommands = commandsFor(other, messages, errors);
    other->editingProject()->uiState()->setPlayheadPosition(seconds(1.0));
    otherCommands->paste();
    settle();
    EXPECT_EQ(messages.value(0), "1 object(s) pasted");
    EXPECT_EQ(other->editingProject()->numSegments(), 2u);
    EXPECT_TRUE(errors.isEmpty());
}

// --- A time span cut from the project ----------------------------------------------------------

TEST_F(EditorModelCommandsTest, ARangeCutAcrossTracksMovesThePlayheadAndUndoesAndRedoesExactly)
{
    struct Case
    {
        double playhead;
        double expected;
    };
    const Case cases[] = {{3.0, 2.0}, {10.0, 8.0}, {1.0, 1.0}};
    for (const Case &c : cases) {
        SetUp();
        const auto across = addShape(2, 1.0); // 1-5 s, cut in two
        const auto after = addShape(3, 6.0); // 6-10 s, moves to 4-8 s
        ASSERT_TRUE(across && after);
        undo().removeAllActions();
        const QStringList before = layoutOf(*project());
        const double duration = project()->targetTimeRangeOfGroup().duration().seconds();
        project()->uiState()->setPlayheadPosition(seconds(c.playhead));

        bool handlerCalled = false;
        const auto handler = [&handlerCalled](GroupSegment::UndoSnapshot &) { handlerCalled = true; };
        EXPECT_TRUE(m_commands->cutFromProject(span(2.0, 4.0), handler, "Ripple Delete Range"));
        EXPECT_TRUE(handlerCalled);
        EXPECT_FLOAT_EQ(m_commands->rippleDelay(), 0.6f);
        EXPECT_DOUBLE_EQ(after->targetTimeRange().start().seconds(), 6.0) << "the gap stays open during the animation";
        ASSERT_TRUE(vktest::waitUntil([&] { return after->targetTimeRange().start().seconds() < 5.0; }, 3000));
        settle();
        EXPECT_NEAR(after->targetTimeRange().start().seconds(), 4.0, 1e-3);
        EXPECT_NEAR(project()->targetTimeRangeOfGroup().duration().seconds(), duration - 2.0, 1e-3);
        EXPECT_NEAR(project()->uiState()->playheadPosition().seconds(), c.expected, 1e-3) << c.playhead;
        EXPECT_EQ(undo().undoActionName(), "Ripple Delete Range");
        const QStringList cut = layoutOf(*project());

        handlerCalled = false;
        undo().undo();
        settle();
        EXPECT_EQ(layoutOf(*project()), before) << "split pieces and moved segments come back";
        EXPECT_TRUE(handlerCalled) << "the caller's handler comes back with the snapshot";
        undo().redo();
        vktest::spinEventLoop(1000);
        QStringList recut = layoutOf(*project());
        EXPECT_EQ(recut.size(), cut.size());
        undo().undo();
        settle();
        EXPECT_EQ(layoutOf(*project()), before);
        TearDown();
    }
}

// A cut that meets only segments whose pieces differ in their ranges alone
// (the recording moved out of its way) is undone as a command: the same
// pieces and places come back, and the visualised range with them.
TEST_F(EditorModelCommandsTest, ARangeCutOfShapesAloneIsUndoneAndRedoneAsACommand)
{
    const auto main = mainSegment();
    ASSERT_TRUE(main);
    ASSERT_TRUE(main->setTargetTimeRange(plat::MediaTimeRange(seconds(20.0), main->targetTimeRange().duration())));
    const auto across = addShape(2, 1.0); // 1-5 s, cut in two
    const auto after = addShape(3, 6.0); // 6-10 s, moves to 4-8 s
    ASSERT_TRUE(across && after);
    ASSERT_TRUE(project()->canCutWithoutSnapshot(span(2.0, 4.0)));
    undo().removeAllActions();
    const QStringList before = layoutOf(*project());

    bool handlerCalled = false;
    const auto handler = [&handlerCalled](GroupSegment::UndoSnapshot &) { handlerCalled = true; };
    EXPECT_TRUE(m_commands->cutFromProject(span(2.0, 4.0), handler, "Ripple Delete Range"));
    ASSERT_TRUE(vktest::waitUntil([&] { return after->targetTimeRange().start().seconds() < 5.0; }, 3000));
    settle();
    EXPECT_NEAR(after->targetTimeRange().start().seconds(), 4.0, 1e-3);
    EXPECT_NEAR(main->targetTimeRange().start().seconds(), 18.0, 1e-3);
    const QStringList cut = layoutOf(*project());

    handlerCalled = false;
    undo().undo();
    settle();
    EXPECT_EQ(layoutOf(*project()), before) << "split pieces and moved segments come back";
    EXPECT_TRUE(handlerCalled);
    EXPECT_EQ(project()->findSegmentWithUID(after->uid()), after) << "the same objects, not copies";
    undo().redo();
    ASSERT_TRUE(vktest::waitUntil([&] { return after->targetTimeRange().start().seconds() < 5.0; }, 3000));
    settle();
    EXPECT_EQ(layoutOf(*project()).size(), cut.size());
    undo().undo();
    settle();
    EXPECT_EQ(layoutOf(*project()), before);
}

TEST_F(EditorModelCommandsTest, AnEmptyOrInvalidRangeCutsNothing)
{
    const QStringList before = layoutOf(*project());
    undo().removeAllActions();
    for (const auto &range : {span(3.0, 3.0), plat::MediaTimeRange::invalid()}) {
        m_messages.clear();
        EXPECT_TRUE(m_commands->cutFromProject(range, {}, "Trim"));
        EXPECT_EQ(m_messages.value(0), "Delete not performed (empty selection)");
    }
    settle();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(layoutOf(*project()), before);
}

// --- The project rebuilt from the movie ------------------------------------------------------------

TEST_F(EditorModelCommandsTest, ResetAsksThenRebuildsTheProjectFromTheMovieWithUndo)
{
    addShape(2, 1.0);
    addShape(5, 3.0);
    mainSegment()->setTargetTimeRange(span(2.0, 12.0));
    undo().removeAllActions();
    const QStringList before = layoutOf(*project());

    m_alertAnswer = ModalAlert::kSecondButtonReturn;
    m_commands->resetToOriginalMedia();
    EXPECT_EQ(m_alertTexts.value(0), "Reset project to original media");
    EXPECT_EQ(m_alertTexts.value(1), "This will reset the project to it's original media, removing all other "
                                     "segments in the project. Are you sure?");
    EXPECT_EQ(layoutOf(*project()), before) << "Cancel changes nothing";
    EXPECT_FALSE(undo().canUndo());

    m_alertAnswer = ModalAlert::kFirstButtonReturn;
    m_commands->resetToOriginalMedia();
    settle();
    ASSERT_EQ(project()->numSegments(), 1u);
    const auto main = mainSegment();
    ASSERT_TRUE(main);
    EXPECT_DOUBLE_EQ(main->targetTimeRange().start().seconds(), 0.0);
    EXPECT_NEAR(main->targetTimeRange().duration().seconds(), 20.0, 0.1);
    EXPECT_EQ(undo().undoActionName(), "Reset Project Media");
    EXPECT_TRUE(m_errors.isEmpty());

    undo().undo();
    settle();
    EXPECT_EQ(layoutOf(*project()), before);
    EXPECT_EQ(undo().redoActionName(), "Reset Project Media");
    undo().redo();
    settle();
    EXPECT_EQ(project()->numSegments(), 1u);
    undo().undo();
    settle();
    EXPECT_EQ(layoutOf(*project()), before);
}

TEST_F(EditorModelCommandsTest, ResetWithTheMovieGoneLeavesAnEmptyProjectThatUndoRestores)
{
    addShape(2, 1.0);
    undo().removeAllActions();
    const QStringList before = layoutOf(*project());
    m_recording->setMovieFile(BookmarkablePath::bookmarkablePathFromString(QDir(m_folder).filePath("gone.mov")));
    m_commands->resetProjectMedia();
    settle();
    EXPECT_EQ(m_errors.size(), 1);
    EXPECT_EQ(project()->numSegments(), 0u);
    undo().undo();
    settle();
    EXPECT_EQ(layoutOf(*project()), before);
}

} // namespace editcmds_test
