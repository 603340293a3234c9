// Main program of every test suite: a Qt application object on the main
// thread, so code that posts to the main event loop works as in the
// application. Tests spin that loop with vktest::waitUntil().
//
// ctest runs every case in a process of its own, many at once, all under one
// set of test services. Each process gets a home, XDG folders and a
// temporary folder of its own, removed when it ends, so settings, caches,
// recent lists and temporary files of cases running side by side never meet.
#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef VK_TEST_GUI
#include <QtWidgets/QApplication>
using VkTestApplication = QApplication;
#else
#include <QtCore/QCoreApplication>
using VkTestApplication = QCoreApplication;
#endif

namespace {

// Makes the process's own folders and points the environment at them;
// children the tests start inherit them.
std::unique_ptr<QTemporaryDir> vkTestOwnFolders()
{
    auto root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vk-test-XXXXXX"));
    if (!root->isValid())
        return nullptr;
    const struct
    {
        const char *variable;
        const char *folder;
    } folders[] = {{"HOME", "home"},
                   {"XDG_CONFIG_HOME", "home/.config"},
                   {"XDG_DATA_HOME", "home/.local/share"},
                   {"XDG_STATE_HOME", "home/.local/state"},
                   {"XDG_CACHE_HOME", "home/.cache"},
                   {"TMPDIR", "tmp"}};
    for (const auto &f : folders) {
        const QString path = root->filePath(QString::fromLatin1(f.folder));
        if (!QDir().mkpath(path))
            return nullptr;
        ::setenv(f.variable, QFile::encodeName(path).constData(), 1);
    }
    return root;
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const std::unique_ptr<QTemporaryDir> ownFolders = vkTestOwnFolders();
    if (!ownFolders) {
        fprintf(stderr, "test main: could not make the process's own folders under %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }
#ifdef VK_TEST_GUI
    // As the application: every OpenGL context shares with Qt's (the scene
    // views draw on screen and off screen in one share group).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    VkTestApplication app(argc, argv);
    VkTestApplication::setApplicationName(QStringLiteral("Vortiq Kelvane Tests"));
    return RUN_ALL_TESTS();
}
