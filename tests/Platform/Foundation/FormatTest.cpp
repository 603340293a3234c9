#include "Platform/Foundation/Format.h"

#include <gtest/gtest.h>

#include <QtCore/QPointF>
#include <QtCore/QUuid>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args> QString printfText(const char *fmt, Args... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return QString::fromUtf8(buffer);
}
#pragma GCC diagnostic pop

template <typename T> void expectLikePrintf(const std::vector<const char *> &formats, const std::vector<T> &values)
{
    for (const char *fmt : formats) {
        for (const T &value : values)
            EXPECT_EQ(plat::format(fmt, value), printfText(fmt, value)) << "format " << fmt;
    }
}

struct Thing
{
    QString name;
    QString description() const { return QStringLiteral("<Thing %1>").arg(name); }
};

enum class Colour : short { Red = 3 };

} // namespace

TEST(Format, IntegerConversionsMatchPrintf)
{
    expectLikePrintf<int>({"%d", "%i", "%5d|", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%u", "%x", "%X", "%#x",
                           "%#X", "%o", "%#o", "%08x", "[%-#10x]"},
                          {0, 7, 42, -42, INT_MAX, INT_MIN});
    expectLikePrintf<long>({"%ld", "%lu", "%lx", "%20ld", "%-20lu|"}, {0L, -1L, LONG_MAX, LONG_MIN});
    expectLikePrintf<long long>({"%lld", "%llu", "%llX", "%+lld"}, {0LL, 123456789012345LL, LLONG_MIN});
    expectLikePrintf<unsigned>({"%u", "%x", "%o", "%d"}, {0U, 1U, UINT_MAX});
    expectLikePrintf<unsigned long long>({"%llu", "%llx"}, {0ULL, ULLONG_MAX});
}

TEST(Format, FloatingConversionsMatchPrintf)
{
    expectLikePrintf<double>({"%f", "%.2f", "%.0f", "%10.3f|", "%-10.3f|", "%+f", "% f", "%08.2f", "%e", "%E", "%.3e",
                              "%g", "%G", "%.10g", "%#g", "%a", "%F"},
                             {0.0, 1.5, -2.25, 1e10, 3.14159265358979, 1e-7, 0.1, -0.0, INFINITY, -INFINITY, NAN});
}

TEST(Format, TextCharacterAndPointerConversionsMatchPrintf)
{
    expectLikePrintf<const char *>({"%s", "[%10s]", "[%-10s]", "%.3s", "%.0s|"}, {"hello", "", "a longer text"});
    expectLikePrintf<int>({"%c", "[%3c]", "[%-3c]"}, {'A', 'z'});
    int local = 0;
    expectLikePrintf<const void *>({"%p", "[%20p]", "[%-20p]"}, {&local, nullptr});
    EXPECT_EQ(plat::format("100%% of %d%%", 5), QStringLiteral("100% of 5%"));
}

TEST(Format, FieldWidthAndPrecisionFromArguments)
{
    EXPECT_EQ(plat::format("[%*d]", 6, 42), printfText("[%*d]", 6, 42));
    EXPECT_EQ(plat::format("[%*d]", -6, 42), printfText("[%*d]", -6, 42));
    EXPECT_EQ(plat::format("[%.*f]", 3, 3.14159), printfText("[%.*f]", 3, 3.14159));
    EXPECT_EQ(plat::format("[%.*f]", -1, 3.5), printfText("[%.*f]", -1, 3.5));
    EXPECT_EQ(plat::format("[%*.*s]", 8, 2, "abcdef"), printfText("[%*.*s]", 8, 2, "abcdef"));
    EXPECT_EQ(plat::format("[%*@]", 5, QStringLiteral("ab")), QStringLiteral("[   ab]"));
    EXPECT_EQ(plat::format("%*d", 1000000, 1).size(), plat::kMaxFormatFieldWidth);
    EXPECT_EQ(plat::format("%99999999999d", 1).size(), plat::kMaxFormatFieldWidth);
    EXPECT_EQ(plat::format("[%*d]", QStringLiteral("wide"), 1), QStringLiteral("[<%*d: wrong argument (text)>]"));
}

TEST(Format, ObjectConversionDescribesEachKindOfArgument)
{
    const Thing thing {QStringLiteral("a")};
    const auto shared = std::make_shared<Thing>(Thing {QStringLiteral("b")});
    const std::shared_ptr<const Thing> nullShared;
    std::weak_ptr<Thing> expired;
    {
        auto temporary = std::make_shared<Thing>();
        expired = temporary;
    }
    const plat::ErrorPtr error = plat::Error::make(QStringLiteral("D"), 4, QStringLiteral("broken"));

    EXPECT_EQ(plat::format("%@", QStringLiteral("text")), QStringLiteral("text"));
    EXPECT_EQ(plat::format("%@", QByteArray("bytes \xc3\xa9")), QStringLiteral("bytes \u00e9"));
    EXPECT_EQ(plat::format("%@", "literal"), QStringLiteral("literal"));
    EXPECT_EQ(plat::format("%@", std::string("std")), QStringLiteral("std"));
    EXPECT_EQ(plat::format("%@ %@", thing, &thing), QStringLiteral("<Thing a> <Thing a>"));
    EXPECT_EQ(plat::format("%@|%@|%@", shared, nullShared, expired), QStringLiteral("<Thing b>|(null)|(null)"));
    EXPECT_EQ(plat::format("%@", error), error->description());
    EXPECT_EQ(plat::format("%@ %@ %@ %@", 42, -7LL, 0.1, true), QStringLiteral("42 -7 0.1 1"));
    EXPECT_EQ(plat::format("%@", QChar(u'\u00e9')), QStringLiteral("\u00e9"));
    EXPECT_EQ(plat::format("%@", nullptr), QStringLiteral("(null)"));
    const QUuid uuid = QUuid::createUuid();
    EXPECT_EQ(plat::format("%@", uuid), uuid.toString());
    EXPECT_EQ(plat::format("[%-6@][%6@][%.3@]", QStringLiteral("ab"), QStringLiteral("cd"), thing),
              QStringLiteral("[ab    ][    cd][<Th]"));
}

TEST(Format, VariantArgumentsFollowTheirContent)
{
    const QVariantMap map {{QStringLiteral("a"), 1}, {QStringLiteral("b"), QVariantList {QStringLiteral("x"), 2.5}}};
    EXPECT_EQ(plat::format("%@", QVariant(map)), QStringLiteral("{a = 1; b = (x, 2.5)}"));
    EXPECT_EQ(plat::format("%@", QVariant()), QStringLiteral("(null)"));
    EXPECT_EQ(plat::format("%05d", QVariant(42)), QStringLiteral("00042"));
    EXPECT_EQ(plat::format("%.1f", QVariant(2.25)), QStringLiteral("2.2"));
    EXPECT_EQ(plat::format("%s", QVariant(QStringLiteral("v"))), QStringLiteral("v"));
    EXPECT_EQ(plat::format("%@", QVariant::fromValue(plat::ErrorPtr())), QStringLiteral("(null)"));
    EXPECT_EQ(plat::format("%@", QVariant(QPointF(1, 2))), QStringLiteral("QPointF(1,2)"));
    EXPECT_EQ(plat::format("%d", QVariant(QStringLiteral("7"))), QStringLiteral("<%d: wrong argument (text)>"));
    EXPECT_EQ(plat::format("%@ %@", QStringList {QStringLiteral("a"), QStringLiteral("b")}, QSizeF(3, 4)),
              QStringLiteral("(a, b) QSizeF(3, 4)"));
}

TEST(Format, IntegersKeepTheirOwnSize)
{
    EXPECT_EQ(plat::format("%d", qint64(1) << 40), QStringLiteral("1099511627776"));
    EXPECT_EQ(plat::format("%x", qint64(-1)), QStringLiteral("ffffffffffffffff"));
    EXPECT_EQ(plat::format("%x", -1), QStringLiteral("ffffffff"));
    EXPECT_EQ(plat::format("%x", qint16(-1)), QStringLiteral("ffffffff")); // promoted to int, as printf does
    EXPECT_EQ(plat::format("%d", quint8(200)), QStringLiteral("200"));
    EXPECT_EQ(plat::format("%d %lu", Colour::Red, size_t(9)), QStringLiteral("3 9"));
    EXPECT_EQ(plat::format("%d", 'A'), QStringLiteral("65"));
    EXPECT_EQ(plat::format("%f", 3), QStringLiteral("3.000000"));
    EXPECT_EQ(plat::format("%c%c", U'\U0001F600', 0x263A), QStringLiteral("\U0001F600\u263A"));
}

TEST(Format, ProblemsShowAsMarkersAndNeverReadPastTheArguments)
{
    struct Case
    {
        QString actual;
        QString expected;
    };
    const int value = 5;
    const std::vector<Case> cases = {
        {plat::format("%d and %@", 1), QStringLiteral("1 and <%@: missing argument>")},
        {plat::format("%s %d %f"),
         QStringLiteral("<%s: missing argument> <%d: missing argument> <%f: missing argument>")},
        {plat::format("[%*d]"), QStringLiteral("[<%*d: missing argument>]")},
        {plat::format("[%*d]", 4), QStringLiteral("[<%*d: missing argument>]")},
        {plat::format("%d", 1, 2, QStringLiteral("extra")), QStringLiteral("1")},
        {plat::format("%d", QStringLiteral("x")), QStringLiteral("<%d: wrong argument (text)>")},
        {plat::format("%5.1d", 2.5), QStringLiteral("<%5.1d: wrong argument (floating-point)>")},
        {plat::format("%s", 42), QStringLiteral("<%s: wrong argument (integer)>")},
        {plat::format("%s", Thing {}), QStringLiteral("<%s: wrong argument (object)>")},
        {plat::format("%f", "1.5"), QStringLiteral("<%f: wrong argument (text)>")},
        {plat::format("%@", &value), QStringLiteral("<%@: wrong argument (pointer)>")},
        {plat::format("%p", QStringLiteral("x")), QStringLiteral("<%p: wrong argument (text)>")},
        {plat::format("%c", 1.0), QStringLiteral("<%c: wrong argument (floating-point)>")},
        {plat::format("a%nb%d", 3), QStringLiteral("a<%n: not supported>b3")},
        {plat::format("%y%d", 3), QStringLiteral("<%y: unknown conversion>3")},
        {plat::format("50%", 3), QStringLiteral("50<%: unknown conversion>")},
        {plat::format("%l", 3), QStringLiteral("<%l: unknown conversion>")},
        {plat::format("%3$d", 1, 2), QStringLiteral("<%3$d: missing argument>")},
        {plat::format("%s", static_cast<const char *>(nullptr)), QStringLiteral("(null)")},
        {plat::format(static_cast<const char *>(nullptr), 1), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(Format, ArgumentTextIsNeverTreatedAsAFormat)
{
    const QString hostile = QStringLiteral("%s%n%@%d%%%*d");
    EXPECT_EQ(plat::format("name: %@", hostile), QStringLiteral("name: ") + hostile);
    EXPECT_EQ(plat::format("[%s]", "%s%n"), QStringLiteral("[%s%n]"));
    EXPECT_EQ(plat::format("%@ then %d", hostile, 7), hostile + QStringLiteral(" then 7"));
    EXPECT_EQ(plat::format("%@", QVariant(hostile)), hostile);
}

TEST(Format, PositionalArguments)
{
    EXPECT_EQ(plat::format("%2$@ %1$@", QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("b a"));
    EXPECT_EQ(plat::format("%1$d-%1$05d", 7), QStringLiteral("7-00007"));
}

TEST(Format, QStringFormatAndUnicodeText)
{
    EXPECT_EQ(plat::format(QStringLiteral("Gr\u00f6\u00dfe %@ \u2013 %d"), QStringLiteral("\u00fc"), 3),
              QStringLiteral("Gr\u00f6\u00dfe \u00fc \u2013 3"));
    EXPECT_EQ(plat::format("%.1@", QStringLiteral("\U0001F600x")), QString()); // never half a surrogate pair
    EXPECT_EQ(plat::format("%s", "caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
}

TEST(Format, DescribeVariants)
{
    EXPECT_EQ(plat::describe(QVariant(QStringList {QStringLiteral("a"), QStringLiteral("b")})),
              QStringLiteral("(a, b)"));
    EXPECT_EQ(plat::describe(QVariant(false)), QStringLiteral("0"));
    EXPECT_EQ(plat::describe(QVariant(QByteArray("raw"))), QStringLiteral("raw"));
    EXPECT_EQ(plat::describe(QVariantHash {{QStringLiteral("k"), QVariant()}}), QStringLiteral("{k = (null)}"));
}
