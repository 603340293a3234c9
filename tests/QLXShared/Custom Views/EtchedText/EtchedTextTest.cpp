// The etched text field draws its text with a shadow one point lower.
#include "QLXShared/Source/Custom Views/EtchedText/EtchedText.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

namespace {

// Rows (from the top) that hold pixels close to the colour.
std::vector<int> rowsWith(const QImage &image, const QColor &colour)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 20 && std::abs(c.green() - colour.green()) < 20
                && std::abs(c.blue() - colour.blue()) < 20) {
                rows.push_back(y);
                break;
            }
        }
    return rows;
}

TEST(EtchedTextTest, ShadowSitsOnePointBelowTheText)
{
    EtchedText field(QStringLiteral("I"));
    EXPECT_EQ(field.cell().shadowColor(), QColor(Qt::white));
    QFont font = field.font();
    font.setPixelSize(30);
    field.setFont(font);
    QPalette palette = field.palette();
    palette.setColor(QPalette::Window, Qt::blue);
    palette.setColor(QPalette::WindowText, Qt::black);
    field.setPalette(palette);
    field.setAutoFillBackground(true);
    field.setShadowColor(Qt::red);
    field.resize(60, 50);
    const QImage image = field.grab().toImage();
    const std::vector<int> text = rowsWith(image, Qt::black);
    const std::vector<int> shadow = rowsWith(image, Qt::red);
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(shadow.empty());
    // The shadow shows only below the text's last row.
    EXPECT_EQ(shadow.back(), text.back() + 1);

    field.setShadowColor(QColor());
    EXPECT_TRUE(rowsWith(field.grab().toImage(), Qt::red).empty());
}

} // namespace
