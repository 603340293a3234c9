#include "QLXSharedModern/DOTGraph/DOTGraph.h"

#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Categories/FileManagerPaths.h"
#include "QLXShared/Source/Categories/FileManagerTemporaryNames.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

const QString DOTGraph::kDefaultDotExecutable = QStringLiteral("/usr/bin/dot");
const QString DOTGraph::kGraphFileName = QStringLiteral("QLXAudioEngineGraph.gv");
const QString DOTGraph::kImageFileName = QStringLiteral("QLXAudioEngineGraph.png");

namespace {

bool dotGraphWriteAtomically(const QString &path, const QByteArray &data, QString *errorText)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        *errorText = file.errorString();
        return false;
    }
    return true;
}

plat::ErrorPtr dotGraphFileError(const QString &message, const QString &path)
{
    plat::ErrorPtr error;
    ErrorDomain::setError(&error, "%@ (%@)", message, path);
    return error;
}

// The renders under way, each on a thread of its own. They end with the
// application: when the application object goes (a Qt post routine) or, in a
// program without one, when the program's statics go, every render is told to
// stop (its dot is killed), its thread is joined, and no handler is called
// after that. Every thread is joined, never detached: a finished one when the
// next render starts or at the end.
class DOTGraphRenders
{
public:
    // The work of one render; it looks at the flag and returns soon once it
    // is set, calling no handler.
    using Work = std::function<void(const std::atomic<bool> &stopping)>;

    static DOTGraphRenders &shared()
    {
        static DOTGraphRenders renders;
        return renders;
    }

    ~DOTGraphRenders()
    {
        endAll();
        s_gone.store(true);
    }

    // Runs the work on a new thread; false when the program is ending and no
    // thread was started.
    bool start(Work work)
    {
        if (s_gone.load())
            return false;
        std::vector<std::shared_ptr<Render>> finished;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_renders.begin(); it != m_renders.end();) {
                if ((*it)->finished.load()) {
                    finished.push_back(std::move(*it));
                    it = m_renders.erase(it);
                } else {
                    ++it;
                }
            }
            if (!m_postRoutineAdded && QCoreApplication::instance()) {
                qAddPostRoutine(&DOTGraphRenders::endAllAtApplicationEnd);
                m_postRoutineAdded = true;
            }
            auto render = std::make_shared<Render>();
            // Started under the lock so that endAll() always finds it.
            render->thread = std::thread([render = render.get(), work = std::move(work)]() mutable {
                work(render->stopping);
                work = nullptr; // the handler and its captures go before the thread counts as finished
                render->finished.store(true);
            });
            m_renders.push_back(std::move(render));
        }
        for (const auto &render : finished)
            render->thread.join();
        return true;
    }

    void endAll()
    {
        std::vector<std::shared_ptr<Render>> renders;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            renders.swap(m_renders);
            // Qt drops a post routine once it has run.
            m_postRoutineAdded = false;
            for (const auto &render : renders)
                render->stopping.store(true);
        }
        for (const auto &render : renders)
            render->thread.join();
    }

private:
    struct Render
    {
        std::atomic<bool> stopping {false};
        std::atomic<bool> finished {false};
        std::thread thread;
    };

    static void endAllAtApplicationEnd()
    {
        if (!s_gone.load())
            shared().endAll();
    }

    static inline std::atomic<bool> s_gone {false};
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Render>> m_renders;
    bool m_postRoutineAdded = false;
};

// How often a waiting render looks whether the application is ending.
constexpr int kDotStopPollMs = 50;

} // namespace

DOTGraph::DOTGraph() = default;

void DOTGraph::assignNodeID(DOTGraphNode &node)
{
    node.setIdentifier(QString::asprintf("%c%d", char(m_lastHandedOutNodeID), m_currentNodeNum));
    if (m_lastHandedOutNodeID == 'z') {
        m_lastHandedOutNodeID = 'a';
        ++m_currentNodeNum;
    } else {
        ++m_lastHandedOutNodeID;
    }
}

std::shared_ptr<DOTGraphNode> DOTGraph::addNode(const std::shared_ptr<void> &object)
{
    return addNode(object, QString(""));
}

std::shared_ptr<DOTGraphNode> DOTGraph::addNode(const std::shared_ptr<void> &object, const QString &label)
{
    auto node = std::make_shared<DOTGraphNode>();
    node->setObject(object);
    for (const auto &existing : m_nodes) {
        if (existing->isEqualToNode(*node))
            return existing;
    }
    node->setLabel(label);
    assignNodeID(*node);
    m_nodes.push_back(node);
    return node;
}

std::shared_ptr<DOTGraphNode> DOTGraph::nodeWithLabel(const QString &label) const
{
    for (const auto &node : m_nodes) {
        if (node->label() && *node->label() == label)
            return node;
    }
    return nullptr;
}

std::shared_ptr<DOTGraphNode> DOTGraph::nodeWithDevice(const std::shared_ptr<void> &object) const
{
    for (const auto &node : m_nodes) {
        if (node->object() == object)
            return node;
    }
    return nullptr;
}

std::shared_ptr<DOTGraphConnection> DOTGraph::connect(const std::shared_ptr<DOTGraphNode> &from,
                                                      const std::shared_ptr<DOTGraphNode> &to)
{
    if (!from)
        throw plat::Exception(QStringLiteral("No from node"), QStringLiteral("'From' node can't be nil"));
    if (!to)
        throw plat::Exception(QStringLiteral("No to node"), QStringLiteral("'To' node can't be nil"));
    auto connection = std::make_shared<DOTGraphConnection>(from, to);
    m_connections.push_back(connection);
    return connection;
}

QString DOTGraph::dotString() const
{
    QString text = QStringLiteral("digraph \"") + m_name + QStringLiteral("\" {\r\n");
    for (const auto &connection : m_connections)
        text += QLatin1Char('\t') + connection->dotString() + QStringLiteral("\r\n");
    for (const auto &node : m_nodes)
        text += QLatin1Char('\t') + node->dotString() + QStringLiteral(";\r\n");
    text += QStringLiteral("}\r\n");
    return text;
}

QByteArray DOTGraph::dotAsData() const { return dotString().toUtf8(); }

bool DOTGraph::writeToFile(const QString &path) const
{
    const QString expanded = FileManagerNameForTempFile::expandTilde(path);
    QString errorText;
    if (!dotGraphWriteAtomically(expanded, dotAsData(), &errorText)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not write file %@, %@", expanded, errorText);
        return false;
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Wrote file %@", expanded);
    return true;
}

void DOTGraph::dotToImageWithHandler(ImageHandler handler)
{
    if (!handler)
        throw plat::Exception(QStringLiteral("NoHandler"), QStringLiteral("Handler is required"));
    const std::optional<QString> folder = FileManagerNameForTempFile::temporaryDirectory();
    if (!folder) {
        handler(false, dotGraphFileError(QStringLiteral("No temporary folder"), QString()), QImage());
        return;
    }
    // Each render has a folder of its own, so renders at once never share
    // files; it goes with the render.
    auto renderFolder = std::make_shared<QTemporaryDir>(
        QDir(*folder).filePath(QStringLiteral("QLXAudioEngineGraph-XXXXXX")));
    if (!renderFolder->isValid()) {
        handler(false, dotGraphFileError(renderFolder->errorString(), *folder), QImage());
        return;
    }
    const QString graphPath = renderFolder->filePath(kGraphFileName);
    const QString imagePath = renderFolder->filePath(kImageFileName);
    QString errorText;
    if (!dotGraphWriteAtomically(graphPath, dotAsData(), &errorText)) {
        handler(false, dotGraphFileError(errorText, graphPath), QImage());
        return;
    }
    const QString executable = m_dotExecutable;
    const QFileInfo program(executable);
    if (!program.isFile() || !program.isExecutable()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Finished Launch error: %@",
                              QStringLiteral("launch path not accessible: ") + executable);
        handler(false, error, QImage());
        return;
    }
    // The program runs and is waited for on a worker thread of its own; the
    // handler follows there unless the application is ending.
    const bool started = DOTGraphRenders::shared().start(
        [executable, renderFolder, graphPath, imagePath, handler](const std::atomic<bool> &stopping) mutable {
            QProcess process;
            process.setProgram(executable);
            process.setArguments({graphPath, QStringLiteral("-o"), imagePath, QStringLiteral("-Tpng")});
            process.start();
            if (!process.waitForStarted(-1)) {
                if (stopping.load())
                    return;
                plat::ErrorPtr error;
                ErrorDomain::setError(&error, "Finished Launch error: %@", process.errorString());
                handler(false, error, QImage());
                return;
            }
            while (!process.waitForFinished(kDotStopPollMs) && process.state() != QProcess::NotRunning) {
                if (stopping.load()) {
                    process.kill();
                    process.waitForFinished(-1);
                    return;
                }
            }
            if (stopping.load())
                return;
            const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
            QImage image;
            const bool loaded = QFileInfo::exists(imagePath) && image.load(imagePath);
            renderFolder.reset();
            if (stopping.load())
                return;
            if (loaded) {
                handler(true, nullptr, image);
                return;
            }
            plat::ErrorPtr error;
            ErrorDomain::setError(&error, "Finished dot task with code %d, but no image at %@!", status, imagePath);
            handler(false, error, QImage());
        });
    if (!started) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Finished Launch error: %@", QStringLiteral("the program is ending"));
        handler(false, error, QImage());
    }
}

QString DOTGraph::describeOutput(const QLXAudioStreamBasicDescription &format)
{
    return format.describeFormat(QLXAudioStreamBasicDescription::kDescribeDiagram);
}

QString DOTGraph::describeSampleBuffers(const QLXAudioStreamBasicDescription *fromOutput,
                                        const QLXAudioStreamBasicDescription *toOutput)
{
    if (!fromOutput || !toOutput)
        return QString("");
    const QString first = describeOutput(*fromOutput);
    const QString second = describeOutput(*toOutput);
    if (first == second)
        return first;
    return first + QStringLiteral(" -> ") + second;
}
