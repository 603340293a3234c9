// The file-name token editor on the test X server: the palette's two
// columns, typed text staying literal (a comma too), tokens dragged from the
// palette as copies, literals edited without the characters a file name
// cannot hold, mixed copy and paste, the numbering controls, a pattern built
// in the editor reserving a real file in the output folder, foreign and
// damaged pasteboards, and the dark conversion of a token field.
#include "Models/FileNameToken.h"
#include "Presets/Preset.h"
#include "Presets/Views/OutputFileNameViewController.h"

#include "QLXSharedModern/BlackWindow/BlackWindowConversion.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/UI/QLXTokenField.h"

#include "Platform/Foundation/Coding.h"

#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

namespace {

struct TokenEditor : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(vktest::hasDisplay()) << "the token editor is shown on the test X server";
        preset = Preset::initWithName(QStringLiteral("Tokens"));
        editor = std::make_shared<OutputFileNameViewController>();
        editor->setRepresentedObject(QVariant::fromValue(preset));
        editor->view()->show();
        editor->view()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->view()));
    }
    void TearDown() override { editor.reset(); }

    // The pattern as text: tokens in brackets.
    QString patternText() const
    {
        QString text;
        for (const QVariant &element : preset->outputFileNamePattern()) {
            const auto token = plat::objectFromVariant<FileNameToken>(element);
            text += token ? QStringLiteral("[%1]").arg(token->type()) : element.toString();
        }
        return text;
    }
    QLXTokenField *field() const { return editor->fileNameTokenField(); }

    std::shared_ptr<Preset> preset;
    std::shared_ptr<OutputFileNameViewController> editor;
};

} // namespace

TEST_F(TokenEditor, ThePaletteHoldsTheNineTokensInTwoColumns)
{
    const auto &entries = editor->paletteEntries();
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(editor->tokensStackViewLeft()->findChildren<QLXTokenField *>().size(), 5);
    EXPECT_EQ(editor->tokensStackViewRight()->findChildren<QLXTokenField *>().size(), 4);
    const auto first = plat::objectFromVariant<FileNameToken>(entries[0]->tokenFieldContents().value(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type(), quint64(FileNameToken::Date));
    EXPECT_EQ(entries[0]->tokenLabel()->text(), first->typeDescription());
    EXPECT_EQ(entries[0]->tokenFieldView()->width(), OutputFileNameTokenViewController::kTokenColumnWidth);
    EXPECT_FALSE(entries[0]->tokenField()->isEditable());
    EXPECT_EQ(field()->width(), OutputFileNameViewController::kTokenFieldWidth);
    EXPECT_TRUE(vktest::waitUntil([&] { return field()->hasFocus(); })) << "the pattern field takes the focus";
}

TEST_F(TokenEditor, TypedTextStaysLiteralACommaIncluded)
{
    preset->setOutputFileNamePattern({});
    field()->setObjectValue({});
    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("take,one"));
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_EQ(preset->outputFileNamePattern().size(), 1);
    EXPECT_EQ(preset->outputFileNamePattern()[0].toString(), QStringLiteral("take,one"));
    EXPECT_TRUE(preset->exampleOutputFileName().startsWith(QStringLiteral("take,one")));
}

TEST_F(TokenEditor, DraggingTheDateTokenTwiceGivesTwoTokensAndThePaletteKeepsIt)
{
    preset->setOutputFileNamePattern({QStringLiteral("Clip")});
    QLXTokenField *dateEntry = editor->paletteEntries()[0]->tokenField();
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<QMimeData> drag(dateEntry->mimeDataForIndexes({0}));
        ASSERT_TRUE(drag);
        EXPECT_TRUE(drag->hasFormat(kPasteboardFileNameTokenType));
        ASSERT_TRUE(field()->insertFromPasteboard(drag.get(), int(field()->objectValue().size())));
    }
    const QVariantList pattern = preset->outputFileNamePattern();
    ASSERT_EQ(pattern.size(), 3);
    const auto a = plat::objectFromVariant<FileNameToken>(pattern[1]);
    const auto b = plat::objectFromVariant<FileNameToken>(pattern[2]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->type(), quint64(FileNameToken::Date));
    EXPECT_NE(a, b) << "each drop is a token of its own";
    EXPECT_EQ(dateEntry->objectValue().size(), 1) << "the palette keeps its token";
    EXPECT_EQ(editor->paletteEntries().size(), 9u);
}

TEST_F(TokenEditor, ALiteralIsEditedWithoutInvalidCharacters)
{
    preset->setOutputFileNamePattern({QStringLiteral("a:b")});
    ASSERT_EQ(field()->objectValue().size(), 1);
    EXPECT_EQ(editor->tokenFieldDelegate()->editingStringForRepresentedObject(field(), QStringLiteral("a:b")),
              QStringLiteral("ab"));
    field()->setFocus();
    ASSERT_TRUE(field()->editElementAtIndex(0));
    EXPECT_EQ(field()->typedText(), QStringLiteral("ab"));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(patternText(), QStringLiteral("ab"));
    // A token cannot be edited as text.
    preset->setOutputFileNamePattern({plat::variantFromObject(FileNameToken::tokenWithType(FileNameToken::Time))});
    EXPECT_FALSE(field()->editElementAtIndex(0));
}

TEST_F(TokenEditor, CopyingAMixedSelectionAndPastingItReproducesBoth)
{
    preset->setOutputFileNamePattern({QStringLiteral("Shot-"),
                                      plat::variantFromObject(FileNameToken::tokenWithType(FileNameToken::Time)),
                                      QStringLiteral("-end")});
    field()->setFocus();
    field()->selectAll();
    QTest::keyClick(field(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasFormat(OutputFileNameTokenFieldDelegate::kElementsPasteboardType));
    field()->clearSelection();
    field()->setCaretIndex(int(field()->objectValue().size()));
    QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(patternText(), QStringLiteral("Shot-[2]-endShot-[2]-end"));
    const QVariantList pattern = preset->outputFileNamePattern();
    EXPECT_NE(plat::objectFromVariant<FileNameToken>(pattern[1]), plat::objectFromVariant<FileNameToken>(pattern[4]));
}

TEST_F(TokenEditor, ForeignAndDamagedPasteboardsAddNoToken)
{
    const auto delegate = editor->tokenFieldDelegate();
    QMimeData damaged;
    damaged.setData(kPasteboardFileNameTokenType, QByteArray("not an archive"));
    EXPECT_TRUE(delegate->readFromPasteboard(field(), &damaged).isEmpty());
    QMimeData elements;
    elements.setData(OutputFileNameTokenFieldDelegate::kElementsPasteboardType, QByteArray("\x01\x02garbage", 9));
    EXPECT_TRUE(delegate->readFromPasteboard(field(), &elements).isEmpty());
    QMimeData text;
    text.setText(QStringLiteral("plain"));
    EXPECT_EQ(delegate->readFromPasteboard(field(), &text), QVariantList {QStringLiteral("plain")});
    // A token of a code this version does not know shows "?".
    EXPECT_EQ(
        delegate->displayStringForRepresentedObject(field(), plat::variantFromObject(FileNameToken::tokenWithType(42))),
        QStringLiteral("?"));
}

TEST_F(TokenEditor, NumberingControlsAndResetsFollowThePreset)
{
    preset->setAutomaticallyAppendNumberToFileName(true);
    preset->setOutputFileNameNumberCount(17);
    EXPECT_TRUE(vktest::waitUntil([&] { return editor->currentNumberValueLabel()->text() == QStringLiteral("17"); }));
    EXPECT_TRUE(editor->automaticallyAppendNumberRadioButton()->isChecked());
    EXPECT_FALSE(editor->paddingWidthStepper()->isEnabled());
    QTest::mouseClick(editor->sequentiallyNumberRecordingsRadioButton(), Qt::LeftButton, {},
                      QPoint(6, editor->sequentiallyNumberRecordingsRadioButton()->height() / 2));
    EXPECT_TRUE(preset->sequentiallyNumberRecordings());
    EXPECT_TRUE(vktest::waitUntil([&] { return editor->paddingWidthStepper()->isEnabled(); }));
    editor->paddingWidthStepper()->setValue(4);
    EXPECT_EQ(preset->outputFileNameNumberPadding(), 4u);
    QTest::mouseClick(editor->resetNumberButton(), Qt::LeftButton);
    EXPECT_EQ(preset->outputFileNameNumberCount(), 1u);
    EXPECT_TRUE(vktest::waitUntil([&] { return editor->currentNumberValueLabel()->text() == QStringLiteral("1"); }));
    preset->setOutputFileNamePattern({QStringLiteral("X")});
    QTest::mouseClick(editor->resetToDefaultButton(), Qt::LeftButton);
    EXPECT_EQ(preset->outputFileNamePattern(), Preset::defaultOutputFileNamePattern());
    EXPECT_TRUE(
        vktest::waitUntil([&] { return editor->exampleFileNameLabel()->text() == preset->exampleOutputFileName(); }));
    EXPECT_TRUE(editor->exampleFileNameLabel()->text().startsWith(QStringLiteral("Recording")));
}

TEST_F(TokenEditor, APatternBuiltInTheEditorNamesARealFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(folder.path()));
    preset->setAutomaticallyAppendNumberToFileName(true);
    preset->setOutputFileNamePattern({});
    // Typed text, then the Reverse Date token from the palette, then text.
    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("Demo "));
    QTest::keyClick(field(), Qt::Key_Return);
    std::unique_ptr<QMimeData> drag(editor->paletteEntries()[1]->tokenField()->mimeDataForIndexes({0}));
    ASSERT_TRUE(field()->insertFromPasteboard(drag.get(), 1));
    field()->setCaretIndex(2);
    QTest::keyClicks(field(), QStringLiteral(" a/b"));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(patternText(), QStringLiteral("Demo [1] a/b"));

    const QDateTime time(QDate(2026, 3, 4), QTime(10, 20, 30));
    plat::ErrorPtr error;
    const QString path = preset->reserveOutputFilePathForRecordingTime(time, &error);
    ASSERT_FALSE(path.isEmpty()) << (error ? error->localizedDescription().toStdString() : std::string());
    const QFileInfo file(path);
    EXPECT_TRUE(file.exists()) << "the name is reserved by the file itself";
    EXPECT_EQ(file.dir().canonicalPath(), QDir(folder.path()).canonicalPath());
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("Demo 2026.03.04 ab"))) << file.fileName().toStdString();
    // The example follows the same pattern.
    EXPECT_TRUE(editor->exampleFileNameLabel()->text().startsWith(QStringLiteral("Demo ")));
}

TEST(TokenFieldConversion, ATokenFieldLosesOnlyItsBackground)
{
    QWidget holder;
    auto *tokens = new QLXTokenField(&holder);
    tokens->setObjectValue({QStringLiteral("text")});
    ASSERT_TRUE(tokens->drawsBackground());
    BlackWindowConversion::convertControlsToDarkHUD(&holder);
    EXPECT_FALSE(tokens->drawsBackground());
    EXPECT_EQ(tokens->backgroundColor().alpha(), 0);
    EXPECT_EQ(tokens->objectValue(), QVariantList {QStringLiteral("text")});
}
