#include "Platform/Foundation/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Errors with extra content derive from plat::Error and travel as ErrorPtr.
class TaggedError : public plat::Error
{
public:
    TaggedError(QString tag)
        : plat::Error(QStringLiteral("Tagged"), 1)
        , m_tag(std::move(tag))
    {}
    QString tag() const { return m_tag; }

private:
    QString m_tag;
};

bool openMissing(plat::ErrorPtr *error)
{
    return plat::fail(error, plat::Error::posix(ENOENT, QStringLiteral("/missing")));
}

} // namespace

TEST(Error, DescriptionFromUserInfoOrGenericText)
{
    const plat::ErrorPtr described = plat::Error::make(QStringLiteral("Dom"), 3, QStringLiteral("It broke"));
    EXPECT_EQ(described->domain(), QStringLiteral("Dom"));
    EXPECT_EQ(described->code(), 3);
    EXPECT_EQ(described->localizedDescription(), QStringLiteral("It broke"));
    EXPECT_TRUE(described->localizedFailureReason().isEmpty());
    EXPECT_EQ(described->underlyingError(), nullptr);

    const plat::ErrorPtr bare = plat::Error::make(QStringLiteral("Dom"), -5);
    EXPECT_EQ(bare->localizedDescription(), QStringLiteral("The operation couldn't be completed. (Dom error -5.)"));
    EXPECT_EQ(bare->description(),
              QStringLiteral("Error Domain=Dom Code=-5 \"The operation couldn't be completed. (Dom error -5.)\""));
}

TEST(Error, UnderlyingErrorChainAndDescription)
{
    const plat::ErrorPtr cause = plat::Error::posix(EXDEV);
    const plat::ErrorPtr error = plat::Error::make(
        QStringLiteral("Move"), 2,
        QVariantMap {{plat::kLocalizedDescriptionKey, QStringLiteral("Cannot move")},
                     {plat::kLocalizedFailureReasonKey, QStringLiteral("different volumes")},
                     {plat::kLocalizedRecoverySuggestionKey, QStringLiteral("copy instead")},
                     {plat::kUnderlyingErrorKey, QVariant::fromValue(cause)}});
    EXPECT_EQ(error->underlyingError(), cause);
    EXPECT_EQ(error->localizedFailureReason(), QStringLiteral("different volumes"));
    EXPECT_EQ(error->localizedRecoverySuggestion(), QStringLiteral("copy instead"));

    const QString text = error->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Error Domain=Move Code=2 \"Cannot move\" UserInfo={")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(plat::kUnderlyingErrorKey + QLatin1Char('=') + cause->description())) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QLatin1Char('}')));

    const plat::ErrorPtr wrongType = plat::Error::make(
        QStringLiteral("D"), 1, QVariantMap {{plat::kUnderlyingErrorKey, QStringLiteral("no error")}});
    EXPECT_EQ(wrongType->underlyingError(), nullptr);
}

TEST(Error, PosixErrorsNameTheSystemTextAndFile)
{
    plat::ErrorPtr error;
    EXPECT_FALSE(openMissing(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), plat::kPosixErrorDomain);
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_EQ(error->localizedFailureReason(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("/missing: ") + error->localizedFailureReason());
    EXPECT_EQ(error->userInfo().value(plat::kFilePathErrorKey).toString(), QStringLiteral("/missing"));

    const plat::ErrorPtr unknown = plat::Error::posix(98765);
    EXPECT_TRUE(unknown->localizedDescription().contains(QStringLiteral("98765")));
    EXPECT_FALSE(unknown->userInfo().contains(plat::kFilePathErrorKey));

    EXPECT_FALSE(openMissing(nullptr));
}

TEST(Error, DerivedErrorsKeepTheirType)
{
    const plat::ErrorPtr error = std::make_shared<const TaggedError>(QStringLiteral("support"));
    const auto tagged = std::dynamic_pointer_cast<const TaggedError>(error);
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(tagged->tag(), QStringLiteral("support"));
    const QVariant stored = QVariant::fromValue(error);
    EXPECT_EQ(stored.value<plat::ErrorPtr>(), error);
}
