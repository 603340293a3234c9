// Storyboards in code, segues of each kind and embedding tabs, on real
// widgets and windows (offscreen).
#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "QLXSharedModern/Segues/Storyboard.h"
#include "QLXSharedModern/Segues/StoryboardLink.h"
#include "QLXSharedModern/Segues/StoryboardSegueAsModal.h"
#include "QLXSharedModern/Segues/StoryboardSegueAsPopover.h"
#include "QLXSharedModern/Segues/StoryboardSegueAsSheet.h"
#include "QLXSharedModern/Segues/TabInStoryboard.h"

#include "tests/QLXSharedModern/UI/ModernLogCapture.h"
#include "tests/support/VkTest.h"

#include "Platform/Foundation/Exception.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

namespace {

class NamedController : public ViewController
{
public:
    explicit NamedController(QString name)
        : m_name(std::move(name))
    {}
    QString sceneClassName() const override { return m_name; }
    void loadView() override
    {
        auto *label = new QLabel(m_name);
        label->setMinimumSize(120, 40);
        setView(label);
    }

private:
    QString m_name;
};

// A scene that is not a view controller.
class WindowScene : public StoryboardScene
{
public:
    QString sceneClassName() const override { return QStringLiteral("WindowScene"); }
};

class Segues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Storyboard::registerStoryboard(std::make_shared<Storyboard>(
            QStringLiteral("Other"), QStringLiteral("first"),
            QHash<QString, Storyboard::SceneFactory> {
                {QStringLiteral("first"), [] { return std::make_shared<NamedController>(QStringLiteral("First")); }},
                {QStringLiteral("second"), [] { return std::make_shared<NamedController>(QStringLiteral("Second")); }},
                {QStringLiteral("window"), [] { return std::make_shared<WindowScene>(); }},
            }));
        source = std::make_shared<NamedController>(QStringLiteral("Source"));
        source->view()->resize(400, 300);
        source->view()->show();
    }
    void TearDown() override
    {
        source.reset();
        Storyboard::unregisterStoryboard(QStringLiteral("Other"));
    }

    static QString raisedName(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const plat::Exception &exception) {
            return exception.name();
        }
        return QString();
    }

    std::shared_ptr<NamedController> source;
};

} // namespace

TEST_F(Segues, LinksLoadTheNamedOrInitialScene)
{
    const auto initial = std::make_shared<StoryboardLink>(QStringLiteral("Other"), QString());
    EXPECT_EQ(StoryboardSegueAsModal::theViewController(initial)->sceneClassName(), QStringLiteral("First"));
    const auto second = std::make_shared<StoryboardLink>(QStringLiteral("Other"), QStringLiteral("second"));
    EXPECT_EQ(StoryboardSegueAsModal::theViewController(second)->sceneClassName(), QStringLiteral("Second"));

    const auto missingBoard = std::make_shared<StoryboardLink>(QStringLiteral("Nowhere"), QString());
    EXPECT_EQ(raisedName([&] { StoryboardSegueAsModal(QStringLiteral("s"), source, missingBoard); }),
              Storyboard::kStoryboardNotFoundException);
    const auto missingScene = std::make_shared<StoryboardLink>(QStringLiteral("Other"), QStringLiteral("third"));
    EXPECT_EQ(raisedName([&] { StoryboardSegueAsModal(QStringLiteral("s"), source, missingScene); }),
              Storyboard::kSceneNotFoundException);
    const auto window = std::make_shared<StoryboardLink>(QStringLiteral("Other"), QStringLiteral("window"));
    StoryboardSegueAsModal toWindow(QStringLiteral("s"), source, window);
    EXPECT_EQ(raisedName([&] { toWindow.perform(); }), StoryboardSegueAsModal::kInvalidDestinationException);
}

TEST_F(Segues, ModalAndSheetPresentDialogsOfTheirModality)
{
    const auto link = std::make_shared<StoryboardLink>(QStringLiteral("Other"), QStringLiteral("second"));
    StoryboardSegueAsModal modal(QStringLiteral("modal"), source, link);
    const std::shared_ptr<ViewController> shown = modal.destinationViewController();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sceneClassName(), QStringLiteral("Second"));
    modal.perform();
    EXPECT_EQ(shown->presentationStyle(), ViewController::PresentationStyle::ModalWindow);
    EXPECT_EQ(shown->presentingViewController(), source);
    auto *dialog = qobject_cast<QDialog *>(shown->presentationWindow());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog->isAncestorOf(shown->view()));

    // Closing the window dismisses the controller; its view survives for the next time.
    dialog->reject();
    ASSERT_TRUE(vktest::waitUntil([&] { return !shown->presentingViewController(); }));
    EXPECT_TRUE(source->presentedViewControllers().empty());
    EXPECT_TRUE(shown->isViewLoaded());

    StoryboardSegueAsSheet sheet(QStringLiteral("sheet"), source, link);
    sheet.perform();
    const std::shared_ptr<ViewController> sheetController = sheet.destinationViewController();
    EXPECT_EQ(sheetController->presentationStyle(), ViewController::PresentationStyle::Sheet);
    EXPECT_EQ(sheetController->presentationWindow()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheetController->presentationWindow()->parentWidget(), source->view()->window());
    source->dismissViewController(sheetController);
    EXPECT_EQ(sheetController->presentationStyle(), ViewController::PresentationStyle::None);
}

TEST_F(Segues, PopoverDefaultsToTransientBelowTheRectangle)
{
    const auto link = std::make_shared<StoryboardLink>(QStringLiteral("Other"), QStringLiteral("first"));
    StoryboardSegueAsPopover popover(QStringLiteral("pop"), source, link);
    EXPECT_EQ(popover.preferredEdge(), quint64(ViewController::kMinYEdge));
    EXPECT_EQ(popover.behavior(), qint64(ViewController::kTransient));
    popover.prepareAndPerform([this](StoryboardSegue &segue) {
        auto &prepared = static_cast<StoryboardSegueAsPopover &>(segue);
        prepared.setPositioningView(source->view());
        prepared.setPositioningRect(QRectF(100, 50, 40, 20));
    });
    const std::shared_ptr<ViewController> shown = popover.destinationViewController();
    EXPECT_EQ(shown->presentationStyle(), ViewController::PresentationStyle::Popover);
    EXPECT_EQ(shown->popoverBehavior(), ViewController::kTransient);
    QWidget *window = shown->presentationWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Popup));
    const QPoint anchorBottom = source->view()->mapToGlobal(QPoint(120, 70));
    EXPECT_GE(window->geometry().top(), anchorBottom.y());
    EXPECT_NEAR(window->geometry().center().x(), anchorBottom.x(), 2);
    shown->dismissController();
    EXPECT_FALSE(shown->presentingViewController());
}

TEST_F(Segues, TabEmbedsTheSceneAtTheTopWithFullWidth)
{
    auto tab = std::make_shared<TabInStoryboard>(QStringLiteral("Other"), QStringLiteral("first"));
    QWidget *tabView = tab->view();
    ASSERT_TRUE(tab->child());
    EXPECT_EQ(tab->child()->view()->parentWidget(), tabView);
    tabView->resize(300, 200);
    tabView->show();
    LayoutAdditions::layoutSubtreeIfNeeded(tabView);
    const QRect child = tab->child()->view()->geometry();
    EXPECT_EQ(child.top(), 0);
    EXPECT_EQ(child.left(), 0);
    EXPECT_EQ(child.width(), 300);
    EXPECT_LE(child.bottom() + 1, 200 - 8);

    const QVariant model = QVariant::fromValue(QStringLiteral("the model"));
    tab->setRepresentedObject(model);
    EXPECT_EQ(tab->child()->representedObject(), model);
}

TEST_F(Segues, TabWithAWindowSceneStaysEmpty)
{
    ModernLogCapture log;
    auto tab = std::make_shared<TabInStoryboard>(QStringLiteral("Other"), QStringLiteral("window"));
    tab->view();
    EXPECT_FALSE(tab->child());
    EXPECT_EQ(log.count(QStringLiteral("Child Other isn't an NSViewController, it's a WindowScene. Not loaded")), 1);
    tab->setRepresentedObject(QVariant(1));
}
