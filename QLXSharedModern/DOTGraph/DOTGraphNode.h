#pragma once
// One node of a diagnostic DOT graph: a label (brackets escaped once), an
// optional shape, a colour ("black" to begin with), the DOT name the graph
// hands out, and the object it stands for, held weakly. Two nodes are equal
// when their objects are the same object (nodes whose object is absent or
// gone are all equal).
//
// Threads: built and read on the thread that builds the graph.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

class QLXSHAREDMODERN_EXPORT DOTGraphNode
{
public:
    DOTGraphNode();

    const std::optional<QString> &label() const { return m_label; }
    // Every "\[" and "\]" is unescaped, then every bracket escaped.
    void setLabel(const std::optional<QString> &label);
    const std::optional<QString> &shape() const { return m_shape; }
    void setShape(const std::optional<QString> &shape) { m_shape = shape; }
    std::shared_ptr<void> object() const { return m_object.lock(); }
    void setObject(const std::shared_ptr<void> &object) { m_object = object; }
    const QString &identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    const std::optional<QString> &color() const { return m_color; }
    void setColor(const std::optional<QString> &color) { m_color = color; }

    bool isEqualToNode(const DOTGraphNode &other) const;
    size_t hash() const;

    // The identifier followed by the attribute list of label, shape, colour.
    QString dotString() const;

private:
    std::optional<QString> m_label;
    std::optional<QString> m_shape;
    std::weak_ptr<void> m_object;
    QString m_identifier;
    std::optional<QString> m_color;
};
