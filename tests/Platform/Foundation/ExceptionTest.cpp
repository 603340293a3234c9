#include "Platform/Foundation/Exception.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

namespace stacktest {

// Exported (and the test linked with exported symbols) so its frame has a name.
__attribute__((visibility("default"), noinline)) plat::Exception makeInNamedFrame(int depth)
{
    if (depth > 0)
        return makeInNamedFrame(depth - 1);
    return plat::Exception(QStringLiteral("Named"), QStringLiteral("made here"));
}

__attribute__((visibility("default"), noinline)) void raiseBadTTR(const QString &detail)
{
    plat::Exception::raise(QStringLiteral("BadTTR"), "Range %@ refused (%d)", detail, 7);
}

} // namespace stacktest

TEST(Exception, NameReasonAndUserInfo)
{
    const QVariantMap info {{QStringLiteral("segment"), 3}};
    const plat::Exception exception(QStringLiteral("AssetSegment"), QStringLiteral("Asset cannot be nil"), info);
    EXPECT_EQ(exception.name(), QStringLiteral("AssetSegment"));
    EXPECT_EQ(exception.reason(), QStringLiteral("Asset cannot be nil"));
    EXPECT_EQ(exception.userInfo(), info);
    EXPECT_STREQ(exception.what(), "AssetSegment: Asset cannot be nil");
    EXPECT_STREQ(plat::Exception(QStringLiteral("Bang"), QString()).what(), "Bang");

    const plat::Exception copy = exception;
    EXPECT_STREQ(copy.what(), exception.what());
    EXPECT_EQ(copy.callStackReturnAddresses(), exception.callStackReturnAddresses());
}

TEST(Exception, RaiseFormatsTheReasonAndKeepsArgumentsLiteral)
{
    try {
        stacktest::raiseBadTTR(QStringLiteral("%s%n"));
        FAIL() << "raise returned";
    } catch (const std::exception &caught) {
        EXPECT_STREQ(caught.what(), "BadTTR: Range %s%n refused (7)");
        const auto *exception = dynamic_cast<const plat::Exception *>(&caught);
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(exception->name(), QStringLiteral("BadTTR"));
        // The raising function is on top (below the raise helper when that
        // was not inlined).
        const QString top = exception->callStackSymbols().mid(0, 2).join(QLatin1Char('\n'));
        EXPECT_TRUE(top.contains(QStringLiteral("stacktest::raiseBadTTR(QString const&) + "))) << qPrintable(top);
    }
}

TEST(Exception, CallStackIsDemangledInnermostFirstInSymbolLineLayout)
{
    const plat::Exception exception = stacktest::makeInNamedFrame(2);
    const QStringList lines = exception.callStackSymbols();
    ASSERT_EQ(qsizetype(exception.callStackReturnAddresses().size()), lines.size());
    ASSERT_GE(lines.size(), 4);

    // The constructor's own frames are left out: the maker comes first, with
    // its recursion below it.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i].contains(QStringLiteral("stacktest::makeInNamedFrame(int) + "))) << qPrintable(lines[i]);
    // The frame names the program it lies in.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(lines[0].contains(program)) << qPrintable(lines[0]);

    const QRegularExpression layout(QStringLiteral("^(\\d+) +(\\S.*?) +0x([0-9a-f]+) (.+) \\+ (\\d+)$"));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = layout.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << qPrintable(lines[i]);
        EXPECT_EQ(match.captured(1).toInt(), i);
        EXPECT_EQ(match.captured(3).toULongLong(nullptr, 16),
                  quint64(reinterpret_cast<quintptr>(exception.callStackReturnAddresses()[size_t(i)])));
    }

    const QString text = exception.callStackText();
    EXPECT_EQ(text, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

TEST(Exception, BecomesAnErrorWithItsContent)
{
    const plat::Exception exception(QStringLiteral("CantAddEffect"), QStringLiteral("Cannot add effect x"),
                                    QVariantMap {{QStringLiteral("effect"), QStringLiteral("x")}});
    const plat::ErrorPtr error = exception.toError(QStringLiteral("ErrorDomain"));
    EXPECT_EQ(error->domain(), QStringLiteral("ErrorDomain"));
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot add effect x"));
    EXPECT_EQ(error->localizedFailureReason(), QStringLiteral("Cannot add effect x"));
    EXPECT_EQ(error->userInfo().value(QStringLiteral("effect")).toString(), QStringLiteral("x"));
    EXPECT_EQ(error->userInfo().value(plat::kExceptionNameKey).toString(), QStringLiteral("CantAddEffect"));
    EXPECT_EQ(error->userInfo().value(plat::kExceptionCallStackKey).toString(), exception.callStackText());

    const plat::ErrorPtr unnamed = plat::Exception(QStringLiteral("Bang"), QString()).toError(QStringLiteral("D"), 18);
    EXPECT_EQ(unnamed->code(), 18);
    EXPECT_EQ(unnamed->localizedDescription(), QStringLiteral("Bang"));
    EXPECT_FALSE(unnamed->userInfo().contains(plat::kLocalizedFailureReasonKey));
}
