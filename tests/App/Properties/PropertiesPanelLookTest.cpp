// How the properties panel looks for one selected shape (its six sections):
// the panel's window drawn at scale 1 and 2, first with window themes on,
// then off (as the application runs), against committed pictures.
#include "UI/Properties/PropertiesPanelCommon.h"
#include "UI/Properties/YosemitePropertiesPanelWindow.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "tests/support/ReferenceImage.h"
#include "tests/support/VkTest.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

namespace {

class LookSource : public PropertiesPanelDatasource
{
public:
    std::vector<std::shared_ptr<BasicSegment>> selectedObjectsForPropertiesPanel() override
    {
        return Project::filterOutSegmentsThatAreNeverShowInProperties(project->selectedSegments());
    }
    std::shared_ptr<plat::UndoManager> specificUndoManager() override { return undo; }
    QMenu *customRightClickContextMenu() override { return nullptr; }
    bool shouldShowTextFieldForTextSegments() override { return false; }
    bool showOpacityEditor() override { return false; }

    std::shared_ptr<Project> project = Project::project();
    std::shared_ptr<QLXUndoManager> undo = std::make_shared<QLXUndoManager>();
};

// Opens a new panel over one selected shape and draws its window at each
// scale, compared with "references/properties-panel-<look>@<scale>x.png".
void expectPanelLooksAsCommitted(const QString &look)
{
    Project::setSupportsTransitions(false);
    auto source = std::make_shared<LookSource>();
    source->project->setUndoManager(source->undo);
    auto shape = BasicSegment::segmentWithTimeRange<ShapeSegment>(
        plat::MediaTimeRange(plat::MediaTime::make(0, 1), plat::MediaTime::make(4, 1)));
    ASSERT_TRUE(source->project->addSegment(shape));
    source->project->selectSegments({shape});

    // No hover look: the pointer is away from where the window opens.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(screen.bottomRight());
    auto panel = PropertiesPanelCommon::create();
    panel->setDatasource(source);
    panel->updatePropertiesWindowWithSelectedObjects();
    panel->openPropertiesPanel();
    YosemitePropertiesPanelWindow *window = panel->window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->move(screen.topLeft());
    // The window fades in, then takes the focus.
    ASSERT_TRUE(vktest::waitUntil([&] { return window->windowOpacity() >= 1.0; }, 3000));
    vktest::spinEventLoop(100);
    // No text cursor blinking in a field.
    if (QWidget *focused = window->focusWidget())
        focused->clearFocus();
    QApplication::processEvents();

    // Every row fits: nothing is cut off at the window's right edge.
    XIBPropertiesPanelViewController *inspector = panel->propertiesViewController().get();
    EXPECT_LE(inspector->stackView()->width(), inspector->scrollView()->viewport()->width());

    for (const int scale : {1, 2}) {
        QImage picture(window->size() * scale, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        window->render(&painter);
        painter.end();
        EXPECT_TRUE(vktest::matchesReferenceImage(
            picture, QStringLiteral("references/properties-panel-%1@%2x.png").arg(look).arg(scale)));
    }
    panel->closePropertiesPanel();
}

} // namespace

// Themes on, then off (and on again for the cases after it).
TEST(PropertiesPanelLook, ThemesOnThenOffAtScalesOneAndTwo)
{
    VK_REQUIRE_DISPLAY();
    ASSERT_FALSE(QLXWindowTheme::disabled());
    expectPanelLooksAsCommitted(QStringLiteral("themes-on"));
    struct ThemesBackOn
    {
        ~ThemesBackOn() { QLXWindowTheme::enableThemesAgainForTesting(); }
    } themesBackOn;
    QLXWindowTheme::disableAllThemes();
    expectPanelLooksAsCommitted(QStringLiteral("themes-off"));
}
