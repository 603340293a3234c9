// Measuring, fitting and drawing text frames with DejaVu Sans (offscreen).
#include "QLXSharedModern/CoreText/CoreTextFrame.h"
#include "QLXSharedModern/CoreText/TextAttributes.h"

#include "tests/QLXSharedModern/UI/ModernLogCapture.h"

#include "Platform/Foundation/Exception.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kUnlimited = std::numeric_limits<double>::max();

QFont dejaVu(double pointSize = 12)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(pointSize);
    return font;
}

QVariantMap attributesWith(const QFont &font)
{
    return {{kTextFontAttribute, font}, {kTextForegroundColorAttribute, QColor(Qt::black)}};
}

// The rows holding dark pixels: first and last; (-1, -1) when none.
std::pair<int, int> inkRows(const QImage &image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

QImage drawn(CoreTextFrame &frame, quint64 alignment, QRectF *laidOut)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    frame.setRenderingBounds(QRectF(0, 0, 200, 100), alignment);
    frame.prepareForDrawingInContext(painter);
    frame.setLayoutBounds(QRectF(0, 0, 200, 100));
    *laidOut = frame.drawInContext(painter);
    painter.end();
    return image;
}

} // namespace

TEST(CoreTextFrame, TextAttributesAndBoundsBookkeeping)
{
    CoreTextFrame frame;
    frame.setText(std::nullopt);
    ASSERT_TRUE(frame.text());
    EXPECT_TRUE(frame.text()->isEmpty());
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    EXPECT_EQ(frame.drawInContext(painter), QRectF());

    const QVariantMap attributes = attributesWith(dejaVu());
    frame.setText(QStringLiteral("Hello"), attributes);
    const quint64 built = frame.attributedStringGeneration();
    frame.setText(QStringLiteral("Hello"), QVariantMap(attributes));
    EXPECT_EQ(frame.attributedStringGeneration(), built);
    frame.setText(QStringLiteral("Hello"), std::nullopt);
    EXPECT_GT(frame.attributedStringGeneration(), built);

    frame.setLayoutBounds(QRectF(50, 60, 100, 40));
    EXPECT_EQ(frame.layoutBounds(), QRectF(0, 0, 100, 40));

    frame.setRenderingBounds(QRectF(0, 0, 100, 50), CoreTextFrame::kAlignTop);
    frame.setRenderingBounds(QRectF(0, 0, 100.5, 50), CoreTextFrame::kAlignTop);
    EXPECT_EQ(frame.bounds(), QRectF(0, 0, 100, 50));
    frame.setRenderingBounds(QRectF(0, 0, 100.5, 50), CoreTextFrame::kAlignBottom);
    EXPECT_EQ(frame.bounds(), QRectF(0, 0, 100.5, 50));

    ModernLogCapture log;
    frame.setAttributes(std::nullopt);
    EXPECT_EQ(log.count(QStringLiteral("No attributes!")), 1);
    EXPECT_FALSE(frame.attributes()); // unchanged: cleared by the nullopt above
}

TEST(CoreTextFrame, MeasuresWithTheFontsMetrics)
{
    const QFont font = dejaVu(14);
    const QFontMetricsF metrics(font);
    CoreTextFrame frame;
    frame.setText(QStringLiteral("One line"), attributesWith(font));
    const QSizeF size = frame.suggestedFrameSize();
    EXPECT_NEAR(size.width(), metrics.horizontalAdvance(QStringLiteral("One line")), 2.0);
    EXPECT_NEAR(size.height(), metrics.height(), 2.0);
    EXPECT_EQ(frame.layoutRectangle(), frame.suggestedFrameRect());

    frame.setText(QStringLiteral("word word word word word word"), attributesWith(font));
    const double narrow = frame.suggestedFrameHeight(float(metrics.horizontalAdvance(QStringLiteral("word word")) + 2));
    EXPECT_NEAR(narrow, 3 * metrics.height(), 3.0);
}

TEST(CoreTextFrame, VerticalAlignmentCutsTheLayoutRectangle)
{
    CoreTextFrame frame;
    frame.setText(QStringLiteral("Aligned text"), attributesWith(dejaVu(20)));
    const double textHeight = std::trunc(frame.suggestedFrameHeight(200.0f));

    QRectF top;
    const auto [topFirst, topLast] = inkRows(drawn(frame, CoreTextFrame::kAlignTop, &top));
    EXPECT_EQ(top, QRectF(0, 0, 200, 100));
    EXPECT_GE(topFirst, 0);
    EXPECT_LT(topLast, int(textHeight) + 1);

    QRectF centre;
    const auto [centreFirst, centreLast] = inkRows(drawn(frame, CoreTextFrame::kAlignCentre, &centre));
    EXPECT_DOUBLE_EQ(centre.height(), (100 - textHeight) * 0.5 + textHeight);
    EXPECT_EQ(centre.topLeft(), QPointF(0, 0));
    EXPECT_NEAR(centreFirst, topFirst + (100 - textHeight) * 0.5, 1.5);

    QRectF bottom;
    const auto [bottomFirst, bottomLast] = inkRows(drawn(frame, CoreTextFrame::kAlignBottom, &bottom));
    EXPECT_DOUBLE_EQ(bottom.height(), textHeight);
    EXPECT_NEAR(bottomFirst, topFirst + 100 - textHeight, 1.5);
    EXPECT_LE(bottomLast, 99);
}

TEST(CoreTextFrame, LargestFittingPointSize)
{
    CoreTextFrame frame;
    frame.setAttributes(QVariantMap {});
    EXPECT_EQ(frame.maximumPointSizeForText(QString(), 10, 10, dejaVu()), 0);
    EXPECT_EQ(frame.maximumPointSizeForText(QStringLiteral("Hello"), 1, 1, dejaVu()), 4);
    EXPECT_EQ(frame.maximumPointSizeForText(QStringLiteral("Hello"), kUnlimited, kUnlimited, dejaVu()), 999);
    try {
        frame.maximumPointSizeForText(QStringLiteral("Hello"), 10, 10, std::nullopt);
        ADD_FAILURE() << "no exception without a font";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), CoreTextFrame::kNoFontException);
    }

    const double size = frame.maximumPointSizeForText(QStringLiteral("Hello"), 60, 200, dejaVu(), true);
    const auto fits = [](double pointSize) {
        const QFontMetricsF metrics(dejaVu(pointSize));
        return metrics.horizontalAdvance(QStringLiteral("Hello")) < 200 && metrics.height() < 60;
    };
    EXPECT_TRUE(fits(size - 1));
    EXPECT_FALSE(fits(size + 2));
}

// The fitting answer is kept for the same question and asked again for any
// other: a run of questions on one frame, each answered as a new frame
// answers it, the text laid out again only where something changed.
TEST(CoreTextFrame, TheLargestFittingPointSizeIsKeptForTheSameQuestionAlone)
{
    struct Question
    {
        const char *name;
        QString text;
        double height, width;
        QFont font;
        bool preventLineBreaks;
        QVariantMap attributes;
        bool laidOut;
    };
    const QString sample = QStringLiteral("Hello");
    const QVariantMap plain;
    const QVariantMap coloured {{kTextForegroundColorAttribute, QColor(Qt::red)}};
    QFont bold = dejaVu();
    bold.setBold(true);
    const Question questions[] = {
        {"first", sample, 40, 300, dejaVu(), false, plain, true},
        {"the same again", sample, 40, 300, dejaVu(), false, plain, false},
        {"a taller box", sample, 80, 300, dejaVu(), false, plain, true},
        {"a narrower box", sample, 80, 60, dejaVu(), false, plain, true},
        {"another text", QStringLiteral("Hello, world"), 80, 60, dejaVu(), false, plain, true},
        {"a bold font", QStringLiteral("Hello, world"), 80, 60, bold, false, plain, true},
        {"line breaks prevented", QStringLiteral("Hello, world"), 80, 60, dejaVu(), true, plain, true},
        {"other attributes", QStringLiteral("Hello, world"), 80, 60, dejaVu(), false, coloured, true},
        {"the same again", QStringLiteral("Hello, world"), 80, 60, dejaVu(), false, coloured, false},
    };
    CoreTextFrame frame;
    double previous = -1;
    for (const Question &question : questions) {
        SCOPED_TRACE(question.name);
        frame.setAttributes(question.attributes);
        const quint64 tried = frame.pointSizesTried();
        const double size = frame.maximumPointSizeForText(question.text, question.height, question.width, question.font,
                                                          question.preventLineBreaks);
        CoreTextFrame fresh;
        fresh.setAttributes(question.attributes);
        EXPECT_EQ(size, fresh.maximumPointSizeForText(question.text, question.height, question.width, question.font,
                                                      question.preventLineBreaks));
        EXPECT_EQ(frame.pointSizesTried() > tried, question.laidOut);
        if (!question.laidOut)
            EXPECT_EQ(size, previous);
        previous = size;
    }
}

TEST(CoreTextFrame, TailThatFitsTheLayoutRectangle)
{
    const QFont font = dejaVu(12);
    const QFontMetricsF metrics(font);
    CoreTextFrame frame;
    frame.setText(QStringLiteral("short"), attributesWith(font));
    EXPECT_EQ(frame.rightmostOfStringThatFitsInLayoutRectangle(QStringLiteral("short")), QStringLiteral("short"));
    EXPECT_FALSE(frame.rightmostOfStringThatFitsInLayoutRectangle(std::nullopt));

    const QString longText = QStringLiteral("the end of a long text stays visible");
    frame.setLayoutBounds(
        QRectF(0, 0, metrics.horizontalAdvance(QStringLiteral("stays visible")) + 4, metrics.height() + 0.5));
    const QString tail = *frame.rightmostOfStringThatFitsInLayoutRectangle(longText);
    EXPECT_TRUE(longText.endsWith(tail));
    EXPECT_TRUE(tail.endsWith(QStringLiteral("visible")));
    EXPECT_LT(tail.size(), longText.size());
    EXPECT_LE(metrics.horizontalAdvance(tail.trimmed()), frame.layoutBounds().width());
}
