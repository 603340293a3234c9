#include "QLXSharedModern/MD5/FileMD5Hash.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <vector>

std::optional<QString> FileMD5HashCreateWithPath(const QString &path, std::size_t chunkSizeBytes, int chunkLimit)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;

    const std::size_t chunkSize = chunkSizeBytes == 0 ? kFileMD5HashDefaultChunkSizeBytes : chunkSizeBytes;
    std::vector<char> buffer(chunkSize);
    QCryptographicHash digest(QCryptographicHash::Md5);
    int chunksRead = 0;
    for (;;) {
        const qint64 bytesRead = file.read(buffer.data(), qint64(chunkSize));
        if (bytesRead < 0)
            return std::nullopt;
        ++chunksRead;
        if (bytesRead == 0)
            break;
        digest.addData(QByteArrayView(buffer.data(), qsizetype(bytesRead)));
        if (chunkLimit > 0 && chunksRead >= chunkLimit)
            break;
    }
    return QString::fromLatin1(digest.result().toHex());
}
