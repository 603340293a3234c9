#pragma once
// Where the media library's own messages go (encoder statistics, container
// notes, warnings of FFmpeg): never to the terminal. They go to the handler
// installed here (the application's logging installs one that writes them at
// debug level) or, before one is installed, to the Qt logging category
// "vk.media.ffmpeg" at debug level, which is off unless QT_LOGGING_RULES
// turns it on. Messages less important than FFmpeg's current log level are
// dropped as FFmpeg would drop them.
//
// The redirection is set up when this library is loaded. The handler is
// called on whichever thread FFmpeg logs from (encoder and muxer threads,
// sometimes with a writer's muxer lock held): it must not block.
//
// Threads: any thread; the handler is guarded by a leaf mutex that is held
// only while it is replaced or copied, never while it runs.
#include "PlatformMediaExport.h"

#include <QtCore/QString>

#include <functional>

namespace plat {

class PLAT_MEDIA_EXPORT MediaLibraryLog
{
public:
    // `level` is FFmpeg's (AV_LOG_ERROR 16, AV_LOG_WARNING 24, AV_LOG_INFO 32,
    // AV_LOG_VERBOSE 40, AV_LOG_DEBUG 48); `line` is one whole message
    // without its line break, prefixed with the component it came from.
    using Handler = std::function<void(int level, const QString &line)>;

    // An empty handler puts the category of the header back.
    static void setHandler(Handler handler);
    // Redirects FFmpeg's messages (done when the library loads; repeating it
    // does nothing).
    static void install();
};

} // namespace plat
