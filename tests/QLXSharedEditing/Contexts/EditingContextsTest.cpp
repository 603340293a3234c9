#include "QLXSharedEditing/Source/Contexts/ChangeTransitionDurationContext.h"
#include "QLXSharedEditing/Source/Contexts/EditingAlerts.h"
#include "QLXSharedEditing/Source/Contexts/ExportRangeContext.h"
#include "QLXSharedEditing/Source/Contexts/FreezeFrameContext.h"
#include "QLXSharedEditing/Source/Contexts/RippleDeleteRangeContextDark.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXShared/Source/Utils/ModalAlert.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

class ContextReportCounter : public ContextUIFeedbackHandler
{
public:
    int oks = 0;
    int cancels = 0;
    bool contextFeedbackOKButtonPressed(ContextViewController *, plat::ErrorPtr *) override
    {
        ++oks;
        return true;
    }
    bool contextFeedbackCancelButtonPressed(ContextViewController *, plat::ErrorPtr *) override
    {
        ++cancels;
        return true;
    }
};

class EditingContextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        savedDuration = TransitionSegment::lastCustomTransitionDuration();
        TransitionSegment::setLastCustomTransitionDuration(2.0);
    }
    void TearDown() override { TransitionSegment::setLastCustomTransitionDuration(savedDuration); }

    double savedDuration = 0;
    std::shared_ptr<ContextReportCounter> counter = std::make_shared<ContextReportCounter>();
};

// Typed texts and what OK stores (the field shows the stored duration).
TEST_F(EditingContextsTest, TransitionDurationStoresCheckedValuesOnOkOnly)
{
    struct Case
    {
        const char *typed;
        double stored;
    };
    for (const Case &c : {Case {"3.5", 3.5}, Case {"", 2.0}, Case {"abc", 2.0}, Case {"0.01", 0.1}, Case {"inf", 2.0},
                          Case {"nan", 2.0}}) {
        SCOPED_TRACE(c.typed);
        TransitionSegment::setLastCustomTransitionDuration(2.0);
        const auto context = ChangeTransitionDurationContext::context();
        context->setFeedbackHandler(counter);
        EXPECT_DOUBLE_EQ(context->transitionDuration(), 2.0);
        context->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(context->view()));
        ASSERT_TRUE(context->startEditingInContext());
        QLineEdit *field = context->durationTextField();
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        const int oksBefore = counter->oks;
        QTest::mouseClick(context->okButtonView(), Qt::LeftButton);
        EXPECT_EQ(counter->oks, oksBefore + 1);
        EXPECT_DOUBLE_EQ(TransitionSegment::lastCustomTransitionDuration(), c.stored);
        EXPECT_DOUBLE_EQ(context->transitionDuration(), c.stored);
    }

    // A cleared field shows the previous duration when left; Cancel stores nothing.
    const auto context = ChangeTransitionDurationContext::context();
    context->setFeedbackHandler(counter);
    context->view();
    context->durationTextField()->setText(QStringLiteral("7"));
    context->durationTextField()->clear();
    EXPECT_TRUE(context->textShouldEndEditing());
    EXPECT_EQ(context->durationTextField()->text(), QStringLiteral("2"));
    context->durationTextField()->setText(QStringLiteral("9"));
    context->cancelButton();
    EXPECT_DOUBLE_EQ(TransitionSegment::lastCustomTransitionDuration(), 2.0);
    EXPECT_EQ(counter->cancels, 1);
}

TEST_F(EditingContextsTest, ExportRangeShowsTheRangeDuration)
{
    const auto context = ExportRangeContext::context();
    context->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(context->view()));
    EXPECT_FALSE(context->durationLabel()->isVisible());
    context->setExportRangeDuration(plat::MediaTime::makeWithSeconds(12.5, 600));
    EXPECT_TRUE(context->durationLabel()->isVisible());
    EXPECT_EQ(context->durationLabel()->text(), QStringLiteral("Current range is 12.50s"));
    context->setExportRangeDuration(plat::MediaTime::invalid());
    EXPECT_FALSE(context->durationLabel()->isVisible());
}

TEST_F(EditingContextsTest, FreezeFrameShowsSecondsAndRippleDeleteReports)
{
    const auto freeze = FreezeFrameContext::context();
    freeze->setDurationSeconds(2.3);
    EXPECT_EQ(freeze->secondsLabel()->text(), QStringLiteral("2.30s"));
    freeze->setSelectedObjectsOnly(true);
    EXPECT_TRUE(freeze->selectedObjectsOnly());

    const auto ripple = RippleDeleteRangeContextDark::context();
    ripple->setFeedbackHandler(counter);
    ripple->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ripple->view()));
    EXPECT_TRUE(std::dynamic_pointer_cast<RippleDeleteRangeContext>(ripple));
    QTest::mouseClick(ripple->okButtonView(), Qt::LeftButton);
    QTest::mouseClick(ripple->cancelButtonView(), Qt::LeftButton);
    EXPECT_EQ(counter->oks, 1);
    EXPECT_EQ(counter->cancels, 1);
    QString message;
    EXPECT_TRUE(ripple->canCancelOperation(nullptr, &message));
    EXPECT_TRUE(message.isEmpty());
}

TEST_F(EditingContextsTest, RippleTrimAlertAnswersYesOnlyForYes)
{
    for (const auto &[button, expected] : {std::pair {0, false}, std::pair {1, true}}) {
        QString seenText;
        QTimer::singleShot(100, [&, button = button] {
            auto *alert = qobject_cast<ModalAlert *>(QApplication::activeModalWidget());
            if (!alert)
                return;
            seenText = alert->text() + QLatin1Char('|') + alert->informativeText();
            alert->buttonsInOrder().at(button)->click();
        });
        EXPECT_EQ(EditingAlerts::promptUserToRippleTrimForTransitions(), expected);
        EXPECT_TRUE(seenText.startsWith(QStringLiteral("Not enough source media|One or more segments")));
        EXPECT_TRUE(seenText.endsWith(QStringLiteral("transition?\n\nThis will shorten the duration of the project")));
    }
}

} // namespace
