#pragma once
// Opens a movie or sound file for reading with libavformat as a plain local
// file: the path never selects a protocol or a device, and nothing named
// inside the file (a playlist's entries, a reference movie) is fetched from
// anywhere but local files. Stateless; any thread.
#include <QtCore/QFile>
#include <QtCore/QString>

extern "C" {
#include <libavformat/avformat.h>
}

namespace plat::media_file {

// avformat_open_input's status; on success *context owns the opened file.
inline int openLocalFile(AVFormatContext **context, const QString &path)
{
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int status = avformat_open_input(context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    return status;
}

} // namespace plat::media_file
