#include "GLTestSupport.h"

#include "QLXShared/Source/Video/DisplaysProvider.h"
#include "QLXShared/Source/Video/Texture Management/ContextManagerCleanupCallback.h"
#include "QLXShared/Source/Video/Texture Management/OpenGLTexture.h"
#include "QLXShared/Source/Video/Texture Management/TextureManager.h"

#include "Platform/GL/GLContextLock.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtGui/QOpenGLContext>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <future>
#include <thread>

namespace {

// Whether a thread of this process has the given name (as debuggers and the
// log formatter see it).
bool contextManagerThreadNamed(const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

struct RecordingCallback : ContextManagerCleanupCallback
{
    void contextManagerHasCleanedUp(ContextManager *manager) override { told = manager; }
    ContextManager *told = nullptr;
};

} // namespace

TEST(OpenGLContextManager, SelectionLockingAndIndexErrors)
{
    VK_REQUIRE_DISPLAY();
    auto manager = gltest::makeManager();
    ASSERT_TRUE(manager->valid());
    ASSERT_EQ(manager->numberOfContexts(), 1u);
    const plat::GLContextPtr first = manager->nsOpenGLContextAtIndex(0);
    EXPECT_EQ(manager->currentNSOpenGLContext(), first);
    EXPECT_FALSE(first->isCurrent()) << "selecting binds the context to no thread";
    EXPECT_EQ(manager->getIndexOfContext(first), 0);
    EXPECT_EQ(manager->getIndexOfContext(plat::GLContext::create(nullptr)), -1);

    const plat::GLContextPtr locked = manager->lockCurrentContext();
    ASSERT_EQ(locked, first);
    EXPECT_TRUE(first->isLockedByCurrentThread());
    manager->unlockCGLContext(locked);
    EXPECT_FALSE(first->isLockedByCurrentThread());
    manager->unlockCGLContext(nullptr); // ignored

    const gltest::Raised raised = gltest::raisedBy([&] { manager->setCurrentContext(3); });
    EXPECT_EQ(raised.name, QStringLiteral("InvalidContext"));
    EXPECT_EQ(raised.reason, QStringLiteral("Cannot get context at index 3. Index not in range 0-0"));
    EXPECT_EQ(gltest::raisedBy([&] { manager->lockContext(1); }).reason,
              QStringLiteral("Cannot lock context at index 1. Index not in range 0-0"));
    EXPECT_EQ(gltest::raisedBy([&] { manager->unlockContextAtIndex(2); }).reason,
              QStringLiteral("Cannot unlock context at index 2. Index not in range [0 - 0]"));

    EXPECT_EQ(manager->makeContextCurrent(5), ContextManager::kInvalidGraphicsDevice);
    EXPECT_EQ(manager->currentNSOpenGLContext(), nullptr) << "an index past the end clears the selection";
    EXPECT_EQ(manager->lockCurrentContext(), nullptr);

    // Already current: selected without switching.
    ASSERT_TRUE(first->makeCurrent());
    EXPECT_EQ(manager->setCurrentContext(0), 0);
    EXPECT_EQ(manager->currentNSOpenGLContext(), first);
    EXPECT_TRUE(first->isCurrent());
    plat::GLContext::clearCurrent();

    manager->cleanUp();
    EXPECT_FALSE(manager->valid());
    EXPECT_EQ(manager->makeContextCurrent(0), ContextManager::kInvalidGraphicsDevice);
    EXPECT_EQ(manager->getContext(0), nullptr);
    manager->cleanUp(); // harmless
}

// One thread selects, others lock for each use (a preview selects on the
// main thread and draws wherever the frames arrive).
TEST(OpenGLContextManager, ASelectionMadeOnOneThreadIsLockedOnAnother)
{
    VK_REQUIRE_DISPLAY();
    auto manager = gltest::makeManager();
    ASSERT_EQ(manager->makeContextCurrent(0), 0);
    const plat::GLContextPtr selected = manager->currentNSOpenGLContext();
    ASSERT_TRUE(selected);

    auto lockElsewhere = [&manager] {
        return std::async(std::launch::async, [&manager] {
            const plat::GLContextPtr locked = manager->lockCurrentContext();
            if (!locked)
                return QString();
            const GLubyte *renderer = locked->functions().GetString(GL_RENDERER);
            manager->unlockCGLContext(locked);
            return renderer ? QString::fromLatin1(reinterpret_cast<const char *>(renderer)) : QStringLiteral("?");
        });
    };
    for (int round = 0; round < 2; ++round) {
        std::future<QString> worker = lockElsewhere();
        ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(worker.get().isEmpty()) << "round " << round << ": the worker could not lock the selection";
        const plat::GLContextPtr here = manager->lockCurrentContext();
        ASSERT_EQ(here, selected) << "round " << round;
        manager->unlockCGLContext(here);
    }

    // A context bound to another thread on purpose cannot be selected here:
    // the failure is reported, not hidden behind a success.
    auto second = gltest::makeManager();
    const plat::GLContextPtr other = second->nsOpenGLContextAtIndex(0);
    std::promise<void> bound;
    std::promise<void> release;
    std::thread holder([&] {
        other->makeCurrent();
        bound.set_value();
        release.get_future().wait();
        plat::GLContext::clearCurrent();
    });
    bound.get_future().wait();
    EXPECT_EQ(second->setCurrentContext(0), ContextManager::kContextUnavailable);
    release.set_value();
    holder.join();
    EXPECT_EQ(second->setCurrentContext(0), 0);
}

TEST(OpenGLContextManager, SaveAndRestoreGiveTheThreadItsContextBack)
{
    VK_REQUIRE_DISPLAY();
    auto manager = gltest::makeManager();
    const plat::GLContextPtr other = plat::GLContext::create(nullptr);
    ASSERT_TRUE(other->makeCurrent());
    const plat::GLContextPtr locked = manager->saveCurrentContextAndLock(0);
    ASSERT_EQ(locked, manager->getContext(0));
    EXPECT_TRUE(locked->isCurrent());
    manager->restoreSavedContextAndUnlock(locked);
    EXPECT_TRUE(other->isCurrent());
    EXPECT_FALSE(locked->isLockedByCurrentThread());
    manager->cleanUp();
    plat::GLContext::clearCurrent();
}

TEST(OpenGLContextManager, ErrorChecksReadOnePendingErrorAndKeepTheMessageAsText)
{
    VK_REQUIRE_DISPLAY();
    auto manager = gltest::makeManager();
    const plat::GLContextPtr context = manager->getContext(0);
    manager->checkOpenGLError(QStringLiteral("nothing"), nullptr);
    {
        plat::GLContextLock lock(context);
        lock.gl().End(); // GL_INVALID_OPERATION
    }
    const gltest::Raised raised = gltest::raisedBy(
        [&] { manager->checkOpenGLError(QStringLiteral("Step %ld"), context); });
    EXPECT_EQ(raised.name, QStringLiteral("OpenGLError"));
    EXPECT_EQ(raised.reason, QStringLiteral("Step %ld, OpenGL Error: 1282"));
    EXPECT_EQ(gltest::raisedBy([&] { manager->checkOpenGLError(QStringLiteral("again")); }).name, QString())
        << "the one pending error was read";
    EXPECT_FALSE(context->isLockedByCurrentThread());
    manager->cleanUp();
}

TEST(OpenGLContextManager, ManagersThatShareSeeEachOthersTextures)
{
    VK_REQUIRE_DISPLAY();
    auto first = gltest::makeManager();
    auto second = gltest::makeManager(first->nsOpenGLContextAtIndex(0));
    ASSERT_TRUE(second->nsOpenGLContextAtIndex(0)->isSharingWith(*first->nsOpenGLContextAtIndex(0)));
    ASSERT_EQ(first->makeContextCurrent(0), 0);
    const OpenGLTexturePtr texture = first->textureManager()->allocateNewTexture();
    ASSERT_TRUE(texture->valid());
    const std::uint32_t pixel = 0x11223344;
    texture->bindTextureOfSize(QSizeF(1, 1), &pixel);

    ASSERT_EQ(second->makeContextCurrent(0), 0);
    plat::GLContextPtr context = second->lockCurrentContext();
    ASSERT_TRUE(context);
    std::uint32_t back = 0;
    context->functions().BindTexture(GL_TEXTURE_RECTANGLE, texture->textureID());
    context->functions().GetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &back);
    second->unlockCGLContext(context);
    EXPECT_EQ(back, pixel);
    second->cleanUp();
    first->makeContextCurrent(0);
    first->cleanUp();
}

TEST(OpenGLContextManager, RendererFormServesEveryActiveDisplayAndSizesCaptureTextures)
{
    VK_REQUIRE_DISPLAY();
    const std::shared_ptr<DisplaysProvider> provider = DisplaysProvider::defaultProvider();
    const std::optional<std::int32_t> renderer = provider->firstGraphicsCardRendererID();
    ASSERT_TRUE(renderer) << "the test display has a renderer";
    auto manager = OpenGLContextManager::contextManagerForRenderer(*renderer, false);
    const QList<DisplayRecord> displays = provider->activeDisplaysOnRenderer(*renderer);
    ASSERT_EQ(manager->numberOfContexts(), std::uint64_t(displays.size()));
    const QList<DisplayRecord> configuration = manager->screenConfiguration();
    for (qsizetype i = 0; i < configuration.size(); ++i)
        EXPECT_EQ(configuration[i].value(kSGAssociatedOpenGLContext).toLongLong(), i);
    for (std::uint64_t i = 1; i < manager->numberOfContexts(); ++i)
        EXPECT_TRUE(manager->getContext(i)->isSharingWith(*manager->getContext(0)));

    QRectF area = provider->allScreensFrameForRenderer(*renderer);
    const QSizeF size = manager->maximumTextureSize();
    EXPECT_EQ(size, QSizeF(std::min(4096.0, area.width()), std::min(4096.0, area.height())));
    EXPECT_EQ(manager->displayIDForContextIndex(0), DisplaysProvider::displayIDForMetadata(&configuration[0]));
    EXPECT_EQ(manager->displayIDForContextIndex(99), provider->primaryDisplay());
    EXPECT_FALSE(manager->hasSignificantChangeInRenderer(*renderer));
    EXPECT_TRUE(manager->description().startsWith(
        QStringLiteral("ContextMgr with %1 contexts, config: [%1 screen(s)").arg(displays.size())));

    // A context handed in keeps the texture size of its own limit (capped at 4096).
    auto wrapped = OpenGLContextManager::contextManagerForNSOpenGLContext(plat::GLContext::create(nullptr));
    EXPECT_EQ(wrapped->maximumTextureSize(), QSizeF(4096, 4096));
    EXPECT_EQ(wrapped->configurationSummary({}), QStringLiteral("No summary - not initialized with a rendererID"));
    EXPECT_EQ(gltest::raisedBy([] { OpenGLContextManager::contextManagerForNSOpenGLContext(nullptr); }).name,
              QStringLiteral("NoCurrentNSOpenGLContext"));
    EXPECT_EQ(gltest::raisedBy([] { OpenGLContextManager::contextManagerForRenderer(-42); }).name,
              QStringLiteral("Grabber"));
    wrapped->cleanUp();
    manager->cleanUp();
}

TEST(OpenGLContextManager, PixelFormatTextsListWhatTheFormatHasInTableOrder)
{
    VK_REQUIRE_DISPLAY();
    const plat::GLPixelFormatPtr format = plat::GLPixelFormat::choose(
        {5, 8, 32, 73, 84, 1, 0}); // double buffer, 32-bit colour, accelerated, mask 1
    ASSERT_TRUE(format);
    const QString text = OpenGLContextManager::describePixelFormat(format);
    const bool accelerated = format->value(plat::GLAttribute::Accelerated) == 1;
    QString expected = QStringLiteral("Double Buffered, Colour Depth = 32, Alpha Depth = 8"); // no depth asked for
    if (accelerated)
        expected += QStringLiteral(", Accelerated");
    expected += QStringLiteral(", Display Mask = 1, Virt. Screens = 1");
    EXPECT_EQ(text.toStdString(), expected.toStdString());
    EXPECT_EQ(OpenGLContextManager::describePixelFormat(plat::GLPixelFormat::choose({5, 8, 32, 73, 84, 1, 0})), text);
    EXPECT_EQ(OpenGLContextManager::pixelBufferAttributesWithValues().size(), 10u);
}

TEST(OpenGLContextManager, DestructionTellsTheCleanupCallback)
{
    VK_REQUIRE_DISPLAY();
    auto callback = std::make_shared<RecordingCallback>();
    ContextManager *address = nullptr;
    {
        auto manager = gltest::makeManager();
        manager->setCleanupCallback(callback);
        address = manager.get();
        manager->cleanUp(); // breaks the cycle with the texture manager
    }
    EXPECT_EQ(callback->told, address);
}

TEST(OpenGLContextManager, LeakReporterLetsTheManagerGoOnceTheOwnerHas)
{
    VK_REQUIRE_DISPLAY();
    auto callback = std::make_shared<RecordingCallback>();
    {
        auto manager = gltest::makeManager();
        manager->setCleanupCallback(callback);
        manager->beginReportingLeakedResources();
    }
    EXPECT_TRUE(vktest::waitUntil([&] { return callback->told != nullptr; }, 15000))
        << "the reporter drops the texture manager and then the last reference";
}

TEST(OpenGLContextManager, TheLeakReporterThreadIsNamed)
{
    VK_REQUIRE_DISPLAY();
    auto callback = std::make_shared<RecordingCallback>();
    {
        auto manager = gltest::makeManager();
        manager->setCleanupCallback(callback);
        manager->beginReportingLeakedResources();
        // The reporter waits while this test still holds the manager.
        EXPECT_TRUE(vktest::waitUntil([] { return contextManagerThreadNamed("qlx.gl.leaks"); }, 10000));
    }
    EXPECT_TRUE(vktest::waitUntil([&] { return callback->told != nullptr; }, 15000));
}
