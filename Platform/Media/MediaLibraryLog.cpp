#include "Platform/Media/MediaLibraryLog.h"

#include <QtCore/QLoggingCategory>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <memory>
#include <mutex>

namespace plat {

namespace media_library_log_detail {

Q_LOGGING_CATEGORY(mediaLibraryCategory, "vk.media.ffmpeg", QtInfoMsg)

std::mutex &handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const MediaLibraryLog::Handler> &handlerSlot()
{
    static std::shared_ptr<const MediaLibraryLog::Handler> slot;
    return slot;
}

void forwardLine(void *component, int level, const char *format, va_list arguments)
{
    if (level > av_log_get_level())
        return;
    // A message may come in pieces; the prefix goes before the first one.
    thread_local int printPrefix = 1;
    thread_local QByteArray pending;
    char text[1024];
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(component, level, format, copy, text, sizeof text, &printPrefix);
    va_end(copy);
    pending += text;
    if (!pending.endsWith('\n'))
        return;
    pending.chop(1);
    const QString line = QString::fromUtf8(pending).trimmed();
    pending.clear();
    if (line.isEmpty())
        return;
    std::shared_ptr<const MediaLibraryLog::Handler> handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = handlerSlot();
    }
    if (handler)
        (*handler)(level, line);
    else
        qCDebug(mediaLibraryCategory).noquote() << line;
}

// Redirects at load, before anything opens a codec or a file.
const bool kRedirectedAtLoad = [] {
    MediaLibraryLog::install();
    return true;
}();

} // namespace media_library_log_detail

void MediaLibraryLog::install()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&media_library_log_detail::forwardLine); });
}

void MediaLibraryLog::setHandler(Handler handler)
{
    auto next = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
    std::lock_guard lock(media_library_log_detail::handlerMutex());
    media_library_log_detail::handlerSlot() = std::move(next);
}

} // namespace plat
