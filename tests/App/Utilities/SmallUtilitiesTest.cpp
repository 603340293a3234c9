// Dates on whole hours in the local calendar (with daylight-saving changes),
// a group fade's single completion, tinting that keeps transparency, the
// date picker's colours, the resizing label's height, the BASIC tag's colour
// and size, and the scene-graph handler's text.
#include "Utilities/Categories/Colorising.h"
#include "Utilities/Categories/OnTheHour.h"
#include "Utilities/Categories/WindowArrayFades.h"
#include "Utilities/Views/BasicPresetLabel.h"
#include "Utilities/Views/DisableableDatePicker.h"
#include "Utilities/Views/NonFocusingColorWell.h"
#include "Utilities/Views/QLXNotifyHandler.h"
#include "Utilities/Views/ResizingMultiLineLabel.h"

#include "tests/support/VkTest.h"

#include <QtCore/QTimeZone>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

// Runs the test in a time zone with daylight-saving changes.
class BerlinTime
{
public:
    BerlinTime()
    {
        const char *previous = std::getenv("TZ");
        m_previous = previous ? QByteArray(previous) : QByteArray();
        m_hadPrevious = previous != nullptr;
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    ~BerlinTime()
    {
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

QDateTime berlin(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

TEST(OnTheHourTest, WholeHoursInTheLocalCalendar)
{
    BerlinTime zone;
    struct Case
    {
        QDateTime from;
        qint32 hours;
        QDateTime expected;
    };
    const Case cases[] = {
        {berlin(2026, 6, 10, 10, 59, 30), 1, berlin(2026, 6, 10, 11, 0)},
        {berlin(2026, 6, 10, 10, 59, 30), 0, berlin(2026, 6, 10, 10, 0)},
        {berlin(2026, 6, 10, 23, 10), 1, berlin(2026, 6, 11, 0, 0)},
        {berlin(2026, 12, 31, 23, 10), 1, berlin(2027, 1, 1, 0, 0)},
        {berlin(2026, 3, 1, 0, 30), -1, berlin(2026, 2, 28, 23, 0)},
        {berlin(2026, 6, 10, 10, 5), -26, berlin(2026, 6, 9, 8, 0)},
        {berlin(2026, 6, 10, 10, 5), 48, berlin(2026, 6, 12, 10, 0)},
        // Spring forward on 29 March 2026: 02:00 does not exist; 03:00 stands for it.
        {berlin(2026, 3, 29, 1, 30), 1, berlin(2026, 3, 29, 3, 0)},
        {berlin(2026, 3, 29, 0, 30), 3, berlin(2026, 3, 29, 3, 0)},
        // Fall back on 25 October 2026: wall-clock hours, not elapsed ones.
        {berlin(2026, 10, 25, 1, 30), 2, berlin(2026, 10, 25, 3, 0)},
        {berlin(2026, 10, 25, 4, 30), -3, berlin(2026, 10, 25, 1, 0)},
    };
    for (const Case &c : cases) {
        const QDateTime result = OnTheHour::onTheNextHours(c.from, c.hours);
        EXPECT_TRUE(result.isValid());
        EXPECT_EQ(result.toLocalTime().date(), c.expected.date())
            << qPrintable(c.from.toString(Qt::ISODate)) << " + " << c.hours;
        EXPECT_EQ(result.toLocalTime().time(), c.expected.time())
            << qPrintable(c.from.toString(Qt::ISODate)) << " + " << c.hours;
    }
    const QDateTime at = berlin(2026, 6, 10, 10, 59, 30);
    EXPECT_EQ(OnTheHour::onTheNextHour(at), berlin(2026, 6, 10, 11, 0));
    EXPECT_EQ(OnTheHour::onTheCurrentHour(at), berlin(2026, 6, 10, 10, 0));
    EXPECT_EQ(OnTheHour::onThePastHour(at), berlin(2026, 6, 10, 9, 0));
    EXPECT_EQ(OnTheHour::onThePastHours(at, 3), berlin(2026, 6, 10, 7, 0));
    // A date given in another zone counts in the local one.
    const QDateTime utc(QDate(2026, 6, 10), QTime(22, 45), QTimeZone::utc()); // 00:45 in Berlin
    EXPECT_EQ(OnTheHour::onTheNextHour(utc), berlin(2026, 6, 11, 1, 0));
    EXPECT_FALSE(OnTheHour::onTheNextHour(QDateTime()).isValid());
}

TEST(WindowArrayFadesTest, GroupHandlerRunsOnceAfterTheLastWindow)
{
    std::vector<std::unique_ptr<QWidget>> owned;
    WindowArrayFades::Windows windows;
    for (int i = 0; i < 3; ++i) {
        owned.push_back(std::make_unique<QWidget>());
        owned.back()->resize(100, 100);
        windows.append(owned.back().get());
    }
    int handled = 0;
    bool allDone = false;
    WindowArrayFades::fadeInInTime(windows, 0.2f, [&] {
        ++handled;
        allDone = true;
        for (QWidget *window : windows)
            allDone = allDone && window->windowOpacity() > 0.99;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return handled > 0; }));
    vktest::spinEventLoop(400);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(allDone);

    int emptyHandled = 0;
    WindowArrayFades::fadeOutInTime({}, 0.2f, [&] { ++emptyHandled; });
    EXPECT_EQ(emptyHandled, 1);
}

TEST(ColorisingTest, TintCoversOnlyTheOpaquePixels)
{
    QImage icon(4, 1, QImage::Format_ARGB32);
    icon.setPixelColor(0, 0, QColor(0, 0, 255, 255));
    icon.setPixelColor(1, 0, QColor(0, 0, 255, 128));
    icon.setPixelColor(2, 0, Qt::transparent);
    icon.setPixelColor(3, 0, QColor(0, 0, 255, 255));
    const QImage red = Colorising::coloredWith(icon, Qt::red);
    EXPECT_EQ(red.pixelColor(0, 0), QColor(255, 0, 0, 255));
    EXPECT_NEAR(red.pixelColor(1, 0).alpha(), 128, 1);
    EXPECT_EQ(red.pixelColor(1, 0).red(), 255);
    EXPECT_EQ(red.pixelColor(2, 0).alpha(), 0);
    // A translucent colour tints.
    const QImage tinted = Colorising::coloredWith(icon, QColor::fromRgbF(1, 1, 1, 0.4f));
    const QColor mixed = tinted.pixelColor(3, 0);
    EXPECT_EQ(mixed.alpha(), 255);
    EXPECT_NEAR(mixed.red(), 102, 2);
    EXPECT_NEAR(mixed.blue(), 255, 1);
    EXPECT_EQ(icon.pixelColor(0, 0), QColor(0, 0, 255, 255)); // the original stays
}

TEST(SmallControlsTest, DatePickerHidesAnEmptyDateWhileDisabled)
{
    DisableableDatePicker picker;
    QPalette p = picker.palette();
    p.setColor(QPalette::Active, QPalette::Text, QColor(10, 20, 30));
    picker.setPalette(p);

    picker.setEnabled(false);
    EXPECT_FALSE(picker.hasValidDate());
    EXPECT_EQ(picker.textColor().alpha(), 0);
    EXPECT_EQ(picker.storedTextColor(), QColor(10, 20, 30));

    picker.setDateValue(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
    EXPECT_TRUE(picker.hasValidDate());
    EXPECT_FALSE(picker.isEnabled());
    EXPECT_GT(picker.textColor().alpha(), 0);
    EXPECT_NE(picker.textColor(), QColor(10, 20, 30));

    picker.setEnabled(true);
    EXPECT_EQ(picker.textColor(), QColor(10, 20, 30));
    // Disabling twice keeps the colour stored while enabled.
    picker.setEnabled(false);
    picker.setEnabled(false);
    picker.setEnabled(true);
    EXPECT_EQ(picker.textColor(), QColor(10, 20, 30));
}

TEST(SmallControlsTest, ColourWellNeverTakesTheFocusAndLabelGrowsWhenNarrower)
{
    NonFocusingColorWell well;
    EXPECT_FALSE(well.acceptsFirstResponder());
    EXPECT_EQ(well.focusPolicy(), Qt::NoFocus);

    ResizingMultiLineLabel label;
    label.setText(QStringLiteral("A notice long enough to wrap onto several lines when the label is narrow."));
    label.resize(600, 20);
    const QSize wide = label.intrinsicContentSize();
    label.resize(120, 20);
    const QSize narrow = label.intrinsicContentSize();
    EXPECT_EQ(wide.width(), 600);
    EXPECT_EQ(narrow.width(), 120);
    EXPECT_GT(narrow.height(), wide.height());
    EXPECT_GE(wide.height(), QFontMetrics(label.font()).height() + 8);
}

TEST(SmallControlsTest, BasicTagIsMoreSaturatedWhenSelectedAndStandsOnItsSide)
{
    BasicPresetLabel tag;
    EXPECT_EQ(tag.text(), QStringLiteral("BASIC"));
    const QColor unselected = tag.fillColor().toHsv();
    tag.setSelected(true);
    const QColor selected = tag.fillColor().toHsv();
    EXPECT_GT(selected.hsvSaturationF(), unselected.hsvSaturationF());
    EXPECT_NEAR(selected.hsvHueF(), unselected.hsvHueF(), 0.02);

    const QSize text = QFontMetrics(tag.font()).size(Qt::TextSingleLine, tag.text());
    EXPECT_EQ(tag.intrinsicContentSize(), QSize(text.height() + 5, text.width()));

    // Drawn: the strip's colour with white letters on it.
    tag.resize(tag.intrinsicContentSize());
    const QImage picture = tag.grab().toImage();
    int white = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            white += picture.pixelColor(x, y).lightnessF() > 0.9 ? 1 : 0;
    EXPECT_GT(white, 5);
    EXPECT_EQ(picture.pixelColor(0, 0).rgb(), tag.fillColor().rgb());
}

TEST(SmallControlsTest, SceneGraphMessagesNameTheirThread)
{
    const std::string text = QLXNotifyHandler::describe("cannot read model");
    EXPECT_NE(text.find(" - cannot read model"), std::string::npos);
    EXPECT_EQ(text.rfind("<thread ", 0), 0U);
}

} // namespace
