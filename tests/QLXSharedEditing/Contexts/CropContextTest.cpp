#include "QLXSharedEditing/Source/Contexts/CropContext.h"
#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/UndoManager.h"

#include "tests/QLXSharedEditing/OSG/OSGSceneViewTestSupport.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

namespace {

// The editing window's side: counts reports and may refuse.
class CropFeedbackRecorder : public ContextUIFeedbackHandler
{
public:
    int oks = 0;
    int cancels = 0;
    bool refuse = false;
    bool contextFeedbackOKButtonPressed(ContextViewController *, plat::ErrorPtr *error) override
    {
        ++oks;
        if (refuse && error)
            *error = plat::Error::make(QStringLiteral("test"), 7, QStringLiteral("The crop could not be applied."));
        return !refuse;
    }
    bool contextFeedbackCancelButtonPressed(ContextViewController *, plat::ErrorPtr *) override
    {
        ++cancels;
        return true;
    }
};

class CropSceneQuadrants : public QuadrantSceneFixture<OSGProjectScene>
{
public:
    CropSceneQuadrants()
        : QuadrantSceneFixture([](const std::shared_ptr<Project> &project, plat::ErrorPtr *error) {
            return OSGProjectScene::initWithProject(project, nullptr, error);
        })
    {}
};

class CropContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        fixture = std::make_unique<CropSceneQuadrants>();
        ASSERT_TRUE(fixture->scene);
        fixture->project->setUndoManager(undo);
        handler = std::make_shared<CropFeedbackRecorder>();
        context = CropContext::initWithOSGProjectScene(fixture->scene, handler);
        context->setErrorPresenter([this](const plat::ErrorPtr &error) { presented << error->localizedDescription(); });
        context->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(context->view()));
        plat::ErrorPtr error;
        ASSERT_TRUE(context->startEditingInContext(&error));
        ASSERT_TRUE(context->setCropSegment());
    }
    void TearDown() override
    {
        if (context)
            context->goingAway();
        context.reset();
        fixture.reset();
    }

    QRectF crop() const { return fixture->project->absoluteCropRect()->rectInPoints(); }
    bool cropSegmentInProject() const
    {
        for (const auto &segment : fixture->project->segments())
            if (std::dynamic_pointer_cast<SetCropAreaSegment>(segment))
                return true;
        return false;
    }

    std::unique_ptr<CropSceneQuadrants> fixture;
    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    std::shared_ptr<CropFeedbackRecorder> handler;
    std::shared_ptr<CropContext> context;
    QStringList presented;
};

TEST_F(CropContextTest, OkAppliesTheScaledAndMovedAreaAsOneStep)
{
    EXPECT_TRUE(cropSegmentInProject());
    const auto segment = context->setCropSegment();
    segment->setScale(QLXVector3::vectorWithX(2, 1, 0.5));
    segment->setTranslation(QLXVector3::vectorWithX(10, 0, 20));
    QTest::mouseClick(context->okButtonView(), Qt::LeftButton);
    EXPECT_EQ(handler->oks, 1);
    EXPECT_EQ(crop(), QRectF(10, 20, 128, 24));
    EXPECT_FALSE(cropSegmentInProject());
    EXPECT_FALSE(context->setCropSegment());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Crop Area"));
    undo->undo();
    EXPECT_EQ(crop(), QRectF(0, 0, 64, 48));
    EXPECT_FALSE(undo->canUndo()) << "one step";

    // OK again without a segment changes nothing.
    context->setCropOnProject();
    EXPECT_EQ(crop(), QRectF(0, 0, 64, 48));
}

// The editor saves on a timer: a save while the crop area is edited keeps
// the project's own segments and leaves the temporary one out.
TEST_F(CropContextTest, ASaveWhileEditingLeavesTheCropSegmentOut)
{
    ASSERT_TRUE(cropSegmentInProject());
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(fixture->project, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->localizedDescription().toStdString() : std::string());
    EXPECT_FALSE(data.contains("SetCropAreaSegment"));
    const auto saved = plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(data, &error);
    ASSERT_TRUE(saved);
    const std::size_t others = fixture->project->segments().size() - 1;
    ASSERT_GT(others, 0u);
    EXPECT_EQ(saved->segments().size(), others);
    EXPECT_TRUE(cropSegmentInProject()) << "editing goes on";
}

TEST_F(CropContextTest, CancelLeavesTheCropAndRemovesTheSegment)
{
    context->setCropSegment()->setScale(QLXVector3::vectorWithX(0.5, 1, 0.5));
    QTest::mouseClick(context->cancelButtonView(), Qt::LeftButton);
    EXPECT_EQ(handler->cancels, 1);
    EXPECT_EQ(crop(), QRectF(0, 0, 64, 48));
    EXPECT_FALSE(cropSegmentInProject());
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(CropContextTest, ARefusedOkRestoresTheCropAndKeepsEditing)
{
    handler->refuse = true;
    context->setCropSegment()->setTranslation(QLXVector3::vectorWithX(5, 0, 6));
    context->okButton();
    EXPECT_EQ(presented, QStringList {QStringLiteral("The crop could not be applied.")});
    EXPECT_EQ(crop(), QRectF(0, 0, 64, 48));
    EXPECT_TRUE(cropSegmentInProject());
    EXPECT_TRUE(context->setCropSegment());
    handler->refuse = false;
    context->okButton();
    EXPECT_EQ(crop(), QRectF(5, 6, 64, 48));
}

TEST_F(CropContextTest, SizesAreListedOnceSmallestFirstWithTheCustomSize)
{
    const auto sizesText = [&] {
        QStringList list;
        for (const auto &size : context->cropSizes())
            list << QStringLiteral("%1x%2").arg(size->sizeInPoints().width()).arg(size->sizeInPoints().height());
        return list;
    };
    // The recorded size equals the canvas: listed once.
    EXPECT_EQ(sizesText(), (QStringList {"64x48", "640x480", "960x540", "1280x720", "1920x1080"}));
    context->setCropSegment()->setRealtimeRect(ZephroRect::rectWithPoints(QRectF(0, 0, 100, 50), 1, 1));
    EXPECT_EQ(sizesText(), (QStringList {"64x48", "100x50", "640x480", "960x540", "1280x720", "1920x1080"}));
    EXPECT_TRUE(context->selectedCropSize()->label().startsWith(QStringLiteral("Custom")));
    EXPECT_EQ(context->cropSizePopup()->count(), 6) << "the pop-up follows the crop area";
    EXPECT_EQ(context->cropSizePopup()->currentIndex(), 1);

    context->setCropSegment()->setRealtimeRect(ZephroRect::rectWithPoints(QRectF(0, 0, 640, 480), 1, 1));
    EXPECT_EQ(sizesText().size(), 5) << "no custom entry for a standard size";
    EXPECT_EQ(context->selectedCropSize()->sizeInPoints(), QSizeF(640, 480));

    // Choosing a size crops to it keeping the origin, one step; the crop
    // area follows.
    context->setSelectedCropSize(context->cropSizes().at(1));
    EXPECT_EQ(crop().size(), QSizeF(640, 480));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Crop Area"));
    EXPECT_EQ(context->setCropSegment()->size()->sizeInPoints(), QSizeF(640, 480));
}

TEST_F(CropContextTest, ResetGoesBackToTheCanvasAndResetsTheArea)
{
    const auto segment = context->setCropSegment();
    segment->setScale(QLXVector3::vectorWithX(3, 1, 3));
    segment->setTranslation(QLXVector3::vectorWithX(4, 0, 4));
    QTest::mouseClick(context->resetButtonView(), Qt::LeftButton);
    EXPECT_FALSE(undo->canUndo()) << "the crop already covers the canvas";
    EXPECT_EQ(segment->scale()->x(), 1);
    EXPECT_EQ(segment->translation()->x(), 0);

    fixture->project->setAbsoluteCropRect(ZephroRect::rectWithPoints(QRectF(8, 8, 20, 20), 1, 1), false);
    context->resetCrop();
    EXPECT_EQ(crop(), QRectF(0, 0, 64, 48));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Crop Area"));
}

} // namespace
