#include "Logging.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

Q_LOGGING_CATEGORY(lcMedia, "parlivo.media")
Q_LOGGING_CATEGORY(lcMediaVideo, "parlivo.media.video")
Q_LOGGING_CATEGORY(lcMediaAudio, "parlivo.media.audio")
Q_LOGGING_CATEGORY(lcMediaMic, "parlivo.media.microphone")
Q_LOGGING_CATEGORY(lcMediaFfmpeg, "parlivo.media.ffmpeg", QtWarningMsg)

namespace media {

namespace {
void forward(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &prefix);
    QByteArray text(line);
    while (text.endsWith('\n'))
        text.chop(1);
    if (text.isEmpty()) return;
    // Our own code reports what a failure means; these lines are the detail behind it.
    if (level <= AV_LOG_FATAL)
        qCWarning(lcMediaFfmpeg).noquote() << text;
    else
        qCDebug(lcMediaFfmpeg).noquote() << text;
}
} // namespace

void installFfmpegLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(forward); });
}

} // namespace media
