// Reading strings tables.
#include "QLXShared/Source/Localization/StringsTable.h"

#include <gtest/gtest.h>

TEST(StringsTable, ReadsEntriesCommentsAndEscapes)
{
    const QByteArray text = "/* Title of the window */\n"
                            "\"Preferences\" = \"Einstellungen\";\n"
                            "// a line comment\n"
                            "\"Say \\\"Hi\\\"\" = \"Sag \\\"Hallo\\\"\\n\\U00e4\";\n"
                            "\"Same\";\n";
    plat::ErrorPtr error;
    const auto table = StringsTable::tableWithData(text, &error);
    ASSERT_NE(table, nullptr) << error->description().toStdString();
    EXPECT_EQ(table->count(), 3);
    EXPECT_EQ(table->stringForKey("Preferences"), QString("Einstellungen"));
    EXPECT_EQ(table->stringForKey("Say \"Hi\""), QString::fromUtf8("Sag \"Hallo\"\n\xc3\xa4"));
    EXPECT_EQ(table->stringForKey("Same"), QString("Same"));
    EXPECT_FALSE(table->stringForKey("Missing").has_value());
}

TEST(StringsTable, ReadsUtf16WithByteOrderMark)
{
    const QString text = QStringLiteral("\"OK\" = \"D'accord\";");
    QByteArray data("\xff\xfe", 2);
    data.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const auto table = StringsTable::tableWithData(data);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->stringForKey("OK"), QString("D'accord"));
}

TEST(StringsTable, MalformedTablesAreErrors)
{
    for (const char *bad : {"\"a\" = \"b\"", "\"a\" = b;", "\"unterminated", "/* open comment", "\"a\" \"b\";"}) {
        SCOPED_TRACE(bad);
        plat::ErrorPtr error;
        EXPECT_EQ(StringsTable::tableWithData(QByteArray(bad), &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), StringsTable::kSyntaxError);
    }
    plat::ErrorPtr error;
    EXPECT_EQ(StringsTable::tableWithContentsOfFile("/nonexistent/x.strings", &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), StringsTable::kCannotReadError);
    EXPECT_NE(StringsTable::tableWithData(QByteArray()), nullptr);
}
