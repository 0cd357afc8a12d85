#include "interop_ffmpeg.h"

#include <QRegularExpression>

namespace interop {

int TestMedia::audioRate() const {
    if (audioCodec.contains(QLatin1String("speex"))) return 16000;
    if (audioCodec == QLatin1String("nellymoser")) return 22050;
    return 44100;
}

QStringList TestMedia::encodeArgs() const {
    const QString secs = QString::number(seconds, 'f', 3);
    QStringList a{"-f", "lavfi", "-i", QStringLiteral("testsrc=size=%1:rate=%2").arg(size).arg(frameRate)};
    if (!audioCodec.isEmpty())
        a << "-f"
          << "lavfi"
          << "-i" << QStringLiteral("sine=frequency=440:sample_rate=%1").arg(audioRate());
    a << "-t" << secs << "-c:v" << videoCodec;
    if (videoCodec == QLatin1String("libx264"))
        a << "-pix_fmt"
          << "yuv420p";
    if (!videoBitrate.isEmpty()) a << "-b:v" << videoBitrate;
    a << extraVideoArgs;
    if (!audioCodec.isEmpty())
        a << "-c:a" << audioCodec << "-ac"
          << "1"
          << "-ar" << QString::number(audioRate());
    return a;
}

FfmpegPublisher::FfmpegPublisher() = default;
FfmpegPublisher::~FfmpegPublisher() {
    stop();
}

bool FfmpegPublisher::start(const QString& rtmpUrl, const TestMedia& media) {
    const QString ffmpeg = findProgram(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return false;
    QStringList args{"-hide_banner", "-nostats", "-loglevel", "error", "-re"};
    args << media.encodeArgs() << "-f"
         << "flv" << rtmpUrl;
    return process_.start(ffmpeg, args);
}

void FfmpegPublisher::stop() {
    if (!process_.isRunning()) return;
    process_.write("q");
    if (!process_.waitForFinished(3000)) process_.stop();
}

bool makeFlvFile(const QString& path, const TestMedia& media, QString* error) {
    const QString ffmpeg = findProgram(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        if (error) *error = QStringLiteral("ffmpeg is not installed");
        return false;
    }
    ChildProcess p(QStringLiteral("ffmpeg file maker"));
    QStringList args{"-hide_banner", "-nostats", "-loglevel", "error", "-y"};
    args << media.encodeArgs() << "-f"
         << "flv" << path;
    if (!p.start(ffmpeg, args) || !p.waitForFinished(60000) || p.exitCode() != 0) {
        if (error) *error = p.error() + QString::fromUtf8(p.output());
        return false;
    }
    return true;
}

FfmpegPlayer::FfmpegPlayer() = default;
FfmpegPlayer::~FfmpegPlayer() {
    stop();
}

bool FfmpegPlayer::start(const QString& rtmpUrl, const QStringList& extraInputArgs) {
    const QString ffmpeg = findProgram(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return false;
    QStringList args{"-hide_banner", "-nostats", "-loglevel", "error"};
    args << extraInputArgs << "-i" << rtmpUrl << "-f"
         << "framecrc"
         << "-";
    return process_.start(ffmpeg, args);
}

QMap<int, int> FfmpegPlayer::framesPerStream() const {
    // framecrc: "stream, dts, pts, duration, size, crc" per decoded frame; '#' lines are headers.
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+),\\s*-?\\d+,"));
    QMap<int, int> counts;
    for (const QByteArray& l : process_.output().split('\n')) {
        const auto m = line.match(QString::fromUtf8(l));
        if (m.hasMatch()) ++counts[m.captured(1).toInt()];
    }
    return counts;
}

QStringList FfmpegPlayer::errorLines() const {
    static const QRegularExpression frame(QStringLiteral("^\\s*(\\d+),\\s*-?\\d+,"));
    QStringList lines;
    for (const QByteArray& l : process_.output().split('\n')) {
        const QString s = QString::fromUtf8(l).trimmed();
        if (!s.isEmpty() && !s.startsWith('#') && !frame.match(s).hasMatch()) lines << s;
    }
    return lines;
}

} // namespace interop
