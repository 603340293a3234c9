#pragma once
// One connection of the engine's graph: the two nodes and the graph's
// record of it (source node number and output bus, destination node number
// and input bus).
//
// Threads: a plain value; built and read on the main thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>

#include <memory>

class QLXAudioEngineNode;

struct QLXNodeConnection
{
    qint32 sourceNode = 0;
    quint32 sourceOutputNumber = 0;
    qint32 destNode = 0;
    quint32 destInputNumber = 0;
};

class QLXSHAREDMODERN_EXPORT QLXNodeConnectionDescription
{
public:
    std::shared_ptr<QLXAudioEngineNode> fromNode;
    std::shared_ptr<QLXAudioEngineNode> toNode;
    QLXNodeConnection auConnection;

    // "<QLXNodeConnectionDescription: from <source> (bus: n) -> <destination> (bus: m)>"
    QString description() const;
};
