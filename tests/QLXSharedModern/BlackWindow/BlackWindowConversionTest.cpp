// Conversion of widget trees built in code to dark cells: each kind of
// control, the "noHUD." skip and stripNOHUD, "radio" identifiers, check
// boxes, the unsupported-style log line, kept properties, every tab page,
// scroll areas and tables, a second pass, and themes switched off.
#include "QLXSharedModern/BlackWindow/BlackWindowConversion.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackButtonCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackPopupCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackSliderCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackStepperCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackTextFieldCell.h"
#include "QLXSharedModern/BlackWindow/QLXStepper.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"
#include "QLXSharedModern/UI/QLXTokenField.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"

#include "tests/QLXSharedModern/UI/ModernLogCapture.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDial>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

template <class Cell> bool conversionHasCell(const QWidget *control)
{
    return qobject_cast<Cell *>(QLXControlCell::cellOf(control)) != nullptr;
}

// A window of every kind of control.
struct ConversionTree
{
    ConversionTree()
    {
        auto *layout = new QVBoxLayout(&root);
        push = new QPushButton("Apply");
        check = new QCheckBox("Loop");
        radio = new QPushButton("One");
        radio->setObjectName("radioOne");
        skipped = new QPushButton("Keep");
        skipped->setObjectName("noHUD.keepLook");
        upper = new QPushButton("Upper");
        upper->setObjectName("NOHUD.upper");
        prefixed = new QPushButton("Prefixed");
        prefixed->setObjectName("x.noHUD.y");
        combo = new QComboBox;
        combo->addItems({"A", "B", "C"});
        combo->setCurrentIndex(2);
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(5, 50);
        slider->setValue(20);
        label = new QLabel("Name:");
        field = new QLineEdit("typed");
        field->setPlaceholderText("Title");
        stepper = new QLXStepper;
        for (QWidget *w :
             {static_cast<QWidget *>(push), static_cast<QWidget *>(check), static_cast<QWidget *>(radio),
              static_cast<QWidget *>(skipped), static_cast<QWidget *>(upper), static_cast<QWidget *>(prefixed),
              static_cast<QWidget *>(combo), static_cast<QWidget *>(slider), static_cast<QWidget *>(label),
              static_cast<QWidget *>(field), static_cast<QWidget *>(stepper)})
            layout->addWidget(w);
        tabs = new QTabWidget;
        for (int i = 0; i < 3; ++i) {
            auto *page = new QWidget;
            auto *pageLayout = new QVBoxLayout(page);
            tabButtons << new QPushButton(QString("Tab %1").arg(i));
            pageLayout->addWidget(tabButtons.back());
            tabs->addTab(page, QString("Page %1").arg(i));
        }
        layout->addWidget(tabs);
        scroll = new QScrollArea;
        auto *content = new QWidget;
        auto *contentLayout = new QVBoxLayout(content);
        scrolled = new QPushButton("Inside");
        contentLayout->addWidget(scrolled);
        scroll->setWidget(content);
        auto *effect = new QGraphicsOpacityEffect(scroll->verticalScrollBar());
        effect->setOpacity(0.4);
        scroll->verticalScrollBar()->setGraphicsEffect(effect);
        layout->addWidget(scroll);
        table = new QTableWidget(3, 2);
        tableCheck = new QCheckBox("In table");
        table->setCellWidget(0, 0, tableCheck);
        layout->addWidget(table);
    }
    QWidget root;
    QPushButton *push, *radio, *skipped, *upper, *prefixed, *scrolled;
    QCheckBox *check, *tableCheck;
    QComboBox *combo;
    QSlider *slider;
    QLabel *label;
    QLineEdit *field;
    QLXStepper *stepper;
    QTabWidget *tabs;
    QList<QPushButton *> tabButtons;
    QScrollArea *scroll;
    QTableWidget *table;
};

} // namespace

TEST(BlackWindowConversion, NoHUDPatternAndStrip)
{
    EXPECT_EQ(BlackWindowConversion::noHUDRegEx(), "^(noHUD\\.)(.*)");
    EXPECT_EQ(BlackWindowConversion::stripNOHUD("noHUD.opacity"), "opacity");
    EXPECT_EQ(BlackWindowConversion::stripNOHUD("noHUD."), "");
    EXPECT_EQ(BlackWindowConversion::stripNOHUD("opacity"), "opacity");
    EXPECT_EQ(BlackWindowConversion::stripNOHUD("NOHUD.opacity"), "NOHUD.opacity");
    EXPECT_EQ(BlackWindowConversion::stripNOHUD("a.noHUD.opacity"), "a.noHUD.opacity");
}

TEST(BlackWindowConversion, EveryKindOfControlGetsItsDarkCell)
{
    ConversionTree tree;
    auto *existing = new BlackStepperCell(tree.stepper);
    ModernLogCapture log;
    // The capture takes 32-bit areas; the dark controls' area lies above.
    Logging::enableApplicationContext(kLoggingBlackControls);
    BlackWindowConversion::convertControlsToDarkHUD(&tree.root);

    EXPECT_TRUE(conversionHasCell<BlackButtonCell>(tree.push));
    EXPECT_EQ(qobject_cast<BlackButtonCell *>(QLXControlCell::cellOf(tree.push))->cellButtonType(),
              black_button_geometry::kMomentaryLightButton);
    auto *checkCell = qobject_cast<BlackButtonCell *>(QLXControlCell::cellOf(tree.check));
    ASSERT_NE(checkCell, nullptr);
    EXPECT_EQ(checkCell->cellButtonType(), black_button_geometry::kSwitchButton);
    auto *radioCell = qobject_cast<BlackButtonCell *>(QLXControlCell::cellOf(tree.radio));
    ASSERT_NE(radioCell, nullptr);
    EXPECT_TRUE(radioCell->isRadioButton());
    // Skipped exactly for the prefix, case-sensitive and anchored.
    EXPECT_EQ(QLXControlCell::cellOf(tree.skipped), nullptr);
    EXPECT_TRUE(conversionHasCell<BlackButtonCell>(tree.upper));
    EXPECT_TRUE(conversionHasCell<BlackButtonCell>(tree.prefixed));
    EXPECT_EQ(log.count("(skipped noHUD.keepLook because marked as noHUD)"), 1);

    EXPECT_TRUE(conversionHasCell<BlackPopupCell>(tree.combo));
    EXPECT_EQ(tree.combo->count(), 3);
    EXPECT_EQ(tree.combo->currentIndex(), 2);
    EXPECT_TRUE(conversionHasCell<BlackSliderCell>(tree.slider));
    EXPECT_EQ(tree.slider->minimum(), 5);
    EXPECT_EQ(tree.slider->maximum(), 50);
    EXPECT_EQ(tree.slider->value(), 20);
    EXPECT_TRUE(conversionHasCell<BlackTextFieldCell>(tree.label));
    EXPECT_EQ(tree.label->text(), "Name:");
    EXPECT_TRUE(conversionHasCell<BlackTextFieldCell>(tree.field));
    EXPECT_EQ(tree.field->text(), "typed");
    EXPECT_EQ(tree.field->placeholderText(), "Title");
    EXPECT_FALSE(tree.field->isReadOnly());
    EXPECT_EQ(log.count(", Before (ID: "), 2);
    // A stepper that already has its dark cell keeps that very cell.
    EXPECT_EQ(QLXControlCell::cellOf(tree.stepper), existing);

    // Every tab page, not only the visible one.
    for (QPushButton *button : tree.tabButtons)
        EXPECT_TRUE(conversionHasCell<BlackButtonCell>(button)) << button->text().toStdString();
    // Scroll areas: dark scroll bars with the old ones' alpha, content converted.
    EXPECT_TRUE(qobject_cast<BlackScroller *>(tree.scroll->verticalScrollBar()));
    EXPECT_TRUE(qobject_cast<BlackScroller *>(tree.scroll->horizontalScrollBar()));
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(tree.scroll->verticalScrollBar()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
    EXPECT_EQ(tree.scroll->horizontalScrollBar()->graphicsEffect(), nullptr);
    EXPECT_FALSE(tree.scroll->viewport()->autoFillBackground());
    EXPECT_TRUE(conversionHasCell<BlackButtonCell>(tree.scrolled));
    // A table gets dark scroll bars and keeps its cells.
    EXPECT_TRUE(qobject_cast<BlackScroller *>(tree.table->verticalScrollBar()));
    EXPECT_EQ(QLXControlCell::cellOf(tree.tableCheck), nullptr);
    EXPECT_GE(log.count("Converting "), 10);
    EXPECT_GE(log.count(", now has cell: <BlackButtonCell"), 5);
    Logging::disableApplicationContext(kLoggingBlackControls);
}

TEST(BlackWindowConversion, CircularSlidersAndCollectionsGetTheirDarkForm)
{
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *dial = new QDial;
    dial->setRange(10, 300);
    dial->setValue(120);
    auto *bar = new QScrollBar(Qt::Horizontal);
    auto *collection = new QListView;
    QPalette palette = collection->palette();
    palette.setColor(QPalette::Base, Qt::red);
    palette.setColor(QPalette::AlternateBase, Qt::blue);
    collection->setPalette(palette);
    layout->addWidget(dial);
    layout->addWidget(bar);
    layout->addWidget(collection);
    BlackWindowConversion::convertControlsToDarkHUD(&root);

    EXPECT_TRUE(conversionHasCell<BlackSliderCell>(dial));
    EXPECT_EQ(dial->minimum(), 10);
    EXPECT_EQ(dial->maximum(), 300);
    EXPECT_EQ(dial->value(), 120);
    // A scroll bar on its own is no slider.
    EXPECT_EQ(QLXControlCell::cellOf(bar), nullptr);
    EXPECT_EQ(collection->palette().color(QPalette::Base), QColor(Qt::transparent));
    EXPECT_EQ(collection->palette().color(QPalette::AlternateBase), QColor(Qt::transparent));
    EXPECT_TRUE(qobject_cast<BlackScroller *>(collection->verticalScrollBar()));
}

TEST(BlackWindowConversion, TokenFieldsKeepTheirDrawingOnAClearGroundAndCopyTheirTokenState)
{
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *tokens = new QLXTokenField;
    tokens->setBackgroundColor(Qt::white);
    tokens->setDrawsBackground(true);
    tokens->setObjectValue({QStringLiteral("a"), QStringLiteral("b")});
    layout->addWidget(tokens);
    BlackWindowConversion::convertControlsToDarkHUD(&root);
    EXPECT_EQ(QLXControlCell::cellOf(tokens), nullptr) << "no new cell";
    EXPECT_EQ(tokens->backgroundColor(), QColor(Qt::transparent));
    EXPECT_FALSE(tokens->drawsBackground());
    EXPECT_EQ(tokens->objectValue().size(), 2);

    // The copy: everything a token field is configured with reaches the other field.
    struct PlainDelegate : QLXTokenFieldDelegate
    {};
    QLXTokenField source, destination;
    auto delegate = std::make_shared<PlainDelegate>();
    source.setDelegate(delegate);
    source.setTokenizingCharacterSet(QStringLiteral(",;"));
    source.setTokenStyle(QLXTokenFieldDelegate::kPlainTextToken);
    source.setEditable(false);
    source.setBordered(false);
    source.setEnabled(false);
    source.setObjectValue({QStringLiteral("x")});
    BlackWindowConversion::copyTokenCellPropertiesFrom(&source, &destination);
    EXPECT_EQ(destination.delegate(), delegate);
    EXPECT_EQ(destination.tokenizingCharacterSet(), QStringLiteral(",;"));
    EXPECT_EQ(destination.tokenStyle(), QLXTokenFieldDelegate::kPlainTextToken);
    EXPECT_FALSE(destination.isEditable());
    EXPECT_FALSE(destination.isBordered());
    EXPECT_FALSE(destination.isEnabled()) << "the text properties are copied first";
    EXPECT_EQ(destination.objectValue(), QVariantList({QStringLiteral("x")}));
    // A delegate that does not style its elements draws them in the field's style.
    EXPECT_EQ(delegate->styleForRepresentedObject(&destination, QStringLiteral("x")),
              QLXTokenFieldDelegate::kPlainTextToken);
    destination.setTokenStyle(QLXTokenFieldDelegate::kRoundedToken);
    EXPECT_EQ(delegate->styleForRepresentedObject(&destination, QStringLiteral("x")),
              QLXTokenFieldDelegate::kRoundedToken);
}

TEST(BlackWindowConversion, ButtonTypesAndTheUnsupportedStyleLine)
{
    ModernLogCapture log;
    // A regular square button that does not show its state by contents.
    QPushButton odd("Odd");
    auto *before = new BlackButtonCell(&odd);
    before->setBezelStyle(black_button_geometry::kBezelRegularSquare);
    before->setShowsStateBy(black_button_geometry::kChangeGrayMask);
    before->setAlternateTitle("Other");
    BlackWindowConversion::convertButton(&odd);
    auto *after = qobject_cast<BlackButtonCell *>(QLXControlCell::cellOf(&odd));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->cellButtonType(), 0u);
    EXPECT_EQ(after->bezelStyle(), black_button_geometry::kBezelRegularSquare);
    EXPECT_EQ(after->alternateTitle(), "Other");
    EXPECT_EQ(log.count("has an unsupported bezel style (2), not set!"), 1);

    // A radio identifier wins over any bezel; a theme of the caller's is used.
    QPushButton radio("R");
    radio.setObjectName("radio.mode");
    auto theme = std::make_shared<QLXWindowTheme>();
    BlackWindowConversion::convertButton(&radio, theme);
    auto *radioCell = qobject_cast<BlackButtonCell *>(QLXControlCell::cellOf(&radio));
    ASSERT_NE(radioCell, nullptr);
    EXPECT_TRUE(radioCell->isRadioButton());
    EXPECT_EQ(radioCell->theme(), theme);
    EXPECT_TRUE(radio.autoExclusive());

    // Images survive the change.
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    QPushButton imaged;
    imaged.setIcon(QIcon(pixmap));
    imaged.setIconSize(QSize(8, 8));
    BlackWindowConversion::convertButton(&imaged);
    EXPECT_FALSE(imaged.icon().isNull());
    EXPECT_EQ(imaged.iconSize(), QSize(8, 8));
}

TEST(BlackWindowConversion, ThemesOffConvertNothing)
{
    // Made before the fork; the child only calls the conversion.
    ConversionTree tree;
    EXPECT_EXIT(
        {
            QLXWindowTheme::disableAllThemes();
            BlackWindowConversion::convertControlsToDarkHUD(&tree.root);
            BlackWindowConversion::convertSubviewsToDarkHUD({tree.push, tree.check});
            const bool untouched = !QLXControlCell::cellOf(tree.push) && !QLXControlCell::cellOf(tree.check)
                                   && !QLXControlCell::cellOf(tree.combo)
                                   && !qobject_cast<BlackScroller *>(tree.scroll->verticalScrollBar());
            std::_Exit(untouched ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
