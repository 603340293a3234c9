#pragma once
// Archivable classes shared by the keyed-archive tests.
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QString>

#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace archivetest {

// A named node of a graph: strong links to other nodes, so tests can build
// shared objects and cycles (and must break the cycles: dismantle()).
class Node : public plat::Coding
{
public:
    Node() = default;
    explicit Node(QString name)
        : name(std::move(name))
    {}

    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        coder.encodeString(name, QStringLiteral("name"));
        coder.encodeObjectArray(links, QStringLiteral("links"));
    }

    bool initWithCoder(plat::KeyedUnarchiver &coder) override
    {
        name = coder.decodeString(QStringLiteral("name"));
        links = coder.decodeObjectArrayOfClass<Node>(QStringLiteral("links"));
        return true;
    }

    QString name;
    std::vector<std::shared_ptr<Node>> links;
};

// A subclass, registered with Node as its superclass.
class SpecialNode : public Node
{
public:
    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        Node::encodeWithCoder(coder);
        coder.encodeInt32(rank, QStringLiteral("rank"));
    }

    bool initWithCoder(plat::KeyedUnarchiver &coder) override
    {
        rank = coder.decodeInt32(QStringLiteral("rank"));
        return Node::initWithCoder(coder);
    }

    qint32 rank = 0;
};

// Not related to Node; used to show allow-lists refusing it.
class Stranger : public plat::Coding
{
public:
    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        coder.encodeInt64(value, QStringLiteral("value"));
    }
    bool initWithCoder(plat::KeyedUnarchiver &coder) override
    {
        value = coder.decodeInt64(QStringLiteral("value"));
        return true;
    }
    qint64 value = 0;
};

// Misbehaves on request: encoders and decoders that throw, refuse or fail.
class Troublemaker : public plat::Coding
{
public:
    enum Mode { Fine = 0, ThrowOnEncode, ThrowOnDecode, RefuseDecode, FailDecode };

    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        if (mode == ThrowOnEncode)
            throw std::runtime_error("encoder exploded");
        coder.encodeInt32(mode, QStringLiteral("mode"));
        coder.encodeString(QString(4096, QLatin1Char('x')), QStringLiteral("bulk"));
    }

    bool initWithCoder(plat::KeyedUnarchiver &coder) override
    {
        mode = static_cast<Mode>(coder.decodeInt32(QStringLiteral("mode")));
        if (mode == ThrowOnDecode)
            throw std::runtime_error("decoder exploded");
        if (mode == FailDecode)
            coder.failWithError(nullptr);
        return mode != RefuseDecode;
    }

    Mode mode = Fine;
};

// Stands in for a Node while archived; decoding puts the Node in its place.
class Placeholder : public plat::Coding
{
public:
    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        coder.encodeString(target, QStringLiteral("target"));
    }
    bool initWithCoder(plat::KeyedUnarchiver &coder) override
    {
        target = coder.decodeString(QStringLiteral("target"));
        return true;
    }
    plat::CodingPtr awakeAfterDecoding(plat::KeyedUnarchiver &) override
    {
        return std::make_shared<Node>(QStringLiteral("replacing ") + target);
    }
    QString target;
};

// Writes itself under the class name "LegacyNode" with Node's keys, as an
// older version of Node would have.
class LegacyNode : public Node
{};

inline void registerTestClasses()
{
    static const bool registered = [] {
        auto &registry = plat::ArchiveClassRegistry::shared();
        return registry.registerClass<Node>(QStringLiteral("TestNode"))
               && registry.registerClass<SpecialNode>(QStringLiteral("SpecialNode"), QStringLiteral("TestNode"))
               && registry.registerClass<Stranger>(QStringLiteral("Stranger"))
               && registry.registerClass<Troublemaker>(QStringLiteral("Troublemaker"))
               && registry.registerClass<Placeholder>(QStringLiteral("Placeholder"))
               && registry.registerClass<LegacyNode>(QStringLiteral("LegacyNode"), QStringLiteral("TestNode"));
    }();
    if (!registered)
        throw std::logic_error("the test classes could not be registered");
}

// Breaks every link reachable from the given nodes, without recursion, so
// cyclic and very long graphs are freed.
inline void dismantle(std::vector<std::shared_ptr<Node>> roots)
{
    std::unordered_set<Node *> seen;
    while (!roots.empty()) {
        std::shared_ptr<Node> node = std::move(roots.back());
        roots.pop_back();
        if (!node || !seen.insert(node.get()).second)
            continue;
        for (auto &link : node->links)
            roots.push_back(std::move(link));
        node->links.clear();
    }
}

} // namespace archivetest
