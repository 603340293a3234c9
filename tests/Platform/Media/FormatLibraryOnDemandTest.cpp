// FFmpeg's container library is loaded at the first movie read or written,
// never with the media libraries: they do not name it among the libraries
// they need, a program of theirs starts without it, and its first reads on
// many threads at once all succeed.
#include "tests/support/FFmpegCommand.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The libraries that the loaded library of that file name needs (its
// DT_NEEDED entries), or nothing when it cannot be loaded.
std::vector<std::string> librariesNeededBy(const char *fileName, std::string *failure)
{
    void *library = dlopen(fileName, RTLD_LAZY);
    if (!library) {
        *failure = dlerror();
        return {};
    }
    link_map *map = nullptr;
    std::vector<std::string> needed;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_ld) {
        const char *strings = nullptr;
        for (const ElfW(Dyn) *entry = map->l_ld; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_STRTAB) {
                // The loader relocates the address in place; a read-only
                // dynamic section keeps it relative to the load address.
                const ElfW(Addr) address = entry->d_un.d_ptr;
                strings = reinterpret_cast<const char *>(address < map->l_addr ? map->l_addr + address : address);
            }
        for (const ElfW(Dyn) *entry = map->l_ld; strings && entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_NEEDED)
                needed.emplace_back(strings + entry->d_un.d_val);
    }
    dlclose(library);
    if (needed.empty())
        *failure = "no needed libraries found";
    return needed;
}

TEST(MediaFormatOnDemandTest, TheMediaLibrariesDoNotNeedTheContainerLibrary)
{
    for (const char *fileName : {"libPlatformMedia.so", "libPlatformPlayback.so"}) {
        SCOPED_TRACE(fileName);
        std::string failure;
        const std::vector<std::string> needed = librariesNeededBy(fileName, &failure);
        ASSERT_FALSE(needed.empty()) << failure;
        // They do need FFmpeg's codecs: the list is the real one.
        EXPECT_NE(std::find_if(needed.begin(), needed.end(),
                               [](const std::string &name) { return name.starts_with("libavcodec.so"); }),
                  needed.end());
        for (const std::string &name : needed) {
            EXPECT_FALSE(name.starts_with("libavformat.so")) << name;
            EXPECT_FALSE(name.starts_with("libavfilter.so")) << name;
        }
    }
}

TEST(MediaFormatOnDemandTest, AProgramStartsWithoutItAndItsFirstReadsOnManyThreadsAtOnceSucceed)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("half a second.mp4"));
    ASSERT_TRUE(ffmpegcommand::runOrFail({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-f", "lavfi", "-i",
                                          "sine=sample_rate=48000", "-t", "0.5", "-c:v", "libx264", "-preset",
                                          "ultrafast", "-c:a", "aac", movie}));
    // A few runs: each is a first use in a fresh process.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        QProcess probe;
        probe.start(QStringLiteral(VK_FORMAT_PROBE), {movie});
        ASSERT_TRUE(probe.waitForFinished(120000));
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().constData();
        const QString output = QString::fromLocal8Bit(probe.readAllStandardOutput());
        EXPECT_TRUE(output.contains(QStringLiteral("loaded at start: 0\n"))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("loaded at end: 1\n"))) << output.toStdString();
        const QRegularExpression threadLine(QStringLiteral("^thread (\\d+): tracks (-?\\d+), seconds (-?[0-9.]+)$"),
                                            QRegularExpression::MultilineOption);
        int threads = 0;
        for (auto match = threadLine.globalMatch(output); match.hasNext();) {
            const QRegularExpressionMatch line = match.next();
            ++threads;
            EXPECT_EQ(line.captured(2).toInt(), 2) << line.captured(0).toStdString();
            EXPECT_NEAR(line.captured(3).toDouble(), 0.5, 0.1) << line.captured(0).toStdString();
        }
        EXPECT_EQ(threads, 8) << output.toStdString();
    }
}

} // namespace
