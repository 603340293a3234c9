#include "QLXSharedModern/DOTGraph/DOTGraph.h"

#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"

#include "Platform/Foundation/Exception.h"

#include "tests/support/ChildProcessCase.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>

namespace {

struct DOTRenderResult
{
    bool success = false;
    plat::ErrorPtr error;
    QImage image;
    int calls = 0;
};

DOTRenderResult dotRender(DOTGraph &graph)
{
    auto promise = std::make_shared<std::promise<DOTRenderResult>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    std::future<DOTRenderResult> future = promise->get_future();
    graph.dotToImageWithHandler([promise, calls](bool success, const plat::ErrorPtr &error, const QImage &image) {
        if (++*calls == 1)
            promise->set_value({success, error, image, 1});
    });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return {false, nullptr, QImage(), 0};
    DOTRenderResult result = future.get();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    result.calls = calls->load();
    return result;
}

// Writes an executable shell script standing in for dot at folder/name.
QString writeStandInDot(const QTemporaryDir &folder, const QString &name, const QByteArray &body)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body) < 0)
        return QString();
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The lines of a text file.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A chain of `length` nodes.
void addChain(DOTGraph &graph, int length)
{
    std::shared_ptr<DOTGraphNode> previous;
    for (int i = 0; i < length; ++i) {
        auto node = graph.addNode(std::make_shared<int>(i), QStringLiteral("node %1").arg(i));
        if (previous)
            graph.connect(previous, node);
        previous = node;
    }
}

} // namespace

TEST(DOTGraphNodes, IdentifiersRunThroughTheAlphabetThenCount)
{
    DOTGraph graph;
    std::vector<std::shared_ptr<int>> objects;
    for (int i = 0; i < 53; ++i) {
        objects.push_back(std::make_shared<int>(i));
        graph.addNode(objects.back());
    }
    EXPECT_EQ(graph.nodes()[0]->identifier(), "a1");
    EXPECT_EQ(graph.nodes()[1]->identifier(), "b1");
    EXPECT_EQ(graph.nodes()[25]->identifier(), "z1");
    EXPECT_EQ(graph.nodes()[26]->identifier(), "a2");
    EXPECT_EQ(graph.nodes()[52]->identifier(), "a3");

    // The same object again: the first node, its first label, nothing added.
    graph.nodes()[0]->setLabel(QString("first"));
    auto again = graph.addNode(objects[0], "second");
    EXPECT_EQ(again, graph.nodes()[0]);
    EXPECT_EQ(*again->label(), "first");
    EXPECT_EQ(graph.nodes().size(), 53u);
    EXPECT_EQ(graph.nodeWithDevice(objects[3]), graph.nodes()[3]);
    EXPECT_EQ(graph.nodeWithLabel("first"), graph.nodes()[0]);
    EXPECT_EQ(graph.nodeWithLabel("nothing"), nullptr);
}

TEST(DOTGraphNodes, BracketsEscapedExactlyOnce)
{
    DOTGraphNode node;
    node.setLabel(QString("Mixer [2 in]"));
    EXPECT_EQ(*node.label(), "Mixer \\[2 in\\]");
    node.setLabel(*node.label());
    EXPECT_EQ(*node.label(), "Mixer \\[2 in\\]");
    node.setLabel(std::nullopt);
    EXPECT_FALSE(node.label());
}

TEST(DOTGraphText, GoldenTextOfEmptyAndSmallGraphs)
{
    DOTGraph empty;
    EXPECT_EQ(empty.dotAsData(), QByteArray("digraph \"Graph of Awesome\" {\r\n}\r\n"));

    DOTGraph graph;
    auto converter = std::make_shared<int>(1);
    auto queue = std::make_shared<int>(2);
    auto varispeed = std::make_shared<int>(3);
    auto a = graph.addNode(converter, "Input AudioConverter\n44 in, 48 out\n12 frames");
    a->setColor(QString("red"));
    auto b = graph.addNode(queue, "Input Queue");
    auto c = graph.addNode(varispeed, "Varispeed");
    c->setShape(QString("box"));
    graph.connect(a, b);
    graph.connect(b, c)->setLabel(QString("2 ch,  48 kHz"));
    EXPECT_EQ(graph.dotString(), "digraph \"Graph of Awesome\" {\r\n"
                                 "\ta1 -> b1 ;\r\n"
                                 "\tb1 -> c1 [label=\"2 ch,  48 kHz\"];\r\n"
                                 "\ta1[label=\"Input AudioConverter\n44 in, 48 out\n12 frames\",color=\"red\"];\r\n"
                                 "\tb1[label=\"Input Queue\",color=\"black\"];\r\n"
                                 "\tc1[label=\"Varispeed\",shape=\"box\",color=\"black\"];\r\n"
                                 "}\r\n");

    EXPECT_THROW(graph.connect(nullptr, b), plat::Exception);
    try {
        graph.connect(a, nullptr);
        FAIL();
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), "No to node");
    }
}

TEST(DOTGraphText, ConnectionLabelsFromFormats)
{
    QLXAudioStreamBasicDescription stereo44(2, 44100);
    QLXAudioStreamBasicDescription stereo44b(2, 44100);
    QLXAudioStreamBasicDescription mono48(1, 48000);
    EXPECT_EQ(DOTGraph::describeSampleBuffers(&stereo44, &stereo44b), "2 ch,  44 kHz");
    EXPECT_EQ(DOTGraph::describeSampleBuffers(&stereo44, &mono48), "2 ch,  44 kHz -> 1 ch,  48 kHz");
    EXPECT_EQ(DOTGraph::describeSampleBuffers(nullptr, &mono48), "");
}

TEST(DOTGraphRender, DrawsAPictureWithDotAndReportsFailuresOnce)
{
    DOTGraph graph;
    auto a = graph.addNode(std::make_shared<int>(1), "Input [queue]");
    auto b = graph.addNode(std::make_shared<int>(2), "Output");
    graph.connect(a, b);
    DOTRenderResult drawn = dotRender(graph);
    ASSERT_TRUE(drawn.success) << (drawn.error ? drawn.error->localizedDescription().toStdString() : "");
    EXPECT_EQ(drawn.calls, 1);
    EXPECT_GT(drawn.image.width(), 10);

    graph.setDotExecutable("/nonexistent/dot");
    DOTRenderResult missing = dotRender(graph);
    EXPECT_FALSE(missing.success);
    EXPECT_EQ(missing.calls, 1);
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(missing.error->localizedDescription().startsWith("Finished Launch error: "));

    // A program that ends without drawing.
    graph.setDotExecutable("/bin/false");
    DOTRenderResult noImage = dotRender(graph);
    EXPECT_FALSE(noImage.success);
    ASSERT_TRUE(noImage.error);
    EXPECT_TRUE(noImage.error->localizedDescription().startsWith("Finished dot task with code 1, but no image at "))
        << noImage.error->localizedDescription().toStdString();

    EXPECT_THROW(graph.dotToImageWithHandler(nullptr), plat::Exception);
}

TEST(DOTGraphText, WritesItsTextToAFile)
{
    QTemporaryDir folder;
    DOTGraph graph;
    graph.addNode(std::make_shared<int>(1), "x");
    const QString path = folder.filePath("graph.gv");
    ASSERT_TRUE(graph.writeToFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), graph.dotAsData());
    EXPECT_FALSE(graph.writeToFile(folder.filePath("missing/graph.gv")));
}

// Two renders at once (a refreshing window) each draw their own graph, in
// files of their own that are gone afterwards.
TEST(DOTGraphRender, RendersAtOnceKeepTheirOwnFilesAndLeaveNoneBehind)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("calls"));
    // dot, late enough that both renders have written their graphs first.
    const QString slowDot = writeStandInDot(folder, QStringLiteral("dot"),
                                            "echo \"$1 $3\" >> '" + log.toUtf8() + "'\nsleep 0.5\nexec "
                                                + DOTGraph::kDefaultDotExecutable.toUtf8() + " \"$@\"\n");
    ASSERT_FALSE(slowDot.isEmpty());

    DOTGraph small;
    addChain(small, 2);
    DOTGraph tall;
    addChain(tall, 6);
    const DOTRenderResult smallAlone = dotRender(small);
    const DOTRenderResult tallAlone = dotRender(tall);
    ASSERT_TRUE(smallAlone.success && tallAlone.success);
    ASSERT_NE(smallAlone.image.size(), tallAlone.image.size());

    small.setDotExecutable(slowDot);
    tall.setDotExecutable(slowDot);
    std::future<DOTRenderResult> smallAtOnce = std::async(std::launch::async, [&] { return dotRender(small); });
    std::future<DOTRenderResult> tallAtOnce = std::async(std::launch::async, [&] { return dotRender(tall); });
    const DOTRenderResult smallDrawn = smallAtOnce.get();
    const DOTRenderResult tallDrawn = tallAtOnce.get();
    ASSERT_TRUE(smallDrawn.success) << (smallDrawn.error ? smallDrawn.error->localizedDescription().toStdString() : "");
    ASSERT_TRUE(tallDrawn.success) << (tallDrawn.error ? tallDrawn.error->localizedDescription().toStdString() : "");
    EXPECT_EQ(smallDrawn.image.size(), smallAlone.image.size());
    EXPECT_EQ(tallDrawn.image.size(), tallAlone.image.size());

    const QStringList calls = linesOf(log);
    ASSERT_EQ(calls.size(), 2);
    QStringList files = calls[0].split(QLatin1Char(' ')) + calls[1].split(QLatin1Char(' '));
    ASSERT_EQ(files.size(), 4);
    files.removeDuplicates();
    EXPECT_EQ(files.size(), 4) << calls.join(QLatin1Char('|')).toStdString();
    for (const QString &file : files) {
        EXPECT_TRUE(file.endsWith(DOTGraph::kGraphFileName) || file.endsWith(DOTGraph::kImageFileName));
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).path())) << file.toStdString();
    }
}

// The application ends while two slow dots run: the program ends at once
// and normally, the dots are killed and no handler is called.
TEST(DOTGraphRender, TheApplicationsEndStopsRunningRendersAndCallsNoHandler)
{
    static const char *const kFolderVariable = "VK_DOT_END_FOLDER";
    if (!qEnvironmentVariableIsSet("VK_DOT_END_CHILD")) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString pids = folder.filePath(QStringLiteral("pids"));
        ASSERT_FALSE(
            writeStandInDot(folder, QStringLiteral("dot"), "echo $$ >> '" + pids.toUtf8() + "'\nexec sleep 30\n")
                .isEmpty());
        qputenv(kFolderVariable, QFile::encodeName(folder.path()));
        // Well under the dots' 30 seconds: a program that waits for them fails.
        vktest::ranInChildProcess("VK_DOT_END_CHILD", 20000);
        qunsetenv(kFolderVariable);
        const QStringList started = linesOf(pids);
        EXPECT_EQ(started.size(), 2);
        for (const QString &line : started) {
            const pid_t pid = line.trimmed().toInt();
            ASSERT_GT(pid, 1);
            const bool alive = ::kill(pid, 0) == 0 || errno != ESRCH;
            EXPECT_FALSE(alive) << "dot " << pid << " outlived the program";
            if (alive)
                ::kill(pid, SIGKILL);
        }
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("handler-called"))));
        return;
    }

    const QString folder = qEnvironmentVariable(kFolderVariable);
    const QString called = QDir(folder).filePath(QStringLiteral("handler-called"));
    DOTGraph graph;
    addChain(graph, 3);
    graph.setDotExecutable(QDir(folder).filePath(QStringLiteral("dot")));
    for (int i = 0; i < 2; ++i) {
        graph.dotToImageWithHandler([called](bool, const plat::ErrorPtr &, const QImage &) {
            QFile file(called);
            file.open(QIODevice::Append);
        });
    }
    EXPECT_TRUE(
        vktest::waitUntil([&] { return linesOf(QDir(folder).filePath(QStringLiteral("pids"))).size() == 2; }, 10000));
}
