// Main program of every test suite: a Qt application object on the main
// thread, so code that posts to the main event loop works as in the
// application. Tests spin that loop with vktest::waitUntil().
//
// ctest runs each suite in a process of its own, many at once, all under one
// set of test services; the suite's cases run one after the other. Each case
// gets a home, XDG folders and a temporary folder of its own, removed when the
// process ends, so settings, caches, recent lists and temporary files of cases never
// meet, whether they run side by side or one after the other. A run whose
// filter selects no case fails: a misspelt filter must not pass unnoticed.
//
// A sound test gets a PulseAudio server of its own from ctest (the "pulse"
// resource), a test that runs alone a private X server and sound server (the
// "private_services" resource); the process and every process it starts use
// them. With VK_TEST_CPU_LOG set, the process appends its name (VK_TEST_NAME)
// and the CPU time it and its children used to that file when it ends, for
// scripts/test-costs.
#include "tests/support/TestServiceChoice.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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
std::unique_ptr<QTemporaryDir> vkTestOwnFolders(const QString &base)
{
    auto root = std::make_unique<QTemporaryDir>(base + QStringLiteral("/vk-test-XXXXXX"));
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

// Gives every case fresh folders before it starts. They are kept until the
// process ends: an object made by an earlier case may still hold its path.
// Also fails a run that selects no case.
class VkOwnFoldersPerCase : public testing::EmptyTestEventListener
{
public:
    explicit VkOwnFoldersPerCase(const QString &base)
        : m_base(base)
    {}

    bool failed = false;

    void OnTestIterationStart(const testing::UnitTest &unitTest, int) override
    {
        if (unitTest.test_to_run_count() > 0)
            return;
        failed = true;
        fprintf(stderr, "test main: the filter \"%s\" selects no case\n", testing::GTEST_FLAG(filter).c_str());
    }

    void OnTestStart(const testing::TestInfo &) override
    {
        std::unique_ptr<QTemporaryDir> folders = vkTestOwnFolders(m_base);
        if (!folders) {
            failed = true;
            fprintf(stderr, "test main: could not make the case's own folders under %s\n", qPrintable(m_base));
            return;
        }
        m_folders.push_back(std::move(folders));
    }

private:
    const QString m_base;
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
};

// Points PULSE_SERVER (and DISPLAY) at the services ctest gave this run, if
// it gave any. False, with a message, when ctest's choice names none.
bool vkTestUseAssignedServices()
{
    const vktest::TestServiceChoice choice = vktest::chooseTestServices(
        [](const std::string &name) { return ::getenv(name.c_str()); });
    if (!choice.ok) {
        fprintf(stderr, "test main: %s\n", choice.error.c_str());
        return false;
    }
    for (const auto &[variable, value] : choice.settings)
        ::setenv(variable.c_str(), value.c_str(), 1);
    return true;
}

// Appends "<name>\t<CPU seconds>" to VK_TEST_CPU_LOG: user and system time of
// this process and of the children it waited for.
void vkTestLogCpuTime()
{
    const char *log = ::getenv("VK_TEST_CPU_LOG");
    const char *name = ::getenv("VK_TEST_NAME");
    if (!log || !*log || !name || !*name)
        return;
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage {};
        if (::getrusage(who, &usage) == 0)
            seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                       + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    char line[512];
    const int length = snprintf(line, sizeof line, "%s\t%.2f\n", name, seconds);
    if (length <= 0 || length >= int(sizeof line))
        return;
    // One write of a short line to a file opened for appending: the lines of
    // runs side by side never mix.
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line, size_t(length));
    ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!vkTestUseAssignedServices())
        return 1;
    // The folders of the whole process, for what runs before the first case
    // and after the last (the application object, static objects); each
    // case's own are made inside them.
    const std::unique_ptr<QTemporaryDir> ownFolders = vkTestOwnFolders(QDir::tempPath());
    if (!ownFolders) {
        fprintf(stderr, "test main: could not make the process's own folders under %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }
    auto *perCase = new VkOwnFoldersPerCase(ownFolders->filePath(QStringLiteral("cases")));
    QDir().mkpath(ownFolders->filePath(QStringLiteral("cases")));
    testing::UnitTest::GetInstance()->listeners().Append(perCase);
#ifdef VK_TEST_GUI
    // As the application: every OpenGL context shares with Qt's (the scene
    // views draw on screen and off screen in one share group).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    VkTestApplication app(argc, argv);
    VkTestApplication::setApplicationName(QStringLiteral("Vortiq Kelvane Tests"));
    const int result = RUN_ALL_TESTS();
    vkTestLogCpuTime();
    return perCase->failed ? 1 : result;
}
