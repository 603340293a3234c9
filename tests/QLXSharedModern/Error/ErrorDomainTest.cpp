#include "QLXSharedModern/Error/ErrorDomain.h"

#include <gtest/gtest.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

std::shared_ptr<const QLXError> asQLXError(const plat::ErrorPtr &error)
{
    return std::dynamic_pointer_cast<const QLXError>(error);
}

TEST(ErrorDomainTest, StandardMessagesByCode)
{
    const struct
    {
        qint64 code;
        const char *message;
    } cases[] = {
        {0, "Method not implemented"},
        {3, "Error opening project - %@"},
        {13, "An effect already exists with this name. Can't add it twice"},
        {15, "Could not resolve asset: %@, error: %@"},
        {19, "The given argument is nil - not allowed"},
        {20, "No description available"},
        {-1, "No description available"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorDomain::messageForCode(c.code), QString::fromUtf8(c.message)) << c.code;
}

TEST(ErrorDomainTest, NullErrorPointerStoresNothingAndAnswersTrue)
{
    EXPECT_TRUE(ErrorDomain::setError(nullptr, "nothing %d", 1));
    EXPECT_TRUE(ErrorDomain::setError(nullptr, kErrorOpeningProject));
    EXPECT_TRUE(ErrorDomain::setErrorCausedByErrors(nullptr, {}, QStringLiteral("x")));
}

TEST(ErrorDomainTest, CodedFormsLeaveOrFillTheStandardMessage)
{
    plat::ErrorPtr error;
    EXPECT_TRUE(ErrorDomain::setError(&error, kErrorOpeningProject));
    ASSERT_TRUE(asQLXError(error));
    EXPECT_EQ(error->domain(), v3AppErrorDomain);
    EXPECT_EQ(error->code(), 3);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Error opening project - %@"));

    EXPECT_TRUE(ErrorDomain::setErrorWithFormat(&error, kErrorOpeningProject, QStringLiteral("demo.proj")));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Error opening project - demo.proj"));
    EXPECT_EQ(error->code(), 3);
}

TEST(ErrorDomainTest, FinishedMessageIsNotFormattedTwice)
{
    plat::ErrorPtr error;
    ErrorDomain::setError(&error, "%%");
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("%"));
    EXPECT_EQ(error->code(), 0);
    ErrorDomain::setError(&error, "Rate %@", QStringLiteral("50%d"));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Rate 50%d"));
}

TEST(ErrorDomainTest, CausesAndFailureReasons)
{
    const plat::ErrorPtr cause = plat::Error::make(QStringLiteral("Inner"), 7, QStringLiteral("inner failure"));
    plat::ErrorPtr error;
    ErrorDomain::setErrorCausedBy(&error, cause, "outer %d", 2);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("outer 2"));
    EXPECT_EQ(error->underlyingError(), cause);

    ErrorDomain::setErrorCausedByError(&error, kErrorMovingSegment, cause);
    EXPECT_EQ(error->code(), 4);
    EXPECT_EQ(error->underlyingError(), cause);

    ErrorDomain::setErrorWithFailureReason(&error, QStringLiteral("disk full"), "Cannot save %@", QStringLiteral("a"));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot save a"));
    EXPECT_TRUE(error->localizedFailureReason().startsWith(QStringLiteral("disk full")));

    ErrorDomain::setError(&error, 42, "custom %d", 5);
    EXPECT_EQ(error->code(), 42);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("custom 5"));
}

TEST(ErrorDomainTest, ExceptionForms)
{
    const plat::Exception exception(QStringLiteral("BadThing"), QStringLiteral("it broke"));
    plat::ErrorPtr error;
    ErrorDomain::setErrorCausedByException(&error, exception);
    EXPECT_EQ(error->code(), 18);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Error due to unexpected fault"));
    EXPECT_EQ(error->localizedFailureReason(), QStringLiteral("it broke"));

    ErrorDomain::setErrorWithFormatCausedByException(&error, kErrorScreenRendererSetup, exception,
                                                     QStringLiteral("GL"));
    EXPECT_EQ(error->code(), 2);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Error setting up screen renderer : GL"));

    ErrorDomain::setErrorCausedByExceptionWithFormat(&error, exception, "while %@", QStringLiteral("saving"));
    EXPECT_EQ(error->code(), 0);
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->domain(), QStringLiteral("ErrorDomain"));
    EXPECT_EQ(error->underlyingError()->code(), -1);
    EXPECT_EQ(error->underlyingError()->localizedDescription(), QStringLiteral("it broke"));
}

TEST(ErrorDomainTest, SeveralCausesAreSummarised)
{
    const plat::ErrorPtr first = plat::Error::make(QStringLiteral("X"), 1, QStringLiteral("first"));
    plat::ErrorPtr error;
    ErrorDomain::setErrorCausedByErrors(&error, {QVariant::fromValue(first), QStringLiteral("plain text")},
                                        QStringLiteral("100%% failed"));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("100% failed"));
    const plat::ErrorPtr cause = error->underlyingError();
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause->domain(), QStringLiteral("ErrorDomain"));
    EXPECT_EQ(cause->code(), 0);
    EXPECT_EQ(cause->localizedDescription(), QStringLiteral("With multiple causes:  - first\r\nplain text"));
}

TEST(ErrorDomainTest, ChainWithoutExtrasGivesOneLinePerError)
{
    const plat::ErrorPtr third = plat::Error::make(QStringLiteral("D"), 3, QStringLiteral("third"));
    const plat::ErrorPtr second = plat::Error::make(
        QStringLiteral("D"), 2,
        QVariantMap {{plat::kLocalizedDescriptionKey, QStringLiteral("second")},
                     {plat::kUnderlyingErrorKey, QVariant::fromValue(third)}});
    const plat::ErrorPtr first = plat::Error::make(
        QStringLiteral("D"), 1,
        QVariantMap {{plat::kLocalizedDescriptionKey, QStringLiteral("first")},
                     {plat::kUnderlyingErrorKey, QVariant::fromValue(second)}});
    EXPECT_EQ(ErrorDomain::stringForErrorRecursive(first),
              QStringLiteral("first\r\n    Caused by: second\r\n        Caused by: third\r\n"));
    EXPECT_EQ(ErrorDomain::stringForErrorRecursive(nullptr), QString());
}

TEST(ErrorDomainTest, AttachmentsPrintInOrderUnderOneHeading)
{
    const auto error = std::make_shared<const QLXError>(
        QStringLiteral("D"), 1,
        QVariantMap {{plat::kLocalizedDescriptionKey, QStringLiteral("top")},
                     {plat::kLocalizedFailureReasonKey, QStringLiteral("why")},
                     {kNSErrorAdditionsUnderlyingExceptionStackTrace, QStringLiteral("0 frame\n")}});
    ErrorDomain::addToErrorForSupport(error, QStringLiteral("Project"), QStringLiteral("project text"));
    ErrorDomain::addToErrorForSupport(error, QStringLiteral("Segment"), QStringLiteral("segment text"));
    const QString line = ErrorDomain::sectionHeadingUnderline();
    EXPECT_EQ(line, QString(36, QLatin1Char('=')) + kCrLf);
    const QString expected = QStringLiteral("top\r\nwhy\r\nStacktrace:\r\n0 frame\n\r\n\r\nAdditional Attachments:\r\n")
                             + line + QStringLiteral("Project\r\n") + line + QStringLiteral("project text\r\n\r\n")
                             + line + QStringLiteral("Segment\r\n") + line + QStringLiteral("segment text\r\n\r\n");
    EXPECT_EQ(ErrorDomain::stringForErrorRecursive(error), expected);
}

TEST(ErrorDomainTest, SupportValuesListAndCopies)
{
    const auto error = std::make_shared<QLXError>(v3AppErrorDomain, 0);
    EXPECT_FALSE(error->supportErrors().has_value());
    error->addToErrorForSupport(QString(), QStringLiteral("value"));
    ASSERT_TRUE(error->supportErrors().has_value());
    EXPECT_TRUE(error->supportErrors()->isEmpty());
    error->addToErrorForSupport(QStringLiteral("A"), QStringLiteral("1"));
    error->addToErrorForSupport(QStringLiteral("A"), QStringLiteral("2"));
    EXPECT_EQ(error->supportErrors()->size(), 2);

    const auto copy = error->copy();
    copy->addToErrorForSupport(QStringLiteral("B"), QStringLiteral("3"));
    EXPECT_EQ(copy->supportErrors()->size(), 3);
    EXPECT_EQ(error->supportErrors()->size(), 2);

    const auto other = std::make_shared<QLXError>(v3AppErrorDomain, 0);
    other->takeCopyOfSupportValues(*copy);
    EXPECT_EQ(other->supportValues()->size(), 3);
    other->takeCopyOfSupportValues(QLXError(v3AppErrorDomain, 0));
    EXPECT_FALSE(other->supportValues().has_value());
}

TEST(ErrorDomainTest, ErrorsMadeByTheDomainCarryAStackTrace)
{
    plat::ErrorPtr error;
    ErrorDomain::setError(&error, "with trace");
    const QString text = ErrorDomain::stringForErrorRecursive(error);
    EXPECT_TRUE(text.startsWith(QStringLiteral("with trace\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Stacktrace:\r\n")));
}

} // namespace
