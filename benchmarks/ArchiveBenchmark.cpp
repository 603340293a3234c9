// Archiving and unarchiving a 10,000-object graph shaped like an edited
// project: a project with 1,110 segments, each with an effect of seven
// keyframes, strings, numbers, geometry and a small property bag; segments
// share nine styles and refer back to the project and to the segment before
// them (weakly, as the model does), so the archive holds shared objects and
// cycles. Each archiving figure stands beside libplist's writer (the
// archiver's earlier path) in the same run; the graph is also made ten times
// larger (100,000 objects).
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiveReferenceWriter.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <benchmark/benchmark.h>

#include <QtCore/QTimeZone>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kSegmentCount = 1110;
constexpr int kKeyframesPerEffect = 7;
constexpr int kStyleCount = 9;
// project + styles + segments x (segment + effect + keyframes)
constexpr int objectCountFor(int segments) { return 1 + kStyleCount + segments * (2 + kKeyframesPerEffect); }
constexpr int kObjectCount = objectCountFor(kSegmentCount);
static_assert(kObjectCount == 10000);
constexpr int kLargeSegmentCount = 11110;
static_assert(objectCountFor(kLargeSegmentCount) == 100000);

class Style : public plat::Coding
{
public:
    void encodeWithCoder(plat::KeyedArchiver &c) const override
    {
        c.encodeString(name, QStringLiteral("name"));
        c.encodeDouble(red, QStringLiteral("red"));
        c.encodeDouble(green, QStringLiteral("green"));
        c.encodeDouble(blue, QStringLiteral("blue"));
        c.encodeSize(cornerSize, QStringLiteral("cornerSize"));
    }
    bool initWithCoder(plat::KeyedUnarchiver &c) override
    {
        name = c.decodeString(QStringLiteral("name"));
        red = c.decodeDouble(QStringLiteral("red"));
        green = c.decodeDouble(QStringLiteral("green"));
        blue = c.decodeDouble(QStringLiteral("blue"));
        cornerSize = c.decodeSize(QStringLiteral("cornerSize"));
        return true;
    }
    QString name;
    double red = 0, green = 0, blue = 0;
    QSizeF cornerSize;
};

class Keyframe : public plat::Coding
{
public:
    void encodeWithCoder(plat::KeyedArchiver &c) const override
    {
        c.encodeDouble(seconds, QStringLiteral("self.time"));
        c.encodeDouble(value, QStringLiteral("self.value"));
        c.encodePoint(position, QStringLiteral("position"));
    }
    bool initWithCoder(plat::KeyedUnarchiver &c) override
    {
        seconds = c.decodeDouble(QStringLiteral("self.time"));
        value = c.decodeDouble(QStringLiteral("self.value"));
        position = c.decodePoint(QStringLiteral("position"));
        return true;
    }
    double seconds = 0, value = 0;
    QPointF position;
};

class Effect : public plat::Coding
{
public:
    void encodeWithCoder(plat::KeyedArchiver &c) const override
    {
        c.encodeString(name, QStringLiteral("name"));
        c.encodeBool(enabled, QStringLiteral("enabled"));
        c.encodeInt32(motionType, QStringLiteral("motionType"));
        c.encodeObjectArray(keyframes, QStringLiteral("self.keyframes"));
    }
    bool initWithCoder(plat::KeyedUnarchiver &c) override
    {
        name = c.decodeString(QStringLiteral("name"));
        enabled = c.decodeBool(QStringLiteral("enabled"));
        motionType = c.decodeInt32(QStringLiteral("motionType"));
        keyframes = c.decodeObjectArrayOfClass<Keyframe>(QStringLiteral("self.keyframes"));
        return true;
    }
    QString name;
    bool enabled = true;
    qint32 motionType = 1;
    std::vector<std::shared_ptr<Keyframe>> keyframes;
};

class Project;

class Segment : public plat::Coding
{
public:
    void encodeWithCoder(plat::KeyedArchiver &c) const override;
    bool initWithCoder(plat::KeyedUnarchiver &c) override;

    QString uid, name;
    qint32 zOrder = 0;
    qint64 startValue = 0, durationValue = 0;
    QRectF frame;
    QPointF anchor;
    double opacity = 1;
    QVariantMap properties;
    std::shared_ptr<Effect> effect;
    std::shared_ptr<Style> style;
    std::weak_ptr<Project> owner;
    std::weak_ptr<Segment> previous;
};

class Project : public plat::Coding
{
public:
    void encodeWithCoder(plat::KeyedArchiver &c) const override
    {
        c.encodeString(name, QStringLiteral("name"));
        c.encodeDate(created, QStringLiteral("creationDate"));
        c.encodeSize(canvas, QStringLiteral("projectCanvasSize"));
        c.encodeObjectArray(styles, QStringLiteral("styles"));
        c.encodeObjectArray(segments, QStringLiteral("kSegmentsKey"));
    }
    bool initWithCoder(plat::KeyedUnarchiver &c) override
    {
        name = c.decodeString(QStringLiteral("name"));
        created = c.decodeDate(QStringLiteral("creationDate"));
        canvas = c.decodeSize(QStringLiteral("projectCanvasSize"));
        styles = c.decodeObjectArrayOfClass<Style>(QStringLiteral("styles"));
        segments = c.decodeObjectArrayOfClass<Segment>(QStringLiteral("kSegmentsKey"));
        return true;
    }
    QString name;
    QDateTime created;
    QSizeF canvas;
    std::vector<std::shared_ptr<Style>> styles;
    std::vector<std::shared_ptr<Segment>> segments;
};

void Segment::encodeWithCoder(plat::KeyedArchiver &c) const
{
    c.encodeString(uid, QStringLiteral("kSegmentUIDKey"));
    c.encodeString(name, QStringLiteral("kNameKey"));
    c.encodeInt32(zOrder, QStringLiteral("kZOrderKey"));
    c.encodeInt64(startValue, QStringLiteral("start"));
    c.encodeInt64(durationValue, QStringLiteral("duration"));
    c.encodeRect(frame, QStringLiteral("frame"));
    c.encodePoint(anchor, QStringLiteral("anchor"));
    c.encodeDouble(opacity, QStringLiteral("opacity"));
    c.encodeVariantMap(properties, QStringLiteral("kPropertiesKey"));
    c.encodeObject(effect, QStringLiteral("effect"));
    c.encodeObject(style, QStringLiteral("style"));
    c.encodeObject(owner.lock(), QStringLiteral("owner"));
    c.encodeObject(previous.lock(), QStringLiteral("previous"));
}

bool Segment::initWithCoder(plat::KeyedUnarchiver &c)
{
    uid = c.decodeString(QStringLiteral("kSegmentUIDKey"));
    name = c.decodeString(QStringLiteral("kNameKey"));
    zOrder = c.decodeInt32(QStringLiteral("kZOrderKey"));
    startValue = c.decodeInt64(QStringLiteral("start"));
    durationValue = c.decodeInt64(QStringLiteral("duration"));
    frame = c.decodeRect(QStringLiteral("frame"));
    anchor = c.decodePoint(QStringLiteral("anchor"));
    opacity = c.decodeDouble(QStringLiteral("opacity"));
    properties = c.decodeVariantMap(QStringLiteral("kPropertiesKey"));
    effect = c.decodeObjectOfClass<Effect>(QStringLiteral("effect"));
    style = c.decodeObjectOfClass<Style>(QStringLiteral("style"));
    owner = c.decodeObjectOfClass<Project>(QStringLiteral("owner"));
    previous = c.decodeObjectOfClass<Segment>(QStringLiteral("previous"));
    return true;
}

void registerClasses()
{
    static const bool registered = [] {
        auto &registry = plat::ArchiveClassRegistry::shared();
        return registry.registerClass<Style>(QStringLiteral("BenchStyle"))
               && registry.registerClass<Keyframe>(QStringLiteral("BenchKeyframe"))
               && registry.registerClass<Effect>(QStringLiteral("BenchEffect"))
               && registry.registerClass<Segment>(QStringLiteral("BenchSegment"))
               && registry.registerClass<Project>(QStringLiteral("BenchProject"));
    }();
    if (!registered) {
        std::fprintf(stderr, "the benchmark classes could not be registered\n");
        std::abort();
    }
}

std::shared_ptr<Project> makeProject(int segmentCount = kSegmentCount)
{
    auto project = std::make_shared<Project>();
    project->name = QStringLiteral("Benchmark project");
    project->created = QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc());
    project->canvas = QSizeF(1920, 1080);
    for (int i = 0; i < kStyleCount; ++i) {
        auto style = std::make_shared<Style>();
        style->name = QStringLiteral("style %1").arg(i);
        style->red = i / 10.0;
        style->cornerSize = QSizeF(4 + i, 4 + i);
        project->styles.push_back(style);
    }
    std::shared_ptr<Segment> previous;
    for (int i = 0; i < segmentCount; ++i) {
        auto segment = std::make_shared<Segment>();
        segment->uid = QStringLiteral("7F3A%1-4C1E-9B2D").arg(i, 6, 10, QLatin1Char('0'));
        segment->name = QStringLiteral("Segment %1").arg(i);
        segment->zOrder = i % 8;
        segment->startValue = qint64(i) * 3000;
        segment->durationValue = 3000;
        segment->frame = QRectF(i % 40 * 12.5, i % 30 * 7.25, 640, 360);
        segment->anchor = QPointF(0.5, 0.5);
        segment->opacity = 1.0 - (i % 10) / 20.0;
        segment->properties = {{QStringLiteral("selected"), false},
                               {QStringLiteral("scale"), 1.0 + i % 3},
                               {QStringLiteral("label"), QStringLiteral("clip %1").arg(i)}};
        auto effect = std::make_shared<Effect>();
        effect->name = QStringLiteral("kEffectNameOpacity");
        for (int k = 0; k < kKeyframesPerEffect; ++k) {
            auto keyframe = std::make_shared<Keyframe>();
            keyframe->seconds = k * 0.5;
            keyframe->value = k / double(kKeyframesPerEffect);
            keyframe->position = QPointF(k * 10.0, -k * 2.5);
            effect->keyframes.push_back(keyframe);
        }
        segment->effect = effect;
        segment->style = project->styles[static_cast<std::size_t>(i % kStyleCount)];
        segment->owner = project;
        segment->previous = previous;
        project->segments.push_back(segment);
        previous = segment;
    }
    return project;
}

template <QByteArray (*Archive)(const std::shared_ptr<const plat::Coding> &, plat::ErrorPtr *)>
void archiveGraphWith(benchmark::State &state)
{
    registerClasses();
    const int segments = static_cast<int>(state.range(0));
    const auto project = makeProject(segments);
    qint64 bytes = 0;
    for (auto _ : state) {
        plat::ErrorPtr error;
        const QByteArray data = Archive(project, &error);
        if (data.isEmpty()) {
            state.SkipWithError("archiving failed");
            return;
        }
        bytes = data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    state.SetItemsProcessed(state.iterations() * objectCountFor(segments));
    state.counters["archiveBytes"] = static_cast<double>(bytes);
    state.counters["objects"] = objectCountFor(segments);
}

// The archiver's own binary writer.
void BM_ArchiveGraph(benchmark::State &state)
{
    archiveGraphWith<&plat::KeyedArchiver::archivedDataWithRootObject>(state);
}
BENCHMARK(BM_ArchiveGraph)->Arg(kSegmentCount)->Arg(kLargeSegmentCount)->Unit(benchmark::kMillisecond);

// The same archive written by libplist (byte for byte the same output).
void BM_ArchiveGraphLibplistWriter(benchmark::State &state)
{
    archiveGraphWith<&plat::keyedarchive::referenceArchivedDataWithRootObject>(state);
}
BENCHMARK(BM_ArchiveGraphLibplistWriter)->Arg(kSegmentCount)->Arg(kLargeSegmentCount)->Unit(benchmark::kMillisecond);

void BM_UnarchiveGraph(benchmark::State &state)
{
    registerClasses();
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(makeProject());
    for (auto _ : state) {
        plat::ErrorPtr error;
        const auto project = plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(data, &error);
        if (!project || project->segments.size() != kSegmentCount
            || project->segments.back()->owner.lock() != project) {
            state.SkipWithError("unarchiving failed");
            return;
        }
        benchmark::DoNotOptimize(project.get());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.counters["archiveBytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_UnarchiveGraph)->Unit(benchmark::kMillisecond);

} // namespace
