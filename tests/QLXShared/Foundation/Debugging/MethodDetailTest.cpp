// Methods of the method table and the exchange of their implementations.
#include "QLXShared/Source/Foundation/Debugging/ObjectSwizzling.h"
#include "QLXShared/Source/Foundation/Debugging/QLXMethodDetail.h"
#include "QLXShared/Source/Logging/Logging.h"
#include "tests/QLXShared/Logging/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using Kind = QLXMethodTable::Kind;

struct DetailCounter
{
    int value = 0;
};

using ValueSignature = int(const DetailCounter &);

int valueOf(const QString &method, const DetailCounter &counter)
{
    return QLXMethodTable::call<ValueSignature>(QStringLiteral("Counter"), method, Kind::Instance, counter);
}

class MethodDetailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLXMethodTable::registerMethod<ValueSignature>(QStringLiteral("Counter"), QStringLiteral("value"),
                                                       Kind::Instance, [](const DetailCounter &c) { return c.value; });
        QLXMethodTable::registerMethod<ValueSignature>(QStringLiteral("Counter"), QStringLiteral("doubledValue"),
                                                       Kind::Instance,
                                                       [](const DetailCounter &c) { return 2 * c.value; });
        QLXMethodTable::registerMethod<QString(const DetailCounter &)>(
            QStringLiteral("Counter"), QStringLiteral("label"), Kind::Instance,
            [](const DetailCounter &c) { return QString::number(c.value); });
        QLXMethodTable::registerMethod<int()>(QStringLiteral("Counter"), QStringLiteral("zero"), Kind::Class,
                                              [] { return 0; });
        QLXMethodTable::registerMethod<int()>(QStringLiteral("Gauge"), QStringLiteral("one"), Kind::Instance,
                                              [] { return 1; });
    }

    const DetailCounter m_counter {21};
};

void expectNamedException(const std::function<void()> &call, const char *name, const QString &reason)
{
    try {
        call();
        ADD_FAILURE() << "no " << name;
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QString::fromLatin1(name));
        EXPECT_EQ(exception.reason(), reason);
    }
}

TEST_F(MethodDetailTest, SwappingExchangesTheImplementationsBothWays)
{
    const std::shared_ptr<QLXMethodDetail> detail = ObjectSwizzling::swizzleMethod(
        QStringLiteral("Counter"), QStringLiteral("value"), QStringLiteral("doubledValue"));
    EXPECT_EQ(detail->description(), QStringLiteral("[Counter value]"));
    EXPECT_TRUE(detail->forInstance());
    EXPECT_EQ(detail->encoding(), QStringLiteral("int ((anonymous namespace)::DetailCounter const&)"));
    EXPECT_EQ(valueOf(QStringLiteral("value"), m_counter), 42);
    EXPECT_EQ(valueOf(QStringLiteral("doubledValue"), m_counter), 21);

    EXPECT_TRUE(detail->swizzleWith(
        QLXMethodDetail::methodOnInstance(QStringLiteral("Counter"), QStringLiteral("doubledValue"))));
    EXPECT_EQ(valueOf(QStringLiteral("value"), m_counter), 21);
    EXPECT_FALSE(detail->swizzleWith(nullptr));
}

TEST_F(MethodDetailTest, MethodsOfOtherKindsAndClassesSwapWhenTheirSignaturesAgree)
{
    const std::shared_ptr<QLXMethodDetail> detail = ObjectSwizzling::swizzleClassMethodWithInstanceMethod(
        QStringLiteral("Counter"), QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("Gauge"));
    EXPECT_FALSE(detail->forInstance());
    EXPECT_EQ((QLXMethodTable::call<int()>(QStringLiteral("Counter"), QStringLiteral("zero"), Kind::Class)), 1);
    EXPECT_EQ((QLXMethodTable::call<int()>(QStringLiteral("Gauge"), QStringLiteral("one"), Kind::Instance)), 0);
}

TEST_F(MethodDetailTest, AMissingMethodIsNamedWithItsKind)
{
    expectNamedException([] { QLXMethodDetail::methodOnClass(QStringLiteral("Counter"), QStringLiteral("missing")); },
                         "UnknownMethod", QStringLiteral("Cannot find static method missing on class Counter"));
    expectNamedException(
        [] { QLXMethodDetail::methodOnInstance(QStringLiteral("Counter"), QStringLiteral("missing")); },
        "UnknownMethod", QStringLiteral("Cannot find  method missing on class Counter"));
    // "zero" exists as a class method only.
    expectNamedException([] { QLXMethodDetail::methodOnInstance(QStringLiteral("Counter"), QStringLiteral("zero")); },
                         "UnknownMethod", QStringLiteral("Cannot find  method zero on class Counter"));
}

TEST_F(MethodDetailTest, DifferentSignaturesRefuseToSwapAndLeaveBothMethods)
{
    const auto value = QLXMethodDetail::methodOnInstance(QStringLiteral("Counter"), QStringLiteral("value"));
    const auto label = QLXMethodDetail::methodOnInstance(QStringLiteral("Counter"), QStringLiteral("label"));
    expectNamedException(
        [&] { value->swizzleWith(label); }, "SignatureMismatch",
        QStringLiteral("Method arguments differ. Cannot replace [Counter value] with [Counter label]"));
    EXPECT_EQ(valueOf(QStringLiteral("value"), m_counter), 21);
    EXPECT_EQ((QLXMethodTable::call<QString(const DetailCounter &)>(QStringLiteral("Counter"), QStringLiteral("label"),
                                                                    Kind::Instance, m_counter)),
              QStringLiteral("21"));
    // Calling with another signature is refused the same way.
    EXPECT_THROW(QLXMethodTable::call<int(DetailCounter &)>(QStringLiteral("Counter"), QStringLiteral("value"),
                                                            Kind::Instance, const_cast<DetailCounter &>(m_counter)),
                 plat::Exception);
}

TEST_F(MethodDetailTest, TheKeptImplementationIsTheOneOfFirstUse)
{
    const auto value = QLXMethodDetail::methodOnInstance(QStringLiteral("Counter"), QStringLiteral("value"));
    const std::shared_ptr<const void> first = value->implementation();
    value->swizzleWith(QLXMethodDetail::methodOnInstance(QStringLiteral("Counter"), QStringLiteral("doubledValue")));
    EXPECT_EQ(value->implementation(), first);
    EXPECT_NE(value->method().function, first);
}

TEST_F(MethodDetailTest, SwappingIsLoggedAtVerboseLevel)
{
    Logging::setAutomaticallySynchronizeUserDefaults(false);
    Logging::setLoggingEnabled(true);
    Logging::setApplicationLoggingLevel(kQLXLogLevelVerbose);
    logtest::StderrCapture capture;
    ObjectSwizzling::swizzleMethod(QStringLiteral("Counter"), QStringLiteral("value"), QStringLiteral("doubledValue"));
    EXPECT_EQ(capture.count(QStringLiteral("Swapping [Counter value] for [Counter doubledValue]\n")), 1);
}

} // namespace
