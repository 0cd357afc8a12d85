#pragma once
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcMediaVideo)
Q_DECLARE_LOGGING_CATEGORY(lcMediaAudio)
Q_DECLARE_LOGGING_CATEGORY(lcMediaMic)

namespace media {
// Sends libav* log lines to the parlivo.media.ffmpeg category instead of stderr (once per process).
void installFfmpegLogging();
} // namespace media
