// Fuzz target for project archives. Any input must decode into a project or
// fail with an error. A decoded project must be a tree (no group inside
// itself or inside two groups, no member twice), must survive the walks that
// recurse over its members (content hash, sound query, undo snapshot) and
// must archive again into bytes that decode. Anything else aborts.
//
// LLVMFuzzerTestOneInput() is the libFuzzer entry point. The model is built
// with the main compiler, so this program brings its own driver (main()):
//   project_archive_fuzzer --write-seeds <folder>
//       writes a project of every segment kind (the committed seeds)
//   project_archive_fuzzer <seed folder> [runs] [seed]
//       runs every seed, then `runs` inputs made by mutating them: bits
//       flipped, bytes set to small values (object references), cuts and
//       copied stretches; the same seed gives the same inputs.
#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

// The input being run by the driver, written out when it breaks an invariant.
QByteArray g_currentInput;

[[noreturn]] void failProjectInvariant(const char *what, const plat::ErrorPtr &error = nullptr)
{
    std::fprintf(stderr, "invariant broken: %s (%s)\n", what, error ? qPrintable(error->description()) : "no error");
    QFile saved(QStringLiteral("project-archive-crash.bin"));
    if (!g_currentInput.isEmpty() && saved.open(QIODevice::WriteOnly)) {
        saved.write(g_currentInput);
        saved.close();
        std::fprintf(stderr, "the input is in %s\n", qPrintable(QFileInfo(saved).absoluteFilePath()));
    }
    std::abort();
}

// Every group reached once, every member in one group only.
void checkTree(const std::shared_ptr<GroupSegment> &group, std::unordered_set<const BasicSegment *> &seen)
{
    for (const auto &member : group->segments()) {
        if (!member)
            failProjectInvariant("a decoded group holds a null member");
        if (!seen.insert(member.get()).second)
            failProjectInvariant("a decoded segment is reached twice (a cycle or a shared member)");
        if (member->owningGroup() != group)
            failProjectInvariant("a decoded member does not name its group as its owner");
        if (auto nested = std::dynamic_pointer_cast<GroupSegment>(member))
            checkTree(nested, seen);
    }
}

void checkDecodedProject(const std::shared_ptr<Project> &project)
{
    std::unordered_set<const BasicSegment *> seen {project.get()};
    checkTree(project, seen);
    // Media of a project not yet resolved answers with an exception (the
    // editor resolves the assets first): that is a refusal, not a fault.
    try {
        (void)project->complexHash();
        (void)project->containsAudio();
        (void)project->prepareUndoState();
    } catch (const plat::Exception &) {}
    plat::ErrorPtr error;
    const QByteArray again = plat::KeyedArchiver::archivedDataWithRootObject(project, &error);
    if (again.isEmpty())
        failProjectInvariant("a decoded project could not be archived again", error);
    const auto copy = plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(again, &error);
    if (!copy || error)
        failProjectInvariant("a re-archived project did not decode", error);
}

// --- Seeds ----------------------------------------------------------------------------

// The segment kinds, by archived class name ("SetCropAreaSegment" is a
// legacy kind that decoding drops).
const char *const kSeedKinds[] = {
    // clang-format off
    "BasicSegment", "GapSegment", "ShapeSegment", "TextSegment", "GestureSegment", "PanZoomSegment",
    "PictureSegment", "AssetSegment", "AudioVisualSegment", "ScreencastSegment", "MultipleTrackSegment",
    "KeypressSegment", "GenericKeypressSegment", "StillImageReferenceSegment", "TransitionSegment",
    "SetCropAreaSegment", "GroupSegment",
    // clang-format on
};

// A two-second movie with a picture and a sound, made with ffmpeg, for the
// media kinds (their archives name it; decoding does not open it).
std::shared_ptr<Asset> makeSeedMovie(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("seed.mov"));
    const int status = QProcess::execute(QStringLiteral("ffmpeg"), {"-v",
                                                                    "error",
                                                                    "-y",
                                                                    "-f",
                                                                    "lavfi",
                                                                    "-i",
                                                                    "testsrc=size=64x48:rate=30",
                                                                    "-f",
                                                                    "lavfi",
                                                                    "-i",
                                                                    "sine=sample_rate=48000",
                                                                    "-t",
                                                                    "2",
                                                                    "-c:v",
                                                                    "libx264",
                                                                    "-preset",
                                                                    "ultrafast",
                                                                    "-pix_fmt",
                                                                    "yuv420p",
                                                                    "-c:a",
                                                                    "aac",
                                                                    path});
    if (status != 0)
        return nullptr;
    plat::ErrorPtr error;
    const auto media = plat::MediaAsset::assetWithPath(path, &error);
    return media ? Asset::assetWithAVAsset(media) : nullptr;
}

std::shared_ptr<BasicSegment> makeSeedMediaSegment(const QString &kind, const std::shared_ptr<Asset> &movie)
{
    if (!movie)
        return nullptr;
    if (kind == QStringLiteral("AssetSegment"))
        return AssetSegment::segmentWithAsset<AssetSegment>(movie);
    if (kind == QStringLiteral("AudioVisualSegment"))
        return AssetSegment::segmentWithAsset<AudioVisualSegment>(movie);
    if (kind == QStringLiteral("MultipleTrackSegment"))
        return MultipleTrackSegment::segmentWithAsset(movie);
    if (kind == QStringLiteral("ScreencastSegment")) {
        const auto recording = ScreencastAsset::assetWithAVAsset(movie->avasset(),
                                                                 std::make_shared<MetadataRecorder>());
        return ScreencastSegment::segmentWithSameTracksAsMTS(MultipleTrackSegment::segmentWithAsset(recording));
    }
    return nullptr;
}

std::shared_ptr<BasicSegment> makeSeedSegment(const QString &kind, int index,
                                              const std::shared_ptr<Asset> &movie = nullptr)
{
    if (auto media = makeSeedMediaSegment(kind, movie)) {
        media->setUid(QStringLiteral("%1-%2").arg(kind).arg(index));
        return media;
    }
    const auto info = plat::ArchiveClassRegistry::shared().classInfo(kind);
    if (!info || !info->factory)
        return nullptr;
    auto segment = std::dynamic_pointer_cast<BasicSegment>(info->factory());
    if (!segment)
        return nullptr;
    try {
        segment->initWithTimeRange(
            plat::MediaTimeRange(plat::MediaTime::make(index * 2, 1), plat::MediaTime::make(3, 1)));
    } catch (...) {
        return nullptr;
    }
    segment->setUid(QStringLiteral("%1-%2").arg(kind).arg(index));
    return segment;
}

int writeSeeds(const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    QTemporaryDir media;
    const std::shared_ptr<Asset> movie = makeSeedMovie(media);
    if (!movie)
        std::fprintf(stderr, "no movie for the media kinds (is ffmpeg installed?)\n");
    int written = 0;
    auto write = [&](const QString &name, const std::shared_ptr<Project> &project) {
        plat::ErrorPtr error;
        const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(project, &error);
        QFile file(QDir(folder).filePath(name + QStringLiteral(".project")));
        if (data.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write the seed %s\n", qPrintable(name));
            return;
        }
        ++written;
    };
    std::vector<std::shared_ptr<BasicSegment>> all;
    int index = 0;
    for (const char *kind : kSeedKinds) {
        const QString name = QString::fromLatin1(kind);
        auto segment = makeSeedSegment(name, index++, movie);
        if (!segment) {
            std::fprintf(stderr, "no seed of kind %s\n", kind);
            continue;
        }
        auto project = Project::project();
        project->setUid(QStringLiteral("seed-project"));
        plat::ErrorPtr error;
        if (!project->addSegment(segment, &error)) {
            std::fprintf(stderr, "the seed of kind %s cannot be added: %s\n", kind,
                         error ? qPrintable(error->description()) : "");
            continue;
        }
        write(name, project);
        all.push_back(makeSeedSegment(name, index++, movie));
    }
    // Nested groups with a collection, and every kind in one project.
    auto project = Project::project();
    auto outer = GroupSegment::groupWithTimeRange(
        plat::MediaTimeRange(plat::MediaTime::zero(), plat::MediaTime::make(9, 1)));
    auto inner = GroupSegment::groupWithTimeRange(
        plat::MediaTimeRange(plat::MediaTime::zero(), plat::MediaTime::make(6, 1)));
    inner->addSegment(
        BasicSegment::segmentWithTimeRange(plat::MediaTimeRange(plat::MediaTime::zero(), plat::MediaTime::make(3, 1))));
    inner->addSegment(BasicSegment::segmentWithTimeRange(
        plat::MediaTimeRange(plat::MediaTime::make(3, 1), plat::MediaTime::make(3, 1))));
    inner->addSegmentsToCollection(inner->segments());
    outer->addSegment(inner);
    outer->addSegment(BasicSegment::segmentWithTimeRange(
        plat::MediaTimeRange(plat::MediaTime::make(6, 1), plat::MediaTime::make(3, 1))));
    project->addSegment(outer);
    write(QStringLiteral("NestedGroups"), project);
    auto everything = Project::project();
    for (const auto &segment : all) {
        if (segment)
            everything->addSegment(segment);
    }
    write(QStringLiteral("EveryKind"), everything);
    std::printf("%d seeds written to %s\n", written, qPrintable(folder));
    return written > 0 ? 0 : 1;
}

// --- Driver -------------------------------------------------------------------------------

QByteArray mutated(const QByteArray &seed, std::mt19937 &random)
{
    QByteArray bytes = seed;
    const int edits = 1 + int(random() % 4);
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
        const auto at = qsizetype(random() % std::uint32_t(bytes.size()));
        switch (random() % 5) {
        case 0: bytes[at] = char(bytes[at] ^ char(1u << (random() % 8))); break;
        case 1: bytes[at] = char(random() % 48); break; // most often a reference to another object
        case 2: bytes[at] = char(random() % 256); break;
        case 3: bytes.truncate(at); break;
        default: {
            const auto from = qsizetype(random() % std::uint32_t(bytes.size()));
            const auto length = std::min<qsizetype>(qsizetype(1 + random() % 16), bytes.size() - from);
            const QByteArray stretch = bytes.mid(from, length);
            bytes.replace(at, std::min<qsizetype>(length, bytes.size() - at), stretch);
        }
        }
    }
    return bytes;
}

int runCorpus(const QString &folder, long runs, unsigned seed)
{
    std::vector<QByteArray> seeds;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            seeds.push_back(file.readAll());
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds in %s\n", qPrintable(folder));
        return 1;
    }
    std::mt19937 random(seed);
    long decoded = 0;
    auto run = [&](const QByteArray &input) {
        g_currentInput = input;
        plat::ErrorPtr error;
        const auto project = plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(input, &error);
        if (project && error)
            failProjectInvariant("a project came back together with an error", error);
        if (error && error->localizedDescription().isEmpty())
            failProjectInvariant("an error without a description", error);
        if (project) {
            ++decoded;
            checkDecodedProject(project);
        }
        QGuiApplication::processEvents();
    };
    for (const QByteArray &input : seeds)
        run(input);
    if (decoded != long(seeds.size()))
        failProjectInvariant("a seed did not decode");
    for (long i = 0; i < runs; ++i)
        run(mutated(seeds[std::size_t(random() % seeds.size())], random));
    std::printf("%zu seeds and %ld mutated inputs: %ld decoded\n", seeds.size(), runs, decoded);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    plat::ErrorPtr error;
    const auto project = plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(bytes, &error);
    if (project && error)
        failProjectInvariant("a project came back together with an error", error);
    if (project)
        checkDecodedProject(project);
    return 0;
}

#ifndef VK_PROJECT_FUZZER_LIBFUZZER
int main(int argc, char **argv)
{
    // Text kinds measure with fonts: a GUI application, off screen unless told.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--write-seeds"))
        return writeSeeds(arguments[2]);
    if (arguments.size() < 2 || arguments.size() > 4) {
        std::fprintf(stderr, "usage: %s <seed folder> [runs] [seed] | --write-seeds <folder>\n", argv[0]);
        return 2;
    }
    const long runs = arguments.size() > 2 ? arguments[2].toLong() : 2000;
    const unsigned seed = arguments.size() > 3 ? arguments[3].toUInt() : 1u;
    return runCorpus(arguments[1], runs, seed);
}
#endif
