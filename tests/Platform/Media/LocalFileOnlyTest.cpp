// Movie and sound files are read as local files only: neither a path that
// reads as a network address nor a playlist inside a file that names one
// makes a reader connect anywhere.
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/ImageGenerator.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MovieAudioMixdown.h"
#include "Platform/Media/PreviewFrameDecoder.h"
#include "Platform/Media/WaveformSampleReader.h"

#include "tests/support/VkTest.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace {

class MediaLocalFileOnly : public ::testing::TestWithParam<int>
{};

// Each reader, opening a playlist whose entry points at a listening socket.
const std::function<void(const QString &)> kMediaReaders[] = {
    [](const QString &path) { plat::MediaAsset::assetWithPath(path); },
    [](const QString &path) { plat::PreviewFrameDecoder::decodeFirstFrame(path, 64); },
    [](const QString &path) { plat::WaveformSampleReader::readerForTrack(path, 1); },
    [](const QString &path) { plat::ImageGenerator::generatorForTrack(path, 1); },
    [](const QString &path) { plat::MovieAudioMixdown::audioTracks(path); },
    [](const QString &path) {
        QTemporaryDir target;
        plat::remuxMovie(path, target.filePath(QStringLiteral("copy.mov")));
    },
};
constexpr int kMediaReaderCount = int(std::size(kMediaReaders));

TEST_P(MediaLocalFileOnly, APlaylistNamingANetworkAddressIsNotFollowed)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("list.m3u8"));
    QFile playlist(path);
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write(QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nhttp://127.0.0.1:%1/segment.ts\n"
                                  "#EXT-X-ENDLIST\n")
                       .arg(server.serverPort())
                       .toUtf8());
    playlist.close();

    kMediaReaders[GetParam()](path);
    vktest::spinEventLoop(200);
    EXPECT_FALSE(server.hasPendingConnections());
}

TEST_P(MediaLocalFileOnly, APathThatReadsAsANetworkAddressIsAFileName)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    kMediaReaders[GetParam()](QStringLiteral("http://127.0.0.1:%1/movie.mov").arg(server.serverPort()));
    vktest::spinEventLoop(200);
    EXPECT_FALSE(server.hasPendingConnections());
}

INSTANTIATE_TEST_SUITE_P(Readers, MediaLocalFileOnly, ::testing::Range(0, kMediaReaderCount));

} // namespace
