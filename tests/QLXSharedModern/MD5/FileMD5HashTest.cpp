#include "QLXSharedModern/MD5/FileMD5Hash.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FileMD5HashTest : public ::testing::Test
{
protected:
    QString writeFile(const QByteArray &contents)
    {
        const QString path = m_folder.filePath(QStringLiteral("file-%1").arg(++m_count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    static QString md5Of(const QByteArray &bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    }

    QTemporaryDir m_folder;
    int m_count = 0;
};

TEST_F(FileMD5HashTest, KnownDigestsOfWholeFiles)
{
    struct Case
    {
        QByteArray contents;
        const char *digest;
    };
    const Case cases[] = {
        {QByteArray(), "d41d8cd98f00b204e9800998ecf8427e"},
        {QByteArray("abc"), "900150983cd24fb0d6963f7d28e17f72"},
        {QByteArray("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const Case &c : cases) {
        const QString path = writeFile(c.contents);
        for (std::size_t chunkSize : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(131072)}) {
            const std::optional<QString> digest = FileMD5HashCreateWithPath(path, chunkSize, 0);
            ASSERT_TRUE(digest.has_value());
            EXPECT_EQ(*digest, QString::fromLatin1(c.digest)) << c.contents.constData() << " chunk " << chunkSize;
        }
    }
}

TEST_F(FileMD5HashTest, ChunkLimitCoversOnlyTheFirstChunks)
{
    const QByteArray contents("0123456789abcdefghij");
    const QString path = writeFile(contents);
    EXPECT_EQ(FileMD5HashCreateWithPath(path, 4, 2), md5Of(contents.left(8)));
    EXPECT_EQ(FileMD5HashCreateWithPath(path, 4, 5), md5Of(contents));
    EXPECT_EQ(FileMD5HashCreateWithPath(path, 4, 50), md5Of(contents));
    // The default chunk of 4,096 bytes with a limit of one covers the first 4 KiB.
    QByteArray large(10000, 'x');
    large[5000] = 'y';
    const QString largePath = writeFile(large);
    EXPECT_EQ(FileMD5HashCreateWithPath(largePath, 0, 1), md5Of(large.left(4096)));
    EXPECT_EQ(FileMD5HashCreateWithPath(largePath, 0, 0), md5Of(large));
}

TEST_F(FileMD5HashTest, MissingFilesAndFoldersGiveNothing)
{
    EXPECT_FALSE(FileMD5HashCreateWithPath(m_folder.filePath(QStringLiteral("absent")), 0, 0).has_value());
    EXPECT_FALSE(FileMD5HashCreateWithPath(m_folder.path(), 0, 0).has_value());
    EXPECT_FALSE(FileMD5HashCreateWithPath(QString(), 0, 0).has_value());
}

} // namespace
