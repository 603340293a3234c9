#pragma once
// Test helper: reads an animated GIF or PNG back. The container facts (loop
// count, per-picture delays, global colour table) come from the file's own
// blocks and chunks; the pictures are decoded by the ffmpeg program as RGB.
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace animatedprobe {

struct Facts
{
    bool valid = false;
    int width = 0;
    int height = 0;
    int loopCount = -1; // -1: none written
    bool globalColourTable = false; // GIF
    std::vector<int> gifDelays; // centiseconds, one per picture
    std::vector<std::pair<int, int>> apngDelays; // numerator, denominator
    int apngFrameCount = -1; // acTL
};

inline int le16(const QByteArray &d, qsizetype i) { return std::uint8_t(d[i]) | (std::uint8_t(d[i + 1]) << 8); }
inline std::uint32_t be32(const QByteArray &d, qsizetype i)
{
    return (std::uint32_t(std::uint8_t(d[i])) << 24) | (std::uint32_t(std::uint8_t(d[i + 1])) << 16)
           | (std::uint32_t(std::uint8_t(d[i + 2])) << 8) | std::uint8_t(d[i + 3]);
}
inline int be16(const QByteArray &d, qsizetype i) { return (std::uint8_t(d[i]) << 8) | std::uint8_t(d[i + 1]); }

// Skips GIF data sub-blocks from i; answers the index after the terminator.
inline qsizetype skipSubBlocks(const QByteArray &d, qsizetype i)
{
    while (i < d.size() && d[i] != 0)
        i += std::uint8_t(d[i]) + 1;
    return i + 1;
}

inline Facts readGif(const QByteArray &d)
{
    Facts f;
    if (d.size() < 13 || !d.startsWith("GIF89a"))
        return f;
    f.width = le16(d, 6);
    f.height = le16(d, 8);
    const int packed = std::uint8_t(d[10]);
    f.globalColourTable = packed & 0x80;
    qsizetype i = 13 + (f.globalColourTable ? 3 * (1 << ((packed & 7) + 1)) : 0);
    while (i < d.size()) {
        const std::uint8_t block = d[i];
        if (block == 0x3B) { // trailer
            f.valid = true;
            break;
        }
        if (block == 0x21) {
            const std::uint8_t label = d[i + 1];
            if (label == 0xF9)
                f.gifDelays.push_back(le16(d, i + 4));
            if (label == 0xFF && d.mid(i + 3, 11) == "NETSCAPE2.0")
                f.loopCount = le16(d, i + 16);
            i = skipSubBlocks(d, i + 2);
        } else if (block == 0x2C) {
            const int imagePacked = std::uint8_t(d[i + 9]);
            i += 10;
            if (imagePacked & 0x80)
                i += 3 * (1 << ((imagePacked & 7) + 1));
            i = skipSubBlocks(d, i + 1); // LZW minimum code size, then data
        } else {
            break;
        }
    }
    return f;
}

inline Facts readApng(const QByteArray &d)
{
    Facts f;
    if (d.size() < 8 || !d.startsWith("\x89PNG\r\n\x1a\n"))
        return f;
    qsizetype i = 8;
    while (i + 8 <= d.size()) {
        const std::uint32_t length = be32(d, i);
        const QByteArray type = d.mid(i + 4, 4);
        const qsizetype data = i + 8;
        if (type == "IHDR") {
            f.width = int(be32(d, data));
            f.height = int(be32(d, data + 4));
        } else if (type == "acTL") {
            f.apngFrameCount = int(be32(d, data));
            f.loopCount = int(be32(d, data + 4));
        } else if (type == "fcTL") {
            f.apngDelays.push_back({be16(d, data + 20), be16(d, data + 22)});
        } else if (type == "IEND") {
            f.valid = true;
            break;
        }
        i = data + length + 4;
    }
    return f;
}

inline Facts readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return bytes.startsWith("GIF") ? readGif(bytes) : readApng(bytes);
}

// Every picture of the file as packed RGB24, decoded by ffmpeg in file order.
inline std::vector<QByteArray> decodePictures(const QString &path, int width, int height)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ffmpeg.waitForFinished(120000);
    const QByteArray all = ffmpeg.readAllStandardOutput();
    const qsizetype size = qsizetype(width) * height * 3;
    std::vector<QByteArray> pictures;
    for (qsizetype at = 0; size > 0 && at + size <= all.size(); at += size)
        pictures.push_back(all.mid(at, size));
    return pictures;
}

// Mean absolute difference of two RGB pictures, per channel value.
inline double meanDifference(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 255.0;
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        sum += std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i])));
    return sum / double(a.size());
}

} // namespace animatedprobe
