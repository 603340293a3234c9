#include "QLXSharedModern/DOTGraph/DOTGraph.h"

#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Categories/FileManagerPaths.h"
#include "QLXShared/Source/Categories/FileManagerTemporaryNames.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>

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
    const QString graphPath = QDir(*folder).filePath(kGraphFileName);
    const QString imagePath = QDir(*folder).filePath(kImageFileName);
    QString errorText;
    if (!dotGraphWriteAtomically(graphPath, dotAsData(), &errorText)) {
        handler(false, dotGraphFileError(errorText, graphPath), QImage());
        return;
    }
    if (QFileInfo::exists(imagePath)) {
        QFile old(imagePath);
        if (!old.remove()) {
            handler(false, dotGraphFileError(old.errorString(), imagePath), QImage());
            return;
        }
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
    // handler follows there.
    std::thread([executable, graphPath, imagePath, handler = std::move(handler)] {
        QProcess process;
        process.setProgram(executable);
        process.setArguments({graphPath, QStringLiteral("-o"), imagePath, QStringLiteral("-Tpng")});
        process.start();
        if (!process.waitForStarted(-1)) {
            plat::ErrorPtr error;
            ErrorDomain::setError(&error, "Finished Launch error: %@", process.errorString());
            handler(false, error, QImage());
            return;
        }
        process.waitForFinished(-1);
        const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        QImage image;
        if (QFileInfo::exists(imagePath) && image.load(imagePath)) {
            handler(true, nullptr, image);
            return;
        }
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Finished dot task with code %d, but no image at %@!", status, imagePath);
        handler(false, error, QImage());
    }).detach();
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
