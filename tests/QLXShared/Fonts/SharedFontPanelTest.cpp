// The shared font panel acted on as the user would, through its chooser.
#include "QLXShared/Source/Fonts/SharedFontPanel.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QFontDialog>

#include <gtest/gtest.h>

namespace {

QFont dejaVu(const QString &family, double size, bool bold = false)
{
    QFont font = QFontDatabase::font(family, bold ? QStringLiteral("Bold") : QStringLiteral("Book"), int(size));
    font.setPointSizeF(size);
    return font;
}

// The user picks the font in the panel's chooser.
void userPicks(SharedFontPanel &panel, const QFont &font) { panel.fontChooser()->setCurrentFont(font); }

} // namespace

TEST(SharedFontPanelTest, ConvertsFontsByTheUsersLastChange)
{
    SharedFontPanel *panel = SharedFontPanel::sharedFontPanel();
    ASSERT_TRUE(SharedFontPanel::sharedFontPanelExists());
    EXPECT_EQ(SharedFontPanel::sharedFontPanel(), panel);
    panel->orderFront();
    EXPECT_TRUE(panel->isVisible());
    int changes = 0;
    const auto connection = QObject::connect(panel, &SharedFontPanel::changeFont, [&](SharedFontPanel *sender) {
        EXPECT_EQ(sender, panel);
        ++changes;
    });

    const QFont sans24 = dejaVu(QStringLiteral("DejaVu Sans"), 24);
    const QFont serif12 = dejaVu(QStringLiteral("DejaVu Serif"), 12);
    panel->setPanelFont(sans24, true);
    EXPECT_TRUE(panel->isMultiple());
    EXPECT_EQ(changes, 0); // showing a selection's font is no user change
    EXPECT_EQ(panel->panelConvertFont(serif12), serif12);

    // A new face keeps each font's size.
    userPicks(*panel, dejaVu(QStringLiteral("DejaVu Sans Mono"), 24));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(panel->isMultiple());
    QFont converted = panel->panelConvertFont(serif12);
    EXPECT_EQ(converted.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_DOUBLE_EQ(converted.pointSizeF(), 12);

    // A new size keeps each font's face; without the size control it changes nothing.
    userPicks(*panel, dejaVu(QStringLiteral("DejaVu Sans Mono"), 36));
    EXPECT_EQ(changes, 2);
    converted = panel->panelConvertFont(serif12);
    EXPECT_EQ(converted.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_DOUBLE_EQ(converted.pointSizeF(), 36);
    panel->setValidModes(SharedFontPanel::kFaceMode | SharedFontPanel::kCollectionMode);
    EXPECT_EQ(panel->panelConvertFont(serif12), serif12);
    panel->setValidModes(SharedFontPanel::kStandardModes);

    panel->setEnabled(false);
    EXPECT_FALSE(panel->isEnabled());
    panel->setEnabled(true);
    panel->orderOut();
    EXPECT_FALSE(panel->isVisible());
    QObject::disconnect(connection);
}
