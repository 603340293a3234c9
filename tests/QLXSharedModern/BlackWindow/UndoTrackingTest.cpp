// The undo-tracking contract of the light cells: each gesture (button
// press, slider drag, stepper press with autorepeat, pop-up choice and
// dismissal) sends one start and one end to a recording target, in order
// with the value changes and the control's own action.
#include "QLXSharedModern/BlackWindow/NormalButtonCell.h"
#include "QLXSharedModern/BlackWindow/NormalPopupCell.h"
#include "QLXSharedModern/BlackWindow/NormalSliderCell.h"
#include "QLXSharedModern/BlackWindow/NormalStepperCell.h"
#include "QLXSharedModern/BlackWindow/QLXStepper.h"

#include "tests/QLXSharedModern/BlackWindow/BlackWindowTestEvents.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

// Records the messages and the control's value changes in one list.
class UndoTrackingRecorder : public ZephroCustomUndoTrackingTarget
{
public:
    void groupBasedUndoEventStarted(const QString &keyPath) override { events << "start:" + keyPath; }
    void groupBasedUndoEventCompleted(const QString &keyPath) override { events << "end:" + keyPath; }
    QStringList events;
};

// Runs of equal value entries folded into one "value" entry.
QStringList folded(const QStringList &events)
{
    QStringList out;
    for (const QString &e : events) {
        const QString kind = e.startsWith("value") ? QStringLiteral("value") : e;
        if (kind == "value" && !out.isEmpty() && out.back() == "value")
            continue;
        out << kind;
    }
    return out;
}

struct CellWindow
{
    CellWindow()
    {
        window.resize(400, 200);
        window.show();
        EXPECT_TRUE(blackwindowtest::waitForExposed(&window));
    }
    QWidget window;
};

} // namespace

TEST(BlackWindowUndoTracking, ButtonPressInsideAndReleasedOutside)
{
    CellWindow host;
    auto *box = new QCheckBox("Loop", &host.window);
    box->setGeometry(10, 10, 120, 24);
    box->show();
    auto recorder = std::make_shared<UndoTrackingRecorder>();
    auto *cell = new NormalButtonCell(box);
    cell->setCustomUndoTrackingTarget(recorder, "loops");
    EXPECT_EQ(QLXControlCell::cellOf(box), cell);
    QObject::connect(box, &QCheckBox::toggled, [&](bool on) { recorder->events << QString("value:%1").arg(on); });

    blackwindowtest::click(box, QPoint(8, 12));
    EXPECT_EQ(recorder->events, QStringList({"start:loops", "value:1", "end:loops"}));

    // Released outside: no change, still an end.
    recorder->events.clear();
    blackwindowtest::press(box, QPoint(8, 12));
    blackwindowtest::drag(box, QPoint(300, 150));
    blackwindowtest::release(box, QPoint(300, 150));
    EXPECT_EQ(recorder->events, QStringList({"start:loops", "end:loops"}));
    EXPECT_TRUE(box->isChecked());

    // Other buttons and disabled controls track nothing.
    recorder->events.clear();
    blackwindowtest::click(box, QPoint(8, 12), Qt::RightButton);
    box->setEnabled(false);
    blackwindowtest::click(box, QPoint(8, 12));
    EXPECT_TRUE(recorder->events.isEmpty());
}

TEST(BlackWindowUndoTracking, SliderDragIsOneEditStartedBeforeTheFirstChange)
{
    CellWindow host;
    auto *slider = new QSlider(Qt::Horizontal, &host.window);
    slider->setGeometry(10, 10, 300, 24);
    slider->setRange(0, 100);
    slider->show();
    auto recorder = std::make_shared<UndoTrackingRecorder>();
    auto *cell = new NormalSliderCell(slider);
    cell->setCustomUndoTrackingTarget(recorder, "opacity");
    const auto valueConnection = QObject::connect(slider, &QSlider::valueChanged,
                                                  [&](int v) { recorder->events << QString("value:%1").arg(v); });

    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.sliderPosition = 0;
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    blackwindowtest::press(slider, handle.center());
    for (int x = handle.center().x(); x <= 330; x += 30)
        blackwindowtest::drag(slider, QPoint(x, handle.center().y()));
    blackwindowtest::release(slider, QPoint(330, handle.center().y()));

    EXPECT_EQ(folded(recorder->events), QStringList({"start:opacity", "value", "end:opacity"}));
    EXPECT_EQ(slider->value(), 100);

    // A target that went away leaves the cell silent.
    QObject::disconnect(valueConnection);
    std::weak_ptr<UndoTrackingRecorder> weak = recorder;
    recorder.reset();
    EXPECT_TRUE(weak.expired());
    blackwindowtest::click(slider, QPoint(20, handle.center().y()));
    EXPECT_FALSE(cell->trackingTarget());
}

TEST(BlackWindowUndoTracking, StepperHeldDownRepeatsInsideOneEdit)
{
    CellWindow host;
    auto *stepper = new QLXStepper(&host.window);
    stepper->setGeometry(10, 10, 15, 22);
    stepper->setMinValue(0);
    stepper->setMaxValue(100);
    stepper->show();
    auto recorder = std::make_shared<UndoTrackingRecorder>();
    auto *cell = new NormalStepperCell(stepper);
    cell->setCustomUndoTrackingTarget(recorder, "duration");
    QObject::connect(stepper, &QLXStepper::valueChanged,
                     [&](double v) { recorder->events << QString("value:%1").arg(v); });

    blackwindowtest::press(stepper, QPoint(7, 4));
    blackwindowtest::wait(900);
    blackwindowtest::release(stepper, QPoint(7, 4));
    ASSERT_GE(recorder->events.size(), 4);
    EXPECT_EQ(recorder->events.front(), "start:duration");
    EXPECT_EQ(recorder->events.at(1), "value:1");
    EXPECT_EQ(recorder->events.back(), "end:duration");
    EXPECT_GE(stepper->doubleValue(), 3.0); // first step, then repeats after half a second
    EXPECT_EQ(recorder->events.count("start:duration"), 1);
    EXPECT_EQ(recorder->events.count("end:duration"), 1);

    // The lower half steps down; no repeats after release.
    recorder->events.clear();
    const double before = stepper->doubleValue();
    blackwindowtest::click(stepper, QPoint(7, 18));
    blackwindowtest::wait(700);
    EXPECT_EQ(stepper->doubleValue(), before - 1);
    EXPECT_EQ(folded(recorder->events), QStringList({"start:duration", "value", "end:duration"}));
}

TEST(BlackWindowUndoTracking, StepperValueLimitsAndWrapping)
{
    QLXStepper stepper;
    stepper.setMinValue(0);
    stepper.setMaxValue(2);
    stepper.setIncrement(1);
    stepper.step(1);
    stepper.step(1);
    stepper.step(1);
    EXPECT_EQ(stepper.doubleValue(), 2);
    stepper.setValueWraps(true);
    stepper.step(1);
    EXPECT_EQ(stepper.doubleValue(), 0);
    stepper.step(-1);
    EXPECT_EQ(stepper.doubleValue(), 2);
    stepper.setDoubleValue(7);
    EXPECT_EQ(stepper.doubleValue(), 2);
}

TEST(BlackWindowUndoTracking, PopupChoiceDismissalAndSecondBinding)
{
    CellWindow host;
    auto *popup = new QComboBox(&host.window);
    popup->addItems({"Linear", "Ease in", "Ease out"});
    popup->setGeometry(10, 10, 150, 24);
    popup->show();
    auto recorder = std::make_shared<UndoTrackingRecorder>();
    auto *cell = new NormalPopupCell(popup);
    // The pop-up's own action, connected after the cell was attached.
    QObject::connect(popup, &QComboBox::activated, [&](int i) { recorder->events << QString("action:%1").arg(i); });
    QObject::connect(popup, &QComboBox::currentIndexChanged,
                     [&](int i) { recorder->events << QString("value:%1").arg(i); });

    // Without a target the cell sends nothing.
    popup->showPopup();
    popup->hidePopup();
    EXPECT_TRUE(recorder->events.isEmpty());

    cell->setCustomUndoTrackingTarget(recorder, "curve");
    cell->setCustomUndoTrackingTarget(recorder, "curve");
    EXPECT_TRUE(cell->validateMenuItem(2));

    popup->showPopup();
    ASSERT_TRUE(blackwindowtest::waitForExposed(popup->view()->window()));
    blackwindowtest::key(popup->view(), Qt::Key_Down);
    blackwindowtest::key(popup->view(), Qt::Key_Return);
    EXPECT_EQ(recorder->events, QStringList({"start:curve", "value:1", "end:curve", "action:1"}));

    // Dismissed without a choice: a start only.
    recorder->events.clear();
    popup->showPopup();
    ASSERT_TRUE(blackwindowtest::waitForExposed(popup->view()->window()));
    popup->hidePopup();
    EXPECT_EQ(recorder->events, QStringList({"start:curve"}));
    EXPECT_EQ(popup->currentIndex(), 1);
}
