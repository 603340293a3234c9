// Layers, transactions and their host widget touched from another thread:
// each call fails with the named exception before it changes anything.
#include "Platform/Foundation/Exception.h"
#include "Platform/Layers/BasicAnimation.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/LayerThreadCheck.h"
#include "Platform/Layers/Transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using plat::Layer;
using plat::LayerPtr;
using plat::Transaction;

namespace {

// Runs `touch` on a thread of its own and answers the name of the exception
// it threw ("" for none). A thread that does not return in time fails the
// test instead of hanging it.
QString exceptionNameOffMainThread(const std::function<void()> &touch)
{
    auto outcome = std::make_shared<std::promise<QString>>();
    std::future<QString> answer = outcome->get_future();
    std::thread worker([touch, outcome] {
        try {
            touch();
            outcome->set_value(QString());
        } catch (const plat::Exception &e) {
            outcome->set_value(e.name());
        } catch (...) {
            outcome->set_value(QStringLiteral("(another exception)"));
        }
    });
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        worker.detach();
        ADD_FAILURE() << "the call on the other thread did not return";
        return QStringLiteral("(timed out)");
    }
    worker.join();
    return answer.get();
}

TEST(LayerThreadCheckTest, ChangesFromAnotherThreadFailBeforeChangingAnything)
{
    plat::LayerHostWidget host;
    LayerPtr root = Layer::layer();
    host.setRootLayer(root);
    LayerPtr loose = Layer::layer();
    Transaction::flush();

    const struct
    {
        const char *what;
        std::function<void()> touch;
    } cases[] = {
        {"property setter", [&] { root->setOpacity(0.5f); }},
        {"setter by key", [&] { root->setValueForKey(QStringLiteral("cornerRadius"), 3.0); }},
        {"setter of a layer in no tree", [&] { loose->setBounds(QRectF(0, 0, 5, 5)); }},
        {"sublayers", [&] { root->addSublayer(loose); }},
        {"display", [&] { root->setNeedsDisplay(); }},
        {"animations",
         [&] { root->addAnimation(plat::BasicAnimation::animationWithKeyPath(QStringLiteral("opacity"))); }},
        {"transaction begin", [] { Transaction::begin(); }},
        {"transaction setting", [] { Transaction::setAnimationDuration(1.0); }},
        {"host widget", [&] { host.setRootLayer(loose); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exceptionNameOffMainThread(c.touch), plat::kLayerOffMainThreadException);
    }
    EXPECT_EQ(root->opacity(), 1.0f);
    EXPECT_EQ(root->cornerRadius(), 0.0);
    EXPECT_EQ(loose->bounds(), QRectF());
    EXPECT_TRUE(root->sublayers().empty());
    EXPECT_FALSE(root->needsDisplay());
    EXPECT_FALSE(root->hasAnimations());
    EXPECT_EQ(Transaction::explicitDepth(), 0);
    EXPECT_EQ(host.rootLayer(), root);

    // Reading a layer's values from another thread stays possible, and the
    // main thread goes on as before.
    EXPECT_EQ(exceptionNameOffMainThread([&] { (void)root->sublayers(); }), QString());
    root->setOpacity(0.5f);
    EXPECT_EQ(root->opacity(), 0.5f);
}

} // namespace
