// The import file of a movie: its elements for movies with no and with two
// sound tracks, the library option, the file in the private temporary folder
// and the failures (no movie, no application).
#include "QLXSharedEditing/Source/Integrations/FinalCutProX.h"

#include "QLXShared/Source/Categories/FileManagerTemporaryNames.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Foundation/Exception.h"

#include "tests/support/FFmpegCommand.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

// One element of the parsed document: its path from the root, its
// attributes, and the number of element children.
struct FcpElement
{
    QString path;
    QXmlStreamAttributes attributes;
    int children = 0;
};

std::vector<FcpElement> parseFcpDocument(const QByteArray &document)
{
    std::vector<FcpElement> elements;
    std::vector<size_t> open;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            QString path = open.empty() ? QString() : elements[open.back()].path + QLatin1Char('/');
            if (!open.empty())
                ++elements[open.back()].children;
            elements.push_back({path + reader.name().toString(), reader.attributes(), 0});
            open.push_back(elements.size() - 1);
        } else if (reader.isEndElement()) {
            open.pop_back();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return elements;
}

std::vector<FcpElement> fcpElementsAt(const std::vector<FcpElement> &elements, const QString &path)
{
    std::vector<FcpElement> found;
    for (const auto &element : elements) {
        if (element.path == path)
            found.push_back(element);
    }
    return found;
}

double fcpSeconds(const QString &text)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]{6}s$")).match(text).hasMatch())
        << text.toStdString();
    return text.chopped(1).toDouble();
}

struct FcpDocumentResult
{
    bool success = false;
    plat::ErrorPtr error;
    QByteArray document;
};

FcpDocumentResult buildFcpDocumentFor(const std::shared_ptr<FinalCutProX> &fcp, const QString &path)
{
    auto promise = std::make_shared<std::promise<FcpDocumentResult>>();
    auto future = promise->get_future();
    fcp->xmlToShareFile(QUrl::fromLocalFile(path),
                        [promise](bool success, const plat::ErrorPtr &error, const QByteArray &document) {
                            promise->set_value({success, error, document});
                        });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
}

std::pair<bool, plat::ErrorPtr> importIntoEditor(const QString &path, const QString &application)
{
    auto promise = std::make_shared<std::promise<std::pair<bool, plat::ErrorPtr>>>();
    auto future = promise->get_future();
    FinalCutProX::create()->openURLForImportIntoFCP(QUrl::fromLocalFile(path), application,
                                                    [promise](bool success, const plat::ErrorPtr &error) {
                                                        promise->set_value({success, error});
                                                    });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
}

class FinalCutProXTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_opener = std::make_shared<plat::RecordingOpener>();
        plat::Opener::setShared(m_opener);
    }
    void TearDown() override { plat::Opener::setShared(nullptr); }

    QString makeMovie(const QString &name, int audioTracks)
    {
        const QString path = m_folder.filePath(name);
        QStringList arguments = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=size=160x120:rate=25:duration=2.5")};
        const double audioSeconds[] = {1.0, 2.0};
        for (int i = 0; i < audioTracks; ++i)
            arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                      << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(audioSeconds[i]);
        for (int i = 0; i <= audioTracks; ++i)
            arguments << QStringLiteral("-map") << QStringLiteral("%1").arg(i);
        arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt")
                  << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("aac") << path;
        EXPECT_TRUE(ffmpegcommand::runOrFail(arguments));
        return path;
    }

    QTemporaryDir m_folder;
    std::shared_ptr<plat::RecordingOpener> m_opener;
};

} // namespace

TEST_F(FinalCutProXTest, MovieWithTwoSoundTracksAndALibrary)
{
    const QString movie = makeMovie(QStringLiteral("Two tracks & more.mov"), 2);
    auto fcp = FinalCutProX::create();
    const QUrl library = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("My Library.fcpbundle")));
    fcp->setLibraryLocation(library);
    const FcpDocumentResult result = buildFcpDocumentFor(fcp, movie);
    ASSERT_TRUE(result.success) << (result.error ? result.error->localizedDescription().toStdString() : "");
    EXPECT_EQ(result.error, nullptr);
    const auto elements = parseFcpDocument(result.document);

    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements[0].path, QStringLiteral("fcpxml"));
    EXPECT_EQ(elements[0].attributes.value(QStringLiteral("version")), QStringLiteral("1.5"));
    const auto options = fcpElementsAt(elements, QStringLiteral("fcpxml/import-options/option"));
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].attributes.value(QStringLiteral("key")), QStringLiteral("copy assets"));
    EXPECT_EQ(options[0].attributes.value(QStringLiteral("value")), QStringLiteral("1"));
    EXPECT_EQ(options[1].attributes.value(QStringLiteral("key")), QStringLiteral("library location"));
    EXPECT_EQ(QUrl(options[1].attributes.value(QStringLiteral("value")).toString()), library);
    const auto assets = fcpElementsAt(elements, QStringLiteral("fcpxml/resources/asset"));
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].attributes.value(QStringLiteral("id")), QStringLiteral("r1"));
    EXPECT_EQ(QUrl(assets[0].attributes.value(QStringLiteral("src")).toString()).toLocalFile(), movie);
    const auto events = fcpElementsAt(elements, QStringLiteral("fcpxml/library/event"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].attributes.value(QStringLiteral("name")), QStringLiteral("Vortiq Kelvane Imports"));
    const auto clips = fcpElementsAt(elements, QStringLiteral("fcpxml/library/event/clip"));
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].attributes.value(QStringLiteral("name")), QStringLiteral("Two tracks & more"));
    EXPECT_NEAR(fcpSeconds(clips[0].attributes.value(QStringLiteral("duration")).toString()), 2.5, 0.05);
    const auto videos = fcpElementsAt(elements, QStringLiteral("fcpxml/library/event/clip/video"));
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(videos[0].attributes.value(QStringLiteral("ref")), QStringLiteral("r1"));
    EXPECT_EQ(videos[0].attributes.value(QStringLiteral("duration")),
              clips[0].attributes.value(QStringLiteral("duration")));
    const auto audios = fcpElementsAt(elements, QStringLiteral("fcpxml/library/event/clip/video/audio"));
    ASSERT_EQ(audios.size(), 2u);
    const double expectedSeconds[] = {1.0, 2.0};
    for (size_t i = 0; i < audios.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(audios[i].attributes.value(QStringLiteral("lane")), QStringLiteral("-1"));
        EXPECT_EQ(audios[i].attributes.value(QStringLiteral("ref")), QStringLiteral("r1"));
        EXPECT_EQ(audios[i].attributes.value(QStringLiteral("srcID")), QString::number(i + 1));
        EXPECT_NEAR(fcpSeconds(audios[i].attributes.value(QStringLiteral("duration")).toString()), expectedSeconds[i],
                    0.05);
    }
}

TEST_F(FinalCutProXTest, MovieWithoutSoundHasABareVideoElement)
{
    const QString movie = makeMovie(QStringLiteral("silent.mp4"), 0);
    const FcpDocumentResult result = buildFcpDocumentFor(FinalCutProX::create(), movie);
    ASSERT_TRUE(result.success);
    const auto elements = parseFcpDocument(result.document);
    EXPECT_EQ(fcpElementsAt(elements, QStringLiteral("fcpxml/import-options/option")).size(), 1u);
    const auto videos = fcpElementsAt(elements, QStringLiteral("fcpxml/library/event/clip/video"));
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(videos[0].children, 0);
    // The three parts of the root, in order.
    std::vector<QString> rootChildren;
    for (const auto &element : elements) {
        if (element.path.count(QLatin1Char('/')) == 1)
            rootChildren.push_back(element.path);
    }
    EXPECT_EQ(rootChildren,
              (std::vector<QString> {QStringLiteral("fcpxml/import-options"), QStringLiteral("fcpxml/resources"),
                                     QStringLiteral("fcpxml/library")}));
}

TEST_F(FinalCutProXTest, ImportWritesThePrivateFileAndOpensItWithTheApplication)
{
    const QString importFile = FinalCutProX::importFilePath();
    ASSERT_FALSE(importFile.isEmpty());
    EXPECT_EQ(QFileInfo(importFile).fileName(), QStringLiteral("Vortiq Kelvane Import.fcpxml"));
    EXPECT_EQ(QFileInfo(importFile).absolutePath(),
              QDir(*FileManagerNameForTempFile::temporaryDirectory()).absolutePath());

    const QString first = makeMovie(QStringLiteral("first.mov"), 1);
    const QString second = makeMovie(QStringLiteral("second.mov"), 0);
    for (const QString &movie : {first, second}) {
        const auto [success, error] = importIntoEditor(movie, QStringLiteral("org.example.Editor.desktop"));
        ASSERT_TRUE(success) << (error ? error->localizedDescription().toStdString() : "");
        QFile written(importFile);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const auto assets = fcpElementsAt(parseFcpDocument(written.readAll()),
                                          QStringLiteral("fcpxml/resources/asset"));
        ASSERT_EQ(assets.size(), 1u);
        EXPECT_EQ(QUrl(assets[0].attributes.value(QStringLiteral("src")).toString()).toLocalFile(), movie)
            << "the second import replaces the first file";
    }
    const auto requests = m_opener->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, plat::RecordingOpener::Kind::OpenWith);
    EXPECT_EQ(requests[1].paths, QStringList {importFile});
    EXPECT_EQ(requests[1].application, QStringLiteral("org.example.Editor.desktop"));
}

TEST_F(FinalCutProXTest, FailuresReportOnceWithAnError)
{
    const QString importFile = FinalCutProX::importFilePath();
    QFile::remove(importFile);

    const QString missing = m_folder.filePath(QStringLiteral("missing.mov"));
    const auto [missingSuccess, missingError] = importIntoEditor(missing, QStringLiteral("editor"));
    EXPECT_FALSE(missingSuccess);
    ASSERT_TRUE(missingError);
    EXPECT_EQ(missingError->localizedDescription(), QStringLiteral("File not found, %1").arg(missing));

    const QString garbage = m_folder.filePath(QStringLiteral("garbage.mov"));
    QFile garbageFile(garbage);
    ASSERT_TRUE(garbageFile.open(QIODevice::WriteOnly));
    garbageFile.write(QByteArray(4096, 'x'));
    garbageFile.close();
    const auto [garbageSuccess, garbageError] = importIntoEditor(garbage, QStringLiteral("editor"));
    EXPECT_FALSE(garbageSuccess);
    ASSERT_TRUE(garbageError);
    EXPECT_EQ(garbageError->localizedDescription(),
              QStringLiteral("Couldn't load the asset %1").arg(QUrl::fromLocalFile(garbage).toString()));
    EXPECT_FALSE(QFile::exists(importFile)) << "nothing is written for a movie that cannot be read";
    EXPECT_TRUE(m_opener->requests().empty());

    // The application does not start: a failure, not a success.
    m_opener->setRefusesApplications(true);
    const auto [refusedSuccess, refusedError] = importIntoEditor(makeMovie(QStringLiteral("ok.mov"), 0),
                                                                 QStringLiteral("editor"));
    EXPECT_FALSE(refusedSuccess);
    ASSERT_TRUE(refusedError);
    EXPECT_TRUE(refusedError->localizedDescription().contains(QStringLiteral("editor")));

    EXPECT_THROW(
        FinalCutProX::create()->openURLForImportIntoFCP(QUrl::fromLocalFile(missing), QStringLiteral("editor"), {}),
        plat::Exception);
}
