// Writes the seed corpus of the unarchiver fuzz target: archives made by the
// archiver itself, covering every kind of key, shared objects, cycles, nested
// collections, replacements, refusals, renamed classes and top-level keys.
//   keyed_archive_seed_corpus <folder>
#include "KeyedArchiveFuzzClasses.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

using namespace archivefuzz;
using plat::KeyedArchiver;

namespace {

// Written under the class name of an older version of FuzzNode.
class OldFuzzNode : public FuzzNode
{};

std::shared_ptr<FuzzNode> fullNode()
{
    auto node = std::make_shared<FuzzNode>();
    node->flag = true;
    node->small = -42;
    node->large = qint64(1) << 50;
    node->single = 1.5f;
    node->real = -0.1;
    node->text = QStringLiteral("text with ünïcödé");
    node->bytes = QByteArray("\x00\x01\x02\xfe\xff", 5);
    node->when = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    node->point = QPointF(1.25, -2);
    node->size = QSizeF(1280, 720);
    node->rect = QRectF(0, 0.5, 100, 50);
    node->anything = QVariantMap {{QStringLiteral("k"), QVariantList {1, 2.5, QStringLiteral("s")}}};
    node->list = {true, QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()), QPointF(3, 4)};
    node->map = {{QStringLiteral("size"), QSizeF(2, 3)}, {QStringLiteral("rect"), QRectF(1, 2, 3, 4)}};
    node->set = {QStringLiteral("a"), QStringLiteral("b")};
    node->dollar = QStringLiteral("$class");
    return node;
}

QByteArray archive(const std::function<void(KeyedArchiver &)> &write)
{
    KeyedArchiver archiver;
    write(archiver);
    plat::ErrorPtr error;
    const QByteArray data = archiver.finishEncoding(&error);
    if (data.isEmpty()) {
        std::fprintf(stderr, "a seed could not be archived: %s\n", qPrintable(error->description()));
        std::exit(1);
    }
    return data;
}

QByteArray rootArchive(const plat::CodingPtr &root)
{
    return archive([&](KeyedArchiver &a) { a.encodeObject(root, KeyedArchiver::kRootKey); });
}

std::vector<std::pair<QString, QByteArray>> seeds()
{
    std::vector<std::pair<QString, QByteArray>> result;
    result.emplace_back(QStringLiteral("full-node"), rootArchive(fullNode()));

    {
        auto shared = fullNode();
        auto root = std::make_shared<FuzzNode>();
        root->child = shared;
        root->children = {shared, std::make_shared<FuzzLeaf>(), shared};
        root->members = {shared};
        root->list = {plat::variantFromObject(shared)};
        result.emplace_back(QStringLiteral("shared-objects"), rootArchive(root));
    }
    {
        auto a = std::make_shared<FuzzNode>();
        auto b = std::make_shared<FuzzNode>();
        a->next = b;
        b->child = a;
        b->map = {{QStringLiteral("back"), plat::variantFromObject(a)}};
        result.emplace_back(QStringLiteral("cycle"), rootArchive(a));
        dismantle(plat::variantFromObject(a));
    }
    {
        QVariantList level {QStringLiteral("leaf"), 1.5};
        for (int i = 0; i < 6; ++i)
            level = QVariantList {level, QVariantMap {{QStringLiteral("inner"), level}}, level};
        auto node = std::make_shared<FuzzNode>();
        node->anything = level;
        result.emplace_back(QStringLiteral("nested-values"), rootArchive(node));
    }
    {
        auto head = std::make_shared<FuzzNode>();
        auto tail = head;
        for (int i = 0; i < 40; ++i) {
            auto next = std::make_shared<FuzzNode>();
            next->small = i;
            tail->children = {next};
            tail = next;
        }
        result.emplace_back(QStringLiteral("chain"), rootArchive(head));
        dismantle(plat::variantFromObject(head));
    }
    {
        auto root = std::make_shared<FuzzNode>();
        auto swapped = std::make_shared<FuzzNode>();
        swapped->swap = kSwapForLeaf;
        swapped->text = QStringLiteral("stand-in");
        auto refused = std::make_shared<FuzzNode>();
        refused->reject = true;
        root->children = {swapped, refused, swapped};
        result.emplace_back(QStringLiteral("replacement-and-refusal"), rootArchive(root));
    }
    {
        auto failing = std::make_shared<FuzzNode>();
        failing->fail = true;
        result.emplace_back(QStringLiteral("failing-decoder"), rootArchive(failing));
    }
    result.emplace_back(QStringLiteral("old-class-name"), rootArchive(std::make_shared<OldFuzzNode>()));
    result.emplace_back(QStringLiteral("top-level-keys"), archive([](KeyedArchiver &a) {
                            a.encodeInt64(7, QStringLiteral("count"));
                            a.encodeString(QStringLiteral("a title"), QStringLiteral("title"));
                            a.encodeRect(QRectF(1, 2, 3, 4), QStringLiteral("frame"));
                            a.encodeObject(fullNode(), KeyedArchiver::kRootKey);
                        }));
    result.emplace_back(
        QStringLiteral("string-list-root"), archive([](KeyedArchiver &a) {
            a.encodeVariant(QStringList {QStringLiteral("one"), QStringLiteral("two")}, KeyedArchiver::kRootKey);
        }));
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    registerFuzzClasses();
    if (!plat::ArchiveClassRegistry::shared().registerClass<OldFuzzNode>(kOldNodeClass, kNodeClass)) {
        std::fprintf(stderr, "the seed classes could not be registered\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    for (const auto &[name, data] : seeds()) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
