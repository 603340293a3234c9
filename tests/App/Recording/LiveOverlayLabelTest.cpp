// The mouse label's segment in a live project (text segments measure their
// text with the GUI's fonts): its text, fitted size and place under the
// pointer's click marker.
#include "Recording/RecordingOSGHelper.h"

#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <gtest/gtest.h>

namespace {

TEST(LiveOverlayLabelSegment, TheLabelSegmentTakesTheTextAndFollowsThePointer)
{
    auto project = std::make_shared<GroupSegment>();
    QString none = QStringLiteral("\u2318 Left click");
    EXPECT_FALSE(RecordingOSGHelper::updateMouseLabelSegmentWithText(none, *project)) << "no label segment";
    auto label = std::make_shared<TextSegment>();
    ASSERT_TRUE(
        label->setTargetTimeRange(plat::MediaTimeRange(plat::MediaTime::make(0, 1), plat::MediaTime::make(10, 1))));
    label->setName(kKelvaneSegmentMouseClickLabel);
    label->setProjectIndependentDefaults();
    ASSERT_TRUE(project->addSegment(label));
    label->setText(QStringLiteral("x"));
    label->recomputeSizeToFitFontWidthAndHeightWithPaddingPoints(10, true);
    const double narrow = label->size()->sizeInPoints().width();

    EXPECT_FALSE(RecordingOSGHelper::updateMouseLabelSegmentWithText(QString(), *project));
    EXPECT_EQ(label->text(), QStringLiteral("x")) << "an empty text leaves the label";
    EXPECT_TRUE(RecordingOSGHelper::updateMouseLabelSegmentWithText(none, *project));
    EXPECT_EQ(label->text(), none);
    EXPECT_GT(label->size()->sizeInPoints().width(), narrow) << "fitted to the longer text";

    RecordingOSGHelper::updateMouseLabelSegmentPosition(QPointF(300, 200), *project);
    const double below = (label->fontSize() + 64.0) * 0.5 + 10.0;
    EXPECT_NEAR(label->translation()->x(), 300.0, 1e-4);
    EXPECT_NEAR(label->translation()->y(), 0.0, 1e-9);
    EXPECT_NEAR(label->translation()->z(), 200.0 - below, 1e-3);
}

} // namespace
