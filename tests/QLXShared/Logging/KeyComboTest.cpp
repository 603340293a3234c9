// Default shortcuts in the recorder's form, key texts, Qt key sequences and
// the language test.
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/VirtualKey.h"
#include "QLXShared/Source/Logging/Defaults/KeyComboTransformer.h"
#include "QLXShared/Source/Logging/Defaults/UserDefaultsKeyCombo.h"
#include "QLXShared/Source/Logging/Defaults/UserDefaultsLanguage.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

namespace {

using plat::ModifierFlags;
using plat::VirtualKey;

TEST(UserDefaultsKeyCombo, KeyTextsWithAndWithoutShift)
{
    const struct
    {
        qint64 code;
        const char *plain;
        const char *shifted;
    } rows[] = {
        {VirtualKey::kSpace, " ", " "},
        {VirtualKey::kA, "a", "A"},
        {VirtualKey::k1, "1", "!"},
        {VirtualKey::kSlash, "/", "?"},
        {VirtualKey::kF1, "F1", "F1"},
        {VirtualKey::kEscape, "Esc", "Esc"},
        {VirtualKey::kKeypad5, "5", "5"},
        {VirtualKey::kLeftArrow, "Left", "Left"},
        {999, "", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(UserDefaultsKeyCombo::keyCharsForCode({0, row.code}), QString::fromUtf8(row.plain));
        EXPECT_EQ(UserDefaultsKeyCombo::keyCharsForCode({ModifierFlags::kShift, row.code}),
                  QString::fromUtf8(row.plain));
        EXPECT_EQ(UserDefaultsKeyCombo::keyCharsIgnoringModifiersForKeyCombo({ModifierFlags::kShift, row.code}),
                  QString::fromUtf8(row.shifted));
        EXPECT_EQ(UserDefaultsKeyCombo::keyCharsIgnoringModifiersForKeyCombo(
                      {ModifierFlags::kCommand | ModifierFlags::kOption, row.code}),
                  QString::fromUtf8(row.plain));
    }
}

TEST(UserDefaultsKeyCombo, FactoryDefaultIsStoredUnderTheAutosaveKey)
{
    QVariantMap defaults {{QStringLiteral("unrelated"), 1}};
    const KeyCombo combo {ModifierFlags::kCommand | ModifierFlags::kShift, VirtualKey::k2};
    UserDefaultsKeyCombo::setFactoryDefault(combo, QStringLiteral("Start Recording"), defaults);

    const QString key = UserDefaultsKeyCombo::defaultsKeyForAutosaveName(QStringLiteral("Start Recording"));
    EXPECT_EQ(key, QStringLiteral("QLXShortcutRecorder Start Recording"));
    ASSERT_TRUE(defaults.contains(key));
    EXPECT_EQ(defaults.size(), 2);
    const QVariantMap stored = defaults.value(key).toMap();
    EXPECT_EQ(stored.value(QStringLiteral("keyCode")).toLongLong(), VirtualKey::k2);
    EXPECT_EQ(stored.value(QStringLiteral("modifierFlags")).toULongLong(), combo.flags);
    EXPECT_EQ(stored.value(QStringLiteral("keyChars")).toString(), QStringLiteral("2"));
    EXPECT_EQ(stored.value(QStringLiteral("keyCharsIgnoringModifiers")).toString(), QStringLiteral("@"));
    // The form is settings-ready.
    EXPECT_TRUE(plat::UserDefaults(QStringLiteral("KeyComboTest"), plat::UserDefaults::Storage::InMemory)
                    .registerDefaults(defaults));
}

TEST(KeyComboTransformer, CombinationsRoundTripThroughKeySequences)
{
    const KeyCombo rows[] = {
        {ModifierFlags::kCommand, VirtualKey::kA},
        {ModifierFlags::kControl | ModifierFlags::kOption, VirtualKey::kF5},
        {ModifierFlags::kShift | ModifierFlags::kCommand, VirtualKey::k3},
        {0, VirtualKey::kKeypadEnter},
        {ModifierFlags::kOption, VirtualKey::kKeypad7},
        {ModifierFlags::kCommand, VirtualKey::kSpace},
        {0, VirtualKey::kUpArrow},
    };
    for (const KeyCombo &combo : rows) {
        const QKeySequence sequence = KeyComboTransformer::keySequenceForKeyCombo(combo);
        SCOPED_TRACE(sequence.toString().toStdString());
        ASSERT_EQ(sequence.count(), 1);
        const std::optional<KeyCombo> back = KeyComboTransformer::keyComboForKeySequence(sequence);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, combo);
    }
    // Modifiers follow the platform's mapping (Command is Meta).
    EXPECT_EQ(KeyComboTransformer::keySequenceForKeyCombo({ModifierFlags::kCommand, VirtualKey::kA}),
              QKeySequence(QKeyCombination(ModifierFlags::toQt(ModifierFlags::kCommand), Qt::Key_A)));
}

TEST(KeyComboTransformer, RecordedSequencesFindTheirKeys)
{
    // A recorder reports a shifted digit as the symbol it types.
    const std::optional<KeyCombo> shifted = KeyComboTransformer::keyComboForKeySequence(
        QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Exclam)));
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->code, VirtualKey::k1);
    EXPECT_EQ(shifted->flags, ModifierFlags::kShift);
    // Flags without a place in a shortcut are dropped.
    const std::optional<KeyCombo> keypad = KeyComboTransformer::keyComboForKeySequence(
        QKeySequence(QKeyCombination(Qt::KeypadModifier | Qt::AltModifier, Qt::Key_Plus)));
    ASSERT_TRUE(keypad);
    EXPECT_EQ(keypad->code, VirtualKey::kKeypadPlus);
    EXPECT_EQ(keypad->flags, ModifierFlags::kOption);

    EXPECT_FALSE(KeyComboTransformer::keyComboForKeySequence(QKeySequence()));
    EXPECT_FALSE(KeyComboTransformer::keyComboForKeySequence(QKeySequence(Qt::Key_A, Qt::Key_B)));
    EXPECT_FALSE(KeyComboTransformer::keyComboForKeySequence(QKeySequence(Qt::Key_Launch0)));
    EXPECT_TRUE(KeyComboTransformer::keySequenceForKeyCombo({0, 999}).isEmpty());
}

TEST(UserDefaultsLanguage, ComparesWithTheFirstPreferredLanguage)
{
    plat::UserDefaults &settings = plat::UserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("AppleLanguages");
    const QVariant saved = settings.objectForKey(key);

    ASSERT_TRUE(settings.setObject(QVariantList {QStringLiteral("de-CH"), QStringLiteral("en")}, key));
    EXPECT_TRUE(UserDefaultsLanguage::isLanguage(QStringLiteral("de")));
    EXPECT_TRUE(UserDefaultsLanguage::isLanguage(QStringLiteral("de-CH")));
    EXPECT_FALSE(UserDefaultsLanguage::isLanguage(QStringLiteral("en")));
    EXPECT_FALSE(UserDefaultsLanguage::isLanguage(QStringLiteral("CH")));
    EXPECT_FALSE(UserDefaultsLanguage::isLanguage(QString()));

    settings.setObject(QVariant(), key);
    const QString system = QLocale::system().uiLanguages().value(0);
    if (!system.isEmpty()) {
        EXPECT_TRUE(UserDefaultsLanguage::isLanguage(system.left(2)));
    }
    if (saved.isValid())
        settings.setObject(saved, key);
}

} // namespace
