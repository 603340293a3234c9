#pragma once
// The archivable classes the unarchiver fuzz target decodes and the seed
// corpus tool writes: one node class that reads every kind of key, a subclass,
// a stand-in replaced after decoding, and helpers to walk and free graphs.
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

namespace archivefuzz {

inline const QString kNodeClass = QStringLiteral("FuzzNode");
inline const QString kLeafClass = QStringLiteral("FuzzLeaf");
// Archived by older writers; read as FuzzNode through a substitution.
inline const QString kOldNodeClass = QStringLiteral("OldFuzzNode");

// Decoding sets `swap` to this to have the node replaced by a FuzzLeaf.
constexpr qint32 kSwapForLeaf = 7;

class FuzzNode : public plat::Coding
{
public:
    void encodeWithCoder(plat::KeyedArchiver &c) const override
    {
        c.encodeBool(flag, QStringLiteral("flag"));
        c.encodeInt32(small, QStringLiteral("small"));
        c.encodeInt64(large, QStringLiteral("large"));
        c.encodeFloat(single, QStringLiteral("single"));
        c.encodeDouble(real, QStringLiteral("real"));
        c.encodeString(text, QStringLiteral("text"));
        c.encodeData(bytes, QStringLiteral("bytes"));
        c.encodeDate(when, QStringLiteral("when"));
        c.encodePoint(point, QStringLiteral("point"));
        c.encodeSize(size, QStringLiteral("size"));
        c.encodeRect(rect, QStringLiteral("rect"));
        c.encodeVariant(anything, QStringLiteral("any"));
        c.encodeVariantList(list, QStringLiteral("list"));
        c.encodeVariantMap(map, QStringLiteral("map"));
        c.encodeSet(set, QStringLiteral("set"));
        c.encodeObject(next, QStringLiteral("next"));
        c.encodeObject(child, QStringLiteral("child"));
        c.encodeObjectArray(children, QStringLiteral("children"));
        c.encodeObjectSet(members, QStringLiteral("members"));
        c.encodeString(dollar, QStringLiteral("$dollar"));
        if (swap != 0)
            c.encodeInt32(swap, QStringLiteral("swap"));
        if (reject)
            c.encodeBool(true, QStringLiteral("reject"));
        if (fail)
            c.encodeBool(true, QStringLiteral("fail"));
    }

    bool initWithCoder(plat::KeyedUnarchiver &c) override
    {
        if (c.containsValueForKey(QStringLiteral("reject")) && c.decodeBool(QStringLiteral("reject")))
            return false;
        if (c.decodeBool(QStringLiteral("fail")))
            c.failWithError(nullptr);
        flag = c.decodeBool(QStringLiteral("flag"));
        small = c.decodeInt32(QStringLiteral("small"));
        large = c.decodeInt64(QStringLiteral("large"));
        single = c.decodeFloat(QStringLiteral("single"));
        real = c.decodeDouble(QStringLiteral("real"));
        text = c.decodeString(QStringLiteral("text"));
        bytes = c.decodeData(QStringLiteral("bytes"));
        when = c.decodeDate(QStringLiteral("when"));
        point = c.decodePoint(QStringLiteral("point"));
        size = c.decodeSize(QStringLiteral("size"));
        rect = c.decodeRect(QStringLiteral("rect"));
        anything = c.decodeVariant(QStringLiteral("any"));
        list = c.decodeVariantList(QStringLiteral("list"), {kNodeClass});
        map = c.decodeVariantMap(QStringLiteral("map"), {kNodeClass});
        set = c.decodeSet(QStringLiteral("set"));
        next = c.decodeObject(QStringLiteral("next"));
        child = c.decodeObjectOfClass<FuzzNode>(QStringLiteral("child"));
        children = c.decodeObjectArrayOfClass<FuzzNode>(QStringLiteral("children"));
        members = c.decodeObjectSetOfClass<FuzzNode>(QStringLiteral("members"));
        dollar = c.decodeString(QStringLiteral("$dollar"));
        swap = c.decodeInt32(QStringLiteral("swap"));
        return true;
    }

    plat::CodingPtr awakeAfterDecoding(plat::KeyedUnarchiver &) override;

    // Every object this node refers to, for walking the graph.
    void collectReferences(std::vector<QVariant> &out) const
    {
        out.push_back(anything);
        out.push_back(QVariant(list));
        out.push_back(QVariant(map));
        out.push_back(QVariant(set));
        out.push_back(plat::variantFromObject(next));
        out.push_back(plat::variantFromObject(child));
        for (const auto &node : children)
            out.push_back(plat::variantFromObject(node));
        for (const auto &node : members)
            out.push_back(plat::variantFromObject(node));
    }

    void clearReferences()
    {
        anything.clear();
        list.clear();
        map.clear();
        set.clear();
        next.reset();
        child.reset();
        children.clear();
        members.clear();
    }

    bool flag = false;
    qint32 small = 0;
    qint64 large = 0;
    float single = 0;
    double real = 0;
    QString text;
    QByteArray bytes;
    QDateTime when;
    QPointF point;
    QSizeF size;
    QRectF rect;
    QVariant anything;
    QVariantList list;
    QVariantMap map;
    QVariantList set;
    plat::CodingPtr next;
    std::shared_ptr<FuzzNode> child;
    std::vector<std::shared_ptr<FuzzNode>> children;
    std::vector<std::shared_ptr<FuzzNode>> members;
    QString dollar;
    qint32 swap = 0;
    bool reject = false;
    bool fail = false;
};

class FuzzLeaf : public FuzzNode
{};

inline plat::CodingPtr FuzzNode::awakeAfterDecoding(plat::KeyedUnarchiver &)
{
    if (swap != kSwapForLeaf)
        return nullptr;
    auto leaf = std::make_shared<FuzzLeaf>();
    leaf->text = QStringLiteral("replaced ") + text;
    return leaf;
}

// Every node made since the last dismantleAllNodes(). A decode that fails
// part-way leaves the nodes it made to their references, and the strong
// references between fuzzed nodes may form cycles.
inline std::vector<std::weak_ptr<FuzzNode>> &madeNodes()
{
    static std::vector<std::weak_ptr<FuzzNode>> nodes;
    return nodes;
}

template <class T> plat::ArchiveClassRegistry::Factory recordingFactory()
{
    return [] {
        auto node = std::make_shared<T>();
        madeNodes().push_back(node);
        return node;
    };
}

// Breaks the references of every node made since the last call.
inline void dismantleAllNodes()
{
    for (const auto &weak : madeNodes()) {
        if (const auto node = weak.lock())
            node->clearReferences();
    }
    madeNodes().clear();
}

inline void registerFuzzClasses()
{
    static const bool registered = [] {
        auto &registry = plat::ArchiveClassRegistry::shared();
        return registry.registerClass<FuzzNode>(kNodeClass, plat::ArchiveClassRegistry::kRootClassName,
                                                recordingFactory<FuzzNode>())
               && registry.registerClass<FuzzLeaf>(kLeafClass, kNodeClass, recordingFactory<FuzzLeaf>());
    }();
    if (!registered) {
        std::fprintf(stderr, "the fuzz classes could not be registered\n");
        std::abort();
    }
}

// Every node reachable from the value, walked without recursion; shared
// lists and maps are walked once.
inline std::vector<std::shared_ptr<FuzzNode>> reachableNodes(const QVariant &root)
{
    std::vector<std::shared_ptr<FuzzNode>> nodes;
    std::unordered_set<const void *> seen;
    std::vector<QVariant> pending {root};
    while (!pending.empty()) {
        const QVariant value = std::move(pending.back());
        pending.pop_back();
        if (value.typeId() == QMetaType::QVariantList) {
            const QVariantList list = value.toList();
            if (!list.isEmpty() && seen.insert(list.constData()).second)
                pending.insert(pending.end(), list.cbegin(), list.cend());
        } else if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            if (!map.isEmpty() && seen.insert(&map.constBegin().key()).second) {
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                    pending.push_back(it.value());
            }
        } else if (auto node = plat::objectFromVariant<FuzzNode>(value)) {
            if (seen.insert(node.get()).second) {
                node->collectReferences(pending);
                nodes.push_back(std::move(node));
            }
        }
    }
    return nodes;
}

// Breaks every reference between the nodes reachable from the value, so
// cyclic graphs are freed and long chains are not freed by recursion.
inline void dismantle(const QVariant &root)
{
    for (const auto &node : reachableNodes(root))
        node->clearReferences();
}

} // namespace archivefuzz
