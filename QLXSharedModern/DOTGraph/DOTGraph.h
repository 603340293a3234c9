#pragma once
// A small directed graph for diagnosis, written in the Graphviz DOT language
// and drawn into a PNG picture by the dot program. Nodes are named a1, b1,
// ... z1, a2, ... in the order they are added; a graph only grows.
//
//   DOTGraph graph;
//   auto a = graph.addNode(converter, "Input AudioConverter");
//   auto b = graph.addNode(queue, "Input Queue");
//   graph.connect(a, b);
//   graph.dotToImageWithHandler([](bool ok, plat::ErrorPtr error, QImage image) { ... });
//
// Threads: built on one thread (the main thread in the application). A
// render's handler runs on a worker thread once dot has ended, or on the
// caller's thread when the render fails before dot is started. Renders end
// with the application: when the application object goes (or, without one,
// when the program's statics go) each running dot is killed, its worker is
// joined and its handler is not called. A handler must not wait for the main
// thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/DOTGraph/DOTGraphConnection.h"
#include "QLXSharedModern/DOTGraph/DOTGraphNode.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLXAudioStreamBasicDescription;

class QLXSHAREDMODERN_EXPORT DOTGraph
{
public:
    using ImageHandler = std::function<void(bool success, const plat::ErrorPtr &error, const QImage &image)>;

    // The Graphviz program that draws the pictures, by its full path (no
    // search of PATH).
    static const QString kDefaultDotExecutable; // "/usr/bin/dot"
    // The files of a render, in its own folder.
    static const QString kGraphFileName; // "QLXAudioEngineGraph.gv"
    static const QString kImageFileName; // "QLXAudioEngineGraph.png"

    DOTGraph();

    // A node for the object with an empty label, or the node the graph
    // already has for it.
    std::shared_ptr<DOTGraphNode> addNode(const std::shared_ptr<void> &object);
    // A node for the object with that label; the node the graph already has
    // for the same object is returned unchanged (the label is dropped).
    std::shared_ptr<DOTGraphNode> addNode(const std::shared_ptr<void> &object, const QString &label);
    std::shared_ptr<DOTGraphNode> nodeWithLabel(const QString &label) const;
    std::shared_ptr<DOTGraphNode> nodeWithDevice(const std::shared_ptr<void> &object) const;
    // A new unlabelled connection. A null node throws plat::Exception "No
    // from node" / "No to node".
    std::shared_ptr<DOTGraphConnection> connect(const std::shared_ptr<DOTGraphNode> &from,
                                                const std::shared_ptr<DOTGraphNode> &to);

    QByteArray dotAsData() const;
    QString dotString() const;
    // Writes the DOT text atomically (a leading ~ is expanded); logs the
    // outcome and answers whether it worked.
    bool writeToFile(const QString &path) const;

    // Draws the graph into a picture; the handler is called exactly once,
    // unless the application ends first. Each render works in a folder of its
    // own in the temporary directory (the graph and picture named as below),
    // removed when it ends. An empty handler throws plat::Exception "NoHandler".
    void dotToImageWithHandler(ImageHandler handler);

    // "2 ch,  44 kHz" style texts of the formats at both ends: one text
    // when equal, "first -> second" otherwise, "" when either is missing.
    static QString describeSampleBuffers(const QLXAudioStreamBasicDescription *fromOutput,
                                         const QLXAudioStreamBasicDescription *toOutput);
    static QString describeOutput(const QLXAudioStreamBasicDescription &format);

    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const std::vector<std::shared_ptr<DOTGraphNode>> &nodes() const { return m_nodes; }
    const std::vector<std::shared_ptr<DOTGraphConnection>> &connections() const { return m_connections; }
    int lastHandedOutNodeID() const { return m_lastHandedOutNodeID; }
    int currentNodeNum() const { return m_currentNodeNum; }
    void assignNodeID(DOTGraphNode &node);

    const QString &dotExecutable() const { return m_dotExecutable; }
    void setDotExecutable(const QString &path) { m_dotExecutable = path; }

private:
    int m_lastHandedOutNodeID = 'a';
    int m_currentNodeNum = 1;
    QString m_name = QStringLiteral("Graph of Awesome");
    std::vector<std::shared_ptr<DOTGraphNode>> m_nodes;
    std::vector<std::shared_ptr<DOTGraphConnection>> m_connections;
    QString m_dotExecutable = kDefaultDotExecutable;
};
