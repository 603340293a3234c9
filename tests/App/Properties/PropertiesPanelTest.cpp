// The properties panel over real selections: which sections a selection
// gets (by exact class, in the fixed order), the double click that opens the
// panel once something selectable is selected, the contextual menu after a
// right click, the shared font panel's changes as one undo step, the panel's
// window and its undo manager, and the values shown for a movie recorded by
// ffmpeg and loaded as a project.
#include "UI/Properties/PropertiesPanelCommon.h"
#include "UI/Properties/YosemitePropertiesPanelWindow.h"

#include "Models/RecentRecording.h"
#include "Presets/Preset.h"

#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/Properties2/GeometrySectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/LegacyAudio/LegacyAudioLevelSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomNSTextField.h"
#include "QLXShared/Source/Fonts/SharedFontPanel.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "Platform/Foundation/Demangle.h"
#include "Platform/Bundle/Bundle.h"

#include "tests/support/FFmpegCommand.h"
#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <functional>

namespace {

class PanelSource : public PropertiesPanelDatasource
{
public:
    std::vector<std::shared_ptr<BasicSegment>> selectedObjectsForPropertiesPanel() override
    {
        return Project::filterOutSegmentsThatAreNeverShowInProperties(project->selectedSegments());
    }
    std::shared_ptr<plat::UndoManager> specificUndoManager() override { return undo; }
    QMenu *customRightClickContextMenu() override { return withMenu ? &menu : nullptr; }
    bool shouldShowTextFieldForTextSegments() override { return false; }
    bool showOpacityEditor() override { return opacityEditor; }

    std::shared_ptr<Project> project = Project::project();
    std::shared_ptr<QLXUndoManager> undo = std::make_shared<QLXUndoManager>();
    QMenu menu;
    bool withMenu = true;
    bool opacityEditor = false;
};

class PropertiesPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        // As the application runs.
        Project::setSupportsTransitions(false);
        source->project->setUndoManager(source->undo);
        panel = PropertiesPanelCommon::create();
        panel->setDatasource(source);
    }
    void TearDown() override
    {
        Project::setSupportsTransitions(false);
        if (panel)
            panel->closePropertiesPanel();
    }
    template <class T> std::shared_ptr<T> added()
    {
        auto segment = BasicSegment::segmentWithTimeRange<T>(
            plat::MediaTimeRange(plat::MediaTime::make(0, 1), plat::MediaTime::make(4, 1)));
        segment->setZOrderWithoutNotification(++zOrder);
        EXPECT_TRUE(source->project->addSegment(segment));
        return segment;
    }
    void select(const std::vector<std::shared_ptr<BasicSegment>> &segments)
    {
        source->project->unselectAllSegments();
        source->project->selectSegments(segments);
        panel->updatePropertiesWindowWithSelectedObjects();
    }
    QString activeClasses()
    {
        QStringList names;
        for (const QString &name : panel->activeSectionClassNames(*panel->propertiesViewController()))
            names << name;
        return names.join(' ');
    }

    std::shared_ptr<PanelSource> source = std::make_shared<PanelSource>();
    std::shared_ptr<PropertiesPanelCommon> panel;
    int zOrder = 0;
};

} // namespace

TEST_F(PropertiesPanelTest, TheInspectorSectionsInTheirFixedOrder)
{
    EXPECT_EQ(PropertiesPanelCommon::sectionClassNamesToAdd().size(), 11);
    Project::setSupportsTransitions(false);
    EXPECT_EQ(PropertiesPanelCommon::sectionClassNamesToAdd().at(9).toStdString(),
              "LegacyAudioLevelSectionViewController");
    Project::setSupportsTransitions(true);
    EXPECT_EQ(PropertiesPanelCommon::sectionClassNamesToAdd().at(9).toStdString(), "AudioLevelSectionViewController");
}

TEST_F(PropertiesPanelTest, SectionsFollowTheExactClassesOfTheSelection)
{
    const auto shape = added<ShapeSegment>();
    const auto text = added<TextSegment>();
    const auto keys = added<KeypressSegment>();
    struct Case
    {
        const char *what;
        std::vector<std::shared_ptr<BasicSegment>> selection;
        bool transitions;
        bool opacityEditor;
        QStringList classes;
    };
    const QStringList visualTail = {"BorderSectionViewController", "ShadowSectionViewController",
                                    "ReflectionSectionViewController"};
    const Case cases[] = {
        {"a shape",
         {shape},
         false,
         false,
         {"GeometrySectionViewController", "BackgroundSectionViewController", "BorderSectionViewController",
          "ShapesSectionViewController", "ShadowSectionViewController", "ReflectionSectionViewController"}},
        {"a text (not a shape by exact class)",
         {text},
         false,
         false,
         {"GeometrySectionViewController", "TextSectionViewController", "BackgroundSectionViewController",
          "BorderSectionViewController", "ShadowSectionViewController", "ReflectionSectionViewController"}},
        {"key presses",
         {keys},
         false,
         false,
         {"GeometrySectionViewController", "TextSectionViewController", "KeypressSectionViewController",
          "BackgroundSectionViewController", "BorderSectionViewController", "ShadowSectionViewController",
          "ReflectionSectionViewController"}},
        {"a shape, opacity editor, no transitions",
         {shape},
         false,
         true,
         {"GeometrySectionViewController", "BackgroundSectionViewController", "BorderSectionViewController",
          "ShapesSectionViewController", "ShadowSectionViewController", "ReflectionSectionViewController",
          "OpacitySectionViewController"}},
        {"a shape, opacity editor, transitions",
         {shape},
         true,
         true,
         {"GeometrySectionViewController", "BackgroundSectionViewController", "BorderSectionViewController",
          "ShapesSectionViewController", "ShadowSectionViewController", "ReflectionSectionViewController"}},
        {"nothing", {}, false, true, {}},
    };
    for (const Case &c : cases) {
        Project::setSupportsTransitions(c.transitions);
        source->opacityEditor = c.opacityEditor;
        select(c.selection);
        EXPECT_EQ(activeClasses().toStdString(), c.classes.join(' ').toStdString()) << c.what;
        // Every section exists: the active ones are those classes, in order.
        QStringList activeNames;
        for (const auto &section : panel->activeSectionsForSelection(*panel->propertiesViewController()))
            activeNames << plat::demangledName(typeid(*section));
        EXPECT_EQ(activeNames.join(' ').toStdString(), c.classes.join(' ').toStdString()) << c.what;
    }
}

TEST_F(PropertiesPanelTest, ADoubleClickOpensThePanelOnceSomethingSelectableIsSelected)
{
    const auto shape = added<ShapeSegment>();
    const auto locked = added<ShapeSegment>();
    locked->setSelectable(false);
    EXPECT_FALSE(panel->mouseDownFromOSGView(1));
    EXPECT_FALSE(panel->mouseDownFromOSGView(3)) << "a triple click is not consumed";
    EXPECT_FALSE(panel->showPropertiesAfterSelectionChanges());

    // On an empty area: consumed, armed, but nothing to show yet.
    EXPECT_TRUE(panel->mouseDownFromOSGView(2));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(panel->showPropertiesAfterSelectionChanges());
    EXPECT_TRUE(panel->propertiesViewController()->selectedTextFieldAndContentsWhenShowingPanel());
    panel->possiblyShowPropertiesPanelOrContextMenu();
    EXPECT_FALSE(panel->isVisible()) << "still nothing selectable selected";

    // The next selection with a selectable object opens it.
    source->project->selectSegments({shape});
    panel->possiblyShowPropertiesPanelOrContextMenu();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->showPropertiesAfterSelectionChanges());
    EXPECT_EQ(panel->propertiesViewController()->getSelectedObjects().size(), 1u);
}

TEST_F(PropertiesPanelTest, TogglingShowsTheSameWindowWithTheProjectsUndoManager)
{
    ASSERT_FALSE(panel->isVisible());
    panel->closePropertiesPanel(); // never shown: nothing happens
    panel->togglePropertiesPanel();
    ASSERT_TRUE(panel->isVisible());
    YosemitePropertiesPanelWindow *window = panel->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->projectUndoManager(), source->undo);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Properties - ") + plat::Bundle::main().executableName());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "it floats";
    panel->togglePropertiesPanel();
    EXPECT_FALSE(panel->isVisible());
    panel->togglePropertiesPanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->window(), window) << "closing hides the window; the same one comes back";

    // Undo in the panel acts on the project.
    const auto shape = added<ShapeSegment>();
    source->project->translateSegments({shape}, QLXVector3(5, 0, 0), QStringLiteral("Move"));
    ASSERT_TRUE(source->undo->canUndo());
    window->undoManager()->undo();
    EXPECT_DOUBLE_EQ(shape->translation()->x(), 0.0);
}

TEST_F(PropertiesPanelTest, ARightClickOffersTheOwnersMenuAfterTheSelectionFollowed)
{
    panel->rightMouseDown(QPoint(120, 90));
    EXPECT_TRUE(panel->showContextMenuAfterSelectionChanges());
    panel->possiblyShowPropertiesPanelOrContextMenu();
    EXPECT_FALSE(panel->showContextMenuAfterSelectionChanges()) << "cleared before the queued task runs";
    EXPECT_FALSE(source->menu.isVisible());
    ASSERT_TRUE(vktest::waitUntil([&] { return source->menu.isVisible(); }, 3000));
    EXPECT_EQ(panel->savedMouseLocation(), QPoint(120, 90));
    source->menu.close();

    source->withMenu = false;
    panel->rightMouseDown(QPoint(10, 10));
    panel->possiblyShowPropertiesPanelOrContextMenu();
    EXPECT_FALSE(panel->showContextMenuAfterSelectionChanges());
    vktest::spinEventLoop(100);
    EXPECT_FALSE(source->menu.isVisible());
}

TEST_F(PropertiesPanelTest, AFontChangeGivesEveryTextTheSameFontAsOneUndoStep)
{
    const auto first = added<TextSegment>();
    const auto second = added<KeypressSegment>();
    QFont a(QStringLiteral("DejaVu Sans"), 20);
    QFont b(QStringLiteral("DejaVu Serif"), 30);
    first->setFont(a);
    second->setFont(b);
    select({first});
    EXPECT_EQ(panel->validModesForFontPanel(), PropertiesPanelCommon::kFontModesAll);
    select({first, second});
    EXPECT_EQ(panel->validModesForFontPanel(), PropertiesPanelCommon::kFontModesWithoutSize)
        << "key presses take no size from the panel";

    SharedFontPanel *fonts = SharedFontPanel::sharedFontPanel();
    fonts->setPanelFont(a, true);
    QFont chosen(QStringLiteral("DejaVu Sans Mono"), 20);
    fonts->fontChooser()->setCurrentFont(chosen);
    const QFont converted = fonts->panelConvertFont(a);
    ASSERT_EQ(converted.family(), QStringLiteral("DejaVu Sans Mono")) << "the chooser's change is the user's";
    source->undo->removeAllActions();
    panel->changeFont(*fonts);
    EXPECT_EQ(first->font().family(), converted.family());
    EXPECT_EQ(second->font().family(), converted.family());
    ASSERT_TRUE(source->undo->canUndo());
    source->undo->undo();
    EXPECT_EQ(first->font().family(), a.family());
    EXPECT_EQ(second->font().family(), b.family());
    EXPECT_FALSE(source->undo->canUndo()) << "one step";

    // No text among the selection: nothing changes, no step.
    const auto shape = added<ShapeSegment>();
    select({shape});
    panel->changeFont(*fonts);
    EXPECT_FALSE(source->undo->canUndo());
}

// A panel made on first use: nothing is built until something needs it, and
// then it shows what the last selection handed over before was, as a panel
// made at once does.
TEST_F(PropertiesPanelTest, APanelMadeOnFirstUseShowsTheSelectionHandedOverBeforeIt)
{
    const auto shape = added<ShapeSegment>();
    const auto text = added<TextSegment>();
    struct Case
    {
        const char *firstUse;
        bool selectNothingLast;
        std::function<void(PropertiesPanelCommon &)> use;
    };
    const Case cases[] = {
        {"opening", false, [](PropertiesPanelCommon &p) { p.togglePropertiesPanel(); }},
        {"a double click", false, [](PropertiesPanelCommon &p) { p.mouseDownFromOSGView(2); }},
        {"the inspector asked for", false, [](PropertiesPanelCommon &p) { p.propertiesViewController(); }},
        {"the window asked for", true, [](PropertiesPanelCommon &p) { p.window(); }},
        {"a font change", false, [](PropertiesPanelCommon &p) { p.changeFont(*SharedFontPanel::sharedFontPanel()); }},
        {"made by its owner", true, [](PropertiesPanelCommon &p) { p.setUpIfNeeded(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firstUse);
        const auto later = PropertiesPanelCommon::create(PropertiesPanelCommon::SetUp::OnFirstUse);
        later->setDatasource(source);
        const auto now = PropertiesPanelCommon::create();
        now->setDatasource(source);
        EXPECT_FALSE(later->isSetUp());
        EXPECT_TRUE(now->isSetUp());
        EXPECT_FALSE(later->isVisible());
        later->closePropertiesPanel(); // nothing to close

        source->project->unselectAllSegments();
        source->project->selectSegments({shape, text});
        for (const auto &panelOf : {later, now}) {
            panelOf->updatePropertiesWindowWithSelectedObjects();
            if (c.selectNothingLast)
                panelOf->selectNothing();
        }
        EXPECT_FALSE(later->isSetUp()) << "a selection alone builds nothing";

        c.use(*later);
        ASSERT_TRUE(later->isSetUp());
        const std::size_t expected = c.selectNothingLast ? 0u : 2u;
        EXPECT_EQ(now->propertiesViewController()->getSelectedObjects().size(), expected);
        EXPECT_EQ(later->propertiesViewController()->getSelectedObjects().size(), expected);
        EXPECT_EQ(later->propertiesViewController()->getSelectedObjects(),
                  now->propertiesViewController()->getSelectedObjects());
        later->closePropertiesPanel();
    }
}

TEST_F(PropertiesPanelTest, AMoviesSegmentShowsItsSectionsAndPosition)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("panel.mov"));
    ffmpegcommand::runOrFail({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
                              "sine=frequency=440:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                              "-shortest", movie});
    auto preset = Preset::initWithName(QStringLiteral("Panel"));
    auto recording = RecentRecording::projectWithPreset(preset, movie, QDateTime::currentDateTimeUtc());
    bool loaded = false;
    bool ok = false;
    recording->loadEditingProjectAndResolveAssets([&](bool success, const plat::ErrorPtr &, const QVariantMap &) {
        ok = success;
        loaded = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return loaded; }, 30000));
    ASSERT_TRUE(ok);
    source->project = recording->editingProject();
    source->undo = std::dynamic_pointer_cast<QLXUndoManager>(source->project->undoManager());
    ASSERT_FALSE(source->project->segments().empty());
    const auto segment = source->project->segments().front();
    segment->setTranslation(std::make_shared<QLXVector3>(12, 34, 0));
    select({segment});

    const QStringList classes = activeClasses().split(' ');
    EXPECT_TRUE(classes.contains(QStringLiteral("GeometrySectionViewController")));
    const QString audioLevel = Project::supportsTransitions() ? QStringLiteral("AudioLevelSectionViewController")
                                                              : QStringLiteral("LegacyAudioLevelSectionViewController");
    EXPECT_TRUE(classes.contains(audioLevel)) << "the movie has sound: " << classes.join(' ').toStdString();
    EXPECT_FALSE(classes.contains(QStringLiteral("ShapesSectionViewController")));

    panel->openPropertiesPanel();
    ASSERT_TRUE(panel->isVisible());
    auto geometry = panel->propertiesViewController()->getXIBSectionControllerOfType<GeometrySectionViewController>();
    ASSERT_TRUE(geometry);
    ASSERT_TRUE(geometry->positionText[0]);
    EXPECT_TRUE(
        vktest::waitUntil([&] { return geometry->positionText[0]->text().startsWith(QStringLiteral("12")); }, 3000))
        << geometry->positionText[0]->text().toStdString();
    EXPECT_TRUE(geometry->positionText[1]->text().startsWith(QStringLiteral("34")))
        << geometry->positionText[1]->text().toStdString();
    // The movie's volume is bound too.
    auto volume =
        panel->propertiesViewController()->getXIBSectionControllerOfType<LegacyAudioLevelSectionViewController>();
    if (Project::supportsTransitions()) {
        EXPECT_FALSE(volume);
    } else {
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->row.volumeAmount->text().remove(QChar(0xa0)).remove(' '), QStringLiteral("100%"));
    }
}
