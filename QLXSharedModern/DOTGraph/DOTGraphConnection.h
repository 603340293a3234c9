#pragma once
// A directed edge of a diagnostic DOT graph, holding both nodes strongly,
// with an optional label.
//
// Threads: built and read on the thread that builds the graph.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

class DOTGraphNode;

class QLXSHAREDMODERN_EXPORT DOTGraphConnection
{
public:
    DOTGraphConnection(std::shared_ptr<DOTGraphNode> from, std::shared_ptr<DOTGraphNode> to);

    const std::shared_ptr<DOTGraphNode> &from() const { return m_from; }
    const std::shared_ptr<DOTGraphNode> &to() const { return m_to; }
    const std::optional<QString> &label() const { return m_label; }
    void setLabel(const std::optional<QString> &label) { m_label = label; }

    // "from -> to [label=...];" (a blank before ";" without a label).
    QString dotString() const;

private:
    std::shared_ptr<DOTGraphNode> m_from;
    std::shared_ptr<DOTGraphNode> m_to;
    std::optional<QString> m_label;
};
