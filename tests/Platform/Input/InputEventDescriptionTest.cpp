// An input event's log text names its type, time, place, flags, button,
// clicks and repeat, and never what was typed: a key's text and key code
// stay out of every log line.
#include "Platform/Input/InputEvent.h"
#include "Platform/Input/VirtualKey.h"

#include <gtest/gtest.h>

using plat::InputEvent;
using plat::InputEventType;

TEST(InputEventDescriptionTest, KeyEventsLeaveTheirTextAndKeyOut)
{
    InputEvent event;
    event.type = InputEventType::KeyDown;
    event.location = QPointF(12.0, 34.0);
    event.eventFlags = 0x20000;
    event.keyCode = plat::VirtualKey::kQ;
    event.xKeycode = 24;
    event.characters = QStringLiteral("q\u00e9Z");
    event.charactersIgnoringModifiers = QStringLiteral("Wx");
    event.isARepeat = true;

    const QString text = event.description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<InputEvent type=10 "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("location=12.0,34.0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("flags=0x20000"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("repeat=1"))) << text.toStdString();
    for (const QString &secret : {QStringLiteral("q\u00e9Z"), QStringLiteral("Wx"), QStringLiteral("chars"),
                                  QStringLiteral("key="), QStringLiteral("=12 "), QStringLiteral("24")})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << " in " << text.toStdString();
}
