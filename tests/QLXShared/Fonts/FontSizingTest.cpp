// Fitting texts into boxes, checked against Qt's own measurement of the
// text at the size found and one step below it.
#include "QLXShared/Source/Fonts/FontSizingInfo.h"

#include "Platform/Foundation/Exception.h"

#include <QtGui/QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QFont dejaVu()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(5);
    return font;
}

QSizeF measured(const QString &text, double pointSize)
{
    QFont font = dejaVu();
    font.setPointSizeF(pointSize);
    return FontSizingInfo::measure(text, font);
}

struct FitCase
{
    const char *text;
    int width;
    int height;
    float increment;
    double padding;
};

// The size found reaches one limit, the size one step below reaches none,
// and the size is the start plus a whole number of steps.
void expectFirstFittingStep(const FitCase &c)
{
    SCOPED_TRACE(c.text);
    FontSizingInfo info;
    info.setFont(dejaVu());
    info.setText(QString::fromUtf8(c.text));
    info.setPaddingPercentage(c.padding);
    info.sizeUsingWidthHeight(c.width, c.height, 5.0f, c.increment);
    const double step = std::max(c.increment, 0.1f);
    const double heightLimit = c.height * c.padding;
    const double widthLimit = c.width * c.padding;
    const QSizeF size = info.textSize();
    EXPECT_TRUE(size.height() >= heightLimit || size.width() >= widthLimit) << size.width() << "x" << size.height();
    const double steps = (info.fontHeight() - 5.0) / step;
    EXPECT_NEAR(steps, std::round(steps), 1e-3);
    EXPECT_GE(std::round(steps), 1);
    const QSizeF below = measured(info.text(), info.fontHeight() - step);
    if (std::round(steps) > 1) {
        EXPECT_TRUE(below.height() < heightLimit && below.width() < widthLimit);
    }
    EXPECT_EQ(info.font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_NEAR(info.font().pointSizeF(), info.fontHeight(), 1e-4);
    const QSizeF remeasured = measured(info.text(), info.fontHeight());
    EXPECT_NEAR(remeasured.width(), size.width(), 0.5);
    EXPECT_NEAR(remeasured.height(), size.height(), 0.5);
}

} // namespace

TEST(FontSizingInfo, FitsTheFirstSizeThatReachesALimit)
{
    const FitCase cases[] = {
        {"Go", 200, 20, 5.0f, 0.8}, // height-bound
        {"A long title here", 100, 400, 5.0f, 0.8}, // width-bound
        {"Go", 200, 20, 0.0f, 0.8}, // steps of 0.1
        {"Go", 200, 20, 1.0f, 1.0}, // no padding
        {"Two\nlines", 300, 60, 2.0f, 0.8},
    };
    for (const FitCase &c : cases)
        expectFirstFittingStep(c);
}

TEST(FontSizingInfo, NoPaddingLetsTheTextFillTheBox)
{
    FontSizingInfo padded = FontSizingInfo::sizingWithString(QStringLiteral("Go"));
    padded.setFont(dejaVu());
    padded.sizeUsingWidthHeight(400, 40, 1);
    FontSizingInfo full = FontSizingInfo::sizingWithNoPaddingWithString(QStringLiteral("Go"));
    full.setFont(dejaVu());
    full.sizeUsingWidthHeight(400, 40, 1);
    EXPECT_DOUBLE_EQ(full.paddingPercentage(), 1.0);
    EXPECT_GT(full.fontHeight(), padded.fontHeight());
    EXPECT_GE(full.textSize().height(), 40.0);
}

TEST(FontSizingInfo, ZeroBoxAndEmptyTextTakeNoStep)
{
    FontSizingInfo zeroBox = FontSizingInfo::sizingWithString(QStringLiteral("Go"));
    zeroBox.sizeUsingWidthHeight(0, 0);
    EXPECT_FLOAT_EQ(zeroBox.fontHeight(), 5.0f);
    EXPECT_EQ(zeroBox.textSize(), QSizeF(0, 0));

    FontSizingInfo empty = FontSizingInfo::sizingWithString(QString());
    empty.sizeUsingWidthHeight(200, 20, 5.0f, 0.0f);
    EXPECT_FLOAT_EQ(empty.fontHeight(), 5.0f);
    EXPECT_EQ(empty.textSize(), QSizeF(0, 0));
}

TEST(FontSizingInfo, BoxNoTextCanFillStopsAtTheLargestSize)
{
    FontSizingInfo info = FontSizingInfo::sizingWithString(QStringLiteral("x"));
    info.setFont(dejaVu());
    info.sizeUsingWidthHeight(1000000000, 1000000000, 5.0f, 64.0f);
    EXPECT_LE(info.fontHeight(), FontSizingInfo::kLargestFontSize);
    EXPECT_GT(info.fontHeight(), FontSizingInfo::kLargestFontSize - 64.0f);
}

TEST(FontSizingInfo, UnknownFontRaisesNoFont)
{
    FontSizingInfo info = FontSizingInfo::sizingWithString(QStringLiteral("Go"));
    info.setFont(QFont(QStringLiteral("No Such Font Family 0x7f")));
    try {
        info.sizeUsingWidthHeight(200, 20);
        FAIL() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("NoFont"));
        EXPECT_EQ(exception.reason(), QStringLiteral("Unable to load font No Such Font Family 0x7f"));
    }
    EXPECT_EQ(info.textSize(), QSizeF(0, 0));
}

TEST(FontSizingInfo, FactoriesSetTextFontAndMeasure)
{
    const FontSizingInfo info = FontSizingInfo::sizingWithStringAndFont(QStringLiteral("Link"), dejaVu());
    EXPECT_EQ(info.text(), QStringLiteral("Link"));
    EXPECT_EQ(info.textSize(), measured(QStringLiteral("Link"), 5));
    EXPECT_GT(info.textSize().width(), 0);

    const FontSizingInfo fitted = FontSizingInfo::sizingForSizeAndString(200, 20, QStringLiteral("Go"));
    EXPECT_GT(fitted.fontHeight(), 5.0f);
    EXPECT_TRUE(fitted.textSize().height() >= 16 || fitted.textSize().width() >= 160);

    const FontSizingInfo defaults;
    EXPECT_DOUBLE_EQ(defaults.paddingPercentage(), 0.8);
    EXPECT_DOUBLE_EQ(defaults.font().pointSizeF(), 5.0);
    EXPECT_EQ(defaults.fontHeight(), 0.0f);
}
