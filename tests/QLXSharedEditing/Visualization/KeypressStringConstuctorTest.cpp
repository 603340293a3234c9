// Key-press strings from recorded key events: the key sequences users see,
// modifiers as symbols or words, the pause that starts a new string, the
// length limit, and ignored shortcut combinations.
#include "QLXSharedEditing/Source/Visualization/KeypressStringConstuctor.h"

#include "tests/QLXSharedEditing/Visualization/VisualizationTestEvents.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/VirtualKey.h"

#include <gtest/gtest.h>

using plat::ModifierFlags;
using namespace visualization_test;

namespace {

struct KeypressProduced
{
    QString text;
    bool stored;
};

// A builder starting at 0 whose handler records what it hands out.
struct KeypressRecorder
{
    explicit KeypressRecorder(bool ignoreDuplicates = false, bool restrictToSingleChar = false)
        : builder(0.0, ignoreDuplicates, restrictToSingleChar)
    {
        builder.setConstructionHandler([this](const QString &text, bool stored, double) {
            produced.push_back({text, stored});
        });
    }
    void feed(const std::vector<MetadataRecorderEventPtr> &events)
    {
        for (const auto &event : events)
            builder.processNextKeypressEvent(*event);
    }
    QStringList texts() const
    {
        QStringList list;
        for (const auto &p : produced)
            list << p.text;
        return list;
    }
    KeypressStringConstuctor builder;
    std::vector<KeypressProduced> produced;
};

class KeypressStringConstuctorTest : public testing::Test
{
protected:
    void TearDown() override
    {
        auto &defaults = plat::UserDefaults::standardUserDefaults();
        defaults.setObject(QVariant(), KeypressStringConstuctor::kUseWordyModifiersDefault);
        defaults.setObject(QVariant(), KeypressStringConstuctor::kAlwaysShowAllModifiersDefault);
    }
};

const QString kCmd = QStringLiteral("\u2318");

} // namespace

TEST_F(KeypressStringConstuctorTest, KeySequences)
{
    const double t = 10.0;
    struct Case
    {
        const char *name;
        std::vector<MetadataRecorderEventPtr> events;
        QStringList texts;
        std::vector<bool> stored;
        bool ignoreDuplicates = false;
        bool restrict = false;
    };
    const Case cases[] = {
        {"h i Return",
         {keyDown("h", t), keyDown("i", t + 0.1), keyDown("\r", t + 0.2, plat::VirtualKey::kReturn)},
         {QStringLiteral("h"), QStringLiteral("hi"), QStringLiteral("hi\u21A9 ")},
         {true, true, true}},
        {"h i Cmd c",
         {keyDown("h", t), keyDown("i", t + 0.1), flagsChanged(ModifierFlags::kCommand, t + 0.2),
          keyDown("c", t + 0.3, plat::VirtualKey::kC, ModifierFlags::kCommand)},
         {QStringLiteral("h"), QStringLiteral("hi"), QStringLiteral("hi") + kCmd, QStringLiteral("hi") + kCmd + "c"},
         {true, true, false, true}},
        {"Shift alone", {flagsChanged(ModifierFlags::kShift, t)}, {QString()}, {false}},
        {"Cmd and Shift",
         {flagsChanged(ModifierFlags::kCommand | ModifierFlags::kShift, t)},
         {kCmd + QStringLiteral("\u21E7")},
         {false}},
        {"a b c Delete",
         {keyDown("a", t), keyDown("b", t + 0.1), keyDown("c", t + 0.2),
          keyDown("\x7f", t + 0.3, plat::VirtualKey::kDelete)},
         {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("ab")},
         {true, true, true, true}},
        {"a b c Cmd-Delete",
         {keyDown("a", t), keyDown("b", t + 0.1), keyDown("c", t + 0.2),
          flagsChanged(ModifierFlags::kCommand, t + 0.25),
          keyDown("\x7f", t + 0.3, plat::VirtualKey::kDelete, ModifierFlags::kCommand)},
         {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("abc") + kCmd,
          QStringLiteral("abc") + kCmd + QStringLiteral("\u232B")},
         {true, true, true, false, true}},
        {"a a b ignoring duplicates",
         {keyDown("a", t), keyDown("a", t + 0.1), keyDown("b", t + 0.2)},
         {QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("ab")},
         {true, false, true},
         true},
        {"a b single key",
         {keyDown("a", t), keyDown("b", t + 0.1), flagsChanged(ModifierFlags::kCommand, t + 0.2),
          keyDown("b", t + 0.3, plat::VirtualKey::kB, ModifierFlags::kCommand)},
         {QStringLiteral("a"), QStringLiteral("b"), kCmd, kCmd + QStringLiteral("b")},
         {true, true, false, true},
         false,
         true},
        {"key up adds nothing", {keyUp("a", t)}, {}, {}},
        {"F5 shows its label", {keyDown("\xef\x9c\x88", t, plat::VirtualKey::kF5)}, {QStringLiteral("F5")}, {true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeypressRecorder recorder(c.ignoreDuplicates, c.restrict);
        recorder.feed(c.events);
        EXPECT_EQ(recorder.texts(), c.texts);
        ASSERT_EQ(recorder.produced.size(), c.stored.size());
        for (std::size_t i = 0; i < c.stored.size(); ++i)
            EXPECT_EQ(recorder.produced[i].stored, c.stored[i]) << i;
    }
}

TEST_F(KeypressStringConstuctorTest, WordyModifiersAndSpecialKeys)
{
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setBool(true, KeypressStringConstuctor::kUseWordyModifiersDefault);
    KeypressStringConstuctor builder(0.0);
    EXPECT_EQ(builder.modifiersString(ModifierFlags::kControl | ModifierFlags::kOption),
              QStringLiteral("<Control><Option>"));
    EXPECT_EQ(builder.modifiersString(ModifierFlags::kFunction | ModifierFlags::kCapsLock), QStringLiteral("fn"));

    KeypressRecorder recorder;
    recorder.feed({keyDown("\t", 3.0, plat::VirtualKey::kTab), keyDown("\r", 3.1, plat::VirtualKey::kReturn)});
    EXPECT_EQ(recorder.texts().last(), QStringLiteral("\u21E5\u21A9 "));
    defaults.setBool(true, KeypressStringConstuctor::kAlwaysShowAllModifiersDefault);
    KeypressRecorder all;
    all.feed({keyDown("\t", 3.0, plat::VirtualKey::kTab), flagsChanged(ModifierFlags::kControl, 3.05),
              keyDown(" ", 3.1, plat::VirtualKey::kSpace, ModifierFlags::kControl)});
    EXPECT_EQ(all.texts().last(), QStringLiteral("<Tab><Control><Space>"));
}

TEST_F(KeypressStringConstuctorTest, PausesLengthAndIgnoredCombinations)
{
    KeypressRecorder pause;
    pause.feed({keyDown("a", 10.0), keyDown("b", 11.9), keyDown("c", 13.9)});
    EXPECT_EQ(pause.texts(), (QStringList {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("c")}));

    KeypressRecorder length;
    std::vector<MetadataRecorderEventPtr> many;
    for (int i = 0; i < 101; ++i)
        many.push_back(keyDown(i == 0 ? "X" : "y", 10.0 + i * 0.01));
    length.feed(many);
    EXPECT_EQ(length.texts().last(), QString(100, QLatin1Char('y')));

    KeypressRecorder ignored;
    ignored.builder.ignoreKeyCombination(KeypressStringConstuctor::keyCombinationString(
        plat::VirtualKey::kS, ModifierFlags::kCommand | ModifierFlags::kShift));
    EXPECT_EQ(KeypressStringConstuctor::keyCombinationString(1, 0x1A0000 | 0x10000 | 0x8), QStringLiteral("1-1703936"));
    ignored.feed({flagsChanged(ModifierFlags::kCommand | ModifierFlags::kShift, 10.0),
                  keyDown("s", 10.1, plat::VirtualKey::kS,
                          ModifierFlags::kCommand | ModifierFlags::kShift | ModifierFlags::kCapsLock | 0x8),
                  keyDown("\r", 10.2, plat::VirtualKey::kReturn, ModifierFlags::kCommand | ModifierFlags::kShift)});
    // The shortcut adds nothing (Caps Lock and device bits do not matter);
    // Return is never ignored.
    ASSERT_EQ(ignored.produced.size(), 2u);
    EXPECT_TRUE(ignored.produced[1].stored);
    EXPECT_TRUE(ignored.produced[1].text.endsWith(QStringLiteral("\u21A9 ")));
}
