// Who takes and drops references through a RetainProxy.
#include "QLXShared/Source/Foundation/Debugging/RetainProxy.h"
#include "tests/QLXShared/Logging/LogCapture.h"

#include <gtest/gtest.h>

struct TrackedScene
{
    int frames = 0;
};

// Callers the proxy names: visible to the dynamic linker and never inlined.
__attribute__((visibility("default"), noinline)) void retainProxyTestHoldTwice(
    const std::shared_ptr<RetainProxy> &proxy)
{
    const RetainProxy::Reference first = proxy->retain();
    const RetainProxy::Reference second = first; // NOLINT: a copy is a retain
    second.get<TrackedScene>()->frames += 1;
}

__attribute__((visibility("default"), noinline)) RetainProxy::Reference retainProxyTestKeepOne(
    const std::shared_ptr<RetainProxy> &proxy)
{
    return proxy->retain();
}

namespace {

TEST(RetainProxy, BalancedRetainsAndReleasesOfOneCallerAreForgotten)
{
    const auto scene = std::make_shared<TrackedScene>();
    const std::shared_ptr<RetainProxy> proxy = RetainProxy::proxyFor(scene);
    logtest::StderrCapture capture;
    retainProxyTestHoldTwice(proxy);

    const QString text = capture.text();
    EXPECT_EQ(scene->frames, 1);
    EXPECT_TRUE(proxy->retainLogAsString().isEmpty());
    EXPECT_TRUE(proxy->retainLog().isEmpty());
    EXPECT_EQ(text.count(QStringLiteral("Retain called on TrackedScene from retainProxyTestHoldTwice(")), 2)
        << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("Release called on TrackedScene from retainProxyTestHoldTwice(")), 2);
    EXPECT_EQ(text.count(QStringLiteral("Forgetting about retainProxyTestHoldTwice(")), 1);
    EXPECT_EQ(text.count(QStringLiteral("It's done\n")), 1);
}

TEST(RetainProxy, CallersStillHoldingReferencesAreNamed)
{
    const std::shared_ptr<RetainProxy> proxy = RetainProxy::proxyFor(std::make_shared<TrackedScene>());
    logtest::StderrCapture capture;
    RetainProxy::Reference kept = retainProxyTestKeepOne(proxy);
    const QString holders = proxy->retainLogAsString();
    EXPECT_TRUE(holders.startsWith(QStringLiteral("retainProxyTestKeepOne("))) << qPrintable(holders);
    EXPECT_FALSE(holders.contains(QStringLiteral(", ")));
    const QVariantMap entry = proxy->retainLog().value(holders).toMap();
    EXPECT_EQ(entry.value(QStringLiteral("calls")).toInt(), 1);
    EXPECT_EQ(entry.value(QStringLiteral("methodName")).toString(), holders);
    EXPECT_FALSE(entry.value(QStringLiteral("stack")).toStringList().isEmpty());
    EXPECT_EQ(entry.value(QStringLiteral("relevantSymbol")).toMap().value(QStringLiteral("methodName")).toString(),
              holders);
}

TEST(RetainProxy, TheTargetGoesWhenTheProxyIsItsLastOwner)
{
    auto scene = std::make_shared<TrackedScene>();
    const std::weak_ptr<TrackedScene> watch = scene;
    const std::shared_ptr<RetainProxy> proxy = RetainProxy::proxyFor(scene);
    logtest::StderrCapture capture;
    RetainProxy::Reference held = proxy->retain();
    scene.reset();
    EXPECT_FALSE(watch.expired());
    held.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(proxy->target());
    EXPECT_FALSE(proxy->retain());
}

TEST(RetainProxy, SkipsTheMachineryInFrontOfTheCaller)
{
    const struct
    {
        const char *name;
        bool skipped;
    } rows[] = {
        {"plat::Exception::Exception(QString, QString, QMap<QString, QVariant>)", true},
        {"ExceptionStackTrace::backtraceSymbols(plat::Exception const&)", true},
        {"__cxa_throw", true},
        {"RetainProxy::Reference::~Reference()", true},
        {"std::__shared_count<(__gnu_cxx::_Lock_policy)2>::~__shared_count()", true},
        {"std::_Sp_counted_base<(__gnu_cxx::_Lock_policy)2>::_M_release()", true},
        {"std::shared_ptr<void>::~shared_ptr()", true},
        {"std::__weak_ptr<void, (__gnu_cxx::_Lock_policy)2>::lock() const", true},
        {"SceneRenderer::render()", false},
        {"mystd::shared_ptr_like()", false},
    };
    EXPECT_EQ(RetainProxy::skipPatterns().size(), 8);
    for (const auto &row : rows)
        EXPECT_EQ(RetainProxy::shouldSkipThisMethod(QString::fromLatin1(row.name)), row.skipped) << row.name;
    EXPECT_FALSE(RetainProxy::findCallerMethod({}));
}

} // namespace
